// Many files in one run: a wildcard in the name's last part, each match one
// upload of its own in the order of the stored names, a line per file and
// the totals; a single match prints as a run naming the file; the exit
// status a script asks for.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include "BbsTree.h"
#include "Harness.h"
#include "OtherPrograms.h"
#include "Snapshot.h"
#include "TableCases.h"

// Named, not anonymous: the test files are compiled several to a unit.
namespace batch_test {

namespace fs = std::filesystem;

// A text field of every UPLOADS entry, in record order, without its padding.
std::vector<std::string> EntryField(const bbs::Tree& tree, std::size_t offset, std::size_t width) {
    std::vector<std::string> values;
    const fs::path file = tree.Path("FDB\\UPLOADS.DAT");
    if (!testfiles::Exists(file)) return values;
    const bbs::Bytes records = testfiles::ReadFile(file);
    for (std::size_t at = 0; at + e2e::kEntrySize <= records.size(); at += e2e::kEntrySize) {
        std::string value(records.begin() + at + offset, records.begin() + at + offset + width);
        value.erase(value.find_last_not_of(std::string(" \0", 2)) + 1);
        values.push_back(value);
    }
    return values;
}

std::vector<std::string> StoredNames(const bbs::Tree& tree) { return EntryField(tree, 382, 12); }
std::vector<std::string> ShortDescriptions(const bbs::Tree& tree) { return EntryField(tree, 268, 64); }

struct BatchCase {
    const char* name;
    std::map<std::string, std::string> files;  // beside the default tree's IN\NEWFILE.ZIP
    const char* arguments;
    const char* faults;     // TRINDLE_FAULTS; the probe runs when not empty
    std::string printed;    // everything after the banner
    std::vector<std::string> stored;  // the entries' names, in order
    int status;             // with /ERRORLEVEL added to the arguments
    std::vector<std::string> described = {};  // their short descriptions, when given
    // The log's lines after their time stamps, in order, each as its
    // beginning ("<BBS>" the tree); none when empty.
    std::vector<std::string> logged = {};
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
    // The BBS's own files are refused one by one, and the batch goes on.
    {"TheBbsOwnFilesAmongTheMatches", {{"DATA\\NOTES.DAT", "the sysop's notes"}}, "/FILE=DATA\\*.DAT /DB=UPLOADS", "",
     "DBSEQ.DAT: An error has occurred.\r\nNOTES.DAT: " + kOk +
         "\r\nSTATKOBB.DAT: An error has occurred.\r\nUSERFILE.DAT: An error has occurred.\r\n"
         "1 uploaded, 0 duplicates skipped, 3 failed.\r\n",
     {"NOTES.DAT"}, 3, {},
     {"modStartup Main - DATA\\DBSEQ.DAT is not uploaded: ", "modStartup Main - DATA\\STATKOBB.DAT is not uploaded: ",
      "modStartup Main - DATA\\USERFILE.DAT is not uploaded: "}},
    // The checks of the run come first and end it as for one file.
    {"NoMatch", {}, "/FILE=IN\\*.XYZ /DB=UPLOADS", "", "File was not found.\r\n", {}, 1},
    {"UnknownDatabase", {{"IN\\A.ZIP", "a"}}, "/FILE=IN\\*.ZIP /DB=NOPE", "", "Database was not found.\r\n", {}, 1},
    // The exit status of one file's run.
    {"OneFileUploaded", {}, "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS", "", kOk + "\r\n", {"NEWFILE.ZIP"}, 0},
    {"OneFileErrorPath", {}, "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS", "open@FDB\\UPLOADS.DAT:1+:access-denied",
     "An error has occurred.\r\n", {}, 2},

    // Descriptions from a list: the list's line, else /DESC; a line that
    // cannot be taken is logged with its number; a listed file that is not
    // there is said; the list itself is never uploaded.
    {"DescriptIonList",
     {{"UP\\A.ZIP", "a"}, {"UP\\B.ZIP", "b"}, {"UP\\C.ZIP", "c"},
      {"UP\\DESCRIPT.ION", "A.ZIP The first file\r\n\"GONE.ZIP\" Not there\r\nbad\\name X\r\nb.zip Second\r\n"}},
     "/FILE=UP\\*.* /DB=UPLOADS /DESC=Own text /LIST=UP\\DESCRIPT.ION", "",
     "DESCRIPT.ION: The description list; not uploaded.\r\nA.ZIP: " + kOk + "\r\nB.ZIP: " + kOk + "\r\nC.ZIP: " +
         kOk + "\r\nGONE.ZIP: Listed in UP\\DESCRIPT.ION, but not found.\r\n3 uploaded, 0 duplicates skipped, 0 failed.\r\n",
     {"A.ZIP", "B.ZIP", "C.ZIP"}, 0, {"The first file", "Second", "Own text"},
     {"modStartup ReadList - UP\\DESCRIPT.ION line 3 skipped: ",
      "modStartup ReadList - UP\\DESCRIPT.ION line 2: GONE.ZIP is listed"}},
    {"FilesBbsListWithContinuations",
     {{"UP\\A.ZIP", "a"}, {"UP\\FILES.BBS", "A.ZIP  First line\r\n      | second line\r\n"}},
     "/FILE=UP\\A.ZIP /DB=UPLOADS /LIST=UP\\FILES.BBS", "", kOk + "\r\n", {"A.ZIP"}, 0, {"First line"}},
    {"ListThatIsAFolder", {{"UP\\A.ZIP", "a"}, {"UP\\LIST\\X", "x"}}, "/FILE=UP\\*.ZIP /DB=UPLOADS /LIST=UP\\LIST", "",
     "Description list not used: The description list UP\\LIST is a folder, not a file; nothing was uploaded.\r\n",
     {}, 1, {}, {"modStartup ReadList - The description list UP\\LIST is a folder"}},
    // Duplicates by content, and names already there: a second run over the
    // same folder changes nothing.
    // /STRICT: a name longer than an entry holds is refused, the file alone
    // in a batch.
    {"StrictNameTooLongAlone", {{"IN\\LONGFILENAME.ZIP", "long"}}, "/FILE=IN\\LONGFILENAME.ZIP /DB=UPLOADS /STRICT", "",
     "The file name LONGFILENAME.ZIP is longer than the 12 characters an entry holds\r\n", {}, 1},
    {"StrictNameTooLongInABatch", {{"IN\\LONGFILENAME.ZIP", "long"}}, "/FILE=IN\\*.ZIP /DB=UPLOADS /STRICT", "",
     "LONGFILENAME.ZIP: The file name LONGFILENAME.ZIP is longer than the 12 characters an entry holds\r\nNEWFILE.ZIP: " +
         kOk + "\r\n1 uploaded, 0 duplicates skipped, 1 failed.\r\n",
     {"NEWFILE.ZIP"}, 3},
    {"LongNameWithoutStrict", {{"IN\\LONGFILENAME.ZIP", "long"}}, "/FILE=IN\\LONGFILENAME.ZIP /DB=UPLOADS", "",
     kOk + "\r\n", {"LONGFILENAME"}, 0},
    {"DuplicatesByContent",
     {{"IN\\A.ZIP", "same bytes"}, {"IN\\B.ZIP", "same bytes"}, {"IN\\C.ZIP", "same size!"}},
     "/FILE=IN\\*.ZIP /DB=UPLOADS /NODUPES", "",
     "A.ZIP: " + kOk + "\r\nB.ZIP: Duplicate of A.ZIP; not uploaded.\r\nC.ZIP: " + kOk + "\r\nNEWFILE.ZIP: " + kOk +
         "\r\n3 uploaded, 1 duplicate skipped, 0 failed.\r\n",
     {"A.ZIP", "C.ZIP", "NEWFILE.ZIP"}, 0},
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
        if (!c.described.empty()) EXPECT_EQ(ShortDescriptions(tree), c.described);
        std::vector<std::string> log = bbs::LogLines(tree.Path());
        if (!*c.faults) {
            ASSERT_EQ(log.size(), c.logged.size()) << testfiles::ReadText(tree.Path("Z32ERROR.LOG"));
            for (std::size_t i = 0; i < log.size(); ++i)
                EXPECT_EQ(log[i].rfind("Trindle v" + ProgramVersion + "  " + c.logged[i], 0), 0u) << log[i];
        }
    }
}

// Run twice over the same folder with /NODUPES and /NOREPLACE: the second
// run stores nothing, and says why for each file.
TEST(BatchAgain, ASecondRunOverTheSameFolderChangesNothing) {
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    testfiles::WriteFile(tree.Path("IN\\A.ZIP"), std::string("a"));
    const std::string arguments = "/FILE=IN\\*.ZIP /DB=UPLOADS /NODUPES /NOREPLACE";
    ASSERT_EQ(e2e::Run(tree.Path(), arguments).out,
              e2e::BannerText() + "A.ZIP: " + kOk + "\r\nNEWFILE.ZIP: " + kOk +
                  "\r\n2 uploaded, 0 duplicates skipped, 0 already in the database, 0 failed.\r\n");
    const e2e::Files before = e2e::Snapshot(tree.Path());
    // A.ZIP changed meanwhile: no longer a duplicate, but its name is there.
    testfiles::WriteFile(tree.Path("IN\\A.ZIP"), std::string("new a"));
    const e2e::Files changed = e2e::Snapshot(tree.Path());
    EXPECT_EQ(e2e::Run(tree.Path(), arguments).out,
              e2e::BannerText() + "A.ZIP: Already in the database; not uploaded.\r\nNEWFILE.ZIP: Already in the "
                                  "database; not uploaded.\r\n0 uploaded, 0 duplicates skipped, 2 already in the "
                                  "database, 0 failed.\r\n");
    EXPECT_EQ(e2e::Differences(e2e::Snapshot(tree.Path()), changed), "");
    (void)before;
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

// Each entry's Superseded mark, in record order.
std::vector<int> Marks(const bbs::Tree& tree) {
    std::vector<int> marks;
    const bbs::Bytes records = testfiles::ReadFile(tree.Path("FDB\\UPLOADS.DAT"));
    for (std::size_t at = 0; at + e2e::kEntrySize <= records.size(); at += e2e::kEntrySize)
        marks.push_back(static_cast<std::int16_t>(records[at + 332] | records[at + 333] << 8));
    return marks;
}

// Runs the batch held by the seam's pause at its copy of `file` (its
// checks done, its commit to come) while `meanwhile` runs; answers the
// batch's run.
e2e::RunResult BatchPausedAt(const std::string& file, const bbs::Tree& tree, const std::string& arguments,
                             const std::function<void()>& meanwhile) {
    testfiles::TempDir signals;
    const fs::path go = signals.path() / "GO", paused = signals.path() / "GO.paused";
    auto batch = std::async(std::launch::async, [&] {
        return e2e::Run(tree.Path(), arguments,
                        {{"TRINDLE_FAULTS", "read@" + file + ":1:pause"},
                         {"TRINDLE_PAUSE", e2e::UnderWine() ? e2e::WindowsPath(go) : go.string()}},
                        e2e::Program::Probe);
    });
    while (!fs::exists(paused) && batch.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    }
    EXPECT_TRUE(fs::exists(paused)) << "never held at the pause";
    meanwhile();
    testfiles::WriteFile(go, std::string("go"));
    return batch.get();
}

void WriteFiles(const bbs::Tree& tree, const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files) {
        fs::create_directories(tree.Path(name).parent_path());
        testfiles::WriteFile(tree.Path(name), bytes);
    }
}

// A batch reads the record file once, and then only what others appended:
// an upload another run commits in the middle of the batch is superseded by
// the batch's file of that name, as it would be file by file; and a second
// batch over the same folder supersedes every entry of the first.
TEST(BatchScan, SupersedesWhatOthersAppendedMeanwhile) {
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    WriteFiles(tree, {{"IN\\A.ZIP", "a"}, {"IN\\B.ZIP", "b"}, {"IN\\C.ZIP", "c"}, {"OTHER\\C.ZIP", "another c"}});
    const std::string arguments = "/FILE=IN\\*.ZIP /DB=UPLOADS";
    const std::string fourUploaded = "A.ZIP: " + kOk + "\r\nB.ZIP: " + kOk + "\r\nC.ZIP: " + kOk +
                                     "\r\nNEWFILE.ZIP: " + kOk + "\r\n4 uploaded, 0 duplicates skipped, 0 failed.\r\n";
    ASSERT_EQ(e2e::Run(tree.Path(), arguments).out, e2e::BannerText() + fourUploaded);

    e2e::RunResult other;
    const e2e::RunResult r =
        BatchPausedAt("IN\\B.ZIP", tree, arguments,
                      [&] { other = e2e::Run(tree.Path(), "/FILE=OTHER\\C.ZIP /DB=UPLOADS"); });
    EXPECT_EQ(other.out, e2e::BannerText() + e2e::kUploaded) << other.started;
    EXPECT_EQ(r.out, e2e::BannerText() + fourUploaded) << r.started;
    EXPECT_EQ(StoredNames(tree), (std::vector<std::string>{"A.ZIP", "B.ZIP", "C.ZIP", "NEWFILE.ZIP", "A.ZIP", "C.ZIP",
                                                           "B.ZIP", "C.ZIP", "NEWFILE.ZIP"}));
    EXPECT_EQ(Marks(tree), (std::vector<int>{1, 1, 1, 1, 0, 1, 0, 0, 0}));
}

// A name or a size the database had no entry of when the batch read it is
// looked for again in each file's commit: what other runs stored in the
// middle of the batch, by its bytes or by its name, is found there.
TEST(BatchScan, FindsDuplicatesAndNamesOthersStoredMeanwhile) {
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    WriteFiles(tree, {{"IN\\A.ZIP", "a"},
                      {"IN\\B.ZIP", "b"},
                      {"IN\\C.ZIP", "unique bytes"},
                      {"OTHER\\D.ZIP", "unique bytes"},
                      {"OTHER\\NEWFILE.ZIP", "another newfile"}});
    std::vector<e2e::RunResult> others;
    // Held at C.ZIP's copy: its checks found no entry of its size, and
    // its commit is where the other run's D.ZIP must be found.
    const std::string arguments = "/FILE=IN\\*.ZIP /DB=UPLOADS /NODUPES /NOREPLACE";
    const e2e::RunResult r = BatchPausedAt("IN\\C.ZIP", tree, arguments, [&] {
        for (const char* file : {"OTHER\\D.ZIP", "OTHER\\NEWFILE.ZIP"})
            others.push_back(e2e::Run(tree.Path(), std::string("/FILE=") + file + " /DB=UPLOADS"));
    });
    for (const e2e::RunResult& other : others) EXPECT_EQ(other.out, e2e::BannerText() + e2e::kUploaded) << other.started;
    EXPECT_EQ(r.out, e2e::BannerText() + "A.ZIP: " + kOk + "\r\nB.ZIP: " + kOk +
                         "\r\nC.ZIP: Duplicate of D.ZIP; not uploaded.\r\nNEWFILE.ZIP: Already in the database; not "
                         "uploaded.\r\n2 uploaded, 1 duplicate skipped, 1 already in the database, 0 failed.\r\n")
        << r.started;
    EXPECT_EQ(StoredNames(tree), (std::vector<std::string>{"A.ZIP", "B.ZIP", "D.ZIP", "NEWFILE.ZIP"}));
    EXPECT_EQ(Marks(tree), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_FALSE(fs::exists(tree.Path("FILES\\C.ZIP"))) << "nothing of a skipped file is left";
}

// What /STRICT refuses in the command line itself ends the run before the
// configuration is loaded: not a byte of the tree changes, not even the
// backup every other run writes. Without /STRICT the same lines upload.
struct StrictCase {
    const char* name;
    const char* arguments;  // /STRICT is added
    std::string printed;
};

const StrictCase kStrictCases[] = {
    {"DescriptionCutByASlash", "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /DESC=either /or",
     "Unknown option: /or (a \" /\" in a value ends the value there)\r\n"},
    {"SwitchSwallowingText", "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /DESC=use /DIZ please",
     "The switch /DIZ takes no value: /DIZ please (a \" /\" in a value ends the value there)\r\n"},
    {"Misspelled", "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /NODUPS",
     "Unknown option: /NODUPS (a \" /\" in a value ends the value there)\r\n"},
    {"GivenTwice", "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /db=NEWFILES", "The option /db is given twice\r\n"},
    {"TextBeforeTheFirstOption", "NEWFILE.ZIP /FILE=IN\\NEWFILE.ZIP /DB=UPLOADS",
     "Not an option: NEWFILE.ZIP (every option begins with \" /\")\r\n"},
};

class Strict : public ::testing::TestWithParam<StrictCase> {};

TEST_P(Strict, RefusesBeforeAnythingIsWritten) {
    const StrictCase& c = GetParam();
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    const e2e::Files before = e2e::Snapshot(tree.Path());
    const e2e::RunResult r = e2e::Run(tree.Path(), std::string(c.arguments) + " /STRICT /ERRORLEVEL");
    EXPECT_EQ(r.out, e2e::BannerText() + c.printed) << r.started;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(e2e::Differences(e2e::Snapshot(tree.Path()), before), "");
    const e2e::RunResult lenient = e2e::Run(tree.Path(), c.arguments);
    EXPECT_EQ(lenient.out, e2e::BannerText() + e2e::kUploaded) << lenient.started;
}

INSTANTIATE_TEST_SUITE_P(Batch, Strict, ::testing::ValuesIn(kStrictCases), tablecases::ByName{});

// A kill anywhere in a batch: the files before the one in hand are
// uploaded, the one in hand is done or not done, nothing of the later ones
// is there; the next run undoes what the kill cut short and uploads. The
// kill comes at each use of a class of calls in turn, over the whole batch.
struct KillClass {
    const char* name;
    const char* calls;
};

class BatchKill : public ::testing::TestWithParam<KillClass> {};

TEST_P(BatchKill, LeavesTheFilesBeforeAndNothingAfter) {
    const KillClass& c = GetParam();
    const std::vector<std::string> order = {"A.ZIP", "B.ZIP", "NEWFILE.ZIP"};
    constexpr int kAtOnce = 4;
    int points = 0;
    for (int first = 1; first < 200; first += kAtOnce) {
        struct Point {
            bbs::Tree tree;
            std::future<e2e::RunResult> run;
        };
        std::vector<Point> batch(kAtOnce);
        for (int i = 0; i < kAtOnce; ++i) {
            Point& p = batch[static_cast<std::size_t>(i)];
            bbs::WriteDefaultTree(p.tree);
            testfiles::WriteFile(p.tree.Path("IN\\A.ZIP"), std::string("file a"));
            testfiles::WriteFile(p.tree.Path("IN\\B.ZIP"), std::string("file b, longer"));
            testfiles::WriteFile(p.tree.Path("IN\\LATER.TXT"), std::string("the next run's"));
            const std::string faults = std::string(c.calls) + ":" + std::to_string(first + i) + ":kill";
            p.run = std::async(std::launch::async, [&p, faults] {
                return e2e::Run(p.tree.Path(), "/FILE=IN\\*.ZIP /DB=UPLOADS", {{"TRINDLE_FAULTS", faults}},
                                e2e::Program::Probe);
            });
        }
        bool past = false;
        for (int i = 0; i < kAtOnce; ++i) {
            Point& p = batch[static_cast<std::size_t>(i)];
            const e2e::RunResult r = p.run.get();
            if (past) continue;
            if (r.err.find(": kill\n") == std::string::npos) {
                past = true;  // the whole batch ran: no later point is met either
                EXPECT_EQ(StoredNames(p.tree), order) << r.out;
                continue;
            }
            ++points;
            SCOPED_TRACE(std::string(c.calls) + " use " + std::to_string(first + i));
            const std::vector<std::string> left = StoredNames(p.tree);
            // The next run: it takes the turn, undoes a cut-short commit, uploads.
            const e2e::RunResult next = e2e::Run(p.tree.Path(), "/FILE=IN\\LATER.TXT /DB=UPLOADS");
            EXPECT_EQ(next.out, e2e::BannerText() + e2e::kUploaded) << next.err;
            std::vector<std::string> stored = StoredNames(p.tree);
            ASSERT_FALSE(stored.empty());
            EXPECT_EQ(stored.back(), "LATER.TXT");
            stored.pop_back();
            // A prefix of the batch's order, no gap, nothing doubled; the
            // entry the kill left half-written is gone.
            ASSERT_LE(stored.size(), order.size());
            EXPECT_TRUE(std::equal(stored.begin(), stored.end(), order.begin())) << ::testing::PrintToString(stored);
            EXPECT_LE(stored.size(), left.size());
            for (const std::string& name : stored)
                EXPECT_EQ(testfiles::ReadFile(p.tree.Path("FILES\\" + name)), testfiles::ReadFile(p.tree.Path("IN\\" + name)))
                    << name;
            // The file in hand, if not stored, left nothing in the file directory.
            for (std::size_t k = stored.size(); k < order.size(); ++k)
                EXPECT_FALSE(testfiles::Exists(p.tree.Path("FILES\\" + order[k]))) << order[k];
            for (const auto& entry : fs::directory_iterator(p.tree.Path("FILES"))) {
                const std::string name = entry.path().filename().string();
                EXPECT_TRUE(std::find(order.begin(), order.end(), name) != order.end() || name == "LATER.TXT")
                    << "left behind: " << name;
            }
        }
        if (past) break;
    }
    EXPECT_GE(points, 3) << "fewer kill points than files";
    RecordProperty("points", points);
    std::printf("%s: %d kill points in the batch\n", c.name, points);
}

INSTANTIATE_TEST_SUITE_P(Batch, BatchKill, ::testing::Values(KillClass{"Rename", "rename"}, KillClass{"Flush", "flush"}),
                         [](const auto& info) { return std::string(info.param.name); });

// /TEST: every check and every read, and not a byte written, the backup
// and the stamp every other run writes included; what would be stored is
// said, and what would be logged is printed.
struct DryRunCase {
    const char* name;
    std::map<std::string, std::string> files;  // beside the default tree's
    const char* arguments;                      // /TEST is added
    std::string printed;                        // after the banner, "<date>" for a log line's time stamp
};

const DryRunCase kDryRunCases[] = {
    {"OneFile", {}, "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /DESC=Tried",
     "Would be entry 1: 24 bytes, \"Tried\". Nothing was written.\r\n"},
    {"ABatchNumbersItsEntries",
     {{"IN\\A.ZIP", "same"}, {"IN\\B.ZIP", "same"}, {"IN\\LIST.TXT", "A.ZIP From the list\r\nbad\\name x\r\n"}},
     "/FILE=IN\\*.ZIP /DB=UPLOADS /LIST=IN\\LIST.TXT",
     "Would log: <date> Trindle v" + ProgramVersion +
         "  modStartup ReadList - IN\\LIST.TXT line 2 skipped: The name \"bad\\name\" holds a path.\r\n"
         "A.ZIP: Would be entry 1: 4 bytes, \"From the list\". Nothing was written.\r\n"
         "B.ZIP: Would be entry 2: 4 bytes, \"NO DESCRIPTION [TRINDLE]\". Nothing was written.\r\n"
         "NEWFILE.ZIP: Would be entry 3: 24 bytes, \"NO DESCRIPTION [TRINDLE]\". Nothing was written.\r\n"
         "3 would be uploaded, 0 duplicates skipped, 0 failed. Nothing was written.\r\n"},
    // What the real run would find in the entries of the batch's earlier
    // files, the dry run finds in those files.
    {"DuplicatesWithinTheBatch",
     {{"IN\\A.ZIP", "same"}, {"IN\\B.ZIP", "same"}, {"IN\\C.ZIP", "size"}},
     "/FILE=IN\\*.ZIP /DB=UPLOADS /NODUPES /NOREPLACE",
     "A.ZIP: Would be entry 1: 4 bytes, \"NO DESCRIPTION [TRINDLE]\". Nothing was written.\r\n"
     "B.ZIP: Duplicate of A.ZIP; not uploaded.\r\n"
     "C.ZIP: Would be entry 2: 4 bytes, \"NO DESCRIPTION [TRINDLE]\". Nothing was written.\r\n"
     "NEWFILE.ZIP: Would be entry 3: 24 bytes, \"NO DESCRIPTION [TRINDLE]\". Nothing was written.\r\n"
     "3 would be uploaded, 1 duplicate skipped, 0 already in the database, 0 failed. Nothing was written.\r\n"},
    {"TheChecksStillRefuse", {}, "/FILE=IN\\NEWFILE.ZIP /DB=NOPE", "Database was not found.\r\n"},
};

class DryRun : public ::testing::TestWithParam<DryRunCase> {};

TEST_P(DryRun, WritesNothingAndSaysWhatItWouldStore) {
    const DryRunCase& c = GetParam();
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    for (const auto& [name, bytes] : c.files) testfiles::WriteFile(tree.Path(name), bytes);
    const e2e::Files before = e2e::Snapshot(tree.Path());
    const e2e::RunResult r = e2e::Run(tree.Path(), std::string(c.arguments) + " /TEST");
    std::string out = r.out;
    // A log line's time stamp: "Ddd yyyy-mm-dd hh:nn:ss".
    for (std::size_t at = out.find("Would log: "); at != std::string::npos; at = out.find("Would log: ", at + 1))
        out.replace(at + 11, 23, "<date>");
    EXPECT_EQ(out, e2e::BannerText() + c.printed) << r.started;
    EXPECT_EQ(e2e::Differences(e2e::Snapshot(tree.Path()), before), "");
}

INSTANTIATE_TEST_SUITE_P(Batch, DryRun, ::testing::ValuesIn(kDryRunCases), tablecases::ByName{});

// A dry run over the database as it is: the entries the file would
// supersede are named, and the numbers follow the last entry.
TEST(DryRunAfterAnUpload, NamesTheEntriesItWouldSupersede) {
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    ASSERT_EQ(e2e::Run(tree.Path(), "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS").out, e2e::BannerText() + e2e::kUploaded);
    const e2e::Files before = e2e::Snapshot(tree.Path());
    const e2e::RunResult r = e2e::Run(tree.Path(), "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /TEST");
    EXPECT_EQ(r.out, e2e::BannerText() +
                         "Would be entry 2: 24 bytes, \"NO DESCRIPTION [TRINDLE]\", superseding entry 1. Nothing was "
                         "written.\r\n");
    EXPECT_EQ(e2e::Differences(e2e::Snapshot(tree.Path()), before), "");
}

// A file the FTP server still holds (share mode 0) is waited for, as one
// file's upload waits, then reported, and the batch goes on with the next.
// Windows only: nothing holds a file so on Linux.
class HeldInABatch : public ::testing::TestWithParam<const char*> {};

TEST_P(HeldInABatch, IsWaitedForReportedAndPassedBy) {
    if (!e2e::UnderWine() || !e2e::HoldFileKnown()) GTEST_SKIP() << "share modes are Windows'";
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    testfiles::WriteFile(tree.Path("IN\\A.ZIP"), std::string("a"));
    testfiles::WriteFile(tree.Path("IN\\B.ZIP"), std::string("still being written"));
    e2e::Hold hold = e2e::StartHold(tree.Path("IN\\B.ZIP"), 60000, e2e::HoldKind::Share);
    ASSERT_EQ(hold.failure, "");
    const e2e::RunResult r =
        e2e::Run(tree.Path(), std::string("/FILE=IN\\*.ZIP /DB=UPLOADS /ERRORLEVEL"), {{"TRINDLE_WAITS", GetParam()}},
                 e2e::Program::Probe);
    EXPECT_TRUE(e2e::ReleaseHold(hold)) << hold.failure;
    EXPECT_EQ(r.out, e2e::BannerText() + "A.ZIP: " + kOk + "\r\nB.ZIP: An error has occurred.\r\nNEWFILE.ZIP: " + kOk +
                         "\r\n2 uploaded, 0 duplicates skipped, 1 failed.\r\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(StoredNames(tree), (std::vector<std::string>{"A.ZIP", "NEWFILE.ZIP"}));
    const std::vector<std::string> log = bbs::LogLines(tree.Path());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("IN\\B.ZIP"), std::string::npos) << log[0];
}

// The wait shortened by the seam: the real one is the single upload's case.
INSTANTIATE_TEST_SUITE_P(Wine, HeldInABatch, ::testing::Values("busy=1500"),
                         [](const auto&) { return std::string("ShortWait"); });

}  // namespace batch_test
