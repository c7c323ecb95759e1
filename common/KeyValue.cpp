#include "common/KeyValue.h"

#include <algorithm>
#include <cstdint>

#include "common/Failure.h"
#include "common/Files.h"
#include "common/Text.h"
#include "platform/platform.h"

namespace modCommonFunctions {

namespace {

// Closes the handle however the read ends.
struct OpenForReading {
    plat::Handle handle;
    explicit OpenForReading(const std::string& path) : handle(plat::OpenFile(path, plat::OpenMode::Read)) {
        if (handle == plat::kInvalidHandle) throw SystemFileError(path);
    }
    ~OpenForReading() { plat::CloseHandle(handle); }
    OpenForReading(const OpenForReading&) = delete;
    OpenForReading& operator=(const OpenForReading&) = delete;
};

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

void ForEachLine(const std::string& path, const std::function<bool(const std::string& line)>& visit) {
    const std::string p = TrimSpaces(path);
    if (!FileExists(p)) throw FileError("File not found (" + p + ")");
    const OpenForReading file(p);
    std::string line;
    auto append = [&line](char c) {
        if (line.size() < kMaxLineLength) line += c;
    };
    bool pendingCr = false;
    std::string block(64 * 1024, '\0');
    for (std::uint64_t offset = 0;;) {
        std::size_t got = 0;
        if (!plat::ReadAt(file.handle, offset, block.data(), block.size(), got)) throw SystemFileError(p);
        if (got == 0) break;
        offset += got;
        for (std::size_t i = 0; i < got; ++i) {
            const char c = block[i];
            if (pendingCr) {
                pendingCr = false;
                if (c == '\n') {
                    if (!visit(line)) return;
                    line.clear();
                    continue;
                }
                append('\r');
            }
            if (c == '\r')
                pendingCr = true;
            else
                append(c);
        }
    }
    if (pendingCr) append('\r');
    visit(line);
}

std::string GetKeyValue(const std::string& key, const std::string& path) {
    const std::string wanted = plat::ToUpper(TrimSpaces(key));
    const std::string p = TrimSpaces(path);
    if (!FileExists(p)) return std::string();
    std::string value;
    TextList parts;
    try {
        ForEachLine(p, [&](const std::string& line) {
            SplitText("=", line, parts, 2, 2);
            if (plat::ToUpper(TrimSpaces(parts[1])) != wanted) return true;
            value = parts[2];
            return false;
        });
    } catch (const FileError& failure) {
        // A setting that cannot be read is not set; but one another program
        // holds is there, and guessing it would store a wrong value.
        if (failure.busy) throw;
        return std::string();
    }
    return value;
}

}  // namespace modCommonFunctions
