// The checks between the version request and the upload, in their fixed
// order: the configuration load and version stamp, then the options.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "startup/Run.h"

namespace modStartup {

// The upload request when every check passed, else the ending of the first
// check that failed (its message, or the help text). A name with a
// wildcard in its last part gives the batch of the files it matches, with
// the checks of the run done and those of each file still to do.
std::variant<UploadRequest, BatchRequest, Ending> CheckArguments(const std::string& arguments);

// The checks of one file of a batch, in `request` (a copy of the batch's
// base), and its description; the ending of the check that failed.
std::optional<Ending> CheckBatchFile(UploadRequest& request, const std::string& sourceFile);

// The next files of a batch: at most `limit` of those the pattern matches
// after the file `after` (empty: from the first), in upload order, listed
// afresh, so that memory stays bounded however many files match.
MatchedFiles NextMatchingFiles(const std::string& pattern, const std::string& after, std::size_t limit);

}  // namespace modStartup
