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
// (platform/seam/posix_seam.cpp), which generates the wrappers from this table.
#pragma once

#include <csignal>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

// ROW(function, "name", class, result, (parameters), system call, judged by, on failure)
//
// "judged by" is what the fault seam's path filter judges a use by:
// ON_PATH(p), ON_PATHS(a, b), ON_HANDLE(h) (the path h was opened with) or
// ON_NOTHING(). The seam wrapper of every such row is generated from this
// table (platform/seam/posix_seam.cpp); BY_HAND() marks a row whose wrapper
// does more than ask the seam (it keeps the seam's map of handles, or writes
// part), written out there. "on failure" is what the call returns when it
// fails.
#define TRINDLE_POSIX_CALLS(ROW)                                                                              \
    /* files */                                                                                               \
    ROW(Open, "open", Open, int, (const char* path, int flags, mode_t mode), ::open(path, flags, mode),         \
        BY_HAND(), -1)                                                                                        \
    ROW(Dup, "dup", Open, int, (int fd), ::fcntl(fd, F_DUPFD_CLOEXEC, 0), BY_HAND(), -1)                      \
    ROW(Pread, "pread", Read, ssize_t, (int fd, void* buffer, size_t size, off_t offset),                     \
        ::pread(fd, buffer, size, offset), ON_HANDLE(fd), -1)                                                 \
    ROW(Pwrite, "pwrite", Write, ssize_t, (int fd, const void* data, size_t size, off_t offset),              \
        ::pwrite(fd, data, size, offset), BY_HAND(), -1)                                                      \
    ROW(FstatLength, "fstat", Size, int, (int fd, struct stat* st), ::fstat(fd, st), ON_HANDLE(fd), -1)         \
    ROW(FstatKind, "fstat.kind", Stat, int, (int fd, struct stat* st), ::fstat(fd, st), ON_HANDLE(fd), -1)      \
    ROW(Ftruncate, "ftruncate", Truncate, int, (int fd, off_t length), ::ftruncate(fd, length), ON_HANDLE(fd),  \
        -1)                                                                                                   \
    ROW(Stat, "stat", Stat, int, (const char* path, struct stat* st), ::stat(path, st), ON_PATH(path), -1)      \
    ROW(Lstat, "lstat", Stat, int, (const char* path, struct stat* st), ::lstat(path, st), ON_PATH(path), -1)   \
    ROW(Opendir, "opendir", List, DIR*, (const char* path), ::opendir(path), BY_HAND(), nullptr)               \
    ROW(Readdir, "readdir", List, dirent*, (DIR * dir), ::readdir(dir), ON_HANDLE(dir), nullptr)                 \
    ROW(StatListed, "stat.list", List, int, (const char* path, struct stat* st), ::stat(path, st),              \
        ON_PATH(path), -1)                                                                                    \
    ROW(Closedir, "closedir", List, int, (DIR * dir), ::closedir(dir), BY_HAND(), -1)                           \
    ROW(Fchmod, "fchmod", Copy, int, (int fd, mode_t mode), ::fchmod(fd, mode), ON_HANDLE(fd), -1)             \
    ROW(Futimens, "futimens", Copy, int, (int fd, const timespec* times), ::futimens(fd, times), ON_HANDLE(fd), \
        -1)                                                                                                   \
    ROW(Unlink, "unlink", Delete, int, (const char* path), ::unlink(path), ON_PATH(path), -1)                  \
    /* a file set aside to be removed: judged by its own name and by the */                                  \
    /* name it was removed from */                                                                           \
    ROW(UnlinkAside, "unlink.aside", Delete, int, (const char* aside, const char* name),                       \
        (static_cast<void>(name), ::unlink(aside)), ON_PATHS(aside, name), -1)                                 \
    ROW(RenameAside, "renameat2", Rename, int, (const char* from, const char* to),                             \
        ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE), ON_PATHS(from, to), -1)                   \
    /* a file with no name (O_TMPFILE), judged by its directory, and its name */                            \
    ROW(OpenUnnamed, "open.unnamed", Open, int, (const char* directory, int flags, mode_t mode),               \
        ::open(directory, flags, mode), BY_HAND(), -1)                                                        \
    ROW(Linkat, "linkat", Rename, int, (const char* from, const char* to),                                     \
        ::linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW), ON_PATH(to), -1)                           \
    ROW(Fdatasync, "fdatasync", Flush, int, (int fd), ::fdatasync(fd), ON_HANDLE(fd), -1)                     \
    /* judged by the name that would be replaced, so that a fault on a file */                               \
    /* also reaches the rename that puts an upload in its place */                                           \
    ROW(Rename, "rename", Rename, int, (const char* from, const char* to), ::rename(from, to), ON_PATH(to), -1) \
    ROW(Chmod, "chmod", Rename, int, (const char* path, mode_t mode), ::chmod(path, mode), ON_PATH(path), -1)  \
    ROW(Chdir, "chdir", Chdir, int, (const char* path), ::chdir(path), ON_PATH(path), -1)                      \
    ROW(Close, "close", Close, int, (int fd), ::close(fd), BY_HAND(), -1)                                      \
    /* names: Windows path texts found on this file system */                                                \
    ROW(StatResolve, "stat.resolve", Resolve, int, (const char* path, struct stat* st), ::stat(path, st),       \
        ON_PATH(path), -1)                                                                                    \
    ROW(LstatResolve, "lstat.resolve", Resolve, int, (const char* path, struct stat* st), ::lstat(path, st),    \
        ON_PATH(path), -1)                                                                                    \
    ROW(OpendirResolve, "opendir.resolve", Resolve, DIR*, (const char* path), ::opendir(path), BY_HAND(),      \
        nullptr)                                                                                              \
    ROW(ReaddirResolve, "readdir.resolve", Resolve, dirent*, (DIR * dir), ::readdir(dir), ON_HANDLE(dir),        \
        nullptr)                                                                                              \
    ROW(ClosedirResolve, "closedir.resolve", Resolve, int, (DIR * dir), ::closedir(dir), BY_HAND(), -1)         \
    ROW(ClockResolve, "clock_gettime.resolve", Resolve, int, (clockid_t clock, timespec* now),                 \
        ::clock_gettime(clock, now), ON_NOTHING(), -1)                                                        \
    /* lock */                                                                                                \
    ROW(FcntlLock, "fcntl.lock", Lock, int, (int fd, int command, struct flock* range),                       \
        ::fcntl(fd, command, range), ON_HANDLE(fd), -1)                                                       \
    /* console: the terminal */                                                                               \
    ROW(WriteConsole, "write.console", Console, ssize_t, (int fd, const void* data, size_t size),             \
        ::write(fd, data, size), ON_HANDLE(fd), -1)                                                           \
    ROW(Tcgetattr, "tcgetattr", Console, int, (int fd, termios* t), ::tcgetattr(fd, t), ON_HANDLE(fd), -1)     \
    ROW(Tcsetattr, "tcsetattr", Console, int, (int fd, int when, const termios* t), ::tcsetattr(fd, when, t),   \
        ON_HANDLE(fd), -1)                                                                                    \
    ROW(Tcflush, "tcflush", Console, int, (int fd, int queue), ::tcflush(fd, queue), ON_HANDLE(fd), -1)        \
    ROW(Isatty, "isatty", Console, int, (int fd), ::isatty(fd), ON_HANDLE(fd), 0)                              \
    ROW(Sigaction, "sigaction", Console, int, (int signal, const struct sigaction* action, struct sigaction* old), \
        ::sigaction(signal, action, old), ON_NOTHING(), -1)                                                   \
    /* time */                                                                                                \
    ROW(ClockGettime, "clock_gettime", Clock, int, (clockid_t clock, timespec* now), ::clock_gettime(clock, now), \
        ON_NOTHING(), -1)                                                                                     \
    ROW(LocaltimeR, "localtime_r", Clock, tm*, (const time_t* when, tm* local), ::localtime_r(when, local),     \
        ON_NOTHING(), nullptr)                                                                                \
    ROW(Time, "time", Zone, time_t, (time_t * now), ::time(now), ON_NOTHING(), static_cast<time_t>(-1))        \
    ROW(LocaltimeZone, "localtime_r.zone", Zone, tm*, (const time_t* when, tm* local), ::localtime_r(when, local), \
        ON_NOTHING(), nullptr)

namespace plat::posix::sys {

#ifdef TRINDLE_FAULT_SEAM
#define TRINDLE_POSIX_REAL(function, name, op, result, parameters, call, judged, failure) \
    inline result Real##function parameters { return call; }
#define TRINDLE_POSIX_SEAMED(function, name, op, result, parameters, call, judged, failure) result function parameters;
TRINDLE_POSIX_CALLS(TRINDLE_POSIX_REAL)
TRINDLE_POSIX_CALLS(TRINDLE_POSIX_SEAMED)
#undef TRINDLE_POSIX_REAL
#undef TRINDLE_POSIX_SEAMED
#else
#define TRINDLE_POSIX_DIRECT(function, name, op, result, parameters, call, judged, failure) \
    inline result function parameters { return call; }
TRINDLE_POSIX_CALLS(TRINDLE_POSIX_DIRECT)
#undef TRINDLE_POSIX_DIRECT
#endif

}  // namespace plat::posix::sys
