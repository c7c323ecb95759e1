#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Failure.h"
#include "common/Program.h"
#include "../host/Fixture.h"

namespace {

using hosttest::HostDirTest;

// What follows the time in a log line, for "module procedure - text".
std::string Logged(const std::string& names, const std::string& text) {
    return " Trindle v" + ProgramVersion + "  " + names + " - " + text;
}

bool EndsWith(const std::string& line, const std::string& tail) {
    return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

// The names the log writes are read by the host's own tools: each one,
// byte for byte, as the log has always written it.
struct NameCase {
    const char* name;
    Step step;
    const char* logged;  // "module procedure"
};

const NameCase kNameCases[] = {
    {"Run", Step::Run, "modStartup Main"},
    {"ReadSystemPaths", Step::ReadSystemPaths, "modZolt GetSysPathsCfg"},
    {"EnterMainDirectory", Step::EnterMainDirectory, "modTrindle LoadCfg"},
    {"StampToolVersion", Step::StampToolVersion, "modGravelin UpdateZ32Dat"},
    {"FindUserByHandle", Step::FindUserByHandle, "modZolt FindHandle"},
    {"CountUsers", Step::CountUsers, "modZolt GetUserCount"},
    {"ReadUser", Step::ReadUser, "modZolt GetUser"},
    {"FindDatabase", Step::FindDatabase, "modZolt FindDatabaseNo"},
    {"ReadDatabase", Step::ReadDatabase, "modZolt GetDatabaseCfg"},
    {"ReadDiz", Step::ReadDiz, "modArchive ReadDiz"},
    {"ReadSystemId", Step::ReadSystemId, "modZolt GetNetEntry"},
    {"TakeSequenceNumber", Step::TakeSequenceNumber, "modZolt GetSeqNum"},
    {"ReadStatistics", Step::ReadStatistics, "modZolt GetStatKobbDat"},
    {"WriteStatistics", Step::WriteStatistics, "modZolt PutStatKobbDat"},
    {"UndoCrashedUpload", Step::UndoCrashedUpload, "modStartup RecoverJournal"},
    {"ReadList", Step::ReadList, "modStartup ReadList"},
};

class StepNames : public HostDirTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(StepNames, AreTheLogsOwn) {
    const NameCase& c = GetParam();
    LogFailure(c.step, "disk full");
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(EndsWith(lines[0], Logged(c.logged, "disk full"))) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(CommonFailure, StepNames, ::testing::ValuesIn(kNameCases), tablecases::ByName{});

class CommonFailure : public HostDirTest {};

TEST_F(CommonFailure, EveryStepHasANameCase) {
    EXPECT_EQ(std::size(kNameCases), std::size(kStepNames));
}

// OrLogged goes on after a file the system refused, and only after that
// (or what the call site names besides); everything else reaches the
// caller, unlogged, for the run's error path.
FileError Refused(bool busy) {
    FileError failure("Access is denied. (DATA\\DBSEQ.DAT)");
    failure.busy = busy;
    return failure;
}

enum class Asked { Plain, EndIfHeld, AlsoOverflow };

struct GoOnCase {
    const char* name;
    std::function<int()> work;
    Asked asked;
    bool thrown;           // reaches the caller
    const char* logged;    // the description logged; nullptr for no line
    std::optional<int> answer;
};

const GoOnCase kGoOnCases[] = {
    {"DoneWork", [] { return 7; }, Asked::Plain, false, nullptr, 7},
    {"RefusedFile", [] () -> int { throw Refused(false); }, Asked::Plain, false, "Access is denied. (DATA\\DBSEQ.DAT)",
     std::nullopt},
    {"HeldFileGoesOn", [] () -> int { throw Refused(true); }, Asked::Plain, false,
     "Access is denied. (DATA\\DBSEQ.DAT)", std::nullopt},
    {"RefusedFileWhereHeldEnds", [] () -> int { throw Refused(false); }, Asked::EndIfHeld, false,
     "Access is denied. (DATA\\DBSEQ.DAT)", std::nullopt},
    {"HeldFileEnds", [] () -> int { throw Refused(true); }, Asked::EndIfHeld, true, nullptr, std::nullopt},
    {"TrindlesOwnRefusal", [] () -> int { throw Refusal("not uploaded"); }, Asked::Plain, true, nullptr,
     std::nullopt},
    {"CallersMistake", [] () -> int { throw std::out_of_range("Bad record number 0"); }, Asked::Plain, true, nullptr,
     std::nullopt},
    {"CounterAtItsLimit", [] () -> int { throw std::overflow_error("Overflow"); }, Asked::Plain, true, nullptr,
     std::nullopt},
    {"CounterAtItsLimitNamedBesides", [] () -> int { throw std::overflow_error("Overflow"); }, Asked::AlsoOverflow,
     false, "Overflow", std::nullopt},
    {"RefusedFileWithOverflowNamedBesides", [] () -> int { throw Refused(true); }, Asked::AlsoOverflow, false,
     "Access is denied. (DATA\\DBSEQ.DAT)", std::nullopt},
    {"RefusalWithOverflowNamedBesides", [] () -> int { throw Refusal("not uploaded"); }, Asked::AlsoOverflow, true,
     nullptr, std::nullopt},
};

class OrLoggedTable : public HostDirTest, public ::testing::WithParamInterface<GoOnCase> {};

TEST_P(OrLoggedTable, GoesOnOnlyAfterWhatItWasToldOf) {
    const GoOnCase& c = GetParam();
    const auto run = [&] {
        switch (c.asked) {
            case Asked::EndIfHeld: return OrLogged<IfHeld::End>(Step::TakeSequenceNumber, c.work);
            case Asked::AlsoOverflow:
                return OrLogged<IfHeld::GoOn, std::overflow_error>(Step::TakeSequenceNumber, c.work);
            default: return OrLogged(Step::TakeSequenceNumber, c.work);
        }
    };
    if (c.thrown) {
        EXPECT_ANY_THROW(run());
    } else {
        EXPECT_EQ(run(), c.answer);
    }
    const std::vector<std::string> lines = LogLines();
    if (!c.logged) {
        EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(EndsWith(lines[0], Logged("modZolt GetSeqNum", c.logged))) << lines[0];
    }
}

INSTANTIATE_TEST_SUITE_P(CommonFailure, OrLoggedTable, ::testing::ValuesIn(kGoOnCases), tablecases::ByName{});

// Work without a result answers whether it was done; a message given at
// the call site is logged in place of the failure's own text.
TEST_F(CommonFailure, OrLoggedWithoutAResultAnswersWhetherItWasDone) {
    EXPECT_TRUE(OrLogged(Step::EnterMainDirectory, [] {}));
    EXPECT_TRUE(LogLines().empty());
    EXPECT_FALSE(OrLogged(Step::ReadSystemPaths, [] { throw Refused(false); },
                          "SYSPATHS.CFG Error; Backup could not be restored."));
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(EndsWith(lines[0], Logged("modZolt GetSysPathsCfg", "SYSPATHS.CFG Error; Backup could not be restored.")))
        << lines[0];
}

}  // namespace
