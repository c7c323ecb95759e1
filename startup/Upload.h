// The upload transaction: prepared (the source opened and copied beside its
// target, every host file the commit writes checked), then committed under
// the run lock (a crashed commit undone first; the commit's journal
// written; the copy renamed into place, the text and the entry stored,
// older entries marked, the entry queued; the journal invalidated), then
// counted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/EntryIndex.h"
#include "startup/Run.h"

namespace modStartup {

// What the uploads of one batch share: the record file's entries their
// names and sizes ask about, read once and then only what others appended
// since; and whether the target folder's leftovers were swept already (one
// sweep per batch: a listing of a large folder per file would weigh more
// than the files).
struct BatchShared {
    modZolt::EntryIndex entries;
    bool leftoversSwept = false;
    // In a dry run ("/TEST"), the files of the batch that would have been
    // stored, for "/NODUPES" and "/NOREPLACE": a later file is compared
    // with them as a real run compares it with their entries.
    struct PlannedFile {
        std::uint64_t size = 0;
        std::string source;     // the file as opened
        std::string entryName;  // the entry's FileName, as stored
    };
    std::vector<PlannedFile> planned;
};

// Runs the transaction and answers its ending; a failure of its own work
// is thrown to Main's error path. A failure in the prepare changes no BBS
// file; one in the commit undoes all of it but the sequence number taken;
// one after it (the count, a moved source's removal) leaves the upload
// whole. A file of a batch gets the batch's shared part.
Ending Upload(const UploadRequest& request, BatchShared* batch = nullptr);

}  // namespace modStartup
