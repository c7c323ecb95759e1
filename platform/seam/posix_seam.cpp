// The POSIX backend's rows in a test build: every use asks the fault seam
// first, and a use that is to fail returns what the call returns on failure,
// with the fault's errno. The wrapper of every plain row is generated from
// the table (platform/posix/calls.h); the rows marked BY_HAND, which open
// or close a handle (keeping the seam's map of handles to paths up to date)
// or write part of their bytes, are written out below.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "platform/posix/calls.h"
#include "platform/seam/seam_engine.h"
#include "platform/seam/table.h"

namespace plat {

namespace {

enum RowIndex : std::size_t {
#define TRINDLE_AS_INDEX(function, name, op, result, parameters, call, judged, failure) k##function,
    TRINDLE_POSIX_CALLS(TRINDLE_AS_INDEX)
#undef TRINDLE_AS_INDEX
};

const seam::Row kRows[] = {
#define TRINDLE_AS_ROW(function, name, op, result, parameters, call, judged, failure) {name, seam::Op::op},
    TRINDLE_POSIX_CALLS(TRINDLE_AS_ROW)
#undef TRINDLE_AS_ROW
};

using seam::engine::Decide;
using seam::engine::DecideOnHandle;
using seam::engine::Failed;
using seam::engine::ForgetHandle;
using seam::engine::Key;
using seam::engine::RememberHandle;

Key KeyOf(int fd) { return fd; }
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
        case Fault::IoError:
        case Fault::Kill:
        case Fault::Pause: return EIO;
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

void KillProcess() {
    ::kill(::getpid(), SIGKILL);
    ::_exit(128 + SIGKILL);  // never reached: SIGKILL cannot be caught
}

}  // namespace engine

}  // namespace seam

namespace posix::sys {

TRINDLE_POSIX_CALLS(TRINDLE_SEAM_PLAIN_WRAPPER)

// ---------------------------------------------------------------- by hand

int Open(const char* path, int flags, mode_t mode) {
    if (const auto fault = Decide(kOpen, path)) return Failed(*fault, -1);
    const int fd = RealOpen(path, flags, mode);
    if (fd >= 0) RememberHandle(fd, path);
    return fd;
}

int OpenUnnamed(const char* directory, int flags, mode_t mode) {
    if (const auto fault = Decide(kOpenUnnamed, directory)) return Failed(*fault, -1);
    const int fd = RealOpenUnnamed(directory, flags, mode);
    if (fd >= 0) RememberHandle(fd, directory);
    return fd;
}

int Dup(int fd) {
    if (const auto fault = DecideOnHandle(kDup, fd)) return Failed(*fault, -1);
    const int second = RealDup(fd);
    if (second >= 0) seam::engine::RememberSecondHandle(second, fd);
    return second;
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

DIR* Opendir(const char* path) {
    if (const auto fault = Decide(kOpendir, path)) return Failed<DIR*>(*fault, nullptr);
    DIR* dir = RealOpendir(path);
    if (dir) RememberHandle(KeyOf(dir), path);
    return dir;
}

int Closedir(DIR* dir) {
    if (const auto fault = DecideOnHandle(kClosedir, KeyOf(dir))) return Failed(*fault, -1);
    ForgetHandle(KeyOf(dir));
    return RealClosedir(dir);
}

// A close that fails here never reached the system: the handle stays open.
int Close(int fd) {
    if (const auto fault = DecideOnHandle(kClose, fd)) return Failed(*fault, -1);
    ForgetHandle(fd);
    return RealClose(fd);
}

DIR* OpendirResolve(const char* path) {
    if (const auto fault = Decide(kOpendirResolve, path)) return Failed<DIR*>(*fault, nullptr);
    DIR* dir = RealOpendirResolve(path);
    if (dir) RememberHandle(KeyOf(dir), path);
    return dir;
}

int ClosedirResolve(DIR* dir) {
    if (const auto fault = DecideOnHandle(kClosedirResolve, KeyOf(dir))) return Failed(*fault, -1);
    ForgetHandle(KeyOf(dir));
    return RealClosedirResolve(dir);
}

}  // namespace posix::sys

}  // namespace plat
