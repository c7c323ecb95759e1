// The upload transaction: prepared (the source opened and copied beside its
// target, every host file the commit writes checked), then committed under
// the run lock (a crashed commit undone first; the commit's journal
// written; the copy renamed into place, the text and the entry stored,
// older entries marked, the entry queued; the journal invalidated), then
// counted.
#pragma once

#include "startup/Run.h"

namespace modStartup {

// Runs the transaction and answers its ending; a failure of its own work
// is thrown to Main's error path. A failure in the prepare changes no BBS
// file; one in the commit undoes all of it but the sequence number taken;
// one after it (the count, a moved source's removal) leaves the upload
// whole.
Ending Upload(const UploadRequest& request);

}  // namespace modStartup
