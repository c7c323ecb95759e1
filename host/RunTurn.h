// The turn of a run among Trindle runs on one BBS: the run lock
// (DataPath\TRINDLE.LCK), taken for the commit and for the moment the copy
// is created.
#pragma once

#include <string>

#include "platform/platform.h"

namespace modZolt {

// Held from the first write of the commit to its last: each step reads a
// length, a number or a count and writes later, and two runs interleaved
// there would share a record position, a sequence number or a text offset,
// or lose a count. Waits for another run's turn up to the run-lock wait;
// throws Refusal when that wait runs out, FileError when the system refuses.
struct RunTurn {
    plat::RunLock lock;
    explicit RunTurn(const std::string& lockFile);
    ~RunTurn();
    RunTurn(const RunTurn&) = delete;
    RunTurn& operator=(const RunTurn&) = delete;
};

}  // namespace modZolt
