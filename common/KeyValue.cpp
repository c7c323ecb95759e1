#include "common/KeyValue.h"

#include <algorithm>

#include "common/FileError.h"
#include "common/Files.h"
#include "common/Text.h"
#include "platform/platform.h"

namespace modCommonFunctions {

namespace {

// The whole file as bytes.
std::string ReadWholeFile(const std::string& path) {
    const plat::Handle h = plat::OpenFile(path, plat::OpenMode::Read);
    if (h == plat::kInvalidHandle) throw SystemFileError(path);
    std::uint64_t length = 0;
    bool ok = plat::FileLength(h, length);
    std::string bytes;
    if (ok) {
        constexpr std::size_t kBlock = 64 * 1024;
        while (bytes.size() < length) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, length - bytes.size()));
            const std::size_t at = bytes.size();
            bytes.resize(at + want);
            std::size_t got = 0;
            if (!plat::ReadAt(h, at, bytes.data() + at, want, got)) {
                ok = false;
                break;
            }
            bytes.resize(at + got);
            if (got == 0) break;  // the file shrank meanwhile
        }
    }
    if (!ok) {
        const FileError failure = SystemFileError(path);
        plat::CloseHandle(h);
        throw failure;
    }
    plat::CloseHandle(h);
    return bytes;
}

}  // namespace

void SplitText(const std::string& delimiter, const std::string& text, TextList& parts, std::int32_t limit,
               std::int32_t minimumCount) {
    TextList pieces;
    if (!text.empty()) {
        std::size_t from = 0;
        for (;;) {
            const bool lastAllowed = limit >= 1 && pieces.size() + 1 >= static_cast<std::size_t>(limit);
            const std::size_t at = delimiter.empty() || lastAllowed ? std::string::npos : text.find(delimiter, from);
            if (at == std::string::npos) {
                pieces.push_back(text.substr(from));
                break;
            }
            pieces.push_back(text.substr(from, at - from));
            from = at + delimiter.size();
        }
    }
    std::size_t count = std::max<std::size_t>(pieces.size(), 1);
    if (minimumCount > 0) count = std::max(count, static_cast<std::size_t>(minimumCount));
    parts.assign(count + 1, std::string());
    std::move(pieces.begin(), pieces.end(), parts.begin() + 1);
}

TextList ReadTextLines(const std::string& path) {
    const std::string p = TrimSpaces(path);
    if (!FileExists(p)) throw FileError("File not found (" + p + ")");
    TextList lines;
    SplitText("\r\n", ReadWholeFile(p), lines, 0, 0);
    return lines;
}

std::string GetKeyValue(const std::string& key, const std::string& path) {
    const std::string wanted = plat::ToUpper(TrimSpaces(key));
    const std::string p = TrimSpaces(path);
    if (!FileExists(p)) return std::string();
    TextList lines;
    try {
        lines = ReadTextLines(p);
    } catch (const FileError&) {
        return std::string();  // a setting that cannot be read is not set
    }
    TextList parts;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        SplitText("=", lines[i], parts, 2, 2);
        if (plat::ToUpper(TrimSpaces(parts[1])) == wanted) return parts[2];
    }
    return std::string();
}

}  // namespace modCommonFunctions
