// Names on POSIX. A name is its bytes: every byte is a character of its
// own, nothing is a device by its name alone, and nothing is rewritten. The
// Windows path texts the program speaks become file system paths here
// (platform/posix/names.h), found the way a Windows file system finds them.
#include "platform/posix/names.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/calls.h"
#include "platform/shared/ascii.h"
#include "platform/shared/names.h"

namespace plat {

// ---------------------------------------------------------------- names as the system resolves them

const LeadBytes& AnsiLeadBytes() {
    static const LeadBytes none;
    return none;
}

LeadBytes LeadBytesOf(unsigned codePage) { return codePage == 932 ? names::Cp932LeadBytes() : LeadBytes{}; }

bool IsDeviceName(const std::string&) { return false; }

std::string ResolvedName(const std::string&, const std::string& name) { return name; }

std::string ToUpper(const std::string& text) { return ascii::Upper(text); }

std::string ToLower(const std::string& text) { return ascii::Lower(text); }

// ---------------------------------------------------------------- Windows path texts

namespace posix {

namespace {

using ascii::Lower;

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string Join(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    if (base.back() == '/') return base + name;
    return base + "/" + name;
}

// What a directory held when this run last listed it: each name by its
// ASCII lower case, with the first name in byte order of those that share
// it, so the answer never depends on the order in which the directory lists
// them. A huge file area is then listed once per run, not once per lookup
// of a name it lacks.
//
// A name looked for and not listed is missing only while the directory's
// modification time is the one the names were listed at, and only when
// that time was settled: older than the listing by more than a file
// system's coarsest tick (FAT's two seconds; Linux's own clock tick is a
// few milliseconds). A directory changed within that time may change again
// without its time showing it, so its misses are listed anew. The run's own
// creations, renames and deletions are noted as they happen and keep a
// settled listing settled. A listed name that has gone since is noticed
// when the caller looks at it (ListingIsStale).
struct Listing {
    std::unordered_map<std::string, std::string> names;
    timespec changed{};
    bool settled = false;
    bool caseTwins = false;  // two names differ only in case: a removal cannot tell which is left
};

constexpr time_t kCoarsestTick = 2;  // seconds

std::unordered_map<std::string, Listing>& Listings() {
    static std::unordered_map<std::string, Listing> listings;
    return listings;
}

void AddName(Listing& listing, std::string name) {
    auto [slot, added] = listing.names.try_emplace(Lower(name), name);
    if (added || slot->second == name) return;
    listing.caseTwins = true;
    if (name < slot->second) slot->second = std::move(name);
}

bool ChangeTime(const std::string& directory, timespec& changed) {
    struct stat st;
    if (sys::StatResolve(directory.empty() ? "." : directory.c_str(), &st) != 0) return false;
    changed = st.st_mtim;
    return true;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The directory part and the name of the POSIX path `native`.
void SplitNative(const std::string& native, std::string& directory, std::string& name) {
    const std::size_t slash = native.find_last_of('/');
    if (slash == std::string::npos) {
        directory.clear();
        name = native;
    } else {
        directory = slash == 0 ? std::string("/") : native.substr(0, slash);
        name = native.substr(slash + 1);
    }
}

const Listing* ListAnew(const std::string& directory) {
    Listings().erase(directory);
    Listing listing;
    if (!ChangeTime(directory, listing.changed)) return nullptr;  // the time first: a later change relists
    timespec now{};
    listing.settled = sys::ClockResolve(CLOCK_REALTIME, &now) == 0 &&
                      listing.changed.tv_sec + kCoarsestTick < now.tv_sec;
    DIR* dir = sys::OpendirResolve(directory.empty() ? "." : directory.c_str());
    if (!dir) return nullptr;
    while (const dirent* entry = sys::ReaddirResolve(dir)) AddName(listing, entry->d_name);
    sys::ClosedirResolve(dir);
    return &Listings().emplace(directory, std::move(listing)).first->second;
}

bool FindListed(const Listing& listing, const std::string& name, std::string& found) {
    const auto hit = listing.names.find(Lower(name));
    if (hit == listing.names.end()) return false;
    found = hit->second;
    return true;
}

// The entry of `directory` that equals `name` without regard to ASCII case.
bool FindIgnoringCase(const std::string& directory, const std::string& name, std::string& found) {
    const auto known = Listings().find(directory);
    if (known != Listings().end()) {
        if (FindListed(known->second, name, found)) return true;
        timespec changed{};
        if (known->second.settled && ChangeTime(directory, changed) && SameTime(changed, known->second.changed))
            return false;
    }
    const Listing* listing = ListAnew(directory);
    return listing && FindListed(*listing, name, found);
}

// A name found in the listing of `directory` is not there: another program
// removed or renamed it since.
void ListingIsStale(const std::string& directory) { Listings().erase(directory); }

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

// The directory that stands for drive `letter` ("<prefix>/dosdevices/x:").
std::string DriveDirectory(char letter) {
    std::string prefix;
    if (const char* wine = std::getenv("WINEPREFIX"); wine && *wine) {
        prefix = wine;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        prefix = std::string(home) + "/.wine";
    } else {
        return std::string();
    }
    return Join(prefix, "dosdevices/") + Lower(letter) + ":";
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
                    if (!exists && errno == ENOENT) {
                        ListingIsStale(base);
                        candidate = FindIgnoringCase(base, component, found) ? Join(base, found)
                                                                             : Join(base, component);
                        exists = sys::LstatResolve(candidate.c_str(), &st) == 0;
                    }
                } else {
                    lookUp = false;  // nothing below a missing component exists either
                }
            }
            if (rooted && exists && S_ISDIR(st.st_mode)) known.emplace(keyOf(end), candidate);
        }
        base = candidate;
    }
    if (base.empty()) base.push_back('.');
    if (trailingSeparator && base.back() != '/') base += '/';
    native = base;
    return true;
}

// The run's own change to a listed directory: the names follow it, and the
// time it left, so that the change alone does not cost a new listing.
void NoteChange(const std::string& native, bool created) {
    std::string directory, name;
    SplitNative(native, directory, name);
    const auto known = Listings().find(directory);
    if (known == Listings().end()) return;
    Listing& listing = known->second;
    if (created) {
        AddName(listing, name);
    } else if (listing.caseTwins) {
        Listings().erase(known);
        return;
    } else if (const auto hit = listing.names.find(Lower(name));
               hit != listing.names.end() && hit->second == name) {
        listing.names.erase(hit);
    }
    if (!ChangeTime(directory, listing.changed)) Listings().erase(directory);
}

void NoteCreated(const std::string& native) { NoteChange(native, true); }

void NoteRemoved(const std::string& native) { NoteChange(native, false); }

void ForgetListings() { Listings().clear(); }

bool MatchesWildcard(const std::string& pattern, const std::string& name) {
    // Iterative matching with one backtrack point: the last "*" seen.
    std::size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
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

}  // namespace posix

std::string DriveMapping(char letter) { return posix::DriveDirectory(letter); }

}  // namespace plat
