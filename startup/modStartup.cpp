#include "startup/modStartup.h"

#include <stdexcept>

#include "common/Program.h"
#include "common/modCommonFunctions.h"
#include "console/Con.h"
#include "platform/platform.h"
#include "startup/RunSteps.h"

namespace modStartup {

namespace {

using modCommonFunctions::GetCmdArg;

const char* const kHelpLines[] = {
    "/DB=x - Database name to write to (no extension)",
    "/DESC=x - Optional description to use for the file",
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
    return !GetCmdArg(arguments, name, false, false).empty();
}

}  // namespace

void ShowHelp() {
    std::string text;
    for (const char* line : kHelpLines) text += text.empty() ? line : std::string("\r\n") + line;
    Con::ConPrint(text);
}

void EndRunAfterHelp() {
    Con::ConFlushInput();
    Con::ConTerminate();
}

void EndRun(const std::string& lastLine) {
    Con::ConPrint(lastLine);
    EndRunAfterHelp();
}

void Main() {
    // The single error path: a failure of Main's own work, anywhere below,
    // is logged once and reported with one line.
    try {
        Con::ConInit();
        Con::ConPrint("");
        Con::ConPrint(Banner());

        const std::string arguments = plat::RawArgumentText();
        if (OptionPresent(arguments, "/?")) {
            ShowHelp();
            EndRunAfterHelp();
        }
        if (OptionPresent(arguments, "/VER") || OptionPresent(arguments, "/VERSION")) EndRun(ProgramVersion);

        RunSteps::ProbeFault("checks");
        RunSteps::CheckArguments(arguments);
        RunSteps::Upload();
    } catch (const std::exception& failure) {
        modCommonFunctions::LogError("Main", ProgramVersion, "modStartup", failure.what(), ErrorLogFile);
        EndRun("An error has occurred.");
    } catch (...) {
        modCommonFunctions::LogError("Main", ProgramVersion, "modStartup", "Unknown failure", ErrorLogFile);
        EndRun("An error has occurred.");
    }
}

}  // namespace modStartup
