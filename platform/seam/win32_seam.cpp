// The Win32 backend's rows in a test build: every use asks the fault seam
// first, and a use that is to fail returns what the call returns on failure,
// with the fault's Win32 error code as the last error. The wrapper of every
// plain row is generated from the table (platform/win32/calls.h); the rows
// marked BY_HAND, which open or close a handle (keeping the seam's map of
// handles to paths up to date) or write part of their bytes, are written
// out below.
#include "platform/seam/seam_engine.h"
#include "platform/seam/table.h"
#include "platform/win32/calls.h"

namespace plat {

namespace {

enum RowIndex : std::size_t {
#define TRINDLE_AS_INDEX(function, name, op, result, parameters, call, judged, failure) k##function,
    TRINDLE_WIN32_CALLS(TRINDLE_AS_INDEX)
#undef TRINDLE_AS_INDEX
};

const seam::Row kRows[] = {
#define TRINDLE_AS_ROW(function, name, op, result, parameters, call, judged, failure) {name, seam::Op::op},
    TRINDLE_WIN32_CALLS(TRINDLE_AS_ROW)
#undef TRINDLE_AS_ROW
};

using seam::engine::Decide;
using seam::engine::DecideOnHandle;
using seam::engine::Failed;
using seam::engine::ForgetHandle;
using seam::engine::Key;
using seam::engine::RememberHandle;

Key KeyOf(HANDLE h) { return reinterpret_cast<Key>(h); }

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
        case Fault::IoError:
        case Fault::Kill:
        case Fault::Pause: return ERROR_IO_DEVICE;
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

void KillProcess() {
    ::TerminateProcess(::GetCurrentProcess(), 9);
    ::ExitProcess(9);  // never reached: termination does not return
}

}  // namespace engine

}  // namespace seam

namespace win32::sys {

TRINDLE_WIN32_CALLS(TRINDLE_SEAM_PLAIN_WRAPPER)

// ---------------------------------------------------------------- by hand

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flags, HANDLE templateFile) {
    if (const auto fault = Decide(kCreateFileA, path)) return Failed(*fault, INVALID_HANDLE_VALUE);
    HANDLE h = RealCreateFileA(path, access, share, security, disposition, flags, templateFile);
    if (h != INVALID_HANDLE_VALUE) RememberHandle(KeyOf(h), path);
    return h;
}

HANDLE ReOpenFile(HANDLE h, DWORD access, DWORD share, DWORD flags) {
    if (const auto fault = DecideOnHandle(kReOpenFile, KeyOf(h))) return Failed(*fault, INVALID_HANDLE_VALUE);
    HANDLE second = RealReOpenFile(h, access, share, flags);
    if (second != INVALID_HANDLE_VALUE) seam::engine::RememberSecondHandle(KeyOf(second), KeyOf(h));
    return second;
}

// A short write stores the first half and reports it; the caller's next
// write to the file then finds the disk full.
BOOL WriteFile(HANDLE h, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED at) {
    if (const auto fault = DecideOnHandle(kWriteFile, KeyOf(h))) {
        if (*fault != seam::Fault::ShortWrite || size < 2 || !written) return Failed<BOOL>(*fault, FALSE);
        const BOOL ok = RealWriteFile(h, data, size / 2, written, at);
        if (ok && *written > 0) seam::engine::MarkDiskFull(KeyOf(h));
        return ok;
    }
    return RealWriteFile(h, data, size, written, at);
}

HANDLE CreateFileAForQuery(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                           DWORD flags, HANDLE templateFile) {
    if (const auto fault = Decide(kCreateFileAForQuery, path)) return Failed(*fault, INVALID_HANDLE_VALUE);
    HANDLE h = RealCreateFileAForQuery(path, access, share, security, disposition, flags, templateFile);
    if (h != INVALID_HANDLE_VALUE) RememberHandle(KeyOf(h), path);
    return h;
}

HANDLE CreateFileAUnnamed(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                          DWORD flags, HANDLE templateFile) {
    if (const auto fault = Decide(kCreateFileAUnnamed, path)) return Failed(*fault, INVALID_HANDLE_VALUE);
    HANDLE h = RealCreateFileAUnnamed(path, access, share, security, disposition, flags, templateFile);
    if (h != INVALID_HANDLE_VALUE) RememberHandle(KeyOf(h), path);
    return h;
}

HANDLE CreateFileAForDelete(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                            DWORD flags, HANDLE templateFile) {
    if (const auto fault = Decide(kCreateFileAForDelete, path)) return Failed(*fault, INVALID_HANDLE_VALUE);
    HANDLE h = RealCreateFileAForDelete(path, access, share, security, disposition, flags, templateFile);
    if (h != INVALID_HANDLE_VALUE) RememberHandle(KeyOf(h), path);
    return h;
}

HANDLE FindFirstFileW(LPCSTR pattern, LPWIN32_FIND_DATAW found) {
    if (const auto fault = Decide(kFindFirstFileW, pattern)) return Failed(*fault, INVALID_HANDLE_VALUE);
    HANDLE search = RealFindFirstFileW(pattern, found);
    if (search != INVALID_HANDLE_VALUE) RememberHandle(KeyOf(search), pattern);
    return search;
}

BOOL FindClose(HANDLE search) {
    if (const auto fault = DecideOnHandle(kFindClose, KeyOf(search))) return Failed<BOOL>(*fault, FALSE);
    ForgetHandle(KeyOf(search));
    return RealFindClose(search);
}

// A close that fails here never reached the system: the handle stays open.
BOOL CloseHandle(HANDLE h) {
    if (const auto fault = DecideOnHandle(kCloseHandle, KeyOf(h))) return Failed<BOOL>(*fault, FALSE);
    ForgetHandle(KeyOf(h));
    return RealCloseHandle(h);
}

}  // namespace win32::sys

}  // namespace plat
