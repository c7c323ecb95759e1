#include "platform/posix/posix_paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/posix/posix_calls.h"

namespace plat::posix {

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string Join(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    if (base.back() == '/') return base + name;
    return base + "/" + name;
}

// The entry of `directory` that equals `name` without regard to ASCII case;
// of several, the first in byte order, so the answer never depends on the
// order in which the directory happens to list them.
bool FindIgnoringCase(const std::string& directory, const std::string& name, std::string& found) {
    DIR* dir = sys::OpendirResolve(directory.empty() ? "." : directory.c_str());
    if (!dir) return false;
    bool any = false;
    while (const dirent* entry = sys::ReaddirResolve(dir)) {
        const std::string candidate = entry->d_name;
        if (!EqualsIgnoringAsciiCase(candidate, name)) continue;
        if (!any || candidate < found) found = candidate;
        any = true;
    }
    sys::ClosedirResolve(dir);
    return any;
}

// Directories found so far in this run, by the path text that named them
// (separators already "/"): a run names the same few directories again and
// again, and each lookup would otherwise cost a stat, or a listing, per
// component. Only directories are kept: they do not come and go under a
// run, while files do.
std::unordered_map<std::string, std::string>& FoundDirectories() {
    static std::unordered_map<std::string, std::string> found;
    return found;
}

}  // namespace

bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

std::string DriveDirectory(char letter) {
    std::string prefix;
    if (const char* wine = std::getenv("WINEPREFIX"); wine && *wine) {
        prefix = wine;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        prefix = std::string(home) + "/.wine";
    } else {
        return std::string();
    }
    return Join(prefix, "dosdevices/") + AsciiLower(letter) + ":";
}

bool ToNativePath(const std::string& path, std::string& native) {
    // A NUL would end the path early for the system and send the call to
    // another file: such a path names nothing.
    if (path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    std::string text = path;
    for (char& c : text)
        if (c == '\\') c = '/';

    std::string base;  // what is resolved so far; empty is the current directory
    std::size_t pos = 0;
    if (text.size() >= 2 && text[1] == ':' && IsAsciiLetter(text[0])) {
        // "X:NAME" has no current directory per drive here: it counts from
        // the drive's root, as "X:\NAME" does.
        base = DriveDirectory(text[0]);
        struct stat st;
        if (base.empty() || sys::StatResolve(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            errno = ENOENT;
            return false;
        }
        pos = 2;
    } else if (!text.empty() && text[0] == '/') {
        base = "/";
    }

    const bool trailingSeparator = text.size() > pos && text.back() == '/';
    // The longest leading part already known as a directory is taken whole.
    // A relative path depends on the current directory, so only rooted
    // paths are remembered.
    // A drive's directory is part of the key: it is where WINEPREFIX says.
    const bool rooted = !base.empty();
    const std::string root = base, start = text.substr(0, pos);
    auto keyOf = [&](std::size_t end) { return root + "|" + text.substr(start.size(), end - start.size()); };
    auto& known = FoundDirectories();
    if (rooted) {
        for (std::size_t end = text.size(); end > pos; end = text.rfind('/', end - 1)) {
            if (end == std::string::npos || end <= pos) break;
            const auto hit = known.find(keyOf(end));
            if (hit == known.end()) continue;
            base = hit->second;
            pos = end + 1;
            break;
        }
    }
    bool lookUp = true;
    while (pos < text.size()) {
        std::size_t end = text.find('/', pos);
        if (end == std::string::npos) end = text.size();
        const std::string component = text.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty()) continue;

        std::string candidate = Join(base, component);
        if (lookUp && component != "." && component != "..") {
            struct stat st;
            bool exists = sys::LstatResolve(candidate.c_str(), &st) == 0;
            if (!exists) {
                std::string found;
                if (errno == ENOENT && FindIgnoringCase(base, component, found)) {
                    candidate = Join(base, found);
                    exists = sys::LstatResolve(candidate.c_str(), &st) == 0;
                } else {
                    lookUp = false;  // nothing below a missing component exists either
                }
            }
            if (rooted && exists && S_ISDIR(st.st_mode)) known.emplace(keyOf(end), candidate);
        }
        base = candidate;
    }
    if (base.empty()) base = ".";
    if (trailingSeparator && base.back() != '/') base += '/';
    native = base;
    return true;
}

bool MatchesWildcard(const std::string& pattern, const std::string& name) {
    // Iterative matching with one backtrack point: the last "*" seen.
    std::size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    if (p == pattern.size()) return true;
    // "NAME.*" and "*.*" accept a name without any dot.
    return pattern.compare(p, std::string::npos, ".*") == 0 && name.find('.') == std::string::npos;
}

}  // namespace plat::posix
