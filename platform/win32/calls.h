// Every system call of the Win32 backend, one row each: the call's name, its
// operation class (platform/fault_seam.h) and the call itself. The backend
// calls the system only through sys::<row>; calls that cannot fail
// (GetCommandLineW, GetCurrentThreadId, GetCurrentProcessId, ExitProcess)
// and those that only turn error codes into text, move the last error,
// convert text between Unicode and the ANSI code page or case-convert it, or
// ask about the code page's lead bytes are made directly. The clock cannot
// fail either, but it is a row, so that a test can fail it as on POSIX.
//
// The Unicode calls take the ANSI path text, as every other row does, and
// widen it exactly (platform/win32/names.h): the fault seam names paths as
// the program writes them.
//
// One call may stand in two rows when it serves two operations, such as
// CreateFileA opening a file for its contents (open) and opening it only to
// ask about it (stat): a fault then picks the operation, as it does on
// POSIX, where different calls do the two.
//
// The shipped program calls the system straight through these rows; a test
// build (TRINDLE_FAULT_SEAM) sends every use through the fault seam first
// (platform/seam/win32_seam.cpp), which generates the wrappers from this table.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/names.h"

namespace plat::win32 {

// Renames the file open on h to `target` (an ANSI path text), never
// replacing what has that name: the rename of a file that has no other
// name to reach it by, such as one the system deletes when it closes.
inline BOOL RenameThroughHandle(HANDLE h, LPCSTR target) {
    const std::wstring wide = Widened(target);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return FALSE;
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n + 1);
    }
    // The kernel's own form of the path: "\??\C:\DIR\NAME", "\??\UNC\SERVER\SHARE\NAME".
    if (full.compare(0, 4, L"\\\\?\\") == 0 || full.compare(0, 4, L"\\\\.\\") == 0)
        full = L"\\??\\" + full.substr(4);
    else if (full.compare(0, 2, L"\\\\") == 0)
        full = L"\\??\\UNC\\" + full.substr(2);
    else
        full = L"\\??\\" + full;
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + full.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(full.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, full.data(), info->FileNameLength);
    return SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buffer.size()));
}

// Whether the file open on h goes when its last handle closes.
inline BOOL SetDeleteDisposition(HANDLE h, BOOL remove) {
    FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(remove != FALSE)};
    return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace plat::win32

// ROW(function, "name", class, result, (parameters), system call, judged by, on failure)
//
// "judged by" is what the fault seam's path filter judges a use by:
// ON_PATH(p), ON_PATHS(a, b), ON_HANDLE(h) (the path h was opened with) or
// ON_NOTHING(). The seam wrapper of every such row is generated from this
// table (platform/seam/win32_seam.cpp); BY_HAND() marks a row whose wrapper
// does more than ask the seam (it keeps the seam's map of handles, or writes
// part), written out there. "on failure" is what the call returns when it
// fails.
#define TRINDLE_WIN32_CALLS(ROW)                                                                              \
    /* files */                                                                                               \
    ROW(CreateFileA, "CreateFileA", Open, HANDLE,                                                             \
        (LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,           \
         DWORD flags, HANDLE templateFile),                                                                   \
        ::CreateFileA(path, access, share, security, disposition, flags, templateFile), BY_HAND(),            \
        INVALID_HANDLE_VALUE)                                                                                 \
    ROW(ReOpenFile, "ReOpenFile", Open, HANDLE, (HANDLE h, DWORD access, DWORD share, DWORD flags),          \
        ::ReOpenFile(h, access, share, flags), BY_HAND(), INVALID_HANDLE_VALUE)                               \
    ROW(ReadFile, "ReadFile", Read, BOOL, (HANDLE h, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED at), \
        ::ReadFile(h, buffer, size, got, at), ON_HANDLE(h), FALSE)                                            \
    ROW(WriteFile, "WriteFile", Write, BOOL,                                                                  \
        (HANDLE h, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED at),                               \
        ::WriteFile(h, data, size, written, at), BY_HAND(), FALSE)                                            \
    ROW(GetFileSizeEx, "GetFileSizeEx", Size, BOOL, (HANDLE h, PLARGE_INTEGER size), ::GetFileSizeEx(h, size), \
        ON_HANDLE(h), FALSE)                                                                                  \
    ROW(SetFilePointerEx, "SetFilePointerEx", Truncate, BOOL,                                                 \
        (HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method),                            \
        ::SetFilePointerEx(h, distance, position, method), ON_HANDLE(h), FALSE)                               \
    ROW(SetEndOfFile, "SetEndOfFile", Truncate, BOOL, (HANDLE h), ::SetEndOfFile(h), ON_HANDLE(h), FALSE)     \
    ROW(SetFileTime, "SetFileTime", Copy, BOOL,                                                                \
        (HANDLE h, const FILETIME* created, const FILETIME* accessed, const FILETIME* written),                \
        ::SetFileTime(h, created, accessed, written), ON_HANDLE(h), FALSE)                                    \
    ROW(SeekToRead, "SetFilePointerEx.read", Read, BOOL,                                                      \
        (HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method),                            \
        ::SetFilePointerEx(h, distance, position, method), ON_HANDLE(h), FALSE)                               \
    ROW(GetFileAttributesA, "GetFileAttributesA", Stat, DWORD, (LPCSTR path), ::GetFileAttributesA(path),     \
        ON_PATH(path), INVALID_FILE_ATTRIBUTES)                                                               \
    ROW(CreateFileAForQuery, "CreateFileA.query", Stat, HANDLE,                                               \
        (LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,           \
         DWORD flags, HANDLE templateFile),                                                                   \
        ::CreateFileA(path, access, share, security, disposition, flags, templateFile), BY_HAND(),            \
        INVALID_HANDLE_VALUE)                                                                                 \
    ROW(GetFileInformationByHandle, "GetFileInformationByHandle", Stat, BOOL,                                 \
        (HANDLE h, LPBY_HANDLE_FILE_INFORMATION info), ::GetFileInformationByHandle(h, info), ON_HANDLE(h),    \
        FALSE)                                                                                                \
    ROW(GetFileType, "GetFileType", Stat, DWORD, (HANDLE h), ::GetFileType(h), ON_HANDLE(h), FILE_TYPE_UNKNOWN) \
    ROW(FindFirstFileW, "FindFirstFileW", List, HANDLE, (LPCSTR pattern, LPWIN32_FIND_DATAW found),           \
        ::FindFirstFileW(::plat::win32::Widened(pattern).c_str(), found), BY_HAND(), INVALID_HANDLE_VALUE)    \
    ROW(FindNextFileW, "FindNextFileW", List, BOOL, (HANDLE search, LPWIN32_FIND_DATAW found),                \
        ::FindNextFileW(search, found), ON_HANDLE(search), FALSE)                                             \
    ROW(FindClose, "FindClose", List, BOOL, (HANDLE search), ::FindClose(search), BY_HAND(), FALSE)           \
    ROW(CopyFileA, "CopyFileA", Copy, BOOL, (LPCSTR source, LPCSTR target, BOOL failIfExists),                \
        ::CopyFileA(source, target, failIfExists), ON_PATHS(source, target), FALSE)                           \
    ROW(DeleteFileA, "DeleteFileA", Delete, BOOL, (LPCSTR path), ::DeleteFileA(path), ON_PATH(path), FALSE)   \
    /* the copy that takes no name until it is placed: a row of its own, */                                \
    /* named as on POSIX, so that one fault can ask for the named copy */                                   \
    ROW(CreateFileAUnnamed, "open.unnamed", Open, HANDLE,                                                    \
        (LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,           \
         DWORD flags, HANDLE templateFile),                                                                   \
        ::CreateFileA(path, access, share, security, disposition, flags, templateFile), BY_HAND(),            \
        INVALID_HANDLE_VALUE)                                                                                 \
    /* a file opened to be deleted through its handle, and its deletion */                                  \
    ROW(CreateFileAForDelete, "CreateFileA.delete", Delete, HANDLE,                                            \
        (LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,           \
         DWORD flags, HANDLE templateFile),                                                                   \
        ::CreateFileA(path, access, share, security, disposition, flags, templateFile), BY_HAND(),            \
        INVALID_HANDLE_VALUE)                                                                                 \
    ROW(SetDeleteDisposition, "SetFileInformationByHandle.disposition", Delete, BOOL, (HANDLE h, BOOL remove), \
        ::plat::win32::SetDeleteDisposition(h, remove), ON_HANDLE(h), FALSE)                                  \
    /* judged by the name the file takes, as MoveFileExA is */                                               \
    ROW(RenameThroughHandle, "SetFileInformationByHandle.rename", Rename, BOOL, (HANDLE h, LPCSTR target),     \
        ::plat::win32::RenameThroughHandle(h, target), ON_PATH(target), FALSE)                                \
    ROW(FlushFileBuffers, "FlushFileBuffers", Flush, BOOL, (HANDLE h), ::FlushFileBuffers(h), ON_HANDLE(h),    \
        FALSE)                                                                                                \
    ROW(GetFinalPathNameByHandleW, "GetFinalPathNameByHandleW", Stat, DWORD,                                   \
        (HANDLE h, LPWSTR path, DWORD size, DWORD flags), ::GetFinalPathNameByHandleW(h, path, size, flags),   \
        ON_HANDLE(h), 0)                                                                                      \
    /* judged by the name that would be replaced, so that a fault on a file */                               \
    /* also reaches the rename that puts an upload in its place */                                           \
    ROW(MoveFileExA, "MoveFileExA", Rename, BOOL, (LPCSTR from, LPCSTR to, DWORD flags),                      \
        ::MoveFileExA(from, to, flags), ON_PATH(to), FALSE)                                                   \
    ROW(SetFileAttributesA, "SetFileAttributesA", Rename, BOOL, (LPCSTR path, DWORD attributes),              \
        ::SetFileAttributesA(path, attributes), ON_PATH(path), FALSE)                                         \
    ROW(SetCurrentDirectoryA, "SetCurrentDirectoryA", Chdir, BOOL, (LPCSTR path), ::SetCurrentDirectoryA(path), \
        ON_PATH(path), FALSE)                                                                                 \
    ROW(CloseHandle, "CloseHandle", Close, BOOL, (HANDLE h), ::CloseHandle(h), BY_HAND(), FALSE)              \
    /* names: the name Windows resolves a name to */                                                         \
    ROW(GetLongPathNameW, "GetLongPathNameW", Resolve, DWORD, (LPCSTR path, LPWSTR longPath, DWORD size),     \
        ::GetLongPathNameW(::plat::win32::Widened(path).c_str(), longPath, size), ON_PATH(path), 0)           \
    /* lock */                                                                                                \
    ROW(LockFileEx, "LockFileEx", Lock, BOOL,                                                                 \
        (HANDLE h, DWORD flags, DWORD reserved, DWORD lengthLow, DWORD lengthHigh, LPOVERLAPPED at),          \
        ::LockFileEx(h, flags, reserved, lengthLow, lengthHigh, at), ON_HANDLE(h), FALSE)                     \
    /* console */                                                                                             \
    ROW(GetStdHandle, "GetStdHandle", Console, HANDLE, (DWORD which), ::GetStdHandle(which), ON_NOTHING(),    \
        INVALID_HANDLE_VALUE)                                                                                 \
    ROW(GetConsoleMode, "GetConsoleMode", Console, BOOL, (HANDLE h, LPDWORD mode), ::GetConsoleMode(h, mode),  \
        ON_HANDLE(h), FALSE)                                                                                  \
    ROW(SetConsoleMode, "SetConsoleMode", Console, BOOL, (HANDLE h, DWORD mode), ::SetConsoleMode(h, mode),    \
        ON_HANDLE(h), FALSE)                                                                                  \
    ROW(GetConsoleScreenBufferInfo, "GetConsoleScreenBufferInfo", Console, BOOL,                              \
        (HANDLE h, PCONSOLE_SCREEN_BUFFER_INFO info), ::GetConsoleScreenBufferInfo(h, info), ON_HANDLE(h),    \
        FALSE)                                                                                                \
    ROW(SetConsoleTextAttribute, "SetConsoleTextAttribute", Console, BOOL, (HANDLE h, WORD attribute),        \
        ::SetConsoleTextAttribute(h, attribute), ON_HANDLE(h), FALSE)                                         \
    ROW(SetConsoleCtrlHandler, "SetConsoleCtrlHandler", Console, BOOL, (PHANDLER_ROUTINE handler, BOOL add),  \
        ::SetConsoleCtrlHandler(handler, add), ON_NOTHING(), FALSE)                                           \
    ROW(FlushConsoleInputBuffer, "FlushConsoleInputBuffer", Console, BOOL, (HANDLE h),                        \
        ::FlushConsoleInputBuffer(h), ON_HANDLE(h), FALSE)                                                    \
    ROW(WriteFileToConsole, "WriteFile.console", Console, BOOL,                                               \
        (HANDLE h, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED at),                               \
        ::WriteFile(h, data, size, written, at), ON_HANDLE(h), FALSE)                                         \
    ROW(EnumThreadWindows, "EnumThreadWindows", Console, BOOL, (DWORD thread, WNDENUMPROC visit, LPARAM data), \
        ::EnumThreadWindows(thread, visit, data), ON_NOTHING(), FALSE)                                        \
    ROW(GetWindowLongA, "GetWindowLongA", Console, LONG, (HWND window, int index), ::GetWindowLongA(window, index), \
        ON_NOTHING(), 0)                                                                                      \
    ROW(ShowWindow, "ShowWindow", Console, BOOL, (HWND window, int show), ::ShowWindow(window, show),         \
        ON_NOTHING(), FALSE)                                                                                  \
    /* time: GetLocalTime cannot fail; its row says TRUE, so that a test */                                  \
    /* can fail the clock as it fails any other call */                                                      \
    ROW(GetLocalTime, "GetLocalTime", Clock, BOOL, (LPSYSTEMTIME now), (::GetLocalTime(now), TRUE),           \
        ON_NOTHING(), FALSE)                                                                                  \
    ROW(GetTimeZoneInformation, "GetTimeZoneInformation", Zone, DWORD, (LPTIME_ZONE_INFORMATION zone),        \
        ::GetTimeZoneInformation(zone), ON_NOTHING(), TIME_ZONE_ID_INVALID)

namespace plat::win32::sys {

#ifdef TRINDLE_FAULT_SEAM
#define TRINDLE_WIN32_REAL(function, name, op, result, parameters, call, judged, failure) \
    inline result Real##function parameters { return call; }
#define TRINDLE_WIN32_SEAMED(function, name, op, result, parameters, call, judged, failure) result function parameters;
TRINDLE_WIN32_CALLS(TRINDLE_WIN32_REAL)
TRINDLE_WIN32_CALLS(TRINDLE_WIN32_SEAMED)
#undef TRINDLE_WIN32_REAL
#undef TRINDLE_WIN32_SEAMED
#else
#define TRINDLE_WIN32_DIRECT(function, name, op, result, parameters, call, judged, failure) \
    inline result function parameters { return call; }
TRINDLE_WIN32_CALLS(TRINDLE_WIN32_DIRECT)
#undef TRINDLE_WIN32_DIRECT
#endif

}  // namespace plat::win32::sys
