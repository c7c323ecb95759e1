#include "startup/Configuration.h"

#include "common/Failure.h"
#include "common/Files.h"
#include "common/Program.h"
#include "host/Counters.h"
#include "host/HostPaths.h"
#include "host/SysPaths.h"
#include "platform/platform.h"

namespace modStartup {

namespace {

using namespace modCommonFunctions;

// The drive first, then the directory. A main directory written without a
// drive ("\BBS", or relative) keeps the current drive: that is how one BBS
// tree serves both the Windows and the POSIX build.
void ChangeToDirectory(const std::string& directory) {
    if (const char drive = plat::DriveLetterOf(directory); drive && !plat::ChangeDrive(drive))
        throw FileError(plat::LastErrorText());
    if (!plat::ChangeDirectory(directory)) throw FileError(plat::LastErrorText());
}

}  // namespace

std::variant<ZoltTypes::SysPathsCfg, Ending> LoadConfiguration(bool dryRun) {
    if (GetFileSize(modZolt::kSysPathsFile) == 0)
        return Ending{"Cannot find SYSPATHS.CFG! Make sure Trindle is in your Zolt main directory."};

    // Unreadable system paths leave what was read (zeros at worst), which
    // the directory check below then judges; held ones end the run.
    ZoltTypes::SysPathsCfg paths;
    OrLogged<IfHeld::End>(Step::ReadSystemPaths, [&] {
        modZolt::ReadSysPathsCfg(paths, !dryRun);
        if (!dryRun) modZolt::WriteSysPathsBackup(paths);
    });

    const std::string mainDir = modZolt::MainDir(paths);
    if (!DirExists(mainDir)) return Ending{mainDir, " is an invalid directory! Check your path settings in ZoltSet."};
    // A main directory that exists but cannot be entered: the run goes on
    // from where it is, without the MAIN.CFG check that needs the move.
    if (!OrLogged(Step::EnterMainDirectory, [&] { ChangeToDirectory(mainDir); })) return paths;

    if (GetFileSize(modZolt::MainCfgPath(paths)) == 0)
        return Ending{"Cannot find " + mainDir, "\\MAIN.CFG! Check your path settings in ZoltSet."};
    return paths;
}

void StampToolVersion(const ZoltTypes::SysPathsCfg& paths) {
    OrLogged(Step::StampToolVersion, [&] {
        modZolt::StampToolVersion(paths, ZoltTypes::ToolVersionsLayout::TrindleSlot, ProgramVersion);
    });
}

}  // namespace modStartup
