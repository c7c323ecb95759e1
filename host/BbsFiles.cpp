#include "host/BbsFiles.h"

#include <vector>

#include "common/Failure.h"
#include "host/HostPaths.h"

namespace modZolt {

void RefuseBbsFiles(const ZoltTypes::SysPathsCfg& paths, const std::string& dbName, const std::string& source,
                    const std::string& target) {
    const std::string mainDir = MainDir(paths);
    const std::vector<std::string> hostFiles = {
        mainDir + "\\" + kSysPathsFile,
        mainDir + "\\" + kSysPathsBackup,
        MainCfgPath(paths),
        DatabaseCfgPath(paths),
        ToolVersionsPath(paths),
        mainDir + "\\" + ErrorLogFile,
        ErrorLogFile,
        UserFilePath(paths),
        UserIndexPath(paths),
        SeqNumPath(paths),
        StatsPath(paths),
        NetSettingsPath(paths, 1),
        QueueFilePath(paths, 0),
        QueueFilePath(paths, 1),
        RunLockPath(paths),
        RecordFilePath(paths, dbName),
        DescriptionFilePath(paths, dbName),
    };
    plat::FileId sourceId, existingTarget;
    const bool sourceKnown = plat::IdentifyFile(source, sourceId);
    const bool targetKnown = plat::IdentifyFile(target, existingTarget);
    for (const std::string& hostFile : hostFiles) {
        const bool sameName = plat::ToUpper(target) == plat::ToUpper(hostFile);
        plat::FileId host;
        const bool sameFile = (sourceKnown || targetKnown) && plat::IdentifyFile(hostFile, host) &&
                              ((sourceKnown && host == sourceId) || (targetKnown && host == existingTarget));
        if (sameName || sameFile)
            throw Refusal(source + " is not uploaded: it or its target " + target + " is the BBS's own file " +
                          hostFile);
    }
}

void RefuseShortNameOfAnother(const std::string& source, const std::string& directory,
                              const std::string& fileName) {
    const std::string resolved = plat::ResolvedName(directory + "\\", fileName);
    if (plat::ToUpper(resolved) == fileName) return;
    throw Refusal(source + " is not uploaded: in " + directory + " the name " + fileName +
                  " is the short name of " + resolved);
}

}  // namespace modZolt
