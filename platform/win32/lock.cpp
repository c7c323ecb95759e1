// Locks on Windows: LockFileEx. Wine turns it into the same record lock
// that the Linux build takes, and SMB carries it between machines, so every
// run on the BBS, of either build and on any of its machines, sees it. The
// system drops it when the file is closed or the process ends.
#include "platform/platform.h"
#include "platform/win32/calls.h"

namespace plat {

bool TryLockExclusive(Handle h) {
    OVERLAPPED at{};  // the first byte
    return win32::sys::LockFileEx(reinterpret_cast<HANDLE>(h), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                                  1, 0, &at) != 0;
}

bool LockIsHeldElsewhere() {
    const DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION;
}

}  // namespace plat
