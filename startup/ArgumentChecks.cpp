#include "startup/ArgumentChecks.h"

#include "common/CmdArg.h"
#include "common/DateTime.h"
#include "common/Files.h"
#include "common/Text.h"
#include "host/Databases.h"
#include "host/Failure.h"
#include "host/Users.h"
#include "platform/platform.h"
#include "startup/ArgumentText.h"
#include "startup/Configuration.h"
#include "startup/Main.h"

namespace modStartup {

using namespace modCommonFunctions;

std::variant<UploadRequest, Ending> CheckArguments(const std::string& arguments) {
    UploadRequest request;
    auto loaded = modTrindle::LoadCfg();
    if (const Ending* ending = std::get_if<Ending>(&loaded)) return *ending;
    request.SysPaths = std::get<ZoltTypes::SysPathsCfg>(loaded);
    const ZoltTypes::SysPathsCfg& paths = request.SysPaths;
    modTrindle::UpdateZ32Dat(paths);

    auto option = [&](const char* name) { return GetCmdArg(arguments, name, false); };
    request.MoveFile = !option("/M").empty() || !option("/MOVE").empty();
    // The name as typed finds the file, so that of "a.zip" and "A.ZIP" on a
    // file system that tells them apart the one named is the one uploaded;
    // the upper-case form is the name it is stored under.
    request.SourceFile = TrimSpaces(option("/FILE"));
    request.UploadFile = plat::ToUpper(request.SourceFile);
    request.DatabaseName = plat::ToUpper(TrimSpaces(option("/DB")));
    request.Description = TrimSpaces(option("/DESC"));
    request.FromArg = TrimSpaces(option("/FROM"));

    if (request.DatabaseName.empty() || request.UploadFile.empty()) return Ending{HelpText()};
    // A relative name is found in the host's main directory, the current
    // directory since the configuration load.
    if (!FileExists(request.SourceFile)) return Ending{"File was not found."};
    if (HasWildcards(request.UploadFile)) return Ending{"Wildcards are not permitted."};

    if (request.Description.empty()) {
        request.Description = "NO DESCRIPTION [TRINDLE]";
    } else {
        request.Description =
            ReplaceText(request.Description, "$date", ArgumentText::DateText(modDateFunctions::Now()));
        request.Description =
            ReplaceText(request.Description, "$time", ArgumentText::TimeText(modDateFunctions::Now()));
    }

    // Index and configuration files that cannot be read are logged and
    // answer "not found"; records that cannot be read are taken as zeros.
    if (!request.FromArg.empty()) {
        if (ArgumentText::IsNumeric(request.FromArg)) {
            request.UserNumber = ArgumentText::ToUserNumber(request.FromArg);
        } else {
            request.UserNumber =
                OrLogged({"FindHandle", "modZolt"}, [&] { return modZolt::FindHandle(paths, request.FromArg); })
                    .value_or(0);
            if (request.UserNumber == 0) return Ending{"User was not found."};
        }
    }
    if (request.UserNumber > modZolt::GetUserCount(paths) || request.UserNumber < 1)
        return Ending{"User number is not valid."};
    request.CurrentUser =
        OrLogged({"GetUser", "modZolt"}, [&] { return modZolt::GetUser(paths, request.UserNumber); })
            .value_or(ZoltTypes::UserRec{});

    const std::int32_t databaseNumber =
        OrLogged({"FindDatabaseNo", "modZolt"}, [&] { return modZolt::FindDatabaseNo(paths, request.DatabaseName); })
            .value_or(0);
    if (databaseNumber == 0) return Ending{"Database was not found."};
    request.CurrentDatabase =
        OrLogged({"GetDatabaseCfg", "modZolt"}, [&] { return modZolt::GetDatabaseCfg(paths, databaseNumber); })
            .value_or(ZoltTypes::DatabaseCfg{});
    if (!DirExists(TrimSpaces(ZoltTypes::FilePath(request.CurrentDatabase))))
        return Ending{"Database filepath not found."};
    return request;
}

}  // namespace modStartup
