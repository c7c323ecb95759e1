#include "startup/RunSteps.h"
#include "startup/modStartup.h"

namespace RunSteps {

void CheckArguments(const std::string&) { modStartup::EndRunAfterHelp(); }

}  // namespace RunSteps
