// The upload transaction: prepared (the source opened and copied beside its
// target, every host file the commit writes opened), then committed under
// the run lock (the copy renamed into place, the text and the entry stored,
// older entries marked, the entry queued, the upload counted).
#pragma once

#include "startup/Run.h"

namespace modStartup {

// Runs the transaction and answers its ending; a failure of its own work
// is thrown to Main's error path. A failure in the prepare changes no BBS
// file; one in the commit before the entry is stored undoes what it did;
// one after it leaves the whole steps before it done.
Ending Upload(const UploadRequest& request);

}  // namespace modStartup
