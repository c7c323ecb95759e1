// The Win32 backend's rows in a test build: every use asks the fault seam
// first, and a use that is to fail returns what the call returns on failure,
// with the fault's Win32 error code as the last error. Calls that open or
// close a handle keep the seam's map of handles to paths up to date.
#include "platform/seam/seam_engine.h"
#include "platform/win32/win32_calls.h"

namespace plat {

namespace {

enum RowIndex : std::size_t {
#define TRINDLE_AS_INDEX(function, name, op, result, parameters, call) k##function,
    TRINDLE_WIN32_CALLS(TRINDLE_AS_INDEX)
#undef TRINDLE_AS_INDEX
};

const seam::Row kRows[] = {
#define TRINDLE_AS_ROW(function, name, op, result, parameters, call) {name, seam::Op::op},
    TRINDLE_WIN32_CALLS(TRINDLE_AS_ROW)
#undef TRINDLE_AS_ROW
};

using seam::engine::Decide;
using seam::engine::ForgetHandle;
using seam::engine::Key;
using seam::engine::RememberHandle;

Key KeyOf(HANDLE h) { return reinterpret_cast<Key>(h); }

// An object may have no name.

std::optional<seam::Fault> DecideOn(RowIndex row, HANDLE h) { return seam::engine::DecideOnHandle(row, KeyOf(h)); }

template <class Result>
Result Failed(seam::Fault fault, Result result) {
    seam::engine::SetSystemError(fault);
    return result;
}

}  // namespace

namespace seam {

std::span<const Row> Rows() { return kRows; }

std::uint32_t LastErrorCode() { return GetLastError(); }

std::uint32_t ErrorCodeOf(Fault fault) {
    switch (fault) {
        case Fault::DiskFull:
        case Fault::ShortWrite: return ERROR_DISK_FULL;
        case Fault::AccessDenied: return ERROR_ACCESS_DENIED;
        case Fault::SharingViolation: return ERROR_SHARING_VIOLATION;
        case Fault::LockViolation: return ERROR_LOCK_VIOLATION;
        case Fault::IoError: return ERROR_IO_DEVICE;
    }
    return ERROR_IO_DEVICE;
}

namespace engine {

void SetSystemError(Fault fault) { SetLastError(ErrorCodeOf(fault)); }

void WriteReport(const std::string& line) {
    const DWORD saved = GetLastError();
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    SetLastError(saved);
}

void EndProcess(int status) { ::ExitProcess(static_cast<UINT>(status)); }

}  // namespace engine

}  // namespace seam

namespace win32::sys {

void LoadFaultsFromEnvironment() { seam::engine::LoadFromEnvironment(); }

// ---------------------------------------------------------------- files

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flags, HANDLE templateFile) {
    if (const auto fault = Decide(kCreateFileA, path)) return Failed(*fault, INVALID_HANDLE_VALUE);
    HANDLE h = RealCreateFileA(path, access, share, security, disposition, flags, templateFile);
    if (h != INVALID_HANDLE_VALUE) RememberHandle(KeyOf(h), path);
    return h;
}

HANDLE ReOpenFile(HANDLE h, DWORD access, DWORD share, DWORD flags) {
    if (const auto fault = DecideOn(kReOpenFile, h)) return Failed(*fault, INVALID_HANDLE_VALUE);
    HANDLE second = RealReOpenFile(h, access, share, flags);
    if (second != INVALID_HANDLE_VALUE) seam::engine::RememberSecondHandle(KeyOf(second), KeyOf(h));
    return second;
}

BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED at) {
    if (const auto fault = DecideOn(kReadFile, h)) return Failed<BOOL>(*fault, FALSE);
    return RealReadFile(h, buffer, size, got, at);
}

// A short write stores the first half and reports it; the caller's next
// write to the file then finds the disk full.
BOOL WriteFile(HANDLE h, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED at) {
    if (const auto fault = DecideOn(kWriteFile, h)) {
        if (*fault != seam::Fault::ShortWrite || size < 2 || !written) return Failed<BOOL>(*fault, FALSE);
        const BOOL ok = RealWriteFile(h, data, size / 2, written, at);
        if (ok && *written > 0) seam::engine::MarkDiskFull(KeyOf(h));
        return ok;
    }
    return RealWriteFile(h, data, size, written, at);
}

BOOL GetFileSizeEx(HANDLE h, PLARGE_INTEGER size) {
    if (const auto fault = DecideOn(kGetFileSizeEx, h)) return Failed<BOOL>(*fault, FALSE);
    return RealGetFileSizeEx(h, size);
}

BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method) {
    if (const auto fault = DecideOn(kSetFilePointerEx, h)) return Failed<BOOL>(*fault, FALSE);
    return RealSetFilePointerEx(h, distance, position, method);
}

BOOL SetFileTime(HANDLE h, const FILETIME* created, const FILETIME* accessed, const FILETIME* written) {
    if (const auto fault = DecideOn(kSetFileTime, h)) return Failed<BOOL>(*fault, FALSE);
    return RealSetFileTime(h, created, accessed, written);
}

BOOL SeekToRead(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method) {
    if (const auto fault = DecideOn(kSeekToRead, h)) return Failed<BOOL>(*fault, FALSE);
    return RealSeekToRead(h, distance, position, method);
}

BOOL SetEndOfFile(HANDLE h) {
    if (const auto fault = DecideOn(kSetEndOfFile, h)) return Failed<BOOL>(*fault, FALSE);
    return RealSetEndOfFile(h);
}

DWORD GetFileAttributesA(LPCSTR path) {
    if (const auto fault = Decide(kGetFileAttributesA, path)) return Failed<DWORD>(*fault, INVALID_FILE_ATTRIBUTES);
    return RealGetFileAttributesA(path);
}

HANDLE CreateFileAForQuery(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                           DWORD flags, HANDLE templateFile) {
    if (const auto fault = Decide(kCreateFileAForQuery, path)) return Failed(*fault, INVALID_HANDLE_VALUE);
    HANDLE h = RealCreateFileAForQuery(path, access, share, security, disposition, flags, templateFile);
    if (h != INVALID_HANDLE_VALUE) RememberHandle(KeyOf(h), path);
    return h;
}

BOOL GetFileInformationByHandle(HANDLE h, LPBY_HANDLE_FILE_INFORMATION info) {
    if (const auto fault = DecideOn(kGetFileInformationByHandle, h)) return Failed<BOOL>(*fault, FALSE);
    return RealGetFileInformationByHandle(h, info);
}

HANDLE FindFirstFileW(LPCSTR pattern, LPWIN32_FIND_DATAW found) {
    if (const auto fault = Decide(kFindFirstFileW, pattern)) return Failed(*fault, INVALID_HANDLE_VALUE);
    HANDLE search = RealFindFirstFileW(pattern, found);
    if (search != INVALID_HANDLE_VALUE) RememberHandle(KeyOf(search), pattern);
    return search;
}

BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW found) {
    if (const auto fault = DecideOn(kFindNextFileW, search)) return Failed<BOOL>(*fault, FALSE);
    return RealFindNextFileW(search, found);
}

DWORD GetLongPathNameW(LPCSTR path, LPWSTR longPath, DWORD size) {
    if (const auto fault = Decide(kGetLongPathNameW, path)) return Failed<DWORD>(*fault, 0);
    return RealGetLongPathNameW(path, longPath, size);
}

BOOL FindClose(HANDLE search) {
    if (const auto fault = DecideOn(kFindClose, search)) return Failed<BOOL>(*fault, FALSE);
    ForgetHandle(KeyOf(search));
    return RealFindClose(search);
}

BOOL CopyFileA(LPCSTR source, LPCSTR target, BOOL failIfExists) {
    if (const auto fault = Decide(kCopyFileA, source, target)) return Failed<BOOL>(*fault, FALSE);
    return RealCopyFileA(source, target, failIfExists);
}

BOOL DeleteFileA(LPCSTR path) {
    if (const auto fault = Decide(kDeleteFileA, path)) return Failed<BOOL>(*fault, FALSE);
    return RealDeleteFileA(path);
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
    if (const auto fault = Decide(kSetCurrentDirectoryA, path)) return Failed<BOOL>(*fault, FALSE);
    return RealSetCurrentDirectoryA(path);
}

// A close that fails here never reached the system: the handle stays open.
BOOL CloseHandle(HANDLE h) {
    if (const auto fault = DecideOn(kCloseHandle, h)) return Failed<BOOL>(*fault, FALSE);
    ForgetHandle(KeyOf(h));
    return RealCloseHandle(h);
}

// ---------------------------------------------------------------- renames and locks

// Judged by the name that would be replaced, so that a fault on a file
// also reaches the rename that puts an upload in its place.
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    if (const auto fault = Decide(kMoveFileExA, to)) return Failed<BOOL>(*fault, FALSE);
    return RealMoveFileExA(from, to, flags);
}

BOOL SetFileAttributesA(LPCSTR path, DWORD attributes) {
    if (const auto fault = Decide(kSetFileAttributesA, path)) return Failed<BOOL>(*fault, FALSE);
    return RealSetFileAttributesA(path, attributes);
}

BOOL LockFileEx(HANDLE h, DWORD flags, DWORD reserved, DWORD lengthLow, DWORD lengthHigh, LPOVERLAPPED at) {
    if (const auto fault = DecideOn(kLockFileEx, h)) return Failed<BOOL>(*fault, FALSE);
    return RealLockFileEx(h, flags, reserved, lengthLow, lengthHigh, at);
}

DWORD GetFileType(HANDLE h) {
    if (const auto fault = DecideOn(kGetFileType, h)) return Failed<DWORD>(*fault, FILE_TYPE_UNKNOWN);
    return RealGetFileType(h);
}

// ---------------------------------------------------------------- console

HANDLE GetStdHandle(DWORD which) {
    if (const auto fault = Decide(kGetStdHandle)) return Failed(*fault, INVALID_HANDLE_VALUE);
    return RealGetStdHandle(which);
}

BOOL GetConsoleMode(HANDLE h, LPDWORD mode) {
    if (const auto fault = DecideOn(kGetConsoleMode, h)) return Failed<BOOL>(*fault, FALSE);
    return RealGetConsoleMode(h, mode);
}

BOOL SetConsoleMode(HANDLE h, DWORD mode) {
    if (const auto fault = DecideOn(kSetConsoleMode, h)) return Failed<BOOL>(*fault, FALSE);
    return RealSetConsoleMode(h, mode);
}

BOOL GetConsoleScreenBufferInfo(HANDLE h, PCONSOLE_SCREEN_BUFFER_INFO info) {
    if (const auto fault = DecideOn(kGetConsoleScreenBufferInfo, h)) return Failed<BOOL>(*fault, FALSE);
    return RealGetConsoleScreenBufferInfo(h, info);
}

BOOL SetConsoleTextAttribute(HANDLE h, WORD attribute) {
    if (const auto fault = DecideOn(kSetConsoleTextAttribute, h)) return Failed<BOOL>(*fault, FALSE);
    return RealSetConsoleTextAttribute(h, attribute);
}

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
    if (const auto fault = Decide(kSetConsoleCtrlHandler)) return Failed<BOOL>(*fault, FALSE);
    return RealSetConsoleCtrlHandler(handler, add);
}

BOOL FlushConsoleInputBuffer(HANDLE h) {
    if (const auto fault = DecideOn(kFlushConsoleInputBuffer, h)) return Failed<BOOL>(*fault, FALSE);
    return RealFlushConsoleInputBuffer(h);
}

BOOL WriteFileToConsole(HANDLE h, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED at) {
    if (const auto fault = DecideOn(kWriteFileToConsole, h)) return Failed<BOOL>(*fault, FALSE);
    return RealWriteFileToConsole(h, data, size, written, at);
}

BOOL EnumThreadWindows(DWORD thread, WNDENUMPROC visit, LPARAM data) {
    if (const auto fault = Decide(kEnumThreadWindows)) return Failed<BOOL>(*fault, FALSE);
    return RealEnumThreadWindows(thread, visit, data);
}

LONG GetWindowLongA(HWND window, int index) {
    if (const auto fault = Decide(kGetWindowLongA)) return Failed<LONG>(*fault, 0);
    return RealGetWindowLongA(window, index);
}

BOOL ShowWindow(HWND window, int show) {
    if (const auto fault = Decide(kShowWindow)) return Failed<BOOL>(*fault, FALSE);
    return RealShowWindow(window, show);
}

// ---------------------------------------------------------------- time

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION zone) {
    if (const auto fault = Decide(kGetTimeZoneInformation)) return Failed<DWORD>(*fault, TIME_ZONE_ID_INVALID);
    return RealGetTimeZoneInformation(zone);
}

}  // namespace win32::sys

}  // namespace plat
