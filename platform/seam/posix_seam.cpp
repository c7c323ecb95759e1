// The POSIX backend's rows in a test build: every use asks the fault seam
// first, and a use that is to fail returns what the call returns on failure,
// with the fault's errno. Calls that open or close a handle keep the seam's
// map of handles to paths up to date.
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include "platform/posix/posix_calls.h"
#include "platform/seam/seam_engine.h"

namespace plat {

namespace {

enum RowIndex : std::size_t {
#define TRINDLE_AS_INDEX(function, name, op, result, parameters, call) k##function,
    TRINDLE_POSIX_CALLS(TRINDLE_AS_INDEX)
#undef TRINDLE_AS_INDEX
};

const seam::Row kRows[] = {
#define TRINDLE_AS_ROW(function, name, op, result, parameters, call) {name, seam::Op::op},
    TRINDLE_POSIX_CALLS(TRINDLE_AS_ROW)
#undef TRINDLE_AS_ROW
};

using seam::engine::Decide;
using seam::engine::DecideOnHandle;
using seam::engine::ForgetHandle;
using seam::engine::Key;
using seam::engine::RememberHandle;

template <class Result>
Result Failed(seam::Fault fault, Result result) {
    seam::engine::SetSystemError(fault);
    return result;
}

Key KeyOf(const void* pointer) { return reinterpret_cast<Key>(pointer); }

}  // namespace

namespace seam {

std::span<const Row> Rows() { return kRows; }

std::uint32_t LastErrorCode() { return static_cast<std::uint32_t>(errno); }

std::uint32_t ErrorCodeOf(Fault fault) {
    switch (fault) {
        case Fault::DiskFull:
        case Fault::ShortWrite: return ENOSPC;
        case Fault::AccessDenied: return EACCES;
        case Fault::SharingViolation: return EBUSY;
        case Fault::LockViolation: return EAGAIN;
        case Fault::IoError: return EIO;
    }
    return EIO;
}

namespace engine {

void SetSystemError(Fault fault) { errno = static_cast<int>(ErrorCodeOf(fault)); }

void WriteReport(const std::string& line) {
    const int saved = errno;
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    errno = saved;
}

void EndProcess(int status) { ::_exit(status); }

}  // namespace engine

}  // namespace seam

namespace posix::sys {

void LoadFaultsFromEnvironment() { seam::engine::LoadFromEnvironment(); }

// ---------------------------------------------------------------- files

int Open(const char* path, int flags, mode_t mode) {
    if (const auto fault = Decide(kOpen, path)) return Failed(*fault, -1);
    const int fd = RealOpen(path, flags, mode);
    if (fd >= 0) RememberHandle(fd, path);
    return fd;
}

int Dup(int fd) {
    if (const auto fault = DecideOnHandle(kDup, fd)) return Failed(*fault, -1);
    const int second = RealDup(fd);
    if (second >= 0) seam::engine::RememberSecondHandle(second, fd);
    return second;
}

ssize_t Pread(int fd, void* buffer, size_t size, off_t offset) {
    if (const auto fault = DecideOnHandle(kPread, fd)) return Failed<ssize_t>(*fault, -1);
    return RealPread(fd, buffer, size, offset);
}

// A short write stores the first half and reports it; the caller's next
// write to the file then finds the disk full.
ssize_t Pwrite(int fd, const void* data, size_t size, off_t offset) {
    if (const auto fault = DecideOnHandle(kPwrite, fd)) {
        if (*fault != seam::Fault::ShortWrite || size < 2) return Failed<ssize_t>(*fault, -1);
        const ssize_t n = RealPwrite(fd, data, size / 2, offset);
        if (n > 0) seam::engine::MarkDiskFull(fd);
        return n;
    }
    return RealPwrite(fd, data, size, offset);
}

int FstatLength(int fd, struct stat* st) {
    if (const auto fault = DecideOnHandle(kFstatLength, fd)) return Failed(*fault, -1);
    return RealFstatLength(fd, st);
}

int FstatKind(int fd, struct stat* st) {
    if (const auto fault = DecideOnHandle(kFstatKind, fd)) return Failed(*fault, -1);
    return RealFstatKind(fd, st);
}

int Ftruncate(int fd, off_t length) {
    if (const auto fault = DecideOnHandle(kFtruncate, fd)) return Failed(*fault, -1);
    return RealFtruncate(fd, length);
}

int Stat(const char* path, struct stat* st) {
    if (const auto fault = Decide(kStat, path)) return Failed(*fault, -1);
    return RealStat(path, st);
}

int Lstat(const char* path, struct stat* st) {
    if (const auto fault = Decide(kLstat, path)) return Failed(*fault, -1);
    return RealLstat(path, st);
}

DIR* Opendir(const char* path) {
    if (const auto fault = Decide(kOpendir, path)) return Failed<DIR*>(*fault, nullptr);
    DIR* dir = RealOpendir(path);
    if (dir) RememberHandle(KeyOf(dir), path);
    return dir;
}

dirent* Readdir(DIR* dir) {
    if (const auto fault = DecideOnHandle(kReaddir, KeyOf(dir))) return Failed<dirent*>(*fault, nullptr);
    return RealReaddir(dir);
}

int StatListed(const char* path, struct stat* st) {
    if (const auto fault = Decide(kStatListed, path)) return Failed(*fault, -1);
    return RealStatListed(path, st);
}

int Closedir(DIR* dir) {
    if (const auto fault = DecideOnHandle(kClosedir, KeyOf(dir))) return Failed(*fault, -1);
    ForgetHandle(KeyOf(dir));
    return RealClosedir(dir);
}

int Fchmod(int fd, mode_t mode) {
    if (const auto fault = DecideOnHandle(kFchmod, fd)) return Failed(*fault, -1);
    return RealFchmod(fd, mode);
}

int Futimens(int fd, const timespec* times) {
    if (const auto fault = DecideOnHandle(kFutimens, fd)) return Failed(*fault, -1);
    return RealFutimens(fd, times);
}

int Unlink(const char* path) {
    if (const auto fault = Decide(kUnlink, path)) return Failed(*fault, -1);
    return RealUnlink(path);
}

// Judged by the name that would be replaced, so that a fault on a file
// also reaches the rename that puts an upload in its place.
int Rename(const char* from, const char* to) {
    if (const auto fault = Decide(kRename, to)) return Failed(*fault, -1);
    return RealRename(from, to);
}

int Chmod(const char* path, mode_t mode) {
    if (const auto fault = Decide(kChmod, path)) return Failed(*fault, -1);
    return RealChmod(path, mode);
}

int Chdir(const char* path) {
    if (const auto fault = Decide(kChdir, path)) return Failed(*fault, -1);
    return RealChdir(path);
}

// A close that fails here never reached the system: the handle stays open.
int Close(int fd) {
    if (const auto fault = DecideOnHandle(kClose, fd)) return Failed(*fault, -1);
    ForgetHandle(fd);
    return RealClose(fd);
}

// ---------------------------------------------------------------- paths

int StatResolve(const char* path, struct stat* st) {
    if (const auto fault = Decide(kStatResolve, path)) return Failed(*fault, -1);
    return RealStatResolve(path, st);
}

int LstatResolve(const char* path, struct stat* st) {
    if (const auto fault = Decide(kLstatResolve, path)) return Failed(*fault, -1);
    return RealLstatResolve(path, st);
}

DIR* OpendirResolve(const char* path) {
    if (const auto fault = Decide(kOpendirResolve, path)) return Failed<DIR*>(*fault, nullptr);
    DIR* dir = RealOpendirResolve(path);
    if (dir) RememberHandle(KeyOf(dir), path);
    return dir;
}

dirent* ReaddirResolve(DIR* dir) {
    if (const auto fault = DecideOnHandle(kReaddirResolve, KeyOf(dir))) return Failed<dirent*>(*fault, nullptr);
    return RealReaddirResolve(dir);
}

int ClosedirResolve(DIR* dir) {
    if (const auto fault = DecideOnHandle(kClosedirResolve, KeyOf(dir))) return Failed(*fault, -1);
    ForgetHandle(KeyOf(dir));
    return RealClosedirResolve(dir);
}

// ---------------------------------------------------------------- run lock

int FcntlLock(int fd, int command, struct flock* range) {
    if (const auto fault = DecideOnHandle(kFcntlLock, fd)) return Failed(*fault, -1);
    return RealFcntlLock(fd, command, range);
}

// ---------------------------------------------------------------- terminal

ssize_t WriteConsole(int fd, const void* data, size_t size) {
    if (const auto fault = DecideOnHandle(kWriteConsole, fd)) return Failed<ssize_t>(*fault, -1);
    return RealWriteConsole(fd, data, size);
}

int Tcgetattr(int fd, termios* t) {
    if (const auto fault = DecideOnHandle(kTcgetattr, fd)) return Failed(*fault, -1);
    return RealTcgetattr(fd, t);
}

int Tcsetattr(int fd, int when, const termios* t) {
    if (const auto fault = DecideOnHandle(kTcsetattr, fd)) return Failed(*fault, -1);
    return RealTcsetattr(fd, when, t);
}

int Tcflush(int fd, int queue) {
    if (const auto fault = DecideOnHandle(kTcflush, fd)) return Failed(*fault, -1);
    return RealTcflush(fd, queue);
}

int Isatty(int fd) {
    if (const auto fault = DecideOnHandle(kIsatty, fd)) return Failed(*fault, 0);
    return RealIsatty(fd);
}

int Sigaction(int signal, const struct sigaction* action, struct sigaction* old) {
    if (const auto fault = Decide(kSigaction)) return Failed(*fault, -1);
    return RealSigaction(signal, action, old);
}

// ---------------------------------------------------------------- time

int ClockGettime(clockid_t clock, timespec* now) {
    if (const auto fault = Decide(kClockGettime)) return Failed(*fault, -1);
    return RealClockGettime(clock, now);
}

tm* LocaltimeR(const time_t* when, tm* local) {
    if (const auto fault = Decide(kLocaltimeR)) return Failed<tm*>(*fault, nullptr);
    return RealLocaltimeR(when, local);
}

time_t Time(time_t* now) {
    if (const auto fault = Decide(kTime)) return Failed(*fault, static_cast<time_t>(-1));
    return RealTime(now);
}

tm* LocaltimeZone(const time_t* when, tm* local) {
    if (const auto fault = Decide(kLocaltimeZone)) return Failed<tm*>(*fault, nullptr);
    return RealLocaltimeZone(when, local);
}

}  // namespace posix::sys

}  // namespace plat
