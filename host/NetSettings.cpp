#include "common/Program.h"
#include "common/modCommonFunctions.h"
#include "host/modZolt.h"

namespace modZolt {

namespace cf = modCommonFunctions;

std::string GetNetEntry(const ZoltTypes::SysPathsCfg& paths, std::int32_t network, const std::string& key,
                        std::int16_t& status) {
    status = 0;
    std::string value;
    try {
        value = cf::GetKeyValue(key, NetSettingsPath(paths, network));
    } catch (const std::exception& e) {
        status = -1;
        value.clear();
        cf::LogError("GetNetEntry", ProgramVersion, kModuleName, e.what(), ErrorLogFile);
    }
    return value;
}

}  // namespace modZolt
