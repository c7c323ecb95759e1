// The host's counters: DBSEQ.DAT (sequence numbers), STATKOBB.DAT (system
// statistics) and Z32DATA.DAT (the tools' versions). Failures throw
// FileError (host/Failure.h).
#pragma once

#include <cstdint>
#include <string>

#include "host/Records.h"

namespace modZolt {

// Takes the next sequence number (2, 3, ... 3999999, then 1 again) and
// stores it as the last one handed out; an empty file starts at 1. On a
// failure the file is left as it was.
std::int32_t TakeNextSeqNum(const ZoltTypes::SysPathsCfg& paths);

// A missing STATKOBB.DAT reads as zeros.
ZoltTypes::SystemStats ReadStatKobbDat(const ZoltTypes::SysPathsCfg& paths);
void WriteStatKobbDat(const ZoltTypes::SysPathsCfg& paths, const ZoltTypes::SystemStats& stats);

// Writes `version` into slot `slot` of Z32DATA.DAT, every other byte kept.
void StampToolVersion(const ZoltTypes::SysPathsCfg& paths, int slot, const std::string& version);

}  // namespace modZolt
