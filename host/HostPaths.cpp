#include "host/HostPaths.h"

#include "common/Text.h"

namespace modZolt {

using ZoltTypes::SysPathsCfg;
using modCommonFunctions::RemoveSpaces;

// The host stores directories space-padded and reads them with every space
// removed; doing the same keeps Trindle on the files the BBS uses.
std::string MainDir(const SysPathsCfg& paths) { return RemoveSpaces(ZoltTypes::MainPath(paths)); }
std::string DataDir(const SysPathsCfg& paths) { return RemoveSpaces(ZoltTypes::DataPath(paths)); }
std::string DatabaseDir(const SysPathsCfg& paths) { return RemoveSpaces(ZoltTypes::DatabasePath(paths)); }

std::string MainCfgPath(const SysPathsCfg& paths) { return MainDir(paths) + "\\MAIN.CFG"; }
std::string DatabaseCfgPath(const SysPathsCfg& paths) { return MainDir(paths) + "\\DATABASE.CFG"; }
std::string ToolVersionsPath(const SysPathsCfg& paths) { return MainDir(paths) + "\\Z32DATA.DAT"; }
std::string UserFilePath(const SysPathsCfg& paths) { return DataDir(paths) + "\\USERFILE.DAT"; }
std::string UserIndexPath(const SysPathsCfg& paths) { return DataDir(paths) + "\\USERFILE.IDX"; }
std::string SeqNumPath(const SysPathsCfg& paths) { return DataDir(paths) + "\\DBSEQ.DAT"; }
std::string StatsPath(const SysPathsCfg& paths) { return DataDir(paths) + "\\STATKOBB.DAT"; }

std::string RunLockPath(const SysPathsCfg& paths) { return DataDir(paths) + "\\TRINDLE.LCK"; }
std::string JournalPath(const SysPathsCfg& paths) { return DataDir(paths) + "\\TRINDLE.JNL"; }

std::string NetSettingsPath(const SysPathsCfg& paths, std::int32_t network) {
    return DataDir(paths) + "\\NET." + std::to_string(network);
}

std::string RecordFilePath(const SysPathsCfg& paths, const std::string& dbName) {
    return DatabaseDir(paths) + "\\" + dbName + ".DAT";
}

std::string DescriptionFilePath(const SysPathsCfg& paths, const std::string& dbName) {
    return DatabaseDir(paths) + "\\" + dbName + ".BIN";
}

std::string QueueFilePath(const SysPathsCfg& paths, std::int16_t queueMode) {
    return DataDir(paths) + (queueMode == 1 ? "\\VALIDATE.0" : "\\SPOOL.NET");
}

}  // namespace modZolt
