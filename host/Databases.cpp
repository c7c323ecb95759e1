#include "host/Databases.h"

#include <stdexcept>

#include "common/Text.h"
#include "host/HostPaths.h"
#include "host/RecordFile.h"

namespace modZolt {

using ZoltTypes::DatabaseCfg;
using ZoltTypes::SysPathsCfg;
namespace cf = modCommonFunctions;

std::int32_t FindDatabaseNo(const SysPathsCfg& paths, const std::string& name) {
    const std::string wanted = plat::ToUpper(cf::TrimSpaces(name));
    std::int32_t number = 0;
    HostFile file = OpenRequiredHostFile(DatabaseCfgPath(paths));
    ScanRecords(file, DatabaseCfg::kLength, RecordCount(file, DatabaseCfg::kLength),
                [&](std::uint64_t n, ZoltTypes::ConstByteSpan record) {
                    const std::string stored =
                        plat::ToUpper(cf::TrimSpaces(ZoltTypes::GetText(record, ZoltTypes::DatabaseLayout::Name)));
                    if (stored != wanted) return true;
                    number = static_cast<std::int32_t>(n);
                    return false;
                });
    return number;
}

std::vector<std::string> DatabaseNames(const SysPathsCfg& paths) {
    std::vector<std::string> names;
    HostFile file = OpenHostFile(DatabaseCfgPath(paths), plat::OpenMode::Read);
    ScanRecords(file, DatabaseCfg::kLength, RecordCount(file, DatabaseCfg::kLength),
                [&](std::uint64_t, ZoltTypes::ConstByteSpan record) {
                    std::string name =
                        plat::ToUpper(cf::TrimSpaces(ZoltTypes::GetText(record, ZoltTypes::DatabaseLayout::Name)));
                    if (!name.empty()) names.push_back(std::move(name));
                    return true;
                });
    return names;
}

DatabaseCfg GetDatabaseCfg(const SysPathsCfg& paths, std::int32_t number) {
    if (number < 1) throw std::out_of_range("Bad record number " + std::to_string(number));
    DatabaseCfg record;
    HostFile file = OpenRequiredHostFile(DatabaseCfgPath(paths));
    ReadRecord(file, static_cast<std::uint64_t>(number), record);
    return record;
}

}  // namespace modZolt
