// What a sysop reads when a run does not upload: the line printed, which is
// the system's own, and the log line that says which file, folder or drive
// is to blame; when the log itself cannot be written, standard error says so
// and carries the line. A run that ends in its checks changes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BbsTree.h"
#include "Harness.h"
#include "Snapshot.h"
#include "TableCases.h"
#include "common/Text.h"

// Named, not anonymous: the test files are compiled several to a unit.
namespace explained_test {

namespace fs = std::filesystem;

struct ExplainedCase {
    const char* name;
    std::function<void(const bbs::Tree&)> arrange;
    const char* faults;  // TRINDLE_FAULTS; the probe runs when not empty
    const char* from;    // /FROM
    const char* printed;
    // The one log line after its time stamp, "<BBS>" for the tree's
    // directory and "*" for the system's own words, which differ between
    // systems; empty for no log at all.
    const char* logged;
    // The log line on standard error instead, with why the log could not
    // take it.
    bool toStandardError;
};

void DataPathIs(const bbs::Tree& tree, const std::string& dataPath) {
    testfiles::WriteFile(tree.Path("SYSPATHS.CFG"), bbs::SysPathsRecord(tree.Host(), dataPath, tree.Host("FDB")));
}

const ExplainedCase kExplainedCases[] = {
    // An unreadable user record credits no blank uploader.
    {"UserRecordUnreadable", nullptr, "read@DATA\\USERFILE.DAT:1+:access-denied", "1", "User number is not valid.",
     "modZolt GetUser - * (<BBS>\\DATA\\USERFILE.DAT)", false},
    {"UserFileMissing", [](const bbs::Tree& t) { fs::remove(t.Path("DATA/USERFILE.DAT")); }, "", "1",
     "User number is not valid.", "modZolt GetUserCount - * (<BBS>\\DATA\\USERFILE.DAT)", false},
    {"UserIndexMissing", [](const bbs::Tree& t) { fs::remove(t.Path("DATA/USERFILE.IDX")); }, "", "jane",
     "User was not found.", "modZolt FindHandle - * (<BBS>\\DATA\\USERFILE.IDX)", false},
    {"DatabaseListMissing", [](const bbs::Tree& t) { fs::remove(t.Path("DATABASE.CFG")); }, "", "1",
     "Database was not found.", "modZolt FindDatabaseNo - * (<BBS>\\DATABASE.CFG)", false},
    // The user is not to blame: the folder is.
    {"DataFolderMissing", [](const bbs::Tree& t) { fs::remove_all(t.Path("DATA")); }, "", "1",
     "User number is not valid.",
     "modZolt GetUserCount - The folder <BBS>\\DATA cannot be reached: * (<BBS>\\DATA\\USERFILE.DAT)", false},
    {"DataFolderMissingForAHandle", [](const bbs::Tree& t) { fs::remove_all(t.Path("DATA")); }, "", "jane",
     "User was not found.",
     "modZolt FindHandle - The folder <BBS>\\DATA cannot be reached: * (<BBS>\\DATA\\USERFILE.IDX)", false},
    {"DataFolderIsAFile",
     [](const bbs::Tree& t) {
         fs::remove_all(t.Path("DATA"));
         testfiles::WriteFile(t.Path("DATA"), "a file");
     },
     "", "1", "User number is not valid.",
     "modZolt GetUserCount - <BBS>\\DATA is not a folder (<BBS>\\DATA\\USERFILE.DAT)", false},
    // Natively the drive is looked for in an empty Wine prefix; the test
    // prefix of the Windows build has no drive Q: either.
    {"DataPathOnAnUnmappedDrive", [](const bbs::Tree& t) { DataPathIs(t, "Q:\\BBS\\DATA"); }, "", "1",
     "User number is not valid.",
     "modZolt GetUserCount - The drive Q: is not mapped: *, so the folder Q:\\BBS\\DATA cannot be reached "
     "(Q:\\BBS\\DATA\\USERFILE.DAT)",
     false},
    // A main directory the account may not write: no log, so standard error
    // says why and what the run met.
    {"LogNotWritable", nullptr, "open@Z32ERROR.LOG:1+:access-denied;open@DATA\\TRINDLE.LCK:1:access-denied", "1",
     "An error has occurred.", "modStartup Main - * (<BBS>\\DATA\\TRINDLE.LCK)", true},
};

// Whether `text` matches `pattern`, in which "*" stands for any run of
// characters.
bool Matches(const std::string& text, const std::string& pattern) {
    const std::size_t star = pattern.find('*');
    if (star == std::string::npos) return text == pattern;
    if (text.compare(0, star, pattern, 0, star) != 0) return false;
    for (std::size_t at = star; at <= text.size(); ++at)
        if (Matches(text.substr(at), pattern.substr(star + 1))) return true;
    return false;
}

// Standard error without the probe's own lines about the faults it met.
std::string WithoutFaultNotes(const std::string& err) {
    std::string kept;
    for (std::size_t start = 0; start < err.size();) {
        std::size_t end = err.find('\n', start);
        end = end == std::string::npos ? err.size() : end + 1;
        const std::string line = err.substr(start, end - start);
        if (line.rfind("fault: ", 0) != 0) kept += line;
        start = end;
    }
    return kept;
}

class FailuresExplained : public ::testing::TestWithParam<ExplainedCase> {};

TEST_P(FailuresExplained, PrintTheSystemsLineAndSayWhy) {
    const ExplainedCase& c = GetParam();
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    if (c.arrange) c.arrange(tree);
    const e2e::Files before = e2e::AfterLoad(e2e::Snapshot(tree.Path()));

    testfiles::TempDir emptyPrefix;
    std::map<std::string, std::string> environment;
    if (!e2e::UnderWine()) environment["WINEPREFIX"] = emptyPrefix.path().string();
    if (*c.faults) environment["TRINDLE_FAULTS"] = c.faults;
    const e2e::RunResult r =
        e2e::Run(tree.Path(), std::string("/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /FROM=") + c.from, environment,
                 *c.faults ? e2e::Program::Probe : e2e::Program::Trindle);
    EXPECT_EQ(r.out, e2e::BannerText() + c.printed + "\r\n") << r.started;
    EXPECT_EQ(r.status, 0);

    const std::string expected = "Trindle v" + ProgramVersion + "  " + modCommonFunctions::ReplaceText(c.logged, "<BBS>", tree.Host());
    const std::string err = WithoutFaultNotes(r.err);
    if (c.toStandardError) {
        EXPECT_FALSE(testfiles::Exists(tree.Path("Z32ERROR.LOG")));
        // Two lines: the log's failure, then the line it could not take,
        // time stamp and all.
        const std::string head = "Trindle could not write its error log: ";
        ASSERT_EQ(err.rfind(head, 0), 0u) << err;
        const std::size_t lineAt = err.find("\r\nThe line it was to log:\r\n");
        ASSERT_NE(lineAt, std::string::npos) << err;
        EXPECT_TRUE(Matches(err.substr(head.size(), lineAt - head.size()), "* (Z32ERROR.LOG)")) << err;
        const std::string line = err.substr(lineAt + 27);
        ASSERT_GE(line.size(), 26u) << err;
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n") << err;
        EXPECT_TRUE(Matches(line.substr(24, line.size() - 26), expected)) << line;
    } else {
        EXPECT_EQ(err, "");
        const std::vector<std::string> log = bbs::LogLines(tree.Path());
        ASSERT_EQ(log.size(), 1u);
        EXPECT_TRUE(Matches(log[0], expected)) << log[0] << "\nexpected: " << expected;
    }
    // Nothing stored, queued, counted or taken: only what every run's
    // configuration load writes.
    EXPECT_EQ(e2e::Differences(e2e::Without(e2e::Snapshot(tree.Path()), {"Z32ERROR.LOG"}), before), "");
}

INSTANTIATE_TEST_SUITE_P(Sysop, FailuresExplained, ::testing::ValuesIn(kExplainedCases), tablecases::ByName{});

}  // namespace explained_test
