// NET.n, a network's key=value settings.
#pragma once

#include <cstdint>
#include <string>

#include "host/Records.h"

namespace modZolt {

// The value of `key` in NET.<network>, exactly as it stands; empty when the
// file or the key is missing, or the file cannot be read.
std::string GetNetEntry(const ZoltTypes::SysPathsCfg& paths, std::int32_t network, const std::string& key);

}  // namespace modZolt
