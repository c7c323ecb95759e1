#include <limits>

#include "common/Program.h"
#include "common/modCommonFunctions.h"
#include "host/RecordFile.h"
#include "host/modZolt.h"

namespace modZolt {

using ZoltTypes::SeqNumRec;
using ZoltTypes::SysPathsCfg;
using ZoltTypes::SystemStats;
namespace cf = modCommonFunctions;

namespace {
constexpr std::int32_t kLastSeqNum = 3999999;
}

// One read-change-write within one open: the place a lock against other
// Trindle runs belongs.
std::int32_t GetSeqNum(const SysPathsCfg& paths, std::int16_t& status) {
    status = 0;
    std::int32_t next = 0;
    try {
        HostFile file = OpenHostFile(SeqNumPath(paths), plat::OpenMode::ReadWrite);
        SeqNumRec record;
        if (FileLength(file) == 0) {
            ZoltTypes::PutInt32(record.bytes, ZoltTypes::SeqNumLayout::LastSeqNum, 1);
            WriteRecord(file, 1, record);
        }
        ReadRecord(file, 1, record);
        const std::int32_t last = ZoltTypes::GetInt32(record.bytes, ZoltTypes::SeqNumLayout::LastSeqNum);
        if (last == std::numeric_limits<std::int32_t>::max()) throw HostFileError("Overflow");
        std::int32_t value = last + 1;
        if (value > kLastSeqNum) value = 1;
        ZoltTypes::PutInt32(record.bytes, ZoltTypes::SeqNumLayout::LastSeqNum, value);
        WriteRecord(file, 1, record);
        next = value;
    } catch (const std::exception& e) {
        status = -1;
        next = 0;
        cf::LogError("GetSeqNum", ProgramVersion, kModuleName, e.what(), ErrorLogFile);
    }
    return next;
}

SystemStats GetStatKobbDat(const SysPathsCfg& paths, std::int16_t& status) {
    status = 0;
    SystemStats record;
    try {
        HostFile file = OpenHostFile(StatsPath(paths), plat::OpenMode::Read);
        ReadRecord(file, 1, record);
    } catch (const std::exception& e) {
        status = -1;
        cf::LogError("GetStatKobbDat", ProgramVersion, kModuleName, e.what(), ErrorLogFile);
    }
    return record;
}

bool PutStatKobbDat(const SysPathsCfg& paths, const SystemStats& stats) {
    try {
        HostFile file = OpenHostFile(StatsPath(paths), plat::OpenMode::Write);
        WriteRecord(file, 1, stats);
        return true;
    } catch (const std::exception& e) {
        cf::LogError("PutStatKobbDat", ProgramVersion, kModuleName, e.what(), ErrorLogFile);
        return false;
    }
}

}  // namespace modZolt
