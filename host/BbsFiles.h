// The BBS's own files, which an upload never is and never replaces, known
// by identity, never by spelling; and the names in a database directory
// that stand for another file.
#pragma once

#include <string>
#include <vector>

#include "host/Records.h"

namespace modZolt {

// Whether `name` (one component, any letter case) is a name the BBS uses
// for a file of its own in one of its directories: its configuration, user,
// counter and network files, NET.n, VALIDATE.n, SPOOL.NET, USERFILE.*, the
// error log, Trindle's lock and journal, and every database's record and
// description file (`databases`: their names, upper case).
bool IsBbsFileName(const std::string& name, const std::vector<std::string>& databases);

// Throws Refusal when the upload would take or touch a file of the BBS:
// - `source` is, by identity, any BBS file (every database's record and
//   description file included);
// - `target` holds such a file (a link or another name for it);
// - the target's directory is, by identity, one of the BBS's directories
//   (the main directory, DataPath, the databases' directory) and its name
//   is one the BBS uses there, whether or not the file exists yet.
// Reads DATABASE.CFG for the databases' names; throws FileError when it
// cannot.
void RefuseBbsFiles(const ZoltTypes::SysPathsCfg& paths, const std::string& source, const std::string& directory,
                    const std::string& name);

// Throws Refusal when `fileName`, in 8.3 form, is the short name of another
// file in `directory`: Windows would open that file for it, and the upload
// would replace a file of another name.
void RefuseShortNameOfAnother(const std::string& source, const std::string& directory,
                              const std::string& fileName);

}  // namespace modZolt
