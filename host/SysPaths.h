// SYSPATHS.CFG, the host's directories, and its backup SYSPATHS.BAK, both in
// the current directory. Failures throw FileError (common/Failure.h).
#pragma once

#include "host/Records.h"

namespace modZolt {

// Reads SYSPATHS.CFG into `record`. A file shorter than one record is
// restored from SYSPATHS.BAK when there is one, and the record is then the
// backup's; a restore that fails, or a missing backup, is logged and the run
// goes on. On a failure `record` keeps what was read up to it. Without
// `restore` (a dry run) the backup is read but not copied back.
void ReadSysPathsCfg(ZoltTypes::SysPathsCfg& record, bool restore = true);

// Writes the record as SYSPATHS.BAK, as the host does on every start.
void WriteSysPathsBackup(const ZoltTypes::SysPathsCfg& record);

}  // namespace modZolt
