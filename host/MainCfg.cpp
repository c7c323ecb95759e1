#include "common/Program.h"
#include "common/modCommonFunctions.h"
#include "host/RecordFile.h"
#include "host/modZolt.h"

namespace modZolt {

ZoltTypes::MainCfg GetMainCfg(const ZoltTypes::SysPathsCfg& paths, std::int16_t& status) {
    status = 0;
    ZoltTypes::MainCfg record;
    try {
        HostFile file = OpenHostFile(MainCfgPath(paths), plat::OpenMode::Read);
        ReadRecord(file, 1, record);
    } catch (const std::exception& e) {
        status = -1;
        modCommonFunctions::LogError("GetMainCfg", ProgramVersion, kModuleName, e.what(), ErrorLogFile);
    }
    return record;
}

}  // namespace modZolt
