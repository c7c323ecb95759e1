#include "common/Files.h"

#include <limits>

#include "common/Failure.h"
#include "common/Text.h"
#include "platform/platform.h"

namespace modCommonFunctions {

bool HasWildcards(const std::string& text) { return text.find_first_of("?*") != std::string::npos; }

bool DirExists(const std::string& path) {
    const std::string p = TrimSpaces(path);
    // A pattern is never a directory, even when it matches some.
    if (p.empty() || HasWildcards(p)) return false;
    std::uint32_t attributes = 0;
    return plat::PathAttributes(p, attributes) && (attributes & plat::kAttrDirectory) != 0;
}

bool FileExists(const std::string& path) {
    const std::string p = TrimSpaces(path);
    if (p.empty()) return false;
    if (!HasWildcards(p)) {
        std::uint32_t attributes = 0;
        return plat::PathAttributes(p, attributes) && (attributes & plat::kAttrDirectory) == 0;
    }
    std::string first;
    if (!plat::FirstMatchingName(p, first)) return false;
    return first.find_first_not_of(' ') != std::string::npos;
}

std::int32_t GetFileSize(const std::string& path) {
    const std::string p = TrimSpaces(path);
    if (HasWildcards(p) || !FileExists(p)) return 0;
    std::uint64_t size = 0;
    if (!plat::GetFileSize(p, size)) return 0;
    // A size that does not fit is reported as the largest that does.
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(size > kMax ? kMax : size);
}

namespace {

// Where the last component of a trimmed path starts.
std::size_t NameStart(const std::string& p, const plat::LeadBytes& lead) {
    // "/" separates components on Windows as well: a name cut only at "\"
    // could still climb out of the directory it is joined to. A drive
    // without a backslash after it names the drive's current directory.
    std::size_t start = plat::DriveLetterOf(p) ? 2 : 0;
    for (std::size_t at = start; at < p.size(); at += plat::CharLength(p, at, lead))
        if (p[at] == '\\' || p[at] == '/') start = at + 1;
    return start;
}

}  // namespace

std::string GetFileName(const std::string& path, const plat::LeadBytes& lead) {
    const std::string p = TrimSpaces(path);
    return p.substr(NameStart(p, lead));
}

std::string StoredFileName(const std::string& path) {
    const std::string p = TrimSpaces(path);
    const std::size_t start = NameStart(p, plat::AnsiLeadBytes());
    return plat::ToUpper(plat::ResolvedName(p.substr(0, start), p.substr(start)));
}

void CopyFiles(const std::string& source, const std::string& destination) {
    const std::string from = TrimSpaces(source);
    const std::string to = TrimSpaces(destination);
    const std::string target = DirExists(to) ? to + "\\" + GetFileName(from) : to;
    if (from.empty() || target.empty()) throw std::invalid_argument("No file to copy (" + from + " to " + target + ")");
    if (!plat::CopyWholeFile(from, target)) throw SystemFileError(target);
}

}  // namespace modCommonFunctions
