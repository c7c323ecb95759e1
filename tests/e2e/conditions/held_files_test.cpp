// A file of the BBS held by another program while trindle.exe runs, under
// Wine: holdfile opens it with share mode 0, as a virus scanner, a backup or
// a node serving a download does. A hold of a moment is waited out and the
// upload is the same as one without it; a hold past the wait takes the
// failure's own path and leaves the BBS as it was. The native build has no
// share modes: its waits are tested through the fault seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "BbsTree.h"
#include "Harness.h"
#include "OtherPrograms.h"
#include "Snapshot.h"
#include "TableCases.h"

namespace {

namespace fs = std::filesystem;
using bbs::Bytes;
using Clock = std::chrono::steady_clock;
using e2e::Comparable;
using e2e::Differences;
using e2e::Files;
using testfiles::PutInt32;

using e2e::kEntrySize;
// How long a brief hold lasts once the run is seen waiting for the file.
constexpr int kBriefMs = 1000;
// Holds that end when the test lets go: past the ten seconds every open,
// copy, rename and delete waits, however long Wine takes to start the run
// under the load of all cases at once.
constexpr int kUntilLetGoMs = 600000;
constexpr int kWaitMs = 10000;

const char kHeldArguments[] = "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /DESC=Held";
using e2e::kUploaded;
using e2e::kFailed;

// The default tree with something in every file the upload writes: an
// older entry of the same name (so that marking happens), its text, a
// queued entry, the older copy at the target, the run lock file and the
// (empty) commit journal.
void WriteFixture(const bbs::Tree& tree) {
    bbs::WriteDefaultTree(tree);
    testfiles::WriteFile(tree.Path("FDB\\UPLOADS.DAT"), bbs::FileEntryRecord("NEWFILE.ZIP", 0, 0x11));
    testfiles::WriteFile(tree.Path("FDB\\UPLOADS.BIN"), std::string("0123456789"));
    Bytes queued = bbs::FileEntryRecord("QUEUED.ZIP", 0, 0x22);
    PutInt32(queued, 482, 100);
    testfiles::WriteFile(tree.Path("DATA\\SPOOL.NET"), bbs::Join({queued, bbs::Pattern(100, 0x33)}));
    testfiles::WriteFile(tree.Path("FILES\\NEWFILE.ZIP"), std::string("the older copy"));
    testfiles::WriteFile(tree.Path("DATA\\TRINDLE.LCK"), std::string());
    testfiles::WriteFile(tree.Path("DATA\\TRINDLE.JNL"), std::string());
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// What each held file's failure leaves when the hold outlasts the wait.
// A file whose fallback would store or show what was never read (a blank
// uploader, a guessed system id, a database "not found") ends the run.
enum class PastTheWait {
    ErrorPath,        // "An error has occurred.", the tree unchanged but the stamps
    ErrorPathFirst,   // "An error has occurred." before the stamps: the tree unchanged
    NoSequenceNumber, // the upload is stored with SeqNumber 0, DBSEQ.DAT unchanged
    NoCount,          // the upload is stored, the counters unchanged
    NoStamp,          // the upload is stored, Z32DATA.DAT not stamped
};

struct HeldCase {
    const char* name;
    const char* file;       // the held file, below the tree
    PastTheWait pastTheWait;
    const char* logged;     // the one log line's procedure and module; "": none
};

// A failing case names itself.
void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

const std::vector<HeldCase> kHeldCases = {
    {"RecordFile", "FDB\\UPLOADS.DAT", PastTheWait::ErrorPath, "modStartup Main"},
    {"DescriptionFile", "FDB\\UPLOADS.BIN", PastTheWait::ErrorPath, "modStartup Main"},
    {"QueueFile", "DATA\\SPOOL.NET", PastTheWait::ErrorPath, "modStartup Main"},
    {"SequenceNumbers", "DATA\\DBSEQ.DAT", PastTheWait::NoSequenceNumber, "modZolt GetSeqNum"},
    {"Statistics", "DATA\\STATKOBB.DAT", PastTheWait::NoCount, "modZolt GetStatKobbDat"},
    {"DatabaseList", "DATABASE.CFG", PastTheWait::ErrorPath, "modStartup Main"},
    {"UserFile", "DATA\\USERFILE.DAT", PastTheWait::ErrorPath, "modStartup Main"},
    {"UploadSource", "IN\\NEWFILE.ZIP", PastTheWait::ErrorPath, "modStartup Main"},
    {"ExistingTarget", "FILES\\NEWFILE.ZIP", PastTheWait::ErrorPath, "modStartup Main"},
    {"RunLockFile", "DATA\\TRINDLE.LCK", PastTheWait::ErrorPath, "modStartup Main"},
    {"NetworkSettings", "DATA\\NET.1", PastTheWait::ErrorPath, "modStartup Main"},
    {"ToolVersions", "Z32DATA.DAT", PastTheWait::NoStamp, "modGravelin UpdateZ32Dat"},
    {"SystemPaths", "SYSPATHS.CFG", PastTheWait::ErrorPathFirst, "modStartup Main"},
};

// One upload of the fixture without any hold, for both tables: what a held
// run is compared with. Made once per test run.
struct Unheld {
    Files before, after;  // comparable
    e2e::RunResult run;
    // How often the run opens each case's file: a held run that opens it
    // more often is trying it again, waiting.
    std::map<std::string, int> opens;
    std::string watchFailure;
};

const Unheld& UnheldRun() {
    static const Unheld unheld = [] {
        Unheld u;
        bbs::Tree tree;
        WriteFixture(tree);
        u.before = Comparable(tree);
        std::vector<fs::path> files;
        for (const HeldCase& c : kHeldCases) files.push_back(tree.Path(c.file));
        e2e::OpenWatch watch = e2e::WatchOpens(files, u.watchFailure);
        u.run = e2e::Run(tree.Path(), kHeldArguments);
        for (const HeldCase& c : kHeldCases) u.opens[c.name] = e2e::Opens(watch, tree.Path(c.file));
        u.after = Comparable(tree);
        return u;
    }();
    return unheld;
}

// What a run that fails, or falls back, leaves: the tree as it was, but for
// SYSPATHS.BAK and the Z32DATA.DAT stamp, which come before any file is
// held, as the unheld run left them.
Files UnchangedButTheStamps() {
    Files files = UnheldRun().before;
    files["SYSPATHS.BAK"] = UnheldRun().after.at("SYSPATHS.BAK");
    files["Z32DATA.DAT"] = UnheldRun().after.at("Z32DATA.DAT");
    return files;
}

// Changes the new entry where it is stored and where it is queued.
void ChangeNewEntry(Files& files, const std::function<void(Bytes&, std::size_t)>& change) {
    Bytes& records = files["FDB/UPLOADS.DAT"];
    Bytes& queue = files["DATA/SPOOL.NET"];
    const std::size_t queued = UnheldRun().before.at("DATA/SPOOL.NET").size();
    ASSERT_EQ(records.size(), 2 * kEntrySize);
    ASSERT_GE(queue.size(), queued + kEntrySize);
    change(records, kEntrySize);
    change(queue, queued);
}

// One held run: the tree, what the run printed and how long it took from
// its start.
struct HeldRun {
    std::unique_ptr<bbs::Tree> tree = std::make_unique<bbs::Tree>();
    e2e::RunResult run;
    double seconds = 0;
    std::string holdFailure;
    bool met = false;             // the run was seen waiting for the held file
    bool endedWhileHeld = false;  // it ended before the hold did
};

// The file held from before the run starts until the run has ended.
HeldRun RunHeldThroughout(const HeldCase& c) {
    HeldRun h;
    WriteFixture(*h.tree);
    e2e::Hold hold = e2e::StartHold(h.tree->Path(c.file), kUntilLetGoMs, e2e::HoldKind::Share);
    if (!hold.failure.empty()) {
        h.holdFailure = hold.failure;
        return h;
    }
    const Clock::time_point start = Clock::now();
    h.run = e2e::Run(h.tree->Path(), kHeldArguments);
    h.seconds = Seconds(Clock::now() - start);
    if (!e2e::ReleaseHold(hold)) h.holdFailure = hold.failure;
    return h;
}

// The file held from before the run starts; once the run is seen trying it
// again (opening it more often than a whole unheld run does: it is waiting
// for it), however long Wine took to start the run, the hold lasts
// kBriefMs more and ends.
HeldRun RunMeetingABriefHold(const HeldCase& c) {
    HeldRun h;
    WriteFixture(*h.tree);
    const fs::path file = h.tree->Path(c.file);
    e2e::Hold hold = e2e::StartHold(file, kUntilLetGoMs, e2e::HoldKind::Share);
    if (!hold.failure.empty()) {
        h.holdFailure = hold.failure;
        return h;
    }
    e2e::OpenWatch watch = e2e::WatchOpens({file}, h.holdFailure);
    if (!h.holdFailure.empty()) return h;
    const Clock::time_point start = Clock::now();
    auto run = std::async(std::launch::async, [&h] { return e2e::Run(h.tree->Path(), kHeldArguments); });
    const auto ended = [&run] { return run.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    h.met = e2e::WaitForOpens(watch, file, UnheldRun().opens.at(c.name) + 1, ended);
    if (h.met) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kBriefMs));
        h.endedWhileHeld = ended();
    }
    if (!e2e::ReleaseHold(hold)) h.holdFailure = hold.failure;
    h.run = run.get();
    h.seconds = Seconds(Clock::now() - start);
    return h;
}

bool HeldTablesRun() { return e2e::UnderWine() && e2e::HoldFileKnown(); }

// ---------------------------------------------------------------- brief

class HeldBriefly : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldBriefly, IsWaitedOutAndTheUploadIsAsWithoutTheHold) {
    if (!HeldTablesRun()) GTEST_SKIP() << "share modes and holdfile: the Windows build under Wine only";
    const HeldCase& c = GetParam();
    ASSERT_EQ(UnheldRun().watchFailure, "");
    ASSERT_EQ(UnheldRun().run.out, e2e::BannerText() + kUploaded) << UnheldRun().run.err;
    const HeldRun h = RunMeetingABriefHold(c);
    ASSERT_EQ(h.holdFailure, "");
    RecordProperty("seconds", std::to_string(h.seconds));

    // The run met the hold and waited for it: it tried the file again, and
    // was still running when the hold ended.
    EXPECT_TRUE(h.met) << "the run never tried the held file again (" << UnheldRun().opens.at(c.name)
                       << " opens without a hold)";
    EXPECT_FALSE(h.endedWhileHeld) << "the run ended while the file was held";
    EXPECT_EQ(h.run.out, e2e::BannerText() + kUploaded) << h.run.err;
    EXPECT_EQ(bbs::LogLines(h.tree->Path()), std::vector<std::string>{});
    EXPECT_EQ(Differences(Comparable(*h.tree), UnheldRun().after), "");
}

INSTANTIATE_TEST_SUITE_P(Wine, HeldBriefly, ::testing::ValuesIn(kHeldCases), tablecases::ByName{});

// ---------------------------------------------------------------- past the wait

// Every case holds its file for longer than the wait, so the cases run at
// once, each in a tree of its own: SetUpTestSuite starts those of them that
// are to run, and each test checks its own.
class HeldPastTheWait : public ::testing::TestWithParam<HeldCase> {
protected:
    static void SetUpTestSuite() {
        if (!HeldTablesRun()) return;
        UnheldRun();
        std::set<std::string> chosen;
        const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        for (int i = 0; suite && i < suite->total_test_count(); ++i) {
            const std::string name = suite->GetTestInfo(i)->name();
            if (suite->GetTestInfo(i)->should_run()) chosen.insert(name.substr(name.rfind('/') + 1));
        }
        std::vector<std::pair<std::string, std::future<HeldRun>>> running;
        const Clock::time_point start = Clock::now();
        for (const HeldCase& c : kHeldCases) {
            if (!chosen.count(c.name)) continue;
            running.emplace_back(c.name,
                                 std::async(std::launch::async, [&c] { return RunHeldThroughout(c); }));
        }
        for (auto& [name, run] : running) runs_[name] = run.get();
        allSeconds_ = Seconds(Clock::now() - start);
        quickest_ = allSeconds_;
        for (const auto& [name, run] : runs_) quickest_ = std::min(quickest_, run.seconds);
    }
    static void TearDownTestSuite() { runs_.clear(); }

    static std::map<std::string, HeldRun> runs_;
    static double allSeconds_;
    static double quickest_;  // of the cases' runs
};

std::map<std::string, HeldRun> HeldPastTheWait::runs_;
double HeldPastTheWait::allSeconds_ = 0;
double HeldPastTheWait::quickest_ = 0;

TEST_P(HeldPastTheWait, TakesTheFailuresPathAndChangesNothingElse) {
    if (!HeldTablesRun()) GTEST_SKIP() << "share modes and holdfile: the Windows build under Wine only";
    const HeldCase& c = GetParam();
    ASSERT_TRUE(runs_.count(c.name));
    const HeldRun& h = runs_.at(c.name);
    ASSERT_EQ(h.holdFailure, "");
    RecordProperty("seconds", std::to_string(h.seconds));
    RecordProperty("all_cases_seconds", std::to_string(allSeconds_));
    ASSERT_EQ(UnheldRun().run.out, e2e::BannerText() + kUploaded) << UnheldRun().run.err;

    // The file was waited for, once: not twice over. Every case waits once,
    // and all start at once, so a case that waited twice stands a whole
    // wait above the quickest; how slowly Wine starts them all under load
    // says nothing either way.
    EXPECT_GE(h.seconds, kWaitMs / 1000.0);
    EXPECT_LT(h.seconds, quickest_ + 0.8 * kWaitMs / 1000.0) << "the quickest case took " << quickest_ << " s";

    Files want = UnchangedButTheStamps();
    std::string printed = kFailed;
    switch (c.pastTheWait) {
        case PastTheWait::ErrorPath: break;
        case PastTheWait::ErrorPathFirst: want = UnheldRun().before; break;
        case PastTheWait::NoSequenceNumber:
            printed = kUploaded;
            want = UnheldRun().after;
            want["DATA/DBSEQ.DAT"] = UnheldRun().before.at("DATA/DBSEQ.DAT");
            ChangeNewEntry(want, [](Bytes& b, std::size_t at) { PutInt32(b, at + 256, 0); });
            break;
        case PastTheWait::NoCount:
            printed = kUploaded;
            want = UnheldRun().after;
            want["DATA/STATKOBB.DAT"] = UnheldRun().before.at("DATA/STATKOBB.DAT");
            break;
        case PastTheWait::NoStamp:
            printed = kUploaded;
            want = UnheldRun().after;
            want["Z32DATA.DAT"] = UnheldRun().before.at("Z32DATA.DAT");
            break;
    }
    EXPECT_EQ(h.run.out, e2e::BannerText() + printed) << h.run.err;
    EXPECT_EQ(Differences(Comparable(*h.tree), want), "");

    // One line, naming the file as in use by another program; none where
    // the failure's path is silent.
    const std::vector<std::string> log = bbs::LogLines(h.tree->Path());
    if (!*c.logged) {
        EXPECT_EQ(log, std::vector<std::string>{});
        return;
    }
    ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0].rfind(e2e::LogHead(c.logged), 0), 0u) << log[0];
    std::string file = c.file;
    file = file.substr(file.rfind('\\') + 1);
    EXPECT_NE(log[0].find(file), std::string::npos) << log[0];
    // The system's own words: Windows says the file is "being used by
    // another process", Wine says "Sharing violation.".
    EXPECT_TRUE(log[0].find("used by another process") != std::string::npos ||
                log[0].find("Sharing violation") != std::string::npos)
        << log[0];
}

INSTANTIATE_TEST_SUITE_P(Wine, HeldPastTheWait, ::testing::ValuesIn(kHeldCases), tablecases::ByName{});

}  // namespace
