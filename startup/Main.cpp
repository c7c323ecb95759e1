#include "startup/Main.h"

#include <exception>
#include <variant>

#include "common/CmdArg.h"
#include "common/ErrorLog.h"
#include "common/Failure.h"
#include "common/Program.h"
#include "console/Con.h"
#include "startup/ArgumentChecks.h"
#include "startup/Batch.h"
#include "startup/StrictChecks.h"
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
    "/ERRORLEVEL - Exit status: 0 done, 1 refused, 2 error, 3 some files failed",
    "/FILE=x - The file you want to add",
    "/FROM=x - The user number or handle for the file to be from",
    "/LIST=x - Descriptions from a DESCRIPT.ION or FILES.BBS list",
    "/MOVE or /M - Move the file",
    "/NODUPES - Skip a file whose bytes are already in the database",
    "/NOREPLACE - Skip a file whose name is already in the database",
    "/STRICT - Refuse unknown options, values cut at \" /\" and names over 12 characters",
    "/TEST - Check everything, say what would be stored, and write nothing",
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

// The exit status "/ERRORLEVEL" asks for, by how the run ended.
enum ExitStatus : int { kDone = 0, kRefused = 1, kErrorPath = 2 };

Ending WithStatus(Ending ending, int status) {
    ending.exitStatus = status;
    return ending;
}

// The run's ending from the checks on: a check that refused the run, the
// one upload, or the batch with the status it set. The error path of a
// failure anywhere below is the caller's.
Ending CheckAndUpload(const std::string& arguments) {
    auto checked = CheckArguments(arguments);
    if (const Ending* ending = std::get_if<Ending>(&checked)) return WithStatus(*ending, kRefused);
    if (const BatchRequest* batch = std::get_if<BatchRequest>(&checked)) return UploadBatch(*batch);
    return WithStatus(Upload(std::get<UploadRequest>(checked)), kDone);
}


// The single error path: a failure of the run's own work, anywhere below,
// is logged once and reported with one line.
Ending Run(const std::string& arguments) {
    try {
        Con::ConPrint("");
        Con::ConPrint(Banner());

        if (OptionPresent(arguments, "/?")) return {HelpText()};
        if (OptionPresent(arguments, "/VER") || OptionPresent(arguments, "/VERSION")) return {ProgramVersion};
        // Before the configuration is loaded: a refused command line writes
        // nothing at all.
        if (OptionPresent(arguments, "/STRICT"))
            if (auto refused = CheckOptionsStrictly(arguments)) return *refused;
        // A dry run writes nothing, its log lines included: it shows them.
        if (OptionPresent(arguments, "/TEST")) modCommonFunctions::PrintLogLinesInstead();
        return CheckAndUpload(arguments);
    } catch (const std::exception& failure) {
        return ErrorPath(failure.what());
    } catch (...) {
        return ErrorPath("Unknown failure");
    }
}

}  // namespace

Ending ErrorPath(const std::string& description) {
    LogFailure(Step::Run, description);
    Ending ending{"An error has occurred."};
    ending.exitStatus = kErrorPath;
    return ending;
}

std::string HelpText() {
    std::string text;
    for (const char* line : kHelpLines) text += text.empty() ? line : std::string("\r\n") + line;
    return text;
}

Ending Main(const std::string& arguments) {
    Ending ending = Run(arguments);
    // Callers have always relied on 0; the outcome as a status only when
    // asked for.
    if (!OptionPresent(arguments, "/ERRORLEVEL")) ending.exitStatus = 0;
    return ending;
}

}  // namespace modStartup
