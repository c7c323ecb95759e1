#include "startup/RunSteps.h"
#include "startup/modStartup.h"

namespace RunSteps {

void Upload() { modStartup::EndRun("File successfully uploaded."); }

}  // namespace RunSteps
