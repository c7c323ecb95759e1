#include "host/RunTurn.h"

#include "common/Failure.h"

namespace modZolt {

RunTurn::RunTurn(const std::string& lockFile)
    : lock(plat::AcquireRunLock(lockFile, plat::WaitMs(plat::Wait::RunLock))) {
    // Not the system's no: another run kept its turn past the wait, and
    // Trindle will not upload beside it.
    if (lock.timedOut)
        throw TurnNotTaken("Waited " + std::to_string(plat::WaitMs(plat::Wait::RunLock) / 1000) +
                      " seconds for another Trindle run to finish (" + lockFile + "); nothing was uploaded");
    if (!lock.held) throw SystemFileError(lockFile);
}

RunTurn::~RunTurn() { plat::ReleaseRunLock(lock); }

}  // namespace modZolt
