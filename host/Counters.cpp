/*
 * Reads and writes record 1 of the BBS's counter files: the sequence number file, the statistics
 * file and the tool versions file. TakeNextSeqNum does a read-advance-write on the stored last
 * number, creating it first when the file is empty.
 */
#include "host/Counters.h"

#include <limits>
#include <stdexcept>

#include "host/HostPaths.h"
#include "host/RecordFile.h"

namespace modZolt {

using ZoltTypes::SeqNumRec;
using ZoltTypes::SysPathsCfg;
using ZoltTypes::SystemStats;

namespace {
constexpr std::int32_t kLastSeqNum = 3999999;
}

std::int32_t TakeNextSeqNum(const HostFile& file) {
    SeqNumRec record;
    // An empty file is given a record holding 1 first, so the first number taken from a new file
    // is 2.
    if (FileLength(file) == 0) {
        ZoltTypes::PutInt32(record.bytes, ZoltTypes::SeqNumLayout::LastSeqNum, 1);
        WriteRecord(file, 1, record);
    }
    ReadRecord(file, 1, record);
    const std::int32_t last = ZoltTypes::GetInt32(record.bytes, ZoltTypes::SeqNumLayout::LastSeqNum);
    // A stored value read from disk can be anything. This check keeps last + 1 from overflowing.
    if (last == std::numeric_limits<std::int32_t>::max()) throw std::overflow_error("Overflow");
    std::int32_t next = last + 1;
    // Numbers wrap within 1 to 3999999: a stored 3999999 gives 4000000, which becomes 1. Any
    // larger stored value also wraps to 1.
    if (next > kLastSeqNum) next = 1;
    ZoltTypes::PutInt32(record.bytes, ZoltTypes::SeqNumLayout::LastSeqNum, next);
    WriteRecord(file, 1, record);
    return next;
}

SystemStats ReadStatistics(const HostFile& file) {
    SystemStats record;
    ReadRecord(file, 1, record);
    return record;
}

void WriteStatistics(const HostFile& file, const SystemStats& stats) { WriteRecord(file, 1, stats); }

void StampToolVersion(const SysPathsCfg& paths, int slot, const std::string& version) {
    // Record 1 is read, then changed and written back, so slots other than `slot` keep their
    // stored versions.
    HostFile file = OpenHostFile(ToolVersionsPath(paths), plat::OpenMode::ReadWrite);
    ZoltTypes::ToolVersions versions;
    ReadRecord(file, 1, versions);
    ZoltTypes::SetVersionSlot(versions, slot, version);
    WriteRecord(file, 1, versions);
}

}  // namespace modZolt
