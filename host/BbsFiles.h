// The BBS's own files, which an upload never is and never replaces, and the
// names in a database directory that stand for another file.
#pragma once

#include <string>

#include "host/Records.h"

namespace modZolt {

// Throws Refusal when `source` or `target` is one of the BBS's own files: a
// database whose directory is a data directory would otherwise let an
// upload named like a host file overwrite it. `dbName` is the target
// database's name, trimmed and in upper case.
void RefuseBbsFiles(const ZoltTypes::SysPathsCfg& paths, const std::string& dbName, const std::string& source,
                    const std::string& target);

// Throws Refusal when `fileName`, in 8.3 form, is the short name of another
// file in `directory`: Windows would open that file for it, and the upload
// would replace a file of another name.
void RefuseShortNameOfAnother(const std::string& source, const std::string& directory,
                              const std::string& fileName);

}  // namespace modZolt
