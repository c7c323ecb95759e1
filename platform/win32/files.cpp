// Files on Windows: the path texts go to the ANSI calls unchanged; names that
// come back from the Unicode calls are converted exactly.
#include <algorithm>
#include <vector>

#include "platform/platform.h"
#include "platform/shared/busy_wait.h"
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

// The last component of a path, found character by character: in a
// double-byte code page the second byte of a character may be "\".
std::string LastComponent(const std::string& path) {
    const LeadBytes& lead = AnsiLeadBytes();
    std::size_t start = 0;
    for (std::size_t at = 0; at < path.size(); at += CharLength(path, at, lead))
        if (path[at] == '\\' || path[at] == '/' || (at == 1 && path[at] == ':')) start = at + 1;
    return path.substr(start);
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
        case OpenMode::Read: return GENERIC_READ;
        case OpenMode::Write:
        case OpenMode::Truncate: return GENERIC_WRITE;
        case OpenMode::ReadWrite:
        case OpenMode::CreateNew: break;
    }
    return GENERIC_READ | GENERIC_WRITE;
}

}  // namespace

bool LastFailureWasBusy() { return IsBusy(); }

Handle OpenFile(const std::string& path, OpenMode mode) {
    const DWORD access = AccessOf(mode);
    // Not CREATE_ALWAYS for Truncate: that refuses an existing hidden or
    // system file.
    const DWORD disposition = mode == OpenMode::Read        ? OPEN_EXISTING
                              : mode == OpenMode::CreateNew ? CREATE_NEW
                                                            : OPEN_ALWAYS;
    if (!NamesAFile(path) || ((access & GENERIC_WRITE) && IsReadOnlyFile(path))) return kInvalidHandle;
    HANDLE h = INVALID_HANDLE_VALUE;
    WhileBusy(
        [&] {
            h = sys::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
            return h != INVALID_HANDLE_VALUE;
        },
        IsBusy);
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
        if (!sys::ReadFile(ToHandle(h), bytes + got, ask, &n, nullptr)) {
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
        if (!sys::WriteFile(ToHandle(h), bytes + done, ask, &n, &o)) return false;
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
bool ListMatchingNames(const std::string& pattern, std::vector<std::string>& names) {
    names.clear();
    if (!IsWholePath(pattern)) return false;
    WIN32_FIND_DATAW found{};
    HANDLE search = sys::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(win32::Narrowed(found.cFileName));
    } while (sys::FindNextFileW(search, &found));
    sys::FindClose(search);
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
    return IsWholePath(path) && WhileBusy([&] { return sys::DeleteFileA(path.c_str()) != 0; }, IsBusy);
}

bool RenameReplacing(const std::string& from, const std::string& to) {
    if (!IsWholePath(from) || !IsWholePath(to)) return false;
    // Replacing a file means replacing it even when it is read-only: the
    // attribute protects its contents, and the new file gets its own.
    const DWORD a = sys::GetFileAttributesA(to.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) &&
        (a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
        sys::SetFileAttributesA(to.c_str(), a & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    return WhileBusy(
        [&] { return sys::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0; }, IsBusy);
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
