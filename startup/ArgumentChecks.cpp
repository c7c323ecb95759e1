// The checks between the version request and the upload, in their fixed
// order; each failed check ends the run with its own message.
#include "common/modCommonFunctions.h"
#include "common/modDateFunctions.h"
#include "host/modZolt.h"
#include "platform/platform.h"
#include "startup/ArgumentText.h"
#include "startup/ProgramState.h"
#include "startup/RunSteps.h"
#include "startup/modStartup.h"
#include "startup/modTrindle.h"


namespace RunSteps {

using namespace modCommonFunctions;
using namespace modStartup;
using modTrindle::SysPaths;

void CheckArguments(const std::string& arguments) {
    MoveFile = false;
    UploadFile = DatabaseName = Description = FromArg = "";
    UserNumber = 1;

    modTrindle::LoadCfg();
    modTrindle::UpdateZ32Dat();

    auto option = [&](const char* name) { return GetCmdArg(arguments, name, false, false); };
    if (!option("/M").empty() || !option("/MOVE").empty()) MoveFile = true;
    UploadFile = plat::ToUpper(TrimSpaces(option("/FILE")));
    DatabaseName = plat::ToUpper(TrimSpaces(option("/DB")));
    Description = TrimSpaces(option("/DESC"));
    FromArg = TrimSpaces(option("/FROM"));

    if (DatabaseName.empty() || UploadFile.empty()) {
        ShowHelp();
        EndRunAfterHelp();
    }
    // A relative name is found in the host's main directory, the current
    // directory since the configuration load.
    if (!FileExists(UploadFile)) EndRun("File was not found.");
    if (HasWildcards(UploadFile)) EndRun("Wildcards are not permitted.");

    if (Description.empty()) {
        Description = "NO DESCRIPTION [TRINDLE]";
    } else {
        Description = ReplaceText(Description, "$date", ArgumentText::DateText(modDateFunctions::Now()));
        Description = ReplaceText(Description, "$time", ArgumentText::TimeText(modDateFunctions::Now()));
    }

    std::int16_t status = 0;
    if (!FromArg.empty()) {
        if (ArgumentText::IsNumeric(FromArg)) {
            UserNumber = ArgumentText::ToUserNumber(FromArg);
        } else {
            UserNumber = modZolt::FindHandle(SysPaths, FromArg, status);
            if (UserNumber == 0) EndRun("User was not found.");
        }
    }
    if (UserNumber > modZolt::GetUserCount(SysPaths) || UserNumber < 1) EndRun("User number is not valid.");
    CurrentUser = modZolt::GetUser(SysPaths, UserNumber, status);

    const std::int32_t databaseNumber = modZolt::FindDatabaseNo(SysPaths, DatabaseName, status);
    if (databaseNumber == 0) EndRun("Database was not found.");
    CurrentDatabase = modZolt::GetDatabaseCfg(SysPaths, databaseNumber, status);
    if (!DirExists(TrimSpaces(ZoltTypes::FilePath(CurrentDatabase)))) EndRun("Database filepath not found.");
}

}  // namespace RunSteps
