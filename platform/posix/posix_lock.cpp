// The run lock on POSIX: a record lock on the lock file, the same kind of
// lock that Wine takes for LockFileEx and that NFS and SMB carry between
// machines, so native runs, runs under Wine and runs on other machines of
// the BBS all take turns. The kernel drops it when the process ends,
// however it ends.
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "platform/posix/posix_calls.h"

namespace plat {

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(::getpid()); }

RunLock AcquireRunLock(const std::string& lockFile, std::uint32_t timeoutMs) {
    RunLock lock;
    const Handle h = OpenFile(lockFile, OpenMode::ReadWrite);
    if (h == kInvalidHandle) return lock;

    // Polled rather than blocking, so that the wait has an end; the pause
    // grows to a few milliseconds, short against one run's commit.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (TryLockExclusive(h)) {
            lock.handle = h;
            lock.held = true;
            return lock;
        }
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) break;
        if (Clock::now() >= deadline) {
            lock.timedOut = true;
            errno = ETIMEDOUT;
            break;
        }
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(5)) pause *= 2;
    }
    const int failure = errno;
    CloseHandle(h);
    errno = failure;
    return lock;
}

void ReleaseRunLock(RunLock& lock) {
    // Closing the open file drops its lock.
    if (lock.handle != kInvalidHandle) CloseHandle(lock.handle);
    lock.handle = kInvalidHandle;
    lock.held = false;
}

}  // namespace plat
