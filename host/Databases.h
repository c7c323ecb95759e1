// DATABASE.CFG, one record per file database. Failures throw FileError
// (common/Failure.h).
#pragma once

#include <cstdint>
#include <string>

#include "host/Records.h"

namespace modZolt {

// The number of the first database of that name (spaces around it and
// letter case ignored); 0 when none.
std::int32_t FindDatabaseNo(const ZoltTypes::SysPathsCfg& paths, const std::string& name);
ZoltTypes::DatabaseCfg GetDatabaseCfg(const ZoltTypes::SysPathsCfg& paths, std::int32_t number);

}  // namespace modZolt
