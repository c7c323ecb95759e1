// The configuration load and the version stamp, as a user meets them: the
// three ways a missing host ends the run, the move into the main directory
// and the stamp in Z32DATA.DAT.
#include <gtest/gtest.h>

#include <functional>

#include "BbsTree.h"
#include "Harness.h"
#include "Snapshot.h"

namespace {

namespace fs = std::filesystem;
using bbs::Bytes;
using e2e::BannerText;
using e2e::HelpText;

using e2e::Stamped;

TEST(Config, MissingHostEndsTheRunWithItsMessage) {
    struct Case {
        const char* name;
        std::function<void(const bbs::Tree&)> damage;
        std::function<std::string(const bbs::Tree&)> message;
    };
    const Case cases[] = {
        {"no SYSPATHS.CFG", [](const bbs::Tree& t) { fs::remove(t.Path("SYSPATHS.CFG")); },
         [](const bbs::Tree&) {
             return std::string("Cannot find SYSPATHS.CFG! Make sure Trindle is in your Zolt main directory.");
         }},
        {"empty SYSPATHS.CFG", [](const bbs::Tree& t) { testfiles::WriteFile(t.Path("SYSPATHS.CFG"), Bytes{}); },
         [](const bbs::Tree&) {
             return std::string("Cannot find SYSPATHS.CFG! Make sure Trindle is in your Zolt main directory.");
         }},
        {"missing main directory",
         [](const bbs::Tree& t) {
             testfiles::WriteFile(t.Path("SYSPATHS.CFG"),
                                  bbs::SysPathsRecord(t.Host("NOWHERE"), t.Host("DATA"), t.Host("FDB")));
         },
         [](const bbs::Tree& t) {
             return t.Host("NOWHERE") + " is an invalid directory! Check your path settings in ZoltSet.";
         }},
        {"empty main directory",
         [](const bbs::Tree& t) {
             testfiles::WriteFile(t.Path("SYSPATHS.CFG"), bbs::SysPathsRecord("", t.Host("DATA"), t.Host("FDB")));
         },
         [](const bbs::Tree&) { return std::string(" is an invalid directory! Check your path settings in ZoltSet."); }},
        {"no MAIN.CFG", [](const bbs::Tree& t) { fs::remove(t.Path("MAIN.CFG")); },
         [](const bbs::Tree& t) {
             return "Cannot find " + t.Host() + "\\MAIN.CFG! Check your path settings in ZoltSet.";
         }},
        {"empty MAIN.CFG", [](const bbs::Tree& t) { testfiles::WriteFile(t.Path("MAIN.CFG"), Bytes{}); },
         [](const bbs::Tree& t) {
             return "Cannot find " + t.Host() + "\\MAIN.CFG! Check your path settings in ZoltSet.";
         }},
    };
    for (const Case& c : cases) {
        bbs::Tree tree;
        bbs::WriteDefaultTree(tree);
        c.damage(tree);
        const Bytes sysPaths = testfiles::Exists(tree.Path("SYSPATHS.CFG"))
                                   ? testfiles::ReadFile(tree.Path("SYSPATHS.CFG"))
                                   : Bytes{};
        e2e::Files before = e2e::Snapshot(tree.Path());
        const e2e::RunResult r = e2e::Run(tree.Path(), "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS");
        EXPECT_EQ(r.out, BannerText() + c.message(tree) + "\r\n") << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
        // Only the backup of a system paths record that was read is written;
        // the stamp and everything after it never ran, nothing is logged.
        if (sysPaths.size() >= 400) before["SYSPATHS.BAK"] = sysPaths;
        EXPECT_EQ(e2e::Differences(e2e::Snapshot(tree.Path()), before), "") << c.name;
    }
}

TEST(Config, NoArgumentsLoadsStampsAndShowsHelp) {
    struct Case {
        const char* name;
        bool z32Exists;
    };
    for (const Case c : {Case{"Z32DATA.DAT present", true}, Case{"Z32DATA.DAT missing", false}}) {
        bbs::Tree tree;
        bbs::WriteDefaultTree(tree);
        if (!c.z32Exists) fs::remove(tree.Path("Z32DATA.DAT"));
        // A missing Z32DATA.DAT is made for the stamp.
        const e2e::Files want = e2e::AfterLoad(e2e::Snapshot(tree.Path()));

        const e2e::RunResult r = e2e::Run(tree.Path(), "");
        EXPECT_EQ(r.out, BannerText() + HelpText()) << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(e2e::Differences(e2e::Snapshot(tree.Path()), want), "") << c.name;
    }
}

// Started elsewhere, the program reads SYSPATHS.CFG where it was started,
// writes the backup there, and then works in the main directory: a relative
// file name is looked up there.
TEST(Config, RelativeFileIsFoundInTheMainDirectory) {
    bbs::Tree tree;
    testfiles::TempDir elsewhere;
    bbs::WriteDefaultTree(tree);
    const Bytes sysPaths = bbs::SysPathsRecord(tree.Host(), tree.Host("DATA"), tree.Host("FDB"));
    testfiles::WriteFile(elsewhere.path() / "SYSPATHS.CFG", sysPaths);

    const e2e::RunResult r = e2e::Run(elsewhere.path(), "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS");
    EXPECT_EQ(r.out, BannerText() + e2e::kUploaded);
    EXPECT_EQ(testfiles::ReadFile(elsewhere.path() / "SYSPATHS.BAK"), sysPaths);
    EXPECT_TRUE(testfiles::Exists(tree.Path("FILES\\NEWFILE.ZIP")));
    EXPECT_EQ(testfiles::ReadFile(tree.Path("Z32DATA.DAT")), Stamped(bbs::Pattern(261, 0x61)));
    EXPECT_TRUE(bbs::LogLines(elsewhere.path()).empty());
    EXPECT_TRUE(bbs::LogLines(tree.Path()).empty());
}

// A relative main directory is entered like any other, on the same drive and
// without a log line. Every later path is formed from the same relative
// text, so it then counts from the main directory: "..\MAIN.CFG" is looked
// for one level above it, where there is none.
TEST(Config, RelativeMainDirectoryIsEnteredWithoutLogLine) {
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    fs::create_directories(tree.Path("START"));
    testfiles::WriteFile(tree.Path("START\\SYSPATHS.CFG"),
                         bbs::SysPathsRecord("..", tree.Host("DATA"), tree.Host("FDB")));
    const e2e::RunResult r = e2e::Run(tree.Path("START"), "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS");
    EXPECT_EQ(r.out, BannerText() + "Cannot find ..\\MAIN.CFG! Check your path settings in ZoltSet.\r\n");
    EXPECT_TRUE(bbs::LogLines(tree.Path("START")).empty());
    EXPECT_TRUE(bbs::LogLines(tree.Path()).empty());
}

// A failed directory change (from the fault seam) is logged by the load,
// which then returns: the run goes on in the start directory, where the
// relative file is missing.
TEST(Config, FailedDirectoryChangeIsLoggedAndTheRunGoesOn) {
    bbs::Tree tree;
    testfiles::TempDir elsewhere;
    bbs::WriteDefaultTree(tree);
    testfiles::WriteFile(elsewhere.path() / "SYSPATHS.CFG",
                         bbs::SysPathsRecord(tree.Host(), tree.Host("DATA"), tree.Host("FDB")));
    const e2e::RunResult r = e2e::Run(elsewhere.path(), "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS",
                                      {{"TRINDLE_FAULTS", "chdir:1:access-denied"}}, e2e::Program::Probe);
    EXPECT_EQ(r.out, BannerText() + "File was not found.\r\n");
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> log = bbs::LogLines(elsewhere.path());
    ASSERT_EQ(log.size(), 1u);
    // The system's own text of the refusal follows.
    const std::string head = e2e::LogHead("modTrindle LoadCfg");
    EXPECT_EQ(log[0].rfind(head, 0), 0u) << log[0];
    EXPECT_GT(log[0].size(), head.size()) << log[0];
    // The stamp still ran, through the paths already loaded.
    EXPECT_EQ(testfiles::ReadFile(tree.Path("Z32DATA.DAT")), Stamped(bbs::Pattern(261, 0x61)));
}

TEST(Config, FailedStampIsLoggedAndTheRunGoesOn) {
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    fs::remove(tree.Path("Z32DATA.DAT"));
    fs::create_directory(tree.Path("Z32DATA.DAT"));
    const e2e::RunResult r = e2e::Run(tree.Path(), "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS");
    EXPECT_EQ(r.out, BannerText() + e2e::kUploaded);
    const std::vector<std::string> log = bbs::LogLines(tree.Path());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind(e2e::LogHead("modGravelin UpdateZ32Dat"), 0), 0u) << log[0];
}

}  // namespace
