// How failures travel, in host/ and common/ alike.
//
// - plat:: calls answer with their result; LastErrorText() holds why.
// - Questions answer. Whether a file or directory exists, how long a file
//   is, what a setting says: a path that cannot be asked about counts as
//   missing, and the answer is false, 0 or empty. A setting in a file that
//   another program holds past the wait is the exception: it throws.
// - Operations throw. Every read, write, copy or delete that did not happen
//   throws FileError, with the system's own words and the file; files close
//   on the way out.
// - The caller decides. Where a run deliberately goes on after a failure,
//   the call site says so with OrLogged below: one line in Z32ERROR.LOG
//   naming the procedure and module, and a fallback the caller states right
//   there. Most such places are in startup/; the one in host/ is the repair
//   of SYSPATHS.CFG from its backup, which goes on whatever the repair does.
//   A file held by another program past the wait (FileError::busy) ends the
//   run where the fallback would store or show what was never read.
//   Every other failure reaches Main's single error path.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <type_traits>

#include "common/ErrorLog.h"
#include "common/FileError.h"
#include "common/Program.h"

// The procedure and module a log line names; the host's own tools read
// these names, so they stay as the log has always written them.
struct Procedure {
    const char* name;
    const char* module;
};

inline void LogFailure(const Procedure& where, const std::string& description) {
    modCommonFunctions::LogError(where.name, ProgramVersion, where.module, description, ErrorLogFile);
}

// Whether a file another program holds past the wait is one more failure to
// go on after, or ends the run: where going on would store or print what
// could not be read (a blank uploader, a guessed system id), it ends it.
enum class IfHeld { GoOn, End };

// Runs `work`. A failure is logged for `where` (with `message` in place of
// the failure's own text when one is given) and answered with no value;
// work without a result answers true or false. With IfHeld::End a held
// file's failure goes on to the run's error path instead.
template <IfHeld held = IfHeld::GoOn, class Work>
auto OrLogged(const Procedure& where, Work&& work, const char* message = nullptr) {
    using Result = std::invoke_result_t<Work&>;
    try {
        if constexpr (std::is_void_v<Result>) {
            work();
            return true;
        } else {
            return std::optional<Result>(work());
        }
    } catch (const std::exception& failure) {
        if constexpr (held == IfHeld::End) {
            if (const auto* file = dynamic_cast<const FileError*>(&failure); file && file->busy) throw;
        }
        LogFailure(where, message ? message : failure.what());
        if constexpr (std::is_void_v<Result>)
            return false;
        else
            return std::optional<Result>();
    }
}
