#include "startup/ArgumentChecks.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "archive/Diz.h"
#include "common/CmdArg.h"
#include "common/DateTime.h"
#include "common/Failure.h"
#include "common/Files.h"
#include "common/Text.h"
#include "host/Databases.h"
#include "host/Users.h"
#include "platform/platform.h"
#include "startup/ArgumentText.h"
#include "startup/Configuration.h"
#include "startup/DescriptionList.h"
#include "startup/StrictChecks.h"
#include "startup/Main.h"

namespace modStartup {

using namespace modCommonFunctions;

namespace {

// A FILE_ID.DIZ that holds a description takes the place of the one from
// "/DESC" or the default. It is a stranger's text, so no placeholder is
// filled in it. A damaged archive is noted in the log and the upload goes
// on with the description it had; an archive without a usable DIZ, or a
// file that is no archive, is nothing to note.
void TakeDizDescription(UploadRequest& request) {
    if (!request.UseDiz) return;
    const archive::DizResult diz = archive::ReadDiz(request.SourceFile);
    if (diz.status == archive::DizStatus::Damaged) {
        // The path as the sysop gave it: upper-cased, a Linux path names
        // nothing.
        LogFailure(Step::ReadDiz, "FILE_ID.DIZ of " + request.SourceFile + " not read: " + diz.note);
        return;
    }
    if (diz.status != archive::DizStatus::Found) return;
    const archive::DizText text = archive::DizDescription(diz.bytes);
    if (text.text.empty()) return;
    // Without its last CR LF, like any other description: the entry text
    // adds the blank line before "Posted by" itself.
    request.Description = text.text.substr(0, text.text.size() - 2);
    request.ShortDescription = text.firstLine;
}

// The description a file brings along, in place of the run's own: its
// FILE_ID.DIZ ("/DIZ"), else its entry in the description list ("/LIST").
void TakeFileDescription(UploadRequest& request) {
    if (request.List) {
        const ListedDescription* listed = ListedFor(*request.List, GetFileName(request.SourceFile));
        if (listed && !listed->text.empty()) {
            request.Description = listed->text;
            request.ShortDescription = listed->firstLine;
        }
    }
    TakeDizDescription(request);
}

Ending ListNotUsed(std::string why) {
    LogFailure(Step::ReadList, why);
    if (!why.empty() && why.back() == '.') why.pop_back();
    return Ending{"Description list not used: " + why + "; nothing was uploaded."};
}

// The description list of "/LIST", read once for the run; each line that
// cannot be taken is logged with its number. A list that cannot be used at
// all ends the run before any file is touched.
std::variant<std::shared_ptr<const DescriptionList>, Ending> ReadList(const std::string& path) {
    try {
        auto list = std::make_shared<const DescriptionList>(ReadDescriptionList(path));
        for (const ListProblem& problem : list->problems)
            LogFailure(Step::ReadList, path + " line " + std::to_string(problem.line) + " skipped: " + problem.reason);
        return list;
    } catch (const FileError& failure) {
        if (failure.busy) throw;
        return ListNotUsed(failure.what());
    } catch (const Refusal& refusal) {
        return ListNotUsed(refusal.what());
    }
}

// The file part of the checks: there, no device, no wildcard, a name to
// store it under. Fills SourceFile, UploadFile and StoredName.
std::optional<Ending> CheckFile(UploadRequest& request, const std::string& sourceFile) {
    // The name as typed finds the file, so that of "a.zip" and "A.ZIP" on a
    // file system that tells them apart the one named is the one uploaded;
    // the upper-case form is the name it is stored under.
    request.SourceFile = sourceFile;
    request.UploadFile = plat::ToUpper(request.SourceFile);
    // A relative name is found in the host's main directory, the current
    // directory since the configuration load. A device (NUL, COM1.ZIP) is
    // no file, whatever directory it is named in.
    if (plat::IsDeviceName(GetFileName(request.SourceFile)) || !FileExists(request.SourceFile))
        return Ending{"File was not found."};
    if (HasWildcards(request.UploadFile)) return Ending{"Wildcards are not permitted."};
    request.StoredName = StoredFileName(request.SourceFile);
    if (request.StoredName.empty() || plat::IsDeviceName(request.StoredName)) return Ending{"File was not found."};
    // A short name whose long name the code page cannot hold: the "?" in
    // its place would be the copy's name.
    if (HasWildcards(request.StoredName)) return Ending{"Wildcards are not permitted."};
    if (request.Strict) return CheckNameFitsTheEntry(request.StoredName);
    return std::nullopt;
}

// The user the upload is credited to and the database it goes to.
std::optional<Ending> CheckUserAndDatabase(UploadRequest& request) {
    const ZoltTypes::SysPathsCfg& paths = request.SysPaths;
    // The user files and the database list that cannot be read, missing
    // ones (or a data folder that cannot be reached) included, are logged
    // and answer "not found": the line printed is the system's own, and the
    // log says which file or folder is to blame. A file another program
    // holds is neither: the run ends there.
    if (!request.FromArg.empty()) {
        if (ArgumentText::IsNumeric(request.FromArg)) {
            request.UserNumber = ArgumentText::ToUserNumber(request.FromArg);
        } else {
            request.UserNumber =
                OrLogged<IfHeld::End>(Step::FindUserByHandle, [&] { return modZolt::FindHandle(paths, request.FromArg); })
                    .value_or(0);
            if (request.UserNumber == 0) return Ending{"User was not found."};
        }
    }
    if (request.UserNumber < 1) return Ending{"User number is not valid."};
    const std::int32_t userCount =
        OrLogged<IfHeld::End>(Step::CountUsers, [&] { return modZolt::GetUserCount(paths); }).value_or(0);
    if (request.UserNumber > userCount) return Ending{"User number is not valid."};
    // A user record that cannot be read is no user to credit: the entry
    // would name a blank uploader while the run reported success.
    const std::optional<ZoltTypes::UserRec> user =
        OrLogged<IfHeld::End>(Step::ReadUser, [&] { return modZolt::GetUser(paths, request.UserNumber); });
    if (!user) return Ending{"User number is not valid."};
    request.CurrentUser = *user;

    const std::int32_t databaseNumber =
        OrLogged<IfHeld::End>(Step::FindDatabase, [&] { return modZolt::FindDatabaseNo(paths, request.DatabaseName); })
            .value_or(0);
    if (databaseNumber == 0) return Ending{"Database was not found."};
    // Its record and description files would be the device: the entry
    // would go nowhere while the run reported success.
    if (plat::IsDeviceName(request.DatabaseName))
        throw Refusal("The database " + request.DatabaseName +
                      " is not used: its name is a DOS device name, so its files cannot be opened");
    request.CurrentDatabase =
        OrLogged<IfHeld::End>(Step::ReadDatabase, [&] { return modZolt::GetDatabaseCfg(paths, databaseNumber); })
            .value_or(ZoltTypes::DatabaseCfg{});
    if (!DirExists(TrimSpaces(ZoltTypes::FilePath(request.CurrentDatabase))))
        return Ending{"Database filepath not found."};
    return std::nullopt;
}

}  // namespace

std::variant<UploadRequest, BatchRequest, Ending> CheckArguments(const std::string& arguments) {
    UploadRequest request;
    auto option = [&](const char* name) { return GetCmdArg(arguments, name, false); };
    request.DryRun = !option("/TEST").empty();
    auto loaded = LoadConfiguration(request.DryRun);
    if (const Ending* ending = std::get_if<Ending>(&loaded)) return *ending;
    request.SysPaths = std::get<ZoltTypes::SysPathsCfg>(loaded);
    if (!request.DryRun) StampToolVersion(request.SysPaths);

    request.MoveFile = !option("/M").empty() || !option("/MOVE").empty();
    const std::string sourceFile = TrimSpaces(option("/FILE"));
    request.Strict = !option("/STRICT").empty();
    request.DatabaseName = plat::ToUpper(TrimSpaces(option("/DB")));
    request.Description = TrimSpaces(option("/DESC"));
    request.FromArg = TrimSpaces(option("/FROM"));
    request.UseDiz = !option("/DIZ").empty();
    request.SkipDuplicates = !option("/NODUPES").empty();
    request.KeepExisting = !option("/NOREPLACE").empty();
    const std::string listPath = TrimSpaces(option("/LIST"));

    if (request.DatabaseName.empty() || sourceFile.empty()) return Ending{HelpText()};

    // A wildcard in the name's last part names every file it matches; one
    // anywhere before it names no directory. A "?" that may stand for a
    // character the code page lacks is no wildcard: an Omega named must never
    // upload the "O.TXT" beside it.
    const std::string pattern = GetFileName(sourceFile);
    const bool many = HasWildcards(pattern) && !plat::ArgumentCharactersLost();
    BatchRequest batch;
    if (many) {
        if (HasWildcards(sourceFile.substr(0, sourceFile.size() - pattern.size())))
            return Ending{"Wildcards are not permitted."};
        batch.Pattern = sourceFile;
        batch.First = NextMatchingFiles(sourceFile, std::string(), kFilesAtATime);
        if (batch.First.files.empty()) return Ending{"File was not found."};
    } else if (auto ending = CheckFile(request, sourceFile)) {
        return *ending;
    }

    if (request.Description.empty()) {
        request.Description = "NO DESCRIPTION [TRINDLE]";
    } else {
        request.Description =
            ReplaceText(request.Description, "$date", ArgumentText::DateText(modDateFunctions::Now()));
        request.Description =
            ReplaceText(request.Description, "$time", ArgumentText::TimeText(modDateFunctions::Now()));
    }
    request.ShortDescription = request.Description;

    if (auto ending = CheckUserAndDatabase(request)) return *ending;
    if (!listPath.empty()) {
        auto list = ReadList(listPath);
        if (const Ending* ending = std::get_if<Ending>(&list)) return *ending;
        request.List = std::get<std::shared_ptr<const DescriptionList>>(list);
        batch.ListPath = listPath;
    }
    if (many) {
        batch.Base = std::move(request);
        return batch;
    }
    // Only now, with every check passed: a run that ends above reads no
    // more of the file than before.
    TakeFileDescription(request);
    return request;
}

std::optional<Ending> CheckBatchFile(UploadRequest& request, const std::string& sourceFile) {
    if (auto ending = CheckFile(request, sourceFile)) return ending;
    TakeFileDescription(request);
    return std::nullopt;
}

MatchedFiles NextMatchingFiles(const std::string& pattern, const std::string& after, std::size_t limit) {
    using Key = std::pair<std::string, std::string>;  // the name in upper case, then as listed
    const auto keyOf = [](const std::string& name) { return Key{plat::ToUpper(name), name}; };
    const std::string fileName = GetFileName(pattern);
    const std::string directory = pattern.substr(0, pattern.size() - fileName.size());
    std::optional<Key> from;
    if (!after.empty()) from = keyOf(GetFileName(after));
    // The first `limit` after `from`, kept sorted: one listing, and no more
    // names held than are handed on.
    std::set<Key> next;
    MatchedFiles matched;
    const bool listed = plat::VisitMatchingNames(pattern, [&](const std::string& name) {
        Key key = keyOf(name);
        if (from && !(*from < key)) return;
        ++matched.matching;
        if (next.size() == limit && !(key < *next.rbegin())) return;
        next.insert(std::move(key));
        if (next.size() > limit) next.erase(std::prev(next.end()));
    });
    if (!listed) return MatchedFiles{};
    for (const Key& key : next) matched.files.push_back(directory + key.second);
    return matched;
}

}  // namespace modStartup
