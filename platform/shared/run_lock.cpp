// The run lock, the same in both backends: TryLockExclusive on the lock
// file, polled until it is free or the wait runs out; and the lengths of
// the waits.
#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "platform/seam/hooks.h"

namespace plat {

RunLock AcquireRunLock(const std::string& lockFile, std::uint32_t timeoutMs) {
    RunLock lock;
    // Never through a link: one left at the name, even pointing nowhere,
    // would make the lock another file, or create one elsewhere.
    const Handle h = OpenFile(lockFile, OpenMode::ReadWriteNoLink);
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
        if (!LockIsHeldElsewhere()) break;
        if (Clock::now() >= deadline) {
            lock.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(5)) pause *= 2;
    }
    CloseHandle(h);
    return lock;
}

void ReleaseRunLock(RunLock& lock) {
    // Closing the file drops its lock.
    if (lock.handle != kInvalidHandle) CloseHandle(lock.handle);
    lock.handle = kInvalidHandle;
    lock.held = false;
}

// A test build may have set a wait shorter (platform/fault_seam.h).
std::uint32_t WaitMs(Wait which) {
    if (const std::uint32_t ms = hook::WaitMsSet(which)) return ms;
    return which == Wait::Busy ? kBusyWaitMs : kRunLockWaitMs;
}

}  // namespace plat
