// Locks on POSIX: an open-file-description record lock, the same kind of
// lock that Wine takes for LockFileEx and that NFS and SMB carry between
// machines, so native runs, runs under Wine and runs on other machines of
// the BBS all see each other. The kernel drops it when the file is closed
// or the process ends, however it ends.
#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/calls.h"

namespace plat {

bool TryLockExclusive(Handle h) {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    // Bound to the open file, not the process: closing some other handle of
    // the same file cannot drop it.
    return posix::sys::FcntlLock(static_cast<int>(h), F_OFD_SETLK, &range) == 0;
}

bool LockIsHeldElsewhere() { return errno == EAGAIN || errno == EACCES || errno == EINTR; }

}  // namespace plat
