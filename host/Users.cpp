#include "host/Users.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "common/Files.h"
#include "common/Text.h"
#include "host/HostPaths.h"
#include "host/RecordFile.h"

namespace modZolt {

using ZoltTypes::SysPathsCfg;
using ZoltTypes::UserIdxRec;
using ZoltTypes::UserRec;
namespace cf = modCommonFunctions;

std::int32_t GetUserCount(const SysPathsCfg& paths) {
    const HostFile file = OpenRequiredHostFile(UserFilePath(paths));
    // Capped as the host caps a file's size: a user number is an int32.
    const std::uint64_t length = std::min<std::uint64_t>(FileLength(file), INT32_MAX);
    return static_cast<std::int32_t>(length / UserRec::kLength);
}

UserRec GetUser(const SysPathsCfg& paths, std::int32_t userNumber) {
    if (userNumber < 1) throw std::out_of_range("Bad record number " + std::to_string(userNumber));
    UserRec record;
    HostFile file = OpenRequiredHostFile(UserFilePath(paths));
    ReadRecord(file, static_cast<std::uint64_t>(userNumber), record);
    return record;
}

std::int32_t FindHandle(const SysPathsCfg& paths, const std::string& handle) {
    const std::string wanted = plat::ToLower(cf::TrimSpaces(handle));
    std::int32_t userNumber = 0;
    HostFile file = OpenRequiredHostFile(UserIndexPath(paths));
    ScanRecords(file, UserIdxRec::kLength, RecordCount(file, UserIdxRec::kLength),
                [&](std::uint64_t, ZoltTypes::ConstByteSpan record) {
                    const std::string stored =
                        plat::ToLower(cf::TrimSpaces(ZoltTypes::GetText(record, ZoltTypes::UserIdxLayout::Handle)));
                    if (stored != wanted) return true;
                    userNumber = ZoltTypes::GetInt16(record, ZoltTypes::UserIdxLayout::UserNo);
                    return false;
                });
    return userNumber;
}

}  // namespace modZolt
