// How failures travel, in common/, host/ and startup/ alike.
//
// - plat:: calls answer with their result; LastErrorText() holds why.
// - Questions answer. Whether a file or directory exists, how long a file
//   is, what a setting says: a path that cannot be asked about counts as
//   missing, and the answer is false, 0 or empty. A setting in a file that
//   another program holds past the wait is the exception: it throws.
// - Operations throw. A read, write, copy or delete that the system refused
//   throws FileError, with the system's own words and the file; files close
//   on the way out. A check of Trindle's own that refuses to go on throws
//   Refusal, in Trindle's words. A counter at its limit throws
//   std::overflow_error, and a caller's mistake (record 0) the standard
//   logic errors. So a FileError always means the system said no.
// - The caller decides. Where a run deliberately goes on after a failed
//   file, the call site says so with OrLogged below: one line in
//   Z32ERROR.LOG naming the step (kStepNames), and a fallback the caller
//   states right there. Most such places are in startup/; the one in host/
//   is the repair of SYSPATHS.CFG from its backup, which goes on whatever
//   the repair does. A file held by another program past the wait
//   (FileError::busy) ends the run where the fallback would store or show
//   what was never read. Every other failure reaches Main's single error
//   path.
// - Clean-up after success: what could not be tidied is logged, and the
//   run's ending stays the success it is.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "common/ErrorLog.h"
#include "common/Program.h"
#include "platform/platform.h"

// The system said no to an operation on a file; the text is the system's
// own, and names the file.
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
    // Another program held the file past the wait.
    bool busy = false;
};

// The system's text of the last failed plat:: call, and the file it was on.
inline FileError SystemFileError(const std::string& path) {
    FileError failure(plat::LastErrorText() + " (" + path + ")");
    failure.busy = plat::LastFailureWasBusy();
    return failure;
}

// Trindle itself will not go on: one of its own checks refused (an upload
// that would replace a file of the BBS, a database named like a device,
// another run's turn that never came). The text is Trindle's own.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The run's turn of the run lock never came: another run kept it past the
// wait. No later file of a batch would fare better.
struct TurnNotTaken : Refusal {
    using Refusal::Refusal;
};

// ------------------------------------------------------------ log names

// The places a run writes a log line: its error path, each failure it goes
// on after, and each clean-up it could not finish. The code's own name for
// each place is the Step; the log's name for it is in kStepNames, beside it.
enum class Step {
    Run,
    ReadSystemPaths,
    EnterMainDirectory,
    StampToolVersion,
    FindUserByHandle,
    CountUsers,
    ReadUser,
    FindDatabase,
    ReadDatabase,
    ReadDiz,
    ReadSystemId,
    TakeSequenceNumber,
    ReadStatistics,
    WriteStatistics,
    UndoCrashedUpload,
    ReadList,
};

// The procedure and module a log line names. The host's own tools read
// these names, so they stay as the log has always written them, byte for
// byte; this table is the only place that spells them.
struct StepName {
    Step step;
    const char* procedure;
    const char* module;
};

inline constexpr StepName kStepNames[] = {
    // startup/Main.cpp: the error path. host/Placement.cpp: clean-up after
    // a stored upload (a source or an older file that stays).
    {Step::Run, "Main", "modStartup"},
    // startup/Configuration.cpp LoadCfg, host/SysPaths.cpp: SYSPATHS.CFG,
    // its backup and the repair from it.
    {Step::ReadSystemPaths, "GetSysPathsCfg", "modZolt"},
    // startup/Configuration.cpp: the move into the main directory.
    {Step::EnterMainDirectory, "LoadCfg", "modTrindle"},
    // startup/Configuration.cpp: Trindle's version stamp in Z32DATA.DAT.
    {Step::StampToolVersion, "UpdateZ32Dat", "modGravelin"},
    // startup/ArgumentChecks.cpp: "/FROM" by handle, the users, the user,
    // the database.
    {Step::FindUserByHandle, "FindHandle", "modZolt"},
    {Step::CountUsers, "GetUserCount", "modZolt"},
    {Step::ReadUser, "GetUser", "modZolt"},
    {Step::FindDatabase, "FindDatabaseNo", "modZolt"},
    {Step::ReadDatabase, "GetDatabaseCfg", "modZolt"},
    // startup/ArgumentChecks.cpp: a damaged archive's FILE_ID.DIZ.
    {Step::ReadDiz, "ReadDiz", "modArchive"},
    // startup/Upload.cpp: the system id in NET.1, DBSEQ.DAT, STATKOBB.DAT.
    {Step::ReadSystemId, "GetNetEntry", "modZolt"},
    {Step::TakeSequenceNumber, "GetSeqNum", "modZolt"},
    {Step::ReadStatistics, "GetStatKobbDat", "modZolt"},
    {Step::WriteStatistics, "PutStatKobbDat", "modZolt"},
    // startup/Upload.cpp: a commit that a crash cut short, undone by the
    // next run from its journal (host/CommitJournal.h).
    {Step::UndoCrashedUpload, "RecoverJournal", "modStartup"},
    // startup/ArgumentChecks.cpp: the description list of "/LIST", a line
    // of it that cannot be taken, or the whole list.
    {Step::ReadList, "ReadList", "modStartup"},
};

constexpr const StepName& NameOf(Step step) { return kStepNames[static_cast<std::size_t>(step)]; }

static_assert([] {
    std::size_t row = 0;
    for (const StepName& name : kStepNames)
        if (name.step != static_cast<Step>(row++)) return false;
    return row == static_cast<std::size_t>(Step::ReadList) + 1;
}(), "kStepNames lists every Step once, in the enum's order");

// ------------------------------------------------------------ logging

inline void LogFailure(Step step, const std::string& description) {
    const StepName& name = NameOf(step);
    modCommonFunctions::LogError(name.procedure, ProgramVersion, name.module, description, ErrorLogFile);
}

// Whether a file another program holds past the wait is one more failure to
// go on after, or ends the run: where going on would store or print what
// could not be read (a blank uploader, a guessed system id), it ends it.
enum class IfHeld { GoOn, End };

// Runs `work`. A FileError is logged for `step` (with `message` in place of
// the failure's own text when one is given) and answered with no value;
// work without a result answers true or false. With IfHeld::End a held
// file's failure goes on to the run's error path instead. `AlsoExpected`
// names any other failure the fallback covers at this call site (a counter
// at its limit); everything else goes on to the error path.
template <IfHeld held = IfHeld::GoOn, class... AlsoExpected, class Work>
auto OrLogged(Step step, Work&& work, const char* message = nullptr) {
    using Result = std::invoke_result_t<Work&>;
    const auto fallBack = [&](const std::exception& failure) {
        LogFailure(step, message ? message : failure.what());
        if constexpr (std::is_void_v<Result>)
            return false;
        else
            return std::optional<Result>();
    };
    try {
        if constexpr (std::is_void_v<Result>) {
            work();
            return true;
        } else {
            return std::optional<Result>(work());
        }
    } catch (const FileError& failure) {
        if (held == IfHeld::End && failure.busy) throw;
        return fallBack(failure);
    } catch (const std::exception& failure) {
        if (!(false || ... || (dynamic_cast<const AlsoExpected*>(&failure) != nullptr))) throw;
        return fallBack(failure);
    }
}
