// The run lock across builds and machines: a byte-range lock on
// DATA\TRINDLE.LCK, taken by the native build as an open-file-description
// record lock and by trindle.exe as LockFileEx, which Wine turns into a
// record lock of its wineserver. Whoever holds it, a run of either build,
// in either Wine prefix (a second prefix has a wineserver of its own, the
// model of a second machine on the BBS's share), waits for it; and a run
// that cannot have it within 60 seconds stores nothing.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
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
using Clock = std::chrono::steady_clock;

const char kLockArguments[] = "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS";
using e2e::kUploaded;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

enum class Side {
    Native,        // the native build; a native program holding the lock
    Wine,          // trindle.exe, or holdfile, in the default Wine prefix
    SecondPrefix,  // the same in the second Wine prefix
};

// The lock held by one side: natively here, or by holdfile under Wine.
struct Holder {
    Side side;
    e2e::NativeRunLock native;
    e2e::Hold wine;
    Clock::time_point heldAt;
    std::string failure;
};

std::string PrefixOf(Side side) { return side == Side::SecondPrefix ? e2e::SecondWinePrefix() : ""; }

// Takes the lock until Release (holdfile lets go by itself after ten
// minutes at most).
void Take(Holder& h, const fs::path& lockFile) {
    if (h.side == Side::Native) {
        if (!h.native.Take(lockFile)) h.failure = "the native lock could not be taken";
        h.heldAt = Clock::now();
        return;
    }
    h.wine = e2e::StartHold(lockFile, 600000, e2e::HoldKind::Lock, PrefixOf(h.side));
    h.failure = h.wine.failure;
    h.heldAt = h.wine.heldAt;
}

void Release(Holder& h) {
    if (h.side == Side::Native) {
        h.native.Release();
    } else if (!e2e::ReleaseHold(h.wine)) {
        h.failure = h.wine.failure;
    }
}

e2e::RunResult RunOn(Side side, const bbs::Tree& tree) {
    if (side == Side::Native) return e2e::Run(tree.Path(), kLockArguments, {}, e2e::Program::NativeTrindle);
    std::map<std::string, std::string> environment;
    if (side == Side::SecondPrefix) environment["WINEPREFIX"] = e2e::SecondWinePrefix();
    return e2e::Run(tree.Path(), kLockArguments, environment);
}

bool NeedsWine(Side side) { return side != Side::Native; }

// Skips what this test run cannot do: Wine only in the Windows build's run,
// where the second prefix must also be had.
bool CanRun(Side a, Side b, std::string& why) {
    if ((NeedsWine(a) || NeedsWine(b)) && !(e2e::UnderWine() && e2e::HoldFileKnown())) {
        why = "Wine: the Windows build's test run only";
        return false;
    }
    return true;
}

struct ExclusionCase {
    const char* name;
    Side holder, runner;
};

// A failing case names itself.
void PrintTo(const ExclusionCase& c, std::ostream* os) { *os << c.name; }

const ExclusionCase kExclusionCases[] = {
    {"NativeHolderNativeRun", Side::Native, Side::Native},
    {"NativeHolderWineRun", Side::Native, Side::Wine},
    {"NativeHolderSecondPrefixRun", Side::Native, Side::SecondPrefix},
    {"WineHolderNativeRun", Side::Wine, Side::Native},
    {"WineHolderWineRun", Side::Wine, Side::Wine},
    {"WineHolderSecondPrefixRun", Side::Wine, Side::SecondPrefix},
    {"SecondPrefixHolderWineRun", Side::SecondPrefix, Side::Wine},
    {"SecondPrefixHolderNativeRun", Side::SecondPrefix, Side::Native},
};

class RunLockHeldElsewhere : public ::testing::TestWithParam<ExclusionCase> {};

// How long the lock stays held once the run is seen at it.
constexpr int kHeldOnMs = 1000;

// The run starts while the lock is held and, once it is seen at the lock
// (it opened the lock file, which it opens only to take its turn), however
// long Wine took to start it, the lock stays held a while longer: the run
// stores nothing meanwhile and ends only after the holder let go, with the
// upload stored.
TEST_P(RunLockHeldElsewhere, TheRunWaitsForIt) {
    const ExclusionCase& c = GetParam();
    std::string why;
    if (!CanRun(c.holder, c.runner, why)) GTEST_SKIP() << why;
    if (c.holder == Side::SecondPrefix || c.runner == Side::SecondPrefix) {
        ASSERT_NE(e2e::SecondWinePrefix(&why), "") << why;
    }

    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    const fs::path lockFile = tree.Path("DATA\\TRINDLE.LCK");
    Holder holder{c.holder, {}, {}, {}, {}};
    Take(holder, lockFile);
    ASSERT_EQ(holder.failure, "");
    std::string failure;
    e2e::OpenWatch watch = e2e::WatchOpens({lockFile}, failure);
    ASSERT_EQ(failure, "");

    const Clock::time_point start = Clock::now();
    auto run = std::async(std::launch::async, [&] { return RunOn(c.runner, tree); });
    const auto ended = [&run] { return run.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    const bool met = e2e::WaitForOpens(watch, lockFile, 1, ended);
    if (met) std::this_thread::sleep_for(std::chrono::milliseconds(kHeldOnMs));
    const bool stillRunning = !ended();
    const std::size_t recordsWhileHeld = testfiles::ReadFile(tree.Path("FDB\\UPLOADS.DAT")).size();
    Release(holder);
    const e2e::RunResult r = run.get();
    RecordProperty("seconds", std::to_string(Seconds(Clock::now() - start)));

    EXPECT_EQ(holder.failure, "");
    EXPECT_TRUE(met) << "the run never came to the lock";
    EXPECT_TRUE(stillRunning) << "the run ended while the lock was held elsewhere";
    EXPECT_EQ(recordsWhileHeld, 0u) << "the run stored its entry while the lock was held elsewhere";
    EXPECT_EQ(r.out, e2e::BannerText() + kUploaded) << r.err;
    EXPECT_EQ(testfiles::ReadFile(tree.Path("FDB\\UPLOADS.DAT")).size(), e2e::kEntrySize);
    EXPECT_TRUE(bbs::LogLines(tree.Path()).empty());
    // Never deleted: its existence means nothing.
    EXPECT_TRUE(testfiles::Exists(lockFile));
}

INSTANTIATE_TEST_SUITE_P(Across, RunLockHeldElsewhere, ::testing::ValuesIn(kExclusionCases), tablecases::ByName{});

// The wait of trindle_probe under Wine and in the sanitizer build (TRINDLE_WAITS).
constexpr int kShortLockWaitMs = 3000;

// Held past the wait a run gives the lock: the runs of both builds, started
// at once while another machine (the second prefix; natively, a native
// program) holds the lock, end on the error path and store nothing. The
// native build's run is the one that waits the real 60 seconds; under Wine
// the probes of both builds wait a few seconds.
TEST(RunLockHeldTooLong, EveryRunEndsOnTheErrorPathAndChangesNothing) {
    const bool wine = e2e::UnderWine() && e2e::HoldFileKnown();
    std::string why;
    if (wine) {
        ASSERT_NE(e2e::SecondWinePrefix(&why), "") << why;
    }
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    // A first run makes SYSPATHS.BAK and the Z32DATA.DAT stamp, which come
    // before the lock, and the lock file, so that the snapshot shows what
    // the held runs change.
    ASSERT_EQ(e2e::Run(tree.Path(), "/FILE=IN\\NEWFILE.ZIP /DB=NEWFILES").out, e2e::BannerText() + kUploaded);
    const e2e::Files before = e2e::Snapshot(tree.Path());

    Holder holder{wine ? Side::SecondPrefix : Side::Native, {}, {}, {}, {}};
    Take(holder, tree.Path("DATA\\TRINDLE.LCK"));
    ASSERT_EQ(holder.failure, "");
    // The one real-time case of the run-lock wait is the plain native
    // build's; the sanitizer build's tests wait short like Wine's.
    const bool realTime = !wine && !e2e::kSanitized;
    const int waitMs = realTime ? 60000 : kShortLockWaitMs;
    const std::map<std::string, std::string> shortWait{{"TRINDLE_WAITS", "lock=" + std::to_string(waitMs)}};
    std::vector<e2e::Launch> runs = {{kLockArguments, e2e::Program::NativeTrindle, {}}};
    if (wine)
        runs = {{kLockArguments, e2e::Program::NativeProbe, shortWait}, {kLockArguments, e2e::Program::Probe, shortWait}};
    else if (!realTime)
        runs = {{kLockArguments, e2e::Program::Probe, shortWait}};
    const Clock::time_point start = Clock::now();
    const std::vector<e2e::RunResult> results = e2e::RunAllAtOnce(tree.Path(), runs);
    const double seconds = Seconds(Clock::now() - start);
    Release(holder);
    RecordProperty("seconds", std::to_string(seconds));

    EXPECT_EQ(holder.failure, "");
    EXPECT_GE(seconds, waitMs / 1000.0);
    for (const e2e::RunResult& r : results) EXPECT_EQ(r.out, e2e::BannerText() + e2e::kFailed) << r.err;
    EXPECT_EQ(e2e::Differences(e2e::Without(e2e::Snapshot(tree.Path()), {"Z32ERROR.LOG"}), before), "");
    const std::vector<std::string> log = bbs::LogLines(tree.Path());
    // Each line says the run gave up after its whole wait, by its own clock.
    ASSERT_EQ(log.size(), runs.size());
    for (const std::string& line : log) {
        EXPECT_NE(line.find("TRINDLE.LCK"), std::string::npos) << line;
        EXPECT_NE(line.find("Waited " + std::to_string(waitMs / 1000) + " seconds"), std::string::npos) << line;
    }
}

// Another machine's run (the second prefix) commits into the directory
// where this machine's run is copying, its copy just made and still empty:
// the other run's sweep of leftovers must take that copy for a live run's,
// although share modes do not reach across machines. It is the lock each
// run holds on its copy that tells.
TEST(RunLockCopies, AnotherMachinesSweepLeavesACopyInProgress) {
    if (!e2e::UnderWine()) GTEST_SKIP() << "natively the copy has no name while it is written";
    std::string why;
    ASSERT_NE(e2e::SecondWinePrefix(&why), "") << why;
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    testfiles::WriteFile(tree.Path("IN\\OTHER.ZIP"), std::string("the other machine's upload"));
    testfiles::TempDir signals;
    const fs::path go = signals.path() / "GO", paused = signals.path() / "GO.paused";
    auto run = std::async(std::launch::async, [&] {
        return e2e::Run(tree.Path(), kLockArguments,
                        {{"TRINDLE_FAULTS", "read@IN\\:1:pause"},  // the copy made, before its first byte
                         {"TRINDLE_PAUSE", e2e::WindowsPath(go)}},
                        e2e::Program::Probe);
    });
    while (!fs::exists(paused) && run.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    }
    const bool held = fs::exists(paused);
    const e2e::RunResult other = e2e::Run(tree.Path(), "/FILE=IN\\OTHER.ZIP /DB=UPLOADS", {{"WINEPREFIX", e2e::SecondWinePrefix()}});
    testfiles::WriteFile(go, std::string("go"));
    const e2e::RunResult r = run.get();
    ASSERT_TRUE(held) << r.out << r.err;
    EXPECT_EQ(other.out, e2e::BannerText() + kUploaded) << other.err;
    EXPECT_EQ(r.out, e2e::BannerText() + kUploaded) << testfiles::ReadText(tree.Path("Z32ERROR.LOG"));
    EXPECT_EQ(testfiles::ReadFile(tree.Path("FILES\\NEWFILE.ZIP")), testfiles::ReadFile(tree.Path("IN\\NEWFILE.ZIP")));
    EXPECT_EQ(testfiles::ReadText(tree.Path("FILES\\OTHER.ZIP")), "the other machine's upload");
}

}  // namespace
