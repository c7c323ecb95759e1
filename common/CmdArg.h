// The command-line option getter: "/NAME=value" and bare "/NAME" switches in
// the raw argument text.
#pragma once

#include <string>
#include <vector>

namespace modCommonFunctions {

// The value of option `name` in the raw argument text; "1" for a bare
// switch (empty instead when noDefault), empty when absent.
std::string GetCmdArg(const std::string& argumentText, const std::string& name, bool noDefault);

// The raw argument text cut as GetCmdArg cuts it: at every " /", the text
// before the first option first (empty when the text begins with "/").
std::vector<std::string> OptionPieces(const std::string& argumentText);

}  // namespace modCommonFunctions
