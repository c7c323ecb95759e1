// The command-line option getter: "/NAME=value" and bare "/NAME" switches in
// the raw argument text.
#pragma once

#include <string>

namespace modCommonFunctions {

// The value of option `name` in the raw argument text; "1" for a bare
// switch (empty instead when noDefault), empty when absent.
std::string GetCmdArg(const std::string& argumentText, const std::string& name, bool noDefault);

}  // namespace modCommonFunctions
