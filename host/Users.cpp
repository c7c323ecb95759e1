#include "common/Program.h"
#include "common/modCommonFunctions.h"
#include "host/RecordFile.h"
#include "host/modZolt.h"

namespace modZolt {

using ZoltTypes::SysPathsCfg;
using ZoltTypes::UserIdxRec;
using ZoltTypes::UserRec;
namespace cf = modCommonFunctions;

std::int32_t GetUserCount(const SysPathsCfg& paths) {
    std::int32_t count = 0;
    try {
        count = cf::GetFileSize(UserFilePath(paths)) / static_cast<std::int32_t>(UserRec::kLength);
    } catch (const std::exception& e) {
        cf::LogError("GetUserCount", ProgramVersion, kModuleName, e.what(), ErrorLogFile);
    }
    return count;
}

UserRec GetUser(const SysPathsCfg& paths, std::int32_t userNumber, std::int16_t& status) {
    status = 0;
    UserRec record;
    try {
        if (userNumber < 1) throw HostFileError("Bad record number " + std::to_string(userNumber));
        HostFile file = OpenHostFile(UserFilePath(paths), plat::OpenMode::Read);
        ReadRecord(file, static_cast<std::uint64_t>(userNumber), record);
    } catch (const std::exception& e) {
        status = -1;
        cf::LogError("GetUser", ProgramVersion, kModuleName, e.what(), ErrorLogFile);
    }
    return record;
}

std::int32_t FindHandle(const SysPathsCfg& paths, const std::string& handle, std::int16_t& status) {
    status = 0;
    std::int32_t userNumber = 0;
    try {
        const std::string wanted = plat::ToLower(cf::TrimSpaces(handle));
        HostFile file = OpenHostFile(UserIndexPath(paths), plat::OpenMode::Read);
        ScanRecords(file, UserIdxRec::kLength, RecordCount(file, UserIdxRec::kLength),
                    [&](std::uint64_t, ZoltTypes::ConstByteSpan record) {
                        const std::string stored =
                            plat::ToLower(cf::TrimSpaces(ZoltTypes::GetText(record, ZoltTypes::UserIdxLayout::Handle)));
                        if (stored != wanted) return true;
                        userNumber = ZoltTypes::GetInt16(record, ZoltTypes::UserIdxLayout::UserNo);
                        return false;
                    });
    } catch (const std::exception& e) {
        status = -1;
        userNumber = 0;
        cf::LogError("FindHandle", ProgramVersion, kModuleName, e.what(), ErrorLogFile);
    }
    return userNumber;
}

}  // namespace modZolt
