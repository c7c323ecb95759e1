// The checks between the version request and the upload, in their fixed
// order: the configuration load and version stamp, then the options.
#pragma once

#include <string>
#include <variant>

#include "startup/Run.h"

namespace modStartup {

// The upload request when every check passed, else the ending of the first
// check that failed (its message, or the help text).
std::variant<UploadRequest, Ending> CheckArguments(const std::string& arguments);

}  // namespace modStartup
