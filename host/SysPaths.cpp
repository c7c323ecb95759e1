#include "common/Program.h"
#include "common/modCommonFunctions.h"
#include "host/RecordFile.h"
#include "host/modZolt.h"

namespace modZolt {

using ZoltTypes::SysPathsCfg;
namespace cf = modCommonFunctions;

namespace {

void LogSysPathsMessage(const std::string& message) {
    cf::LogError("GetSysPathsCfg", ProgramVersion, kModuleName, message, ErrorLogFile);
}

}  // namespace

SysPathsCfg GetSysPathsCfg(std::int16_t& status) {
    status = 0;
    SysPathsCfg record;
    try {
        {
            HostFile file = OpenHostFile(kSysPathsFile, plat::OpenMode::Read);
            ReadRecord(file, 1, record);
        }
        // Judged after the read: a short file has already given what it has.
        if (cf::GetFileSize(kSysPathsFile) < static_cast<std::int32_t>(SysPathsCfg::kLength)) {
            if (cf::FileExists(kSysPathsBackup)) {
                if (!cf::CopyFiles(kSysPathsBackup, kSysPathsFile, false))
                    LogSysPathsMessage("SYSPATHS.CFG Error; Backup could not be restored.");
                SysPathsCfg backup;
                HostFile file = OpenHostFile(kSysPathsBackup, plat::OpenMode::Read);
                ReadRecord(file, 1, backup);
                record = backup;
            } else {
                LogSysPathsMessage("SYSPATHS.CFG Error; No backup was available to restore.");
            }
        }
        HostFile backupFile = OpenHostFile(kSysPathsBackup, plat::OpenMode::Write);
        WriteRecord(backupFile, 1, record);
    } catch (const std::exception& e) {
        status = -1;
        cf::LogError("GetSysPathsCfg", ProgramVersion, kModuleName, e.what(), ErrorLogFile);
    }
    return record;
}

}  // namespace modZolt
