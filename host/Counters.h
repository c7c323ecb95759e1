// The host's counters: DBSEQ.DAT (sequence numbers), STATKOBB.DAT (system
// statistics) and Z32DATA.DAT (the tools' versions). Failures throw
// FileError (common/Failure.h).
#pragma once

#include <cstdint>
#include <string>

#include "host/RecordFile.h"
#include "host/Records.h"

namespace modZolt {

// Takes the next sequence number (2, 3, ... 3999999, then 1 again) from
// DBSEQ.DAT, open for reading and writing, and stores it as the last one
// handed out; an empty file starts at 1. A last number at the int32 limit
// throws std::overflow_error. On a failure the file is left as it was.
std::int32_t TakeNextSeqNum(const HostFile& seqFile);

// STATKOBB.DAT; an empty file reads as zeros.
ZoltTypes::SystemStats ReadStatistics(const HostFile& statsFile);
void WriteStatistics(const HostFile& statsFile, const ZoltTypes::SystemStats& stats);

// Writes `version` into slot `slot` of Z32DATA.DAT, every other byte kept.
void StampToolVersion(const ZoltTypes::SysPathsCfg& paths, int slot, const std::string& version);

}  // namespace modZolt
