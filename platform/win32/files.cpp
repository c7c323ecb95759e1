// Files on Windows: the path texts go to the ANSI calls unchanged; names that
// come back from the Unicode calls are converted exactly.
#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/platform.h"
#include "platform/shared/busy_wait.h"
#include "platform/shared/names.h"
#include "platform/win32/calls.h"
#include "platform/win32/names.h"

namespace plat {

namespace {

namespace sys = win32::sys;

HANDLE ToHandle(Handle h) { return reinterpret_cast<HANDLE>(h); }
Handle FromHandle(HANDLE h) { return reinterpret_cast<Handle>(h); }

// The most bytes handed to one ReadFile or WriteFile.
constexpr std::size_t kBlock = 1 << 20;

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    o.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return o;
}

// A NUL inside a path text would end it early for the system and send the
// call to another file: such a path names nothing.
bool IsWholePath(const std::string& path) {
    if (path.find('\0') == std::string::npos) return true;
    SetLastError(ERROR_INVALID_NAME);
    return false;
}

// Where the last component of a path starts, found character by
// character: in a double-byte code page the second byte of a character may
// be "\".
std::size_t LastComponentStart(const std::string& path) {
    const LeadBytes& lead = AnsiLeadBytes();
    std::size_t start = 0;
    for (std::size_t at = 0; at < path.size(); at += CharLength(path, at, lead))
        if (path[at] == '\\' || path[at] == '/' || (at == 1 && path[at] == ':')) start = at + 1;
    return start;
}

std::string LastComponent(const std::string& path) { return path.substr(LastComponentStart(path)); }

// The directory a path's last component lies in, as a path that opens it.
std::string ParentOf(const std::string& path) {
    std::string directory = path.substr(0, LastComponentStart(path));
    if (directory.empty()) return ".";
    if (directory.back() == ':') return directory + ".";  // "C:" alone would be the volume
    const bool root = directory.size() == 1 || (directory.size() == 3 && directory[1] == ':');
    if (!root) directory.pop_back();
    return directory;
}

// A device name (NUL, COM1.ZIP, ...) opens the device in any directory:
// such a path names no file.
bool NamesAFile(const std::string& path) {
    if (!IsWholePath(path)) return false;
    if (!IsDeviceName(LastComponent(path))) return true;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
}

// Opens for nothing but questions about the file, so that no sharing mode
// of another process can get in the way.
HANDLE OpenForQuery(const std::string& path) {
    if (!IsWholePath(path)) return INVALID_HANDLE_VALUE;
    return sys::CreateFileAForQuery(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Closes without disturbing the last error of the failure being reported.
void CloseQuietly(HANDLE h) {
    const DWORD saved = GetLastError();
    sys::CloseHandle(h);
    SetLastError(saved);
}

// The error of a link refused because the system reaches only the file it
// points to, never the link itself.
constexpr DWORD kLinkRefused = ERROR_CANT_RESOLVE_FILENAME;

FileId IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
    FileId id;
    id.volume = info.dwVolumeSerialNumber;
    id.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return id;
}

// The path the system gives for the file open on h ("\\?\C:\DIR\NAME").
bool FinalPathOf(HANDLE h, std::wstring& path) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = sys::GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
        if (n == 0) return false;
        if (n < buffer.size()) {
            path.assign(buffer.data(), n);
            return true;
        }
        buffer.resize(n + 1);
    }
}

bool SameText(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

enum class Reached { Itself, ThroughLink, Unknown };

// Whether the file open on h, opened by `path`, is the file at that name or
// one a link there points to. Windows opens a link itself when asked
// (FILE_FLAG_OPEN_REPARSE_POINT) and marks it a reparse point; Wine opens
// what a Unix symlink points to whatever it is asked, and says nothing of
// the link. The path it reports for the file it opened is the target's
// then: a file reached by its own name lies, by that path, in the
// directory the name lies in, under that name (or the long name of which
// the name is the short one).
Reached HowReached(HANDLE h, const std::string& path) {
    std::wstring file, directory;
    if (!FinalPathOf(h, file)) return Reached::Unknown;
    HANDLE parent = OpenForQuery(ParentOf(path));
    if (parent == INVALID_HANDLE_VALUE) return Reached::Unknown;
    const bool known = FinalPathOf(parent, directory);
    CloseQuietly(parent);
    if (!known) return Reached::Unknown;
    while (!directory.empty() && directory.back() == L'\\') directory.pop_back();
    const std::size_t cut = file.find_last_of(L'\\');
    if (cut == std::wstring::npos) return Reached::Unknown;
    if (!SameText(file.substr(0, cut), directory)) return Reached::ThroughLink;
    const std::wstring leaf = file.substr(cut + 1);
    const std::string asked = LastComponent(path);
    if (SameText(leaf, win32::Widened(names::WithoutTrailingDotsAndSpaces(asked).c_str()))) return Reached::Itself;
    const std::string resolved = ResolvedName(path.substr(0, path.size() - asked.size()), asked);
    return SameText(leaf, win32::Widened(resolved.c_str())) ? Reached::Itself : Reached::ThroughLink;
}

// What lies at a name, and how the system could reach it.
struct NameInfo {
    NameKind kind = NameKind::None;
    bool throughLink = false;  // a link the system cannot open as itself
    FileId id;                 // of a file
};

NameInfo Inspect(const std::string& path) {
    NameInfo info;
    if (!IsWholePath(path)) return info;
    if (IsDeviceName(LastComponent(path))) {
        SetLastError(ERROR_ACCESS_DENIED);
        info.kind = NameKind::Other;
        return info;
    }
    HANDLE h = sys::CreateFileAForQuery(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME)
            info.kind = NameKind::Other;
        return info;
    }
    BY_HANDLE_FILE_INFORMATION about{};
    if (!sys::GetFileInformationByHandle(h, &about)) {
        CloseQuietly(h);
        info.kind = NameKind::Other;
        return info;
    }
    info.id = IdOf(about);
    if (about.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        info.kind = NameKind::Link;
    } else if (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // Wine marks a symlink to a directory when asked by name.
        const DWORD a = sys::GetFileAttributesA(path.c_str());
        const bool link = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
        info.kind = link ? NameKind::Link : NameKind::Directory;
        info.throughLink = link;
    } else if (sys::GetFileType(h) != FILE_TYPE_DISK) {
        info.kind = NameKind::Other;
    } else {
        switch (HowReached(h, path)) {
            case Reached::Itself: info.kind = NameKind::File; break;
            case Reached::ThroughLink:
                info.kind = NameKind::Link;
                info.throughLink = true;
                break;
            case Reached::Unknown: info.kind = NameKind::Other; break;
        }
    }
    CloseQuietly(h);
    if (info.throughLink) SetLastError(kLinkRefused);
    return info;
}

// The file at `path` is still the one `id` names: a removal the system
// reported as done did not happen (Wine reports a deletion in an immutable
// directory as done).
bool StillThere(const std::string& path, const FileId& id) {
    HANDLE h = OpenForQuery(path);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION about{};
    const bool same = sys::GetFileInformationByHandle(h, &about) && IdOf(about) == id;
    sys::CloseHandle(h);
    if (same) SetLastError(ERROR_ACCESS_DENIED);
    return same;
}

// Windows refuses to change a read-only file, but Wine run by root lets the
// write through; asking first keeps the answer the same everywhere.
bool IsReadOnlyFile(const std::string& path) {
    const DWORD a = sys::GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY) || !(a & FILE_ATTRIBUTE_READONLY))
        return false;
    SetLastError(ERROR_ACCESS_DENIED);
    return true;
}

// Another program holds the file: its sharing mode or a locked range is in
// the way, for now.
bool IsBusy() {
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Only a file on a disk: CON, NUL, COM1, a pipe or a directory opened by
// name are no files to read or write.
bool IsDiskFile(HANDLE h) {
    if (sys::GetFileType(h) == FILE_TYPE_DISK) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!sys::GetFileInformationByHandle(h, &info)) return false;
        if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    }
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
}

DWORD AccessOf(OpenMode mode) {
    switch (mode) {
        case OpenMode::Read:
        case OpenMode::ReadAllowingRename: return GENERIC_READ;
        case OpenMode::Write:
        case OpenMode::Truncate: return GENERIC_WRITE;
        case OpenMode::ReadWrite:
        case OpenMode::CreateNew:
        case OpenMode::ReadWriteNoLink: break;
    }
    return GENERIC_READ | GENERIC_WRITE;
}

HANDLE OpenShared(const std::string& path, DWORD access, DWORD disposition, DWORD flags,
                  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE) {
    HANDLE h = INVALID_HANDLE_VALUE;
    WhileBusy(
        [&] {
            h = sys::CreateFileA(path.c_str(), access, share, nullptr, disposition, flags,
                                 nullptr);
            return h != INVALID_HANDLE_VALUE;
        },
        IsBusy);
    return h;
}

// The run's own file, opened or created without ever following a link:
// Windows opens a link itself when asked, and it is refused; Wine follows a
// Unix symlink whatever it is asked, so a file it opens is checked to be
// the one at the name, and a new file is created only where nothing is,
// not even a link pointing nowhere (which Wine would create the target of).
HANDLE OpenWithoutLinks(const std::string& path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Created only where nothing is: a link pointing nowhere is
        // something (EEXIST from O_EXCL under Wine).
        HANDLE h = OpenShared(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
        h = OpenShared(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
        if (h != INVALID_HANDLE_VALUE) {
            BY_HANDLE_FILE_INFORMATION about{};
            if (!sys::GetFileInformationByHandle(h, &about)) {
                CloseQuietly(h);
                return INVALID_HANDLE_VALUE;
            }
            if ((about.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || HowReached(h, path) != Reached::Itself) {
                sys::CloseHandle(h);
                SetLastError(kLinkRefused);
                return INVALID_HANDLE_VALUE;
            }
            return h;
        }
        if (GetLastError() != ERROR_FILE_NOT_FOUND) return INVALID_HANDLE_VALUE;
        // There, yet not to be opened: removed meanwhile, or a link
        // pointing nowhere. Another look tells.
    }
    SetLastError(kLinkRefused);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

bool LastFailureWasBusy() { return IsBusy(); }

Handle OpenFile(const std::string& path, OpenMode mode) {
    const DWORD access = AccessOf(mode);
    // Not CREATE_ALWAYS for Truncate: that refuses an existing hidden or
    // system file.
    const DWORD disposition = mode == OpenMode::Read || mode == OpenMode::ReadAllowingRename ? OPEN_EXISTING
                              : mode == OpenMode::CreateNew                                ? CREATE_NEW
                                                                                           : OPEN_ALWAYS;
    const DWORD share = mode == OpenMode::ReadAllowingRename ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                                             : FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (!NamesAFile(path) || ((access & GENERIC_WRITE) && IsReadOnlyFile(path))) return kInvalidHandle;
    HANDLE h = mode == OpenMode::ReadWriteNoLink ? OpenWithoutLinks(path)
                                                 : OpenShared(path, access, disposition, FILE_ATTRIBUTE_NORMAL, share);
    if (h == INVALID_HANDLE_VALUE) return kInvalidHandle;
    if (!IsDiskFile(h)) {
        CloseQuietly(h);
        return kInvalidHandle;
    }
    if (mode == OpenMode::Truncate) {
        LARGE_INTEGER zero{};
        if (!sys::SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !sys::SetEndOfFile(h)) {
            CloseQuietly(h);
            return kInvalidHandle;
        }
    }
    return FromHandle(h);
}

bool CloseHandle(Handle h) { return sys::CloseHandle(ToHandle(h)) != 0; }

// The same access and sharing as OpenFile gave h; the file pointer that
// ReadAt moves is then the new handle's own.
Handle SecondHandle(Handle h, OpenMode mode) {
    HANDLE second = sys::ReOpenFile(ToHandle(h), AccessOf(mode), FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
    return second == INVALID_HANDLE_VALUE ? kInvalidHandle : FromHandle(second);
}

bool ReadAt(Handle h, std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    auto* bytes = static_cast<char*>(buffer);
    // The file pointer, not an OVERLAPPED offset: under Wine a read at an
    // offset costs a round trip to the server besides the read itself,
    // which a scan of a large record file pays hundreds of times. Handles
    // are used by one thread at a time, so the pointer is ours.
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!sys::SeekToRead(ToHandle(h), at, nullptr, FILE_BEGIN)) return false;
    while (got < size) {
        DWORD n = 0;
        const auto ask = static_cast<DWORD>(std::min(size - got, kBlock));
        // A range another program has locked is waited out, as a busy open is.
        if (!WhileBusy([&] { return sys::ReadFile(ToHandle(h), bytes + got, ask, &n, nullptr) != 0; }, IsBusy)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return false;
        }
        if (n == 0) break;
        got += n;
    }
    return true;
}

bool WriteAt(Handle h, std::uint64_t offset, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED o = At(offset + done);
        DWORD n = 0;
        const auto ask = static_cast<DWORD>(std::min(size - done, kBlock));
        if (!WhileBusy([&] { return sys::WriteFile(ToHandle(h), bytes + done, ask, &n, &o) != 0; }, IsBusy))
            return false;
        if (n == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        done += n;
    }
    return true;
}

bool FileLength(Handle h, std::uint64_t& length) {
    LARGE_INTEGER size{};
    if (!sys::GetFileSizeEx(ToHandle(h), &size)) return false;
    length = static_cast<std::uint64_t>(size.QuadPart);
    return true;
}

bool CopyModificationTime(Handle from, Handle to) {
    BY_HANDLE_FILE_INFORMATION info{};
    return sys::GetFileInformationByHandle(ToHandle(from), &info) &&
           sys::SetFileTime(ToHandle(to), nullptr, nullptr, &info.ftLastWriteTime);
}

bool SetFileLength(Handle h, std::uint64_t length) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(length);
    return sys::SetFilePointerEx(ToHandle(h), end, nullptr, FILE_BEGIN) && sys::SetEndOfFile(ToHandle(h));
}

bool PathAttributes(const std::string& path, std::uint32_t& attributes) {
    if (!NamesAFile(path)) return false;
    const DWORD a = sys::GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    attributes = a;
    return true;
}

// The Unicode listing: the ANSI one would give a name the code page cannot
// hold by "best fit": the name of another file (an Omega read as an O).
bool VisitMatchingNames(const std::string& pattern, const std::function<void(const std::string& name)>& visit) {
    if (!IsWholePath(pattern)) return false;
    WIN32_FIND_DATAW found{};
    HANDLE search = sys::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) visit(win32::Narrowed(found.cFileName));
    } while (sys::FindNextFileW(search, &found));
    sys::FindClose(search);
    return true;
}

bool ListMatchingNames(const std::string& pattern, std::vector<std::string>& names) {
    names.clear();
    if (!VisitMatchingNames(pattern, [&](const std::string& name) { names.push_back(name); })) return false;
    std::sort(names.begin(), names.end());
    return true;
}

bool FirstMatchingName(const std::string& pattern, std::string& name) {
    if (!IsWholePath(pattern)) return false;
    WIN32_FIND_DATAW found{};
    HANDLE search = sys::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool any = false;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            name = win32::Narrowed(found.cFileName);
            any = true;
            break;
        }
    } while (sys::FindNextFileW(search, &found));
    sys::FindClose(search);
    if (!any) SetLastError(ERROR_FILE_NOT_FOUND);
    return any;
}

bool GetFileSize(const std::string& path, std::uint64_t& size) {
    HANDLE h = OpenForQuery(path);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!sys::GetFileInformationByHandle(h, &info)) {
        CloseQuietly(h);
        return false;
    }
    sys::CloseHandle(h);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
}

bool CopyWholeFile(const std::string& source, const std::string& target) {
    if (!NamesAFile(source) || !NamesAFile(target) || IsReadOnlyFile(target)) return false;
    return WhileBusy([&] { return sys::CopyFileA(source.c_str(), target.c_str(), FALSE) != 0; }, IsBusy);
}

bool RemoveFile(const std::string& path) {
    if (!IsWholePath(path)) return false;
    // DeleteFileA removes a link itself where the system can open one;
    // under Wine it would remove the file the link points to.
    const NameInfo at = Inspect(path);
    if (at.throughLink) return false;
    if (!WhileBusy([&] { return sys::DeleteFileA(path.c_str()) != 0; }, IsBusy)) return false;
    return !(at.kind == NameKind::File && StillThere(path, at.id));
}

bool RenameReplacing(const std::string& from, const std::string& to) {
    if (!IsWholePath(from) || !IsWholePath(to)) return false;
    // Under Wine the rename of a link would move the file it points to,
    // from wherever it lies, to `to`.
    if (Inspect(from).throughLink) return false;
    // Replacing a file means replacing it even when it is read-only: the
    // attribute protects its contents, and the new file gets its own.
    const DWORD a = sys::GetFileAttributesA(to.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) &&
        (a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
        sys::SetFileAttributesA(to.c_str(), a & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    return WhileBusy(
        [&] { return sys::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0; }, IsBusy);
}

bool FlushFile(Handle h) { return sys::FlushFileBuffers(ToHandle(h)) != 0; }

Handle CreateUnnamedIn(const std::string& directory) {
    static std::atomic<unsigned> count{0};
    std::string path = directory;
    if (!path.empty() && path.back() != '\\' && path.back() != '/' && path.back() != ':') path += '\\';
    path += std::string(kUnnamedMark) + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count) + ".tmp";
    if (!NamesAFile(path)) return kInvalidHandle;
    // Delete access, for the rename and the disposition through the handle;
    // no other program opens it meanwhile.
    HANDLE h = sys::CreateFileAUnnamed(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return kInvalidHandle;
    // Deleted when the handle closes, whoever closes it: this process, or
    // the system when the process is killed.
    if (!sys::SetDeleteDisposition(h, TRUE)) {
        const DWORD error = GetLastError();
        sys::CloseHandle(h);
        sys::DeleteFileA(path.c_str());
        SetLastError(error);
        return kInvalidHandle;
    }
    return FromHandle(h);
}

namespace {

// kUnnamedMark, the process, "-", the count, ".tmp": the name
// CreateUnnamedIn gives, and nothing else.
bool IsUnnamedName(const std::string& name) {
    const std::string mark = kUnnamedMark;
    if (name.size() <= mark.size() + 4 || name.compare(0, mark.size(), mark) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
        return false;
    const std::string middle = name.substr(mark.size(), name.size() - mark.size() - 4);
    const std::size_t dash = middle.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size()) return false;
    for (std::size_t i = 0; i < middle.size(); ++i)
        if (i != dash && (middle[i] < '0' || middle[i] > '9')) return false;
    return true;
}

}  // namespace

void RemoveUnnamedLeftovers(const std::string& directory) {
    std::string prefix = directory;
    if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/' && prefix.back() != ':') prefix += '\\';
    std::vector<std::string> names;
    if (!ListMatchingNames(prefix + kUnnamedMark + "*", names)) return;
    for (const std::string& name : names) {
        if (!IsUnnamedName(name)) continue;
        const std::string path = prefix + name;
        // Not waited for: the file of a live run is open with share mode 0,
        // and that run is not to be waited out. Its run also holds a lock on
        // it, which is what a run of another machine (or of another Wine
        // prefix), where share modes do not reach, finds: read access, to
        // try that lock.
        HANDLE h = sys::CreateFileAForDelete(path.c_str(), GENERIC_READ | DELETE | FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        BY_HANDLE_FILE_INFORMATION about{};
        const bool leftover = TryLockExclusive(FromHandle(h)) && sys::GetFileInformationByHandle(h, &about) &&
                              !(about.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
                              about.nFileSizeHigh == 0 && about.nFileSizeLow == 0 &&
                              HowReached(h, path) == Reached::Itself;
        if (leftover) sys::SetDeleteDisposition(h, TRUE);
        sys::CloseHandle(h);
    }
}

bool PlaceUnnamed(Handle h, const std::string& targetPath) {
    if (!NamesAFile(targetPath)) return false;
    if (!WhileBusy([&] { return sys::RenameThroughHandle(ToHandle(h), targetPath.c_str()) != 0; }, IsBusy))
        return false;
    // Kept from now on. Should that fail, the file still goes when its
    // handle closes, and the name is free again.
    return sys::SetDeleteDisposition(ToHandle(h), FALSE) != 0;
}

NameKind KindAt(const std::string& path) { return Inspect(path).kind; }

bool RemoveIfSameFile(const std::string& path, const FileId& expected) {
    if (!NamesAFile(path)) return false;
    // Opened without following a link, so that what is checked is what is
    // deleted: by the handle, never by the name again.
    HANDLE h = INVALID_HANDLE_VALUE;
    WhileBusy(
        [&] {
            h = sys::CreateFileAForDelete(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                          nullptr);
            return h != INVALID_HANDLE_VALUE;
        },
        IsBusy);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION about{};
    if (!sys::GetFileInformationByHandle(h, &about)) {
        CloseQuietly(h);
        return false;
    }
    DWORD refusal = 0;
    if (about.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY) || !(IdOf(about) == expected))
        refusal = ERROR_FILE_NOT_FOUND;
    else if (about.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        refusal = ERROR_ACCESS_DENIED;
    else if (HowReached(h, path) != Reached::Itself)
        refusal = kLinkRefused;
    if (refusal != 0) {
        sys::CloseHandle(h);
        SetLastError(refusal);
        return false;
    }
    if (!WhileBusy([&] { return sys::SetDeleteDisposition(h, TRUE) != 0; }, IsBusy)) {
        CloseQuietly(h);
        return false;
    }
    sys::CloseHandle(h);  // the file goes with its last handle
    return !StillThere(path, expected);
}

bool IdentifyFile(const std::string& path, FileId& id) {
    HANDLE h = OpenForQuery(path);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool got = sys::GetFileInformationByHandle(h, &info) != 0;
    CloseQuietly(h);
    if (!got) return false;
    id.volume = info.dwVolumeSerialNumber;
    id.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool IdentifyHandle(Handle h, FileId& id) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!sys::GetFileInformationByHandle(ToHandle(h), &info)) return false;
    id = IdOf(info);
    return true;
}

bool IsSameFile(const std::string& a, const std::string& b) {
    FileId ia, ib;
    return IdentifyFile(a, ia) && IdentifyFile(b, ib) && ia == ib;
}

bool ChangeDrive(char letter) {
    // "X:" alone selects the drive and its own current directory.
    const char drive[3] = {letter, ':', '\0'};
    return sys::SetCurrentDirectoryA(drive) != 0;
}

bool ChangeDirectory(const std::string& path) {
    return IsWholePath(path) && sys::SetCurrentDirectoryA(path.c_str()) != 0;
}

bool ClearReadOnly(const std::string& path) {
    if (!IsWholePath(path)) return false;
    const DWORD a = sys::GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    constexpr DWORD kProtecting = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if ((a & FILE_ATTRIBUTE_DIRECTORY) || !(a & kProtecting)) return true;
    return sys::SetFileAttributesA(path.c_str(), a & ~kProtecting) != 0;
}

}  // namespace plat
