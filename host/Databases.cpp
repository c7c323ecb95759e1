#include "common/Program.h"
#include "common/modCommonFunctions.h"
#include "host/RecordFile.h"
#include "host/modZolt.h"

namespace modZolt {

using ZoltTypes::DatabaseCfg;
using ZoltTypes::SysPathsCfg;
namespace cf = modCommonFunctions;

std::int32_t FindDatabaseNo(const SysPathsCfg& paths, const std::string& name, std::int16_t& status) {
    status = 0;
    std::int32_t number = 0;
    try {
        const std::string wanted = plat::ToUpper(cf::TrimSpaces(name));
        HostFile file = OpenHostFile(DatabaseCfgPath(paths), plat::OpenMode::Read);
        ScanRecords(file, DatabaseCfg::kLength, RecordCount(file, DatabaseCfg::kLength),
                    [&](std::uint64_t n, ZoltTypes::ConstByteSpan record) {
                        const std::string stored =
                            plat::ToUpper(cf::TrimSpaces(ZoltTypes::GetText(record, ZoltTypes::DatabaseLayout::Name)));
                        if (stored != wanted) return true;
                        number = static_cast<std::int32_t>(n);
                        return false;
                    });
    } catch (const std::exception& e) {
        status = -1;
        number = 0;
        cf::LogError("FindDatabaseNo", ProgramVersion, kModuleName, e.what(), ErrorLogFile);
    }
    return number;
}

DatabaseCfg GetDatabaseCfg(const SysPathsCfg& paths, std::int32_t number, std::int16_t& status) {
    status = 0;
    DatabaseCfg record;
    try {
        if (number < 1) throw HostFileError("Bad record number " + std::to_string(number));
        HostFile file = OpenHostFile(DatabaseCfgPath(paths), plat::OpenMode::Read);
        ReadRecord(file, static_cast<std::uint64_t>(number), record);
    } catch (const std::exception& e) {
        status = -1;
        cf::LogError("GetDatabaseCfg", ProgramVersion, kModuleName, e.what(), ErrorLogFile);
    }
    return record;
}

}  // namespace modZolt
