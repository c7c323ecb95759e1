// Every system call of the POSIX backend, one row each: the call's name, its
// operation class (platform/fault_seam.h) and the call itself. The backend
// calls the system only through sys::<row> (calls that cannot fail, such as
// tzset and exit, are made directly).
//
// One call may stand in two rows when it serves two operations, such as
// fstat for a file's length (size) and for what kind of file was opened
// (stat): a fault then picks the operation, as it does on Windows, where
// different calls do the two.
//
// The shipped program calls the system straight through these rows; a test
// build (TRINDLE_FAULT_SEAM) sends every use through the fault seam first
// (platform/seam/posix_seam.cpp).
#pragma once

#include <csignal>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

// ROW(function, "name", class, result, (parameters), system call)
#define TRINDLE_POSIX_CALLS(ROW)                                                                              \
    /* files */                                                                                               \
    ROW(Open, "open", Open, int, (const char* path, int flags, mode_t mode), ::open(path, flags, mode))         \
    ROW(Dup, "dup", Open, int, (int fd), ::fcntl(fd, F_DUPFD_CLOEXEC, 0))                                     \
    ROW(Pread, "pread", Read, ssize_t, (int fd, void* buffer, size_t size, off_t offset),                     \
        ::pread(fd, buffer, size, offset))                                                                    \
    ROW(Pwrite, "pwrite", Write, ssize_t, (int fd, const void* data, size_t size, off_t offset),              \
        ::pwrite(fd, data, size, offset))                                                                     \
    ROW(FstatLength, "fstat", Size, int, (int fd, struct stat* st), ::fstat(fd, st))                            \
    ROW(FstatKind, "fstat.kind", Stat, int, (int fd, struct stat* st), ::fstat(fd, st))                         \
    ROW(Ftruncate, "ftruncate", Truncate, int, (int fd, off_t length), ::ftruncate(fd, length))                \
    ROW(Stat, "stat", Stat, int, (const char* path, struct stat* st), ::stat(path, st))                         \
    ROW(Lstat, "lstat", Stat, int, (const char* path, struct stat* st), ::lstat(path, st))                      \
    ROW(Opendir, "opendir", List, DIR*, (const char* path), ::opendir(path))                                   \
    ROW(Readdir, "readdir", List, dirent*, (DIR * dir), ::readdir(dir))                                          \
    ROW(StatListed, "stat.list", List, int, (const char* path, struct stat* st), ::stat(path, st))              \
    ROW(Closedir, "closedir", List, int, (DIR * dir), ::closedir(dir))                                          \
    ROW(Fchmod, "fchmod", Copy, int, (int fd, mode_t mode), ::fchmod(fd, mode))                                \
    ROW(Futimens, "futimens", Copy, int, (int fd, const timespec* times), ::futimens(fd, times))               \
    ROW(Unlink, "unlink", Delete, int, (const char* path), ::unlink(path))                                     \
    ROW(Rename, "rename", Rename, int, (const char* from, const char* to), ::rename(from, to))                 \
    ROW(Chmod, "chmod", Rename, int, (const char* path, mode_t mode), ::chmod(path, mode))                     \
    ROW(Chdir, "chdir", Chdir, int, (const char* path), ::chdir(path))                                         \
    ROW(Close, "close", Close, int, (int fd), ::close(fd))                                                     \
    /* Windows path texts found on this file system */                                                        \
    ROW(StatResolve, "stat.resolve", Resolve, int, (const char* path, struct stat* st), ::stat(path, st))         \
    ROW(LstatResolve, "lstat.resolve", Resolve, int, (const char* path, struct stat* st), ::lstat(path, st))    \
    ROW(OpendirResolve, "opendir.resolve", Resolve, DIR*, (const char* path), ::opendir(path))                 \
    ROW(ReaddirResolve, "readdir.resolve", Resolve, dirent*, (DIR * dir), ::readdir(dir))                        \
    ROW(ClosedirResolve, "closedir.resolve", Resolve, int, (DIR * dir), ::closedir(dir))                        \
    /* the run lock */                                                                                        \
    ROW(FcntlLock, "fcntl.lock", Lock, int, (int fd, int command, struct flock* range),                       \
        ::fcntl(fd, command, range))                                                                          \
    /* the terminal */                                                                                        \
    ROW(WriteConsole, "write.console", Console, ssize_t, (int fd, const void* data, size_t size),             \
        ::write(fd, data, size))                                                                              \
    ROW(Tcgetattr, "tcgetattr", Console, int, (int fd, termios* t), ::tcgetattr(fd, t))                        \
    ROW(Tcsetattr, "tcsetattr", Console, int, (int fd, int when, const termios* t), ::tcsetattr(fd, when, t))   \
    ROW(Tcflush, "tcflush", Console, int, (int fd, int queue), ::tcflush(fd, queue))                           \
    ROW(Isatty, "isatty", Console, int, (int fd), ::isatty(fd))                                                \
    ROW(Sigaction, "sigaction", Console, int, (int signal, const struct sigaction* action, struct sigaction* old), \
        ::sigaction(signal, action, old))                                                                     \
    /* time */                                                                                                \
    ROW(ClockGettime, "clock_gettime", Clock, int, (clockid_t clock, timespec* now), ::clock_gettime(clock, now)) \
    ROW(LocaltimeR, "localtime_r", Clock, tm*, (const time_t* when, tm* local), ::localtime_r(when, local))    \
    ROW(Time, "time", Zone, time_t, (time_t * now), ::time(now))                                               \
    ROW(LocaltimeZone, "localtime_r.zone", Zone, tm*, (const time_t* when, tm* local), ::localtime_r(when, local))

namespace plat::posix::sys {

#ifdef TRINDLE_FAULT_SEAM
#define TRINDLE_POSIX_REAL(function, name, op, result, parameters, call) \
    inline result Real##function parameters { return call; }
#define TRINDLE_POSIX_SEAMED(function, name, op, result, parameters, call) result function parameters;
TRINDLE_POSIX_CALLS(TRINDLE_POSIX_REAL)
TRINDLE_POSIX_CALLS(TRINDLE_POSIX_SEAMED)
#undef TRINDLE_POSIX_REAL
#undef TRINDLE_POSIX_SEAMED
// Reads TRINDLE_FAULTS; the seam's part of RememberArguments.
void LoadFaultsFromEnvironment();
#else
#define TRINDLE_POSIX_DIRECT(function, name, op, result, parameters, call) \
    inline result function parameters { return call; }
TRINDLE_POSIX_CALLS(TRINDLE_POSIX_DIRECT)
#undef TRINDLE_POSIX_DIRECT
inline void LoadFaultsFromEnvironment() {}
#endif

}  // namespace plat::posix::sys
