// Many files in one run: a wildcard in the name's last part, each match one
// upload of its own in the order of the stored names, a line per file and
// the totals; a single match prints as a run naming the file; the exit
// status a script asks for.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include "BbsTree.h"
#include "Harness.h"
#include "Snapshot.h"
#include "TableCases.h"

// Named, not anonymous: the test files are compiled several to a unit.
namespace batch_test {

namespace fs = std::filesystem;

// The file names of the UPLOADS entries, in record order.
std::vector<std::string> StoredNames(const bbs::Tree& tree) {
    std::vector<std::string> names;
    const fs::path file = tree.Path("FDB\\UPLOADS.DAT");
    if (!testfiles::Exists(file)) return names;
    const bbs::Bytes records = testfiles::ReadFile(file);
    for (std::size_t at = 0; at + e2e::kEntrySize <= records.size(); at += e2e::kEntrySize) {
        std::string name(records.begin() + at + 382, records.begin() + at + 394);
        name.erase(name.find_last_not_of(std::string(" \0", 2)) + 1);
        names.push_back(name);
    }
    return names;
}

struct BatchCase {
    const char* name;
    std::map<std::string, std::string> files;  // beside the default tree's IN\NEWFILE.ZIP
    const char* arguments;
    const char* faults;     // TRINDLE_FAULTS; the probe runs when not empty
    std::string printed;    // everything after the banner
    std::vector<std::string> stored;  // the entries' names, in order
    int status;             // with /ERRORLEVEL added to the arguments
};

const std::string kOk = "File successfully uploaded.";

const BatchCase kBatchCases[] = {
    // Letter case ignored in the match and in the order; a folder is never
    // entered, whatever its name.
    {"EveryMatchInNameOrder",
     {{"IN\\b.zip", "bee"}, {"IN\\A.ZIP", "a"}, {"IN\\C.TXT", "not matched"}, {"IN\\DIR.ZIP\\X.ZIP", "inside"}},
     "/FILE=IN\\*.zip /DB=UPLOADS", "",
     "A.ZIP: " + kOk + "\r\nB.ZIP: " + kOk + "\r\nNEWFILE.ZIP: " + kOk +
         "\r\n3 uploaded, 0 duplicates skipped, 0 failed.\r\n",
     {"A.ZIP", "B.ZIP", "NEWFILE.ZIP"}, 0},
    {"StarDotStarAlsoMatchesNamesWithoutADot", {{"IN\\README", "read me"}}, "/FILE=IN\\*.* /DB=UPLOADS", "",
     "NEWFILE.ZIP: " + kOk + "\r\nREADME: " + kOk + "\r\n2 uploaded, 0 duplicates skipped, 0 failed.\r\n",
     {"NEWFILE.ZIP", "README"}, 0},
    // One match: exactly what a run naming the file prints.
    {"OneMatchPrintsAsTheFileAlone", {}, "/FILE=IN\\NEW*.ZIP /DB=UPLOADS", "", kOk + "\r\n", {"NEWFILE.ZIP"}, 0},
    // A file that fails is reported, and the batch goes on with the next.
    {"AFailedFileLeavesTheOthers", {{"IN\\A.ZIP", "a"}, {"IN\\B.ZIP", "b"}}, "/FILE=IN\\*.ZIP /DB=UPLOADS",
     "open@IN\\B.ZIP:1+:access-denied",
     "A.ZIP: " + kOk + "\r\nB.ZIP: An error has occurred.\r\nNEWFILE.ZIP: " + kOk +
         "\r\n2 uploaded, 0 duplicates skipped, 1 failed.\r\n",
     {"A.ZIP", "NEWFILE.ZIP"}, 3},
    // The checks of the run come first and end it as for one file.
    {"NoMatch", {}, "/FILE=IN\\*.XYZ /DB=UPLOADS", "", "File was not found.\r\n", {}, 1},
    {"UnknownDatabase", {{"IN\\A.ZIP", "a"}}, "/FILE=IN\\*.ZIP /DB=NOPE", "", "Database was not found.\r\n", {}, 1},
    // The exit status of one file's run.
    {"OneFileUploaded", {}, "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS", "", kOk + "\r\n", {"NEWFILE.ZIP"}, 0},
    {"OneFileErrorPath", {}, "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS", "open@FDB\\UPLOADS.DAT:1+:access-denied",
     "An error has occurred.\r\n", {}, 2},
};

class Batches : public ::testing::TestWithParam<BatchCase> {};

TEST_P(Batches, UploadEachMatchAndTellTheOutcome) {
    const BatchCase& c = GetParam();
    for (const bool errorLevel : {false, true}) {
        bbs::Tree tree;
        bbs::WriteDefaultTree(tree);
        for (const auto& [name, bytes] : c.files) {
            fs::create_directories(tree.Path(name).parent_path());
            testfiles::WriteFile(tree.Path(name), bytes);
        }
        std::map<std::string, std::string> environment;
        if (*c.faults) environment["TRINDLE_FAULTS"] = c.faults;
        const e2e::RunResult r =
            e2e::Run(tree.Path(), std::string(c.arguments) + (errorLevel ? " /ERRORLEVEL" : ""), environment,
                     *c.faults ? e2e::Program::Probe : e2e::Program::Trindle);
        EXPECT_EQ(r.out, e2e::BannerText() + c.printed) << r.started;
        // The status tells the outcome only when asked for: callers rely on 0.
        EXPECT_EQ(r.status, errorLevel ? c.status : 0) << r.started;
        EXPECT_EQ(StoredNames(tree), c.stored) << r.started;
    }
}

INSTANTIATE_TEST_SUITE_P(Batch, Batches, ::testing::ValuesIn(kBatchCases), tablecases::ByName{});

}  // namespace batch_test

namespace batch_test {

// The processes running in `dir` that are `program`: under Wine the Windows
// program's own process, as Wine's loader names it; never another test's
// run, nor the shell that started it.
std::vector<pid_t> ProcessesIn(const fs::path& dir, const std::string& program) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        // The program itself, not a shell whose command names it.
        const std::string commandLine = testfiles::ReadText(entry.path() / "cmdline");
        if (commandLine.substr(0, commandLine.find('\0')).find(program) == std::string::npos) continue;
        std::error_code noCwd;
        if (!fs::equivalent(fs::read_symlink(entry.path() / "cwd", noCwd), dir, noCwd)) continue;
        found.push_back(static_cast<pid_t>(std::stol(pid)));
    }
    return found;
}

// Ctrl+C in the middle of a batch: the file in hand is finished, no later
// file is begun, and the totals say where the batch stopped. The run is
// held by the seam's pause at the second file's copy while the key is
// pressed: SIGINT, as the terminal sends it, which Wine hands to a Windows
// program as its Ctrl+C.
TEST(BatchCtrlC, StopsAfterTheFileInHand) {
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    testfiles::WriteFile(tree.Path("IN\\A.ZIP"), std::string("a"));
    testfiles::WriteFile(tree.Path("IN\\B.ZIP"), std::string("b"));
    testfiles::TempDir signals;
    const fs::path go = signals.path() / "GO", paused = signals.path() / "GO.paused";
    const bool wine = e2e::UnderWine();
    auto run = std::async(std::launch::async, [&] {
        return e2e::Run(tree.Path(), "/FILE=IN\\*.ZIP /DB=UPLOADS /ERRORLEVEL",
                        {{"TRINDLE_FAULTS", "read@IN\\B.ZIP:1:pause"},
                         {"TRINDLE_PAUSE", wine ? e2e::WindowsPath(go) : go.string()}},
                        e2e::Program::Probe);
    });
    while (!fs::exists(paused) && run.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    }
    const std::vector<pid_t> pids = ProcessesIn(tree.Path(), "trindle_probe");
    EXPECT_EQ(pids.size(), 1u) << "held at the pause: " << fs::exists(paused);
    for (const pid_t pid : pids) EXPECT_EQ(kill(pid, SIGINT), 0);
    testfiles::WriteFile(go, std::string("go"));
    const e2e::RunResult r = run.get();
    EXPECT_EQ(r.status, 3) << "not every file was uploaded: " << r.started << r.err;
    EXPECT_EQ(r.out, e2e::BannerText() + "A.ZIP: " + kOk + "\r\nB.ZIP: " + kOk +
                         "\r\nStopped by Ctrl+C after B.ZIP: 2 uploaded, 0 duplicates skipped, 0 failed. 1 not "
                         "tried.\r\n");
    EXPECT_EQ(StoredNames(tree), (std::vector<std::string>{"A.ZIP", "B.ZIP"}));
}

}  // namespace batch_test
