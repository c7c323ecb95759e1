// The host files an upload's commit writes: the database's record and
// description files, the queue, DBSEQ.DAT and STATKOBB.DAT. Each is opened
// shared, as every host file is (RecordFile.h); a file the run created and
// left empty goes again when the run ends.
#pragma once

#include <cstdint>
#include <string>

#include "host/RecordFile.h"
#include "platform/platform.h"

namespace modZolt {

// A host file the commit writes. A file that the run created and that is
// still empty when the run ends is removed again, so a run that fails
// leaves no new file behind.
struct CommitFile {
    HostFile file;
    bool created = false;

    CommitFile() = default;
    CommitFile(HostFile opened, bool wasCreated) : file(std::move(opened)), created(wasCreated) {}
    CommitFile(CommitFile&&) = default;
    CommitFile& operator=(CommitFile&&) = default;
    ~CommitFile();
};

// Opens `path` for the commit, creating it when missing; throws FileError.
CommitFile OpenForCommit(const std::string& path, plat::OpenMode mode = plat::OpenMode::ReadWrite);

// Cuts off what this run appended, all of it or the part a full disk let
// through, unless the file has grown past it: bytes another program wrote
// behind ours are not ours to cut.
void CutBack(const HostFile& file, std::uint64_t length, std::uint64_t ourEnd);

}  // namespace modZolt
