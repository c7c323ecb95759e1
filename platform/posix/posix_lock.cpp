// The run lock on POSIX: an advisory flock on the data directory itself.
// Only programs that ask for it ever see it, so the BBS and its tools read
// and write their files as before; the kernel drops it when the process
// ends, however it ends.
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/posix_paths.h"

namespace plat {

RunLock AcquireRunLock(const std::string& directory, std::uint32_t timeoutMs) {
    RunLock lock;
    std::string native;
    if (!posix::ToNativePath(directory, native)) return lock;
    const int fd = posix::sys::OpenLockDirectory(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return lock;

    // Polled rather than blocking, so that the wait has an end; the pause
    // grows to a few milliseconds, short against one run's work.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (posix::sys::Flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lock.handle = fd;
            lock.held = true;
            return lock;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        if (Clock::now() >= deadline) {
            lock.timedOut = true;
            errno = ETIMEDOUT;
            break;
        }
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(5)) pause *= 2;
    }
    const int failure = errno;
    posix::sys::Close(fd);
    errno = failure;
    return lock;
}

void ReleaseRunLock(RunLock& lock) {
    if (lock.handle != kInvalidHandle) {
        // Closing the only descriptor of the open directory drops the lock.
        posix::sys::Close(static_cast<int>(lock.handle));
    }
    lock.handle = kInvalidHandle;
    lock.held = false;
}

}  // namespace plat
