// Many files in one run: each file of the batch is one upload with its own
// checks and its own commit, in the batch's order; a line per file as it
// is done, and the totals last.
#pragma once

#include "startup/Run.h"

namespace modStartup {

// Uploads every file of the batch and answers the totals' line; a batch of
// one file answers that file's own line, as a run naming it would. Ctrl+C
// stops the batch after the file in hand.
Ending UploadBatch(const BatchRequest& batch);

}  // namespace modStartup
