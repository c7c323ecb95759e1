// The frame of every run: banner, help, version, the error path, exit status.
#include <gtest/gtest.h>

#include "BbsTree.h"
#include "Harness.h"
#include "Snapshot.h"
#include "TestFiles.h"
#include "common/Program.h"

namespace {

using e2e::BannerText;
using e2e::HelpText;

TEST(Frame, HelpAndVersionAreAnsweredBeforeAnyHostFile) {
    struct Case {
        const char* arguments;
        std::string want;
    };
    const Case cases[] = {
        {"/?", BannerText() + HelpText()},
        {"/? /VER", BannerText() + HelpText()},
        {"/FILE=X /? /DB=Y", BannerText() + HelpText()},
        {"/ver", BannerText() + ProgramVersion + "\r\n"},
        {"/Version", BannerText() + ProgramVersion + "\r\n"},
        {"/VERSION", BannerText() + ProgramVersion + "\r\n"},
    };
    for (const Case& c : cases) {
        testfiles::TempDir dir;  // no host files at all: none may be touched
        const e2e::RunResult r = e2e::Run(dir.path(), c.arguments);
        EXPECT_EQ(r.out, c.want) << c.arguments;
        EXPECT_EQ(r.err, "") << c.arguments;
        EXPECT_EQ(r.status, 0) << c.arguments;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.arguments;
    }
}

TEST(Frame, ShortVersionSwitchIsNotTheVersion) {
    testfiles::TempDir dir;
    const e2e::RunResult r = e2e::Run(dir.path(), "/V");
    EXPECT_EQ(r.out.find(ProgramVersion + "\r\n", BannerText().size()), std::string::npos);
    EXPECT_EQ(r.status, 0);
}

// A failure of Main's own work (here the record file refusing to open, from
// the fault seam) takes the one error path: one log line, one ending.
TEST(Frame, FailureInsideMainIsLoggedAndReported) {
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    const e2e::RunResult r = e2e::Run(tree.Path(), "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS",
                                      {{"TRINDLE_FAULTS", "open@FDB\\UPLOADS.DAT:1:access-denied"}},
                                      e2e::Program::Probe);
    EXPECT_EQ(r.out, BannerText() + e2e::kFailed);
    EXPECT_EQ(r.status, 0);
    const std::string log = testfiles::ReadText(tree.Path() / "Z32ERROR.LOG");
    // "Ddd yyyy-mm-dd hh:nn:ss", the fixed parts of the line, the system's
    // own text and the file.
    const std::string head = " " + e2e::LogHead("modStartup Main");
    const std::string tail = " (" + tree.Host("FDB\\UPLOADS.DAT") + ")\r\n";
    ASSERT_GT(log.size(), 23 + head.size() + tail.size()) << log;
    EXPECT_EQ(log.substr(23, head.size()), head);
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "one line";
    EXPECT_EQ(log[3], ' ');
    EXPECT_EQ(log[8], '-');
    EXPECT_EQ(log[11], '-');
    EXPECT_EQ(log[17], ':');
}

}  // namespace
