// DATABASE.CFG, one record per file database. Failures throw FileError
// (common/Failure.h); for the lookups a missing file is one of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/Records.h"

namespace modZolt {

// The number of the first database of that name (spaces around it and
// letter case ignored); 0 when none.
std::int32_t FindDatabaseNo(const ZoltTypes::SysPathsCfg& paths, const std::string& name);
// The name of every database in DATABASE.CFG, trimmed, in upper case, in
// the file's order; empty names left out.
std::vector<std::string> DatabaseNames(const ZoltTypes::SysPathsCfg& paths);
ZoltTypes::DatabaseCfg GetDatabaseCfg(const ZoltTypes::SysPathsCfg& paths, std::int32_t number);

}  // namespace modZolt
