#include "startup/modTrindle.h"

#include <stdexcept>

#include "common/Program.h"
#include "common/modCommonFunctions.h"
#include "host/RecordFile.h"
#include "host/modZolt.h"
#include "platform/platform.h"
#include "startup/ProgramState.h"
#include "startup/RunSteps.h"
#include "startup/modStartup.h"

namespace modTrindle {

namespace {

using namespace modCommonFunctions;

// The drive first, then the directory. A main directory written without a
// drive ("\BBS", or relative) keeps the current drive: that is how one BBS
// tree serves both the Windows and the POSIX build.
void ChangeToDirectory(const std::string& directory) {
    RunSteps::ProbeFault("LoadCfg");
    if (const char drive = plat::DriveLetterOf(directory); drive && !plat::ChangeDrive(drive))
        throw std::runtime_error(plat::LastErrorText());
    if (!plat::ChangeDirectory(directory)) throw std::runtime_error(plat::LastErrorText());
}

}  // namespace

void LoadCfg() {
    try {
        if (GetFileSize(modZolt::kSysPathsFile) == 0)
            modStartup::EndRun("Cannot find SYSPATHS.CFG! Make sure Trindle is in your Zolt main directory.");

        std::int16_t status = 0;
        SysPaths = modZolt::GetSysPathsCfg(status);

        const std::string mainDir = modZolt::MainDir(SysPaths);
        if (!DirExists(mainDir))
            modStartup::EndRun(mainDir + " is an invalid directory! Check your path settings in ZoltSet.");
        ChangeToDirectory(mainDir);

        if (GetFileSize(modZolt::MainCfgPath(SysPaths)) == 0)
            modStartup::EndRun("Cannot find " + mainDir + "\\MAIN.CFG! Check your path settings in ZoltSet.");
        MainConfig = modZolt::GetMainCfg(SysPaths, status);
    } catch (const std::exception& failure) {
        LogError("LoadCfg", ProgramVersion, "modTrindle", failure.what(), ErrorLogFile);
    }
}

void UpdateZ32Dat() {
    try {
        const modZolt::HostFile file = modZolt::OpenHostFile(modZolt::ToolVersionsPath(SysPaths),
                                                             plat::OpenMode::ReadWrite);
        ZoltTypes::ToolVersions versions;
        modZolt::ReadRecord(file, 1, versions);
        ZoltTypes::SetVersionSlot(versions, ZoltTypes::ToolVersionsLayout::TrindleSlot, ProgramVersion);
        modZolt::WriteRecord(file, 1, versions);
    } catch (const std::exception& failure) {
        // The host's own tools log this stamp under that module name.
        LogError("UpdateZ32Dat", ProgramVersion, "modGravelin", failure.what(), ErrorLogFile);
    }
}

}  // namespace modTrindle
