// The run lock on Windows: LockFileEx on the lock file. Wine turns it into
// the same record lock that the Linux build takes, and SMB carries it
// between machines, so every run on the BBS, of either build and on any of
// its machines, takes its turn. The system drops it when the process ends,
// however it ends.
#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "platform/win32/win32_calls.h"

namespace plat {

std::uint32_t ProcessId() { return GetCurrentProcessId(); }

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
        const DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_SHARING_VIOLATION) break;
        if (Clock::now() >= deadline) {
            lock.timedOut = true;
            SetLastError(ERROR_TIMEOUT);
            break;
        }
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(5)) pause *= 2;
    }
    const DWORD failure = GetLastError();
    CloseHandle(h);
    SetLastError(failure);
    return lock;
}

void ReleaseRunLock(RunLock& lock) {
    // Closing the file drops its lock.
    if (lock.handle != kInvalidHandle) CloseHandle(lock.handle);
    lock.handle = kInvalidHandle;
    lock.held = false;
}

}  // namespace plat
