// Readers and writers of the Zolt host's files.
//
// Each accessor opens its file, does its work and closes it before it
// returns; nothing stays open and nothing is locked, since the BBS and its
// tools use the same files at the same moment. Accessors take the loaded
// system paths as an argument and catch their own failures: the file is
// closed, `status` becomes -1, one line goes to Z32ERROR.LOG naming the
// accessor and "modZolt", and the accessor returns what it has (a record as
// far as it was read, 0, an empty text or false). The four file-database
// operations take no such measures: their failures reach Main's one error
// path as exceptions.
#pragma once

#include <cstdint>
#include <string>

#include "host/RecordFile.h"
#include "host/ZoltTypes.h"

namespace modZolt {

inline constexpr const char* kModuleName = "modZolt";

// ---------------------------------------------------------------- paths
// A directory field with every space removed, then "\" and the file name.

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
// dbName: the database name as given on the command line, trimmed and in
// upper case.
std::string RecordFilePath(const ZoltTypes::SysPathsCfg& paths, const std::string& dbName);       // .DAT
std::string DescriptionFilePath(const ZoltTypes::SysPathsCfg& paths, const std::string& dbName);  // .BIN
// VALIDATE.0 for queue mode 1, SPOOL.NET for any other value.
std::string QueueFilePath(const ZoltTypes::SysPathsCfg& paths, std::int16_t queueMode);

inline constexpr const char* kSysPathsFile = "SYSPATHS.CFG";
inline constexpr const char* kSysPathsBackup = "SYSPATHS.BAK";

// ---------------------------------------------------------------- accessors

// SYSPATHS.CFG from the current directory. A file shorter than one record
// is restored from SYSPATHS.BAK when there is one; the backup is then
// rewritten with the record returned, on every call.
ZoltTypes::SysPathsCfg GetSysPathsCfg(std::int16_t& status);

ZoltTypes::MainCfg GetMainCfg(const ZoltTypes::SysPathsCfg& paths, std::int16_t& status);

// Number of complete user records; 0 when USERFILE.DAT is missing.
std::int32_t GetUserCount(const ZoltTypes::SysPathsCfg& paths);
ZoltTypes::UserRec GetUser(const ZoltTypes::SysPathsCfg& paths, std::int32_t userNumber, std::int16_t& status);
// The user number of the first index record whose handle matches, ignoring
// surrounding spaces and letter case; 0 when none does.
std::int32_t FindHandle(const ZoltTypes::SysPathsCfg& paths, const std::string& handle, std::int16_t& status);

// The number of the first database of that name (spaces around it and
// letter case ignored); 0 when none.
std::int32_t FindDatabaseNo(const ZoltTypes::SysPathsCfg& paths, const std::string& name, std::int16_t& status);
ZoltTypes::DatabaseCfg GetDatabaseCfg(const ZoltTypes::SysPathsCfg& paths, std::int32_t number,
                                      std::int16_t& status);

// The next sequence number (2, 3, ... 3999999, then 1 again); 0 on failure,
// in which case the file is left as it was.
std::int32_t GetSeqNum(const ZoltTypes::SysPathsCfg& paths, std::int16_t& status);

// A missing STATKOBB.DAT reads as zeros with status 0; one that is there but
// cannot be read gives status -1, and the caller must not write the zeros
// back over the statistics.
ZoltTypes::SystemStats GetStatKobbDat(const ZoltTypes::SysPathsCfg& paths, std::int16_t& status);
bool PutStatKobbDat(const ZoltTypes::SysPathsCfg& paths, const ZoltTypes::SystemStats& stats);

// The value of `key` in NET.<network>, exactly as it stands; empty when the
// file or the key is missing.
std::string GetNetEntry(const ZoltTypes::SysPathsCfg& paths, std::int32_t network, const std::string& key,
                        std::int16_t& status);

// ---------------------------------------------------------------- file database
// These throw (HostFileError) on failure; Main logs and reports it.

// Sets Superseded to 1 in every entry whose FileName, trimmed and in upper
// case, equals fileName (the uploaded name without directory, upper case,
// not cut to 12). Only the 2-byte field of a changed entry is written, so
// the rest of each entry stays exactly as the file holds it. A missing
// record file is created empty.
void MarkSupersededEntries(const std::string& recordFile, const std::string& fileName);
// Writes the entry as the record after the last complete one (a partial
// last record is overwritten).
void AppendFileEntry(const std::string& recordFile, const ZoltTypes::FileEntry& entry);
// Appends the text alone, no line end; false when it could not be written.
bool AppendEntryText(const std::string& descriptionFile, const std::string& text);
// Appends the 582 bytes of the entry and then its text to the queue file.
void QueueFileEntry(const std::string& queueFile, const ZoltTypes::FileEntry& entry, const std::string& text);

}  // namespace modZolt
