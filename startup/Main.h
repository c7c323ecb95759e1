// The run from the banner to its ending: the help and version requests, the
// argument checks, the upload and the single error path.
#pragma once

#include <string>

#include "startup/Run.h"

namespace modStartup {

// One run over the raw argument text; the console is already set up.
Ending Main(const std::string& arguments);

// The single error path: a failure of the run's own work, logged once and
// reported with one line (status 2 with "/ERRORLEVEL").
Ending ErrorPath(const std::string& description);

// The help text, printed as one line.
std::string HelpText();

}  // namespace modStartup
