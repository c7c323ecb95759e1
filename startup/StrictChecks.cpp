#include "startup/StrictChecks.h"

#include <set>
#include <vector>

#include "common/CmdArg.h"
#include "common/Text.h"
#include "platform/platform.h"

namespace modStartup {

namespace {

using modCommonFunctions::TrimSpaces;

// Every option a run knows; a switch takes no value.
struct KnownOption {
    const char* name;
    bool takesValue;
};

constexpr KnownOption kKnownOptions[] = {
    {"DB", true},          {"DESC", true},       {"DIZ", false},     {"ERRORLEVEL", false}, {"FILE", true},
    {"FROM", true},        {"LIST", true},       {"M", false},       {"MOVE", false},       {"NODUPES", false},
    {"NOREPLACE", false},  {"STRICT", false},    {"TEST", false},    {"VER", false},        {"VERSION", false},
    {"?", false},
};

const KnownOption* Known(const std::string& name) {
    const std::string upper = plat::ToUpper(name);
    for (const KnownOption& option : kKnownOptions)
        if (upper == option.name) return &option;
    return nullptr;
}

Ending Refused(std::string line) {
    Ending ending{std::move(line)};
    ending.exitStatus = 1;
    return ending;
}

}  // namespace

std::optional<Ending> CheckOptionsStrictly(const std::string& arguments) {
    // Cut as the option getter cuts: at every " /".
    const std::vector<std::string> pieces = modCommonFunctions::OptionPieces(arguments);

    if (const std::string before = TrimSpaces(pieces.front()); !before.empty())
        return Refused("Not an option: " + before + " (every option begins with \" /\")");
    std::set<std::string> seen;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const std::string piece = TrimSpaces(pieces[i]);
        const std::size_t equals = piece.find('='), space = piece.find(' ');
        const bool hasValue = equals != std::string::npos && (space == std::string::npos || equals < space);
        const std::string name = piece.substr(0, hasValue ? equals : space);
        const KnownOption* option = Known(name);
        if (!option)
            return Refused("Unknown option: /" + name + (i > 1 ? " (a \" /\" in a value ends the value there)" : ""));
        if (!option->takesValue && piece.size() > name.size())
            return Refused("The switch /" + name + " takes no value: /" + piece +
                           " (a \" /\" in a value ends the value there)");
        if (!seen.insert(option->name).second) return Refused("The option /" + name + " is given twice");
    }
    return std::nullopt;
}

std::optional<Ending> CheckNameFitsTheEntry(const std::string& storedName) {
    if (storedName.size() <= kEntryNameLength) return std::nullopt;
    return Refused("The file name " + storedName + " is longer than the " + std::to_string(kEntryNameLength) +
                   " characters an entry holds");
}

}  // namespace modStartup
