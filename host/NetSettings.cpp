#include "host/NetSettings.h"

#include "common/KeyValue.h"
#include "host/HostPaths.h"

namespace modZolt {

std::string GetNetEntry(const ZoltTypes::SysPathsCfg& paths, std::int32_t network, const std::string& key) {
    return modCommonFunctions::GetKeyValue(key, NetSettingsPath(paths, network));
}

}  // namespace modZolt
