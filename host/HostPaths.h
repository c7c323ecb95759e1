// Where each host file lies: a directory field of the system paths with
// every space removed, then "\" and the file name.
#pragma once

#include <cstdint>
#include <string>

#include "host/Records.h"

namespace modZolt {

inline constexpr const char* kSysPathsFile = "SYSPATHS.CFG";
inline constexpr const char* kSysPathsBackup = "SYSPATHS.BAK";

std::string MainDir(const ZoltTypes::SysPathsCfg& paths);
std::string DataDir(const ZoltTypes::SysPathsCfg& paths);
std::string DatabaseDir(const ZoltTypes::SysPathsCfg& paths);

std::string MainCfgPath(const ZoltTypes::SysPathsCfg& paths);       // MainPath\MAIN.CFG
std::string DatabaseCfgPath(const ZoltTypes::SysPathsCfg& paths);   // MainPath\DATABASE.CFG
std::string ToolVersionsPath(const ZoltTypes::SysPathsCfg& paths);  // MainPath\Z32DATA.DAT
std::string UserFilePath(const ZoltTypes::SysPathsCfg& paths);      // DataPath\USERFILE.DAT
std::string UserIndexPath(const ZoltTypes::SysPathsCfg& paths);     // DataPath\USERFILE.IDX
std::string SeqNumPath(const ZoltTypes::SysPathsCfg& paths);        // DataPath\DBSEQ.DAT
std::string StatsPath(const ZoltTypes::SysPathsCfg& paths);         // DataPath\STATKOBB.DAT
std::string NetSettingsPath(const ZoltTypes::SysPathsCfg& paths, std::int32_t network);  // DataPath\NET.n
// DataPath\TRINDLE.LCK: the lock Trindle runs on one BBS take turns by.
std::string RunLockPath(const ZoltTypes::SysPathsCfg& paths);
// DataPath\TRINDLE.JNL: what undoes a commit that a crash cut short.
std::string JournalPath(const ZoltTypes::SysPathsCfg& paths);
// dbName: the database name as given on the command line, trimmed and in
// upper case.
std::string RecordFilePath(const ZoltTypes::SysPathsCfg& paths, const std::string& dbName);       // .DAT
std::string DescriptionFilePath(const ZoltTypes::SysPathsCfg& paths, const std::string& dbName);  // .BIN
// VALIDATE.0 for queue mode 1, SPOOL.NET for any other value.
std::string QueueFilePath(const ZoltTypes::SysPathsCfg& paths, std::int16_t queueMode);

}  // namespace modZolt
