// USERFILE.DAT, one record per user, and USERFILE.IDX, handle to user
// number. Failures throw FileError (common/Failure.h); a missing file is one
// of them, since a BBS always has its users.
#pragma once

#include <cstdint>
#include <string>

#include "host/Records.h"

namespace modZolt {

// Number of complete user records.
std::int32_t GetUserCount(const ZoltTypes::SysPathsCfg& paths);
ZoltTypes::UserRec GetUser(const ZoltTypes::SysPathsCfg& paths, std::int32_t userNumber);
// The user number of the first index record whose handle matches, ignoring
// surrounding spaces and letter case; 0 when none does.
std::int32_t FindHandle(const ZoltTypes::SysPathsCfg& paths, const std::string& handle);

}  // namespace modZolt
