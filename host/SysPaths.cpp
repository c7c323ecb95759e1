#include "host/SysPaths.h"

#include "common/Failure.h"
#include "common/Files.h"
#include "host/HostPaths.h"
#include "host/RecordFile.h"

namespace modZolt {

using ZoltTypes::SysPathsCfg;
namespace cf = modCommonFunctions;

void ReadSysPathsCfg(SysPathsCfg& record, bool restore) {
    {
        HostFile file = OpenHostFile(kSysPathsFile, plat::OpenMode::Read);
        ReadRecord(file, 1, record);
    }
    // Judged after the read: a short file has already given what it has.
    if (cf::GetFileSize(kSysPathsFile) >= static_cast<std::int32_t>(SysPathsCfg::kLength)) return;
    if (!cf::FileExists(kSysPathsBackup)) {
        LogFailure(Step::ReadSystemPaths, "SYSPATHS.CFG Error; No backup was available to restore.");
        return;
    }
    if (restore)
        OrLogged(Step::ReadSystemPaths, [] { cf::CopyFiles(kSysPathsBackup, kSysPathsFile); },
                 "SYSPATHS.CFG Error; Backup could not be restored.");
    SysPathsCfg backup;
    HostFile file = OpenHostFile(kSysPathsBackup, plat::OpenMode::Read);
    ReadRecord(file, 1, backup);
    record = backup;
}

void WriteSysPathsBackup(const SysPathsCfg& record) {
    HostFile file = OpenHostFile(kSysPathsBackup, plat::OpenMode::Write);
    WriteRecord(file, 1, record);
}

}  // namespace modZolt
