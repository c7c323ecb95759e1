// Texts as the host stores them: space-padded fields, trimmed of spaces only.
#pragma once

#include <string>

namespace modCommonFunctions {

// Leading and trailing spaces removed; tabs, NULs and the rest stay.
std::string TrimSpaces(const std::string& text);
// Every space removed (directory fields of the system paths are used so).
std::string RemoveSpaces(const std::string& text);
// Every occurrence of `find` replaced, left to right, without rescanning.
std::string ReplaceText(const std::string& text, const std::string& find, const std::string& replacement);

}  // namespace modCommonFunctions
