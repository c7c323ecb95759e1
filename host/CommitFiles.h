// The host files an upload's commit writes: the database's record and
// description files, the queue, DBSEQ.DAT and STATKOBB.DAT. The prepare
// only checks that each can be opened; the commit opens them under the run
// lock, right before it writes, so a file the BBS replaced meanwhile (a
// validator consuming its queue, a pack rewriting a database) is written
// as it now is, and the BBS can rename them while the upload is copied.
// Each is opened shared, as every host file is (RecordFile.h).
#pragma once

#include <cstdint>
#include <string>

#include "host/RecordFile.h"
#include "platform/platform.h"

namespace modZolt {

// A host file the commit writes. A file that the run created and that is
// still empty when the run ends is removed again, so a run that fails
// leaves no new file behind. Only under the run lock: another Trindle run
// opens the file only during its own turn, so none has it open when it
// goes.
struct CommitFile {
    HostFile file;
    bool created = false;

    CommitFile() = default;
    CommitFile(HostFile opened, bool wasCreated) : file(std::move(opened)), created(wasCreated) {}
    CommitFile(CommitFile&&) = default;
    CommitFile& operator=(CommitFile&&) = default;
    ~CommitFile();
};

// Throws FileError when `path` is there but cannot be opened in `mode` (a
// directory, no access, held past the wait); a missing file passes, and is
// created by the commit. Opens nothing for longer than the check.
void CheckOpenable(const std::string& path, plat::OpenMode mode = plat::OpenMode::ReadWrite);

// Opens `path` for the commit, creating it when missing; throws FileError.
CommitFile OpenForCommit(const std::string& path, plat::OpenMode mode = plat::OpenMode::ReadWrite);

}  // namespace modZolt
