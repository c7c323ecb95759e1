// The upload transaction: older entries of the name marked, the new entry
// built, the file put in place, the entry stored and queued, the upload
// counted.
#pragma once

#include "startup/Run.h"

namespace modStartup {

// Runs the transaction and answers its ending; a failure of its own work
// is thrown to Main's error path. Steps run in a fixed order and nothing is
// rolled back: a failure leaves the steps before it done.
Ending Upload(const UploadRequest& request);

}  // namespace modStartup
