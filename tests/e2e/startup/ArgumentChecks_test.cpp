// The argument checks as a user meets them: every message, the order in
// which the checks run, how "/FROM" picks the user and how the description's
// placeholders are filled.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <regex>

#include "BbsTree.h"
#include "Harness.h"
#include "Snapshot.h"
#include "TableCases.h"
#include "common/Program.h"

namespace {

namespace fs = std::filesystem;
using bbs::Bytes;
using e2e::BannerText;
using e2e::HelpText;

void None(const bbs::Tree&) {}

struct FailedCheckCase {
    const char* name;
    const char* arguments;
    std::function<void(const bbs::Tree&)> setup;
    std::string last;  // everything printed after the banner
};

const FailedCheckCase kFailedCheckCases[] = {
    {"NoArguments", "", None, HelpText()},
    {"NoFile", "/DB=UPLOADS /FROM=nobody", None, HelpText()},
    {"NoDatabase", "/FILE=IN\\NEWFILE.ZIP /FROM=0", None, HelpText()},
    {"BareFileSwitch", "/FILE= /DB=UPLOADS", None, "File was not found.\r\n"},  // a bare switch: the name "1"
    {"MissingFileBeforeDatabaseAndUser", "/FILE=IN\\MISSING.ZIP /DB=NOPE /FROM=nobody", None,
     "File was not found.\r\n"},
    {"WildcardMatchingNothing", "/FILE=IN\\*.XYZ /DB=UPLOADS", None, "File was not found.\r\n"},
    // A wildcard names every file it matches; the user and the database are
    // checked once, before any of them.
    {"WildcardMatchingThenUserChecked", "/FILE=IN\\*.ZIP /DB=NOPE /FROM=nobody", None, "User was not found.\r\n"},
    {"WildcardMatchingThenDatabaseChecked", "/FILE=IN\\NEW?ILE.ZIP /DB=NOPE", None,
     "Database was not found.\r\n"},
    {"WildcardInADirectoryPart", "/FILE=I?\\*.ZIP /DB=UPLOADS", None, "Wildcards are not permitted.\r\n"},
    {"UnknownHandleBeforeDatabase", "/file=in\\newfile.zip /db=nope /from=nobody", None, "User was not found.\r\n"},
    {"UserNumberZeroBeforeDatabase", "/FILE=IN\\NEWFILE.ZIP /DB=NOPE /FROM=0", None, "User number is not valid.\r\n"},
    {"NegativeUserNumber", "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /FROM=-3", None, "User number is not valid.\r\n"},
    {"UserNumberPastTheLastUser", "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /FROM=3", None, "User number is not valid.\r\n"},
    {"UserNumberRoundingToZero", "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /FROM=0.4", None, "User number is not valid.\r\n"},
    {"NoUsersForTheDefaultUser", "/FILE=IN\\NEWFILE.ZIP /DB=NOPE",
     [](const bbs::Tree& t) { bbs::WriteUsers(t, {}); }, "User number is not valid.\r\n"},
    {"HandleOfAUserPastTheUserFile", "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /FROM=two",
     [](const bbs::Tree& t) { bbs::WriteUsers(t, {{"Ghost", "G", "ghost"}, {"Two", "T", "two"}});
                              fs::resize_file(t.Path("DATA\\USERFILE.DAT"), 1048); },
     "User number is not valid.\r\n"},
    {"UnknownDatabase", "/FILE=IN\\NEWFILE.ZIP /DB=NOPE /FROM=2", None, "Database was not found.\r\n"},
    {"DatabaseDirectoryMissing", "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS",
     [](const bbs::Tree& t) { fs::remove_all(t.Path("FILES")); }, "Database filepath not found.\r\n"},
    {"DatabaseDirectoryEmpty", "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS",
     [](const bbs::Tree& t) { bbs::WriteDatabases(t, {{"UPLOADS", "", 0, 0}}); },
     "Database filepath not found.\r\n"},
    {"DatabaseDirectoryIsAFile", "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS",
     [](const bbs::Tree& t) { bbs::WriteDatabases(t, {{"UPLOADS", t.Host("IN\\NEWFILE.ZIP"), 0, 0}}); },
     "Database filepath not found.\r\n"},
};

class EachFailedCheck : public ::testing::TestWithParam<FailedCheckCase> {};

TEST_P(EachFailedCheck, EndsTheRunWithItsMessageInOrder) {
    const FailedCheckCase& c = GetParam();
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    c.setup(tree);
    // What every run writes before the checks: the backup and the stamp.
    const e2e::Files want = e2e::AfterLoad(e2e::Snapshot(tree.Path()));
    const e2e::RunResult r = e2e::Run(tree.Path(), c.arguments);
    EXPECT_EQ(r.out, BannerText() + c.last) << c.arguments;
    EXPECT_EQ(r.status, 0) << c.arguments;
    // Nothing logged, nothing else written.
    EXPECT_EQ(e2e::Differences(e2e::Snapshot(tree.Path()), want), "") << c.arguments;
}

INSTANTIATE_TEST_SUITE_P(Checks, EachFailedCheck, ::testing::ValuesIn(kFailedCheckCases), tablecases::ByName{});

// A number beyond the signed 32-bit range is no user number at all: the
// run takes the error path before anything of the upload happens.
struct FromCase {
    const char* name;
    const char* from;
};

const FromCase kBeyondInt32Cases[] = {
    {"Int32MaxPlusOne", "2147483648"},
    {"Int32MinMinusOne", "-2147483649"},
    {"Exponent1e40", "1e40"},
    {"Int32MaxPlusAHalf", "2147483647.5"},
};

class FromBeyondInt32 : public ::testing::TestWithParam<FromCase> {};

TEST_P(FromBeyondInt32, TakesTheErrorPath) {
    const char* from = GetParam().from;
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    const e2e::Files want = e2e::AfterLoad(e2e::Snapshot(tree.Path()));
    const e2e::RunResult r = e2e::Run(tree.Path(), std::string("/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /FROM=") + from);
    EXPECT_EQ(r.out, BannerText() + e2e::kFailed) << from;
    const std::vector<std::string> log = bbs::LogLines(tree.Path());
    ASSERT_EQ(log.size(), 1u) << from;
    EXPECT_EQ(log[0].rfind(e2e::LogHead("modStartup Main"), 0), 0u) << log[0];
    EXPECT_EQ(e2e::Differences(e2e::Without(e2e::Snapshot(tree.Path()), {"Z32ERROR.LOG"}), want), "") << from;
}

INSTANTIATE_TEST_SUITE_P(Checks, FromBeyondInt32, ::testing::ValuesIn(kBeyondInt32Cases), tablecases::ByName{});

// The user an upload is credited to, as the new entry records it.
struct FromUserCase {
    const char* name;
    const char* from;
    std::int32_t user;
};

const FromUserCase kFromUserCases[] = {
    {"NoFromIsTheFirstUser", "", 1},
    {"Number", "2", 2},
    {"PlusSign", "+2", 2},
    {"HalfToEvenDown", "2.5", 2},
    {"HalfToEvenUp", "3.5", 4},
    {"Exponent", "1.5e0", 2},
    {"CapitalExponentMinusZero", "4E-0", 4},
    {"Handle", "jane", 2},
    {"HandleInCapitals", "JANE", 2},
    {"HandleCapitalised", "Four", 4},
    {"QuotedNumberWithSpaces", "\" 3 \"", 3},
    {"FractionWithExponent", "0.4e1", 4},
};

class FromUser : public ::testing::TestWithParam<FromUserCase> {};

TEST_P(FromUser, IsPickedByNumberOrHandle) {
    const FromUserCase& c = GetParam();
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    std::vector<bbs::User> users = bbs::DefaultUsers();
    users.push_back({"Third", "3rd", "3"});  // a handle that looks like a number is a number
    users.push_back({"Fourth", "4th", "four"});
    bbs::WriteUsers(tree, users);
    const std::string from = *c.from ? std::string(" /FROM=") + c.from : "";
    const e2e::RunResult r = e2e::Run(tree.Path(), "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS" + from);
    ASSERT_EQ(r.out, BannerText() + e2e::kUploaded) << c.from;
    const Bytes entry = e2e::EntryAt(tree, "UPLOADS", 1);
    EXPECT_EQ(testfiles::GetInt32(entry, 0), c.user) << c.from;
    EXPECT_EQ(testfiles::GetText(entry, 8, 40), testfiles::GetText(bbs::UserRecord(users[c.user - 1]), 0, 40))
        << c.from;
}

INSTANTIATE_TEST_SUITE_P(Checks, FromUser, ::testing::ValuesIn(kFromUserCases), tablecases::ByName{});

// "$date" and "$time" are filled from the local clock wherever they stand;
// other spellings stay as typed.
TEST(Checks, DescriptionPlaceholdersAreFilled) {
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    const std::time_t before = std::time(nullptr);
    const e2e::RunResult r =
        e2e::Run(tree.Path(), "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /DESC=$date#$time#$DATE#$Time#$date$time",
                 {{"TZ", "Etc/GMT-3"}});
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(r.out, BannerText() + e2e::kUploaded);
    const std::string text = testfiles::ReadText(tree.Path("FDB\\UPLOADS.BIN"));
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m,
                                 std::regex(R"((\d\d/\d\d/\d{4})#(\d\d:\d\d:\d\d)#\$DATE#\$Time#)"
                                            R"((\d\d/\d\d/\d{4})(\d\d:\d\d:\d\d)\r\n\r\nPosted by Trindle v)" +
                                            std::regex_replace(ProgramVersion, std::regex(R"(\.)"), R"(\.)") +
                                            R"(\r\n)")))
        << text;
    // The clock of a zone three hours ahead of UTC, read during the run.
    bool matches = false;
    for (std::time_t t = before; t <= after && !matches; ++t) {
        const std::time_t local = t + 3 * 3600;
        std::tm tm{};
        gmtime_r(&local, &tm);
        char date[16];
        std::strftime(date, sizeof date, "%m/%d/%Y", &tm);
        matches = m[1] == date;
    }
    EXPECT_TRUE(matches) << m[1];
    EXPECT_EQ(m[1], m[3]);
}

}  // namespace
