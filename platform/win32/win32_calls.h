// Every system call of the Win32 backend, one row each: the call's name, its
// operation class (platform/fault_seam.h) and the call itself. The backend
// calls the system only through sys::<row>; calls that cannot fail
// (GetLocalTime, GetCommandLineW, GetCurrentThreadId, ExitProcess) and those
// that only turn error codes into text, move the last error, convert text
// between Unicode and the ANSI code page or case-convert it, or ask about
// the code page's lead bytes are made directly.
//
// The Unicode calls take the ANSI path text, as every other row does, and
// widen it exactly (platform/win32/win32_text.h): the fault seam names paths
// as the program writes them.
//
// One call may stand in two rows when it serves two operations, such as
// CreateFileA opening a file for its contents (open) and opening it only to
// ask about it (stat): a fault then picks the operation, as it does on
// POSIX, where different calls do the two.
//
// The shipped program calls the system straight through these rows; a test
// build (TRINDLE_FAULT_SEAM) sends every use through the fault seam first
// (platform/seam/win32_seam.cpp).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/win32/win32_text.h"

// ROW(function, "name", class, result, (parameters), system call)
#define TRINDLE_WIN32_CALLS(ROW)                                                                              \
    /* files */                                                                                               \
    ROW(CreateFileA, "CreateFileA", Open, HANDLE,                                                             \
        (LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,           \
         DWORD flags, HANDLE templateFile),                                                                   \
        ::CreateFileA(path, access, share, security, disposition, flags, templateFile))                       \
    ROW(ReOpenFile, "ReOpenFile", Open, HANDLE, (HANDLE h, DWORD access, DWORD share, DWORD flags),          \
        ::ReOpenFile(h, access, share, flags))                                                                \
    ROW(ReadFile, "ReadFile", Read, BOOL, (HANDLE h, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED at), \
        ::ReadFile(h, buffer, size, got, at))                                                                 \
    ROW(WriteFile, "WriteFile", Write, BOOL,                                                                  \
        (HANDLE h, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED at),                               \
        ::WriteFile(h, data, size, written, at))                                                              \
    ROW(GetFileSizeEx, "GetFileSizeEx", Size, BOOL, (HANDLE h, PLARGE_INTEGER size), ::GetFileSizeEx(h, size)) \
    ROW(SetFilePointerEx, "SetFilePointerEx", Truncate, BOOL,                                                 \
        (HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method),                            \
        ::SetFilePointerEx(h, distance, position, method))                                                    \
    ROW(SetEndOfFile, "SetEndOfFile", Truncate, BOOL, (HANDLE h), ::SetEndOfFile(h))                          \
    ROW(SetFileTime, "SetFileTime", Copy, BOOL,                                                                \
        (HANDLE h, const FILETIME* created, const FILETIME* accessed, const FILETIME* written),                \
        ::SetFileTime(h, created, accessed, written))                                                         \
    ROW(SeekToRead, "SetFilePointerEx.read", Read, BOOL,                                                      \
        (HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method),                            \
        ::SetFilePointerEx(h, distance, position, method))                                                    \
    ROW(GetFileAttributesA, "GetFileAttributesA", Stat, DWORD, (LPCSTR path), ::GetFileAttributesA(path))     \
    ROW(CreateFileAForQuery, "CreateFileA.query", Stat, HANDLE,                                               \
        (LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,           \
         DWORD flags, HANDLE templateFile),                                                                   \
        ::CreateFileA(path, access, share, security, disposition, flags, templateFile))                       \
    ROW(GetFileInformationByHandle, "GetFileInformationByHandle", Stat, BOOL,                                 \
        (HANDLE h, LPBY_HANDLE_FILE_INFORMATION info), ::GetFileInformationByHandle(h, info))                  \
    ROW(FindFirstFileW, "FindFirstFileW", List, HANDLE, (LPCSTR pattern, LPWIN32_FIND_DATAW found),           \
        ::FindFirstFileW(::plat::win32::Widened(pattern).c_str(), found))                                     \
    ROW(FindNextFileW, "FindNextFileW", List, BOOL, (HANDLE search, LPWIN32_FIND_DATAW found),                \
        ::FindNextFileW(search, found))                                                                       \
    ROW(GetLongPathNameW, "GetLongPathNameW", Stat, DWORD, (LPCSTR path, LPWSTR longPath, DWORD size),        \
        ::GetLongPathNameW(::plat::win32::Widened(path).c_str(), longPath, size))                             \
    ROW(FindClose, "FindClose", List, BOOL, (HANDLE search), ::FindClose(search))                             \
    ROW(CopyFileA, "CopyFileA", Copy, BOOL, (LPCSTR source, LPCSTR target, BOOL failIfExists),                \
        ::CopyFileA(source, target, failIfExists))                                                            \
    ROW(DeleteFileA, "DeleteFileA", Delete, BOOL, (LPCSTR path), ::DeleteFileA(path))                         \
    ROW(SetCurrentDirectoryA, "SetCurrentDirectoryA", Chdir, BOOL, (LPCSTR path), ::SetCurrentDirectoryA(path)) \
    ROW(CloseHandle, "CloseHandle", Close, BOOL, (HANDLE h), ::CloseHandle(h))                                \
    /* renames and locks */                                                                                  \
    ROW(MoveFileExA, "MoveFileExA", Rename, BOOL, (LPCSTR from, LPCSTR to, DWORD flags),                      \
        ::MoveFileExA(from, to, flags))                                                                       \
    ROW(SetFileAttributesA, "SetFileAttributesA", Rename, BOOL, (LPCSTR path, DWORD attributes),              \
        ::SetFileAttributesA(path, attributes))                                                               \
    ROW(LockFileEx, "LockFileEx", Lock, BOOL,                                                                 \
        (HANDLE h, DWORD flags, DWORD reserved, DWORD lengthLow, DWORD lengthHigh, LPOVERLAPPED at),          \
        ::LockFileEx(h, flags, reserved, lengthLow, lengthHigh, at))                                          \
    ROW(GetFileType, "GetFileType", Stat, DWORD, (HANDLE h), ::GetFileType(h))                               \
    /* the console */                                                                                         \
    ROW(GetStdHandle, "GetStdHandle", Console, HANDLE, (DWORD which), ::GetStdHandle(which))                  \
    ROW(GetConsoleMode, "GetConsoleMode", Console, BOOL, (HANDLE h, LPDWORD mode), ::GetConsoleMode(h, mode))  \
    ROW(SetConsoleMode, "SetConsoleMode", Console, BOOL, (HANDLE h, DWORD mode), ::SetConsoleMode(h, mode))    \
    ROW(GetConsoleScreenBufferInfo, "GetConsoleScreenBufferInfo", Console, BOOL,                              \
        (HANDLE h, PCONSOLE_SCREEN_BUFFER_INFO info), ::GetConsoleScreenBufferInfo(h, info))                  \
    ROW(SetConsoleTextAttribute, "SetConsoleTextAttribute", Console, BOOL, (HANDLE h, WORD attribute),        \
        ::SetConsoleTextAttribute(h, attribute))                                                              \
    ROW(SetConsoleCtrlHandler, "SetConsoleCtrlHandler", Console, BOOL, (PHANDLER_ROUTINE handler, BOOL add),  \
        ::SetConsoleCtrlHandler(handler, add))                                                                \
    ROW(FlushConsoleInputBuffer, "FlushConsoleInputBuffer", Console, BOOL, (HANDLE h),                        \
        ::FlushConsoleInputBuffer(h))                                                                         \
    ROW(WriteFileToConsole, "WriteFile.console", Console, BOOL,                                               \
        (HANDLE h, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED at),                               \
        ::WriteFile(h, data, size, written, at))                                                              \
    ROW(EnumThreadWindows, "EnumThreadWindows", Console, BOOL, (DWORD thread, WNDENUMPROC visit, LPARAM data), \
        ::EnumThreadWindows(thread, visit, data))                                                             \
    ROW(GetWindowLongA, "GetWindowLongA", Console, LONG, (HWND window, int index), ::GetWindowLongA(window, index)) \
    ROW(ShowWindow, "ShowWindow", Console, BOOL, (HWND window, int show), ::ShowWindow(window, show))         \
    /* time */                                                                                                \
    ROW(GetTimeZoneInformation, "GetTimeZoneInformation", Zone, DWORD, (LPTIME_ZONE_INFORMATION zone),        \
        ::GetTimeZoneInformation(zone))

namespace plat::win32::sys {

#ifdef TRINDLE_FAULT_SEAM
#define TRINDLE_WIN32_REAL(function, name, op, result, parameters, call) \
    inline result Real##function parameters { return call; }
#define TRINDLE_WIN32_SEAMED(function, name, op, result, parameters, call) result function parameters;
TRINDLE_WIN32_CALLS(TRINDLE_WIN32_REAL)
TRINDLE_WIN32_CALLS(TRINDLE_WIN32_SEAMED)
#undef TRINDLE_WIN32_REAL
#undef TRINDLE_WIN32_SEAMED
// Reads TRINDLE_FAULTS; the seam's part of RememberArguments.
void LoadFaultsFromEnvironment();
#else
#define TRINDLE_WIN32_DIRECT(function, name, op, result, parameters, call) \
    inline result function parameters { return call; }
TRINDLE_WIN32_CALLS(TRINDLE_WIN32_DIRECT)
#undef TRINDLE_WIN32_DIRECT
inline void LoadFaultsFromEnvironment() {}
#endif

}  // namespace plat::win32::sys
