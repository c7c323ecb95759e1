// Texts as the host stores them: space-padded fields, trimmed of spaces only.
#pragma once

#include <string>

#include "platform/platform.h"

namespace modCommonFunctions {

// Leading and trailing spaces removed; tabs, NULs and the rest stay.
std::string TrimSpaces(const std::string& text);
// Every space removed (directory fields of the system paths are used so).
std::string RemoveSpaces(const std::string& text);
// The longest start of `text` that fits in `width` bytes without cutting a
// double-byte character in half: a cut drops the whole character.
std::string CutToWidth(const std::string& text, std::size_t width,
                       const plat::LeadBytes& lead = plat::AnsiLeadBytes());
// Every occurrence of `find` replaced, left to right, without rescanning.
std::string ReplaceText(const std::string& text, const std::string& find, const std::string& replacement);

}  // namespace modCommonFunctions
