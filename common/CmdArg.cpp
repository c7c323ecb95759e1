// The option getter works on the raw command-line text, not on an argument
// vector, so that "/DESC=two words" needs no quotes and a value runs until
// the next " /".
#include "common/CmdArg.h"

#include <vector>

#include "common/Text.h"
#include "platform/platform.h"

namespace modCommonFunctions {

namespace {

// The pieces between occurrences of " /", the first one included even when
// empty.
std::vector<std::string> CutAtOptionStarts(const std::string& line) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t at; (at = line.find(" /", start)) != std::string::npos; start = at + 2)
        pieces.push_back(line.substr(start, at - start));
    pieces.push_back(line.substr(start));
    return pieces;
}

std::string TrimLeadingSpaces(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

std::vector<std::string> OptionPieces(const std::string& argumentText) {
    return CutAtOptionStarts(" " + TrimSpaces(argumentText));
}

std::string GetCmdArg(const std::string& argumentText, const std::string& name, bool noDefault) {
    const std::string line = " " + TrimSpaces(argumentText);
    std::string key = plat::ToUpper(TrimSpaces(name));
    if (!key.empty() && key.front() == '/') key.erase(0, 1);

    std::string result;
    for (const std::string& rawPiece : CutAtOptionStarts(line)) {
        const std::string piece = TrimSpaces(rawPiece);
        if (piece.empty()) continue;

        const std::size_t equals = piece.find('=');
        const std::size_t space = piece.find(' ');
        std::string optionName, value;
        if (equals == std::string::npos || space < equals) {
            optionName = piece.substr(0, space);  // a bare switch: no value
        } else {
            optionName = piece.substr(0, equals);
            value = piece.substr(equals + 1);
        }
        if (plat::ToUpper(optionName) != key) continue;

        if (!TrimLeadingSpaces(value).empty())
            result = TrimSpaces(value);
        else
            result = noDefault ? "" : "1";
        break;
    }

    if (!result.empty() && result.front() == '"') {
        result.erase(0, 1);
        const std::size_t closing = result.find('"');
        if (closing != std::string::npos) result.erase(closing);
    }
    return result;
}

}  // namespace modCommonFunctions
