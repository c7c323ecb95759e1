#include "startup/Main.h"

#include <exception>
#include <variant>

#include "common/CmdArg.h"
#include "common/Failure.h"
#include "common/Program.h"
#include "console/Con.h"
#include "startup/ArgumentChecks.h"
#include "startup/Upload.h"

Ending::Ending(const char* line) : lastLine(line) {}
Ending::Ending(std::string line) : lastLine(std::move(line)) {}
Ending::Ending(const std::string& path, const char* text) : lastLine(path + text) {}

namespace modStartup {

namespace {

const char* const kHelpLines[] = {
    "/DB=x - Database name to write to (no extension)",
    "/DESC=x - Optional description to use for the file",
    "/DIZ - Use the FILE_ID.DIZ of a ZIP file as the description",
    "/FILE=x - The file you want to add",
    "/FROM=x - The user number or handle for the file to be from",
    "/MOVE or /M - Move the file",
    "/VERSION or /VER - Version information",
    "/? - Help",
};

std::string Banner() {
    return "Trindle v" + ProgramVersion + "\r\n" + "Adds a file to a Zolt file database.\r\n" +
           std::string(23, '-') + "\r\n";
}

bool OptionPresent(const std::string& arguments, const std::string& name) {
    return !modCommonFunctions::GetCmdArg(arguments, name, false).empty();
}

Ending ErrorPath(const std::string& description) {
    LogFailure(Step::Run, description);
    return {"An error has occurred."};
}

}  // namespace

std::string HelpText() {
    std::string text;
    for (const char* line : kHelpLines) text += text.empty() ? line : std::string("\r\n") + line;
    return text;
}

Ending Main(const std::string& arguments) {
    // The single error path: a failure of the run's own work, anywhere
    // below, is logged once and reported with one line.
    try {
        Con::ConPrint("");
        Con::ConPrint(Banner());

        if (OptionPresent(arguments, "/?")) return {HelpText()};
        if (OptionPresent(arguments, "/VER") || OptionPresent(arguments, "/VERSION")) return {ProgramVersion};

        auto checked = CheckArguments(arguments);
        if (const Ending* ending = std::get_if<Ending>(&checked)) return *ending;
        return Upload(std::get<UploadRequest>(checked));
    } catch (const std::exception& failure) {
        return ErrorPath(failure.what());
    } catch (...) {
        return ErrorPath("Unknown failure");
    }
}

}  // namespace modStartup
