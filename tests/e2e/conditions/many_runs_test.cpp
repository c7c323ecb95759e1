// Many uploads started at the same moment into one database, as the upload
// hooks of FTP and web servers do: nothing may be lost or shared. Every
// entry is stored once with a sequence number of its own, its text where its
// TextOffset points, one queue entry each, the counters advanced once per
// upload, and every file in place and whole. They run in each build, and
// under Wine also both builds at once with a second Wine prefix, the model
// of a second machine: all take turns by the one run lock.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "BbsTree.h"
#include "Harness.h"
#include "common/Program.h"
#include "OtherPrograms.h"
#include "Snapshot.h"
#include "TableCases.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;
using testfiles::Bytes;
using testfiles::GetInt16;
using testfiles::GetInt32;
using testfiles::GetText;

using e2e::kEntrySize;
constexpr int kRuns = 50;

std::string EntryText(const std::string& description) {
    return description + e2e::kPostedBy;
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

struct Upload {
    std::string fileName;     // as stored: upper case
    std::string description;  // unique per run: tells the runs apart
    Bytes contents;
};

// A file body that shows at once whether it was torn or mixed with another:
// every byte depends on the run's number and the position.
Bytes Contents(int run, std::size_t size) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(run * 31 + i / 4096);
    return b;
}

struct Stored {
    Bytes entry;
    std::string text;
};

// Checks everything a set of concurrent uploads must leave behind in the
// default tree (UPLOADS: record file FDB\UPLOADS.DAT, files in FILES, queue
// DATA\SPOOL.NET; DBSEQ.DAT 41, counters 10 and 20 before) and gives the
// stored entries in record order.
void CheckEveryUploadStoredOnce(const bbs::Tree& tree, const std::vector<Upload>& uploads,
                                const Bytes& statsBefore, std::vector<Stored>& stored) {
    const int n = static_cast<int>(uploads.size());
    const Bytes records = testfiles::ReadFile(tree.Path("FDB\\UPLOADS.DAT"));
    EXPECT_EQ(records.size(), n * kEntrySize) << "a record lost, doubled or torn";
    const Bytes texts = testfiles::ReadFile(tree.Path("FDB\\UPLOADS.BIN"));
    const Bytes queue = testfiles::ReadFile(tree.Path("DATA\\SPOOL.NET"));

    std::map<std::string, const Upload*> byDescription;
    std::size_t textBytes = 0;
    for (const Upload& u : uploads) {
        byDescription[u.description] = &u;
        textBytes += EntryText(u.description).size();
    }
    EXPECT_EQ(texts.size(), textBytes);

    stored.clear();
    std::set<std::int32_t> sequenceNumbers;
    std::set<std::string> seen;
    for (std::size_t at = 0; at + kEntrySize <= records.size(); at += kEntrySize) {
        Stored s{testfiles::Slice(records, at, kEntrySize), ""};
        const std::string description = Trimmed(GetText(s.entry, 268, 64));
        SCOPED_TRACE("entry " + std::to_string(at / kEntrySize + 1) + ": " + description);
        EXPECT_TRUE(byDescription.count(description)) << "not one of the uploads";
        EXPECT_TRUE(seen.insert(description).second) << "stored twice";
        sequenceNumbers.insert(GetInt32(s.entry, 256));
        const std::int32_t offset = GetInt32(s.entry, 478), length = GetInt32(s.entry, 482);
        ASSERT_GE(offset, 1);
        ASSERT_LE(static_cast<std::size_t>(offset - 1 + length), texts.size());
        s.text.assign(texts.begin() + offset - 1, texts.begin() + offset - 1 + length);
        EXPECT_EQ(s.text, EntryText(description)) << "TextOffset points at another upload's text";
        if (byDescription.count(description)) {
            EXPECT_EQ(Trimmed(GetText(s.entry, 382, 12)), byDescription[description]->fileName);
        }
        stored.push_back(s);
    }
    EXPECT_EQ(static_cast<int>(sequenceNumbers.size()), n) << "a sequence number handed out twice";
    if (!sequenceNumbers.empty()) {
        EXPECT_EQ(*sequenceNumbers.begin(), 42);
        EXPECT_EQ(*sequenceNumbers.rbegin(), 41 + n);
    }
    EXPECT_EQ(GetInt32(testfiles::ReadFile(tree.Path("DATA\\DBSEQ.DAT")), 0), 41 + n);

    // The queue: each entry exactly as stored, its text right behind it.
    int queued = 0;
    std::size_t at = 0;
    while (at + kEntrySize <= queue.size()) {
        const Bytes entry = testfiles::Slice(queue, at, kEntrySize);
        const std::int32_t length = GetInt32(entry, 482);
        ASSERT_GE(length, 0);
        ASSERT_LE(at + kEntrySize + length, queue.size()) << "queue entry " << queued + 1 << " torn";
        const std::string text(queue.begin() + at + kEntrySize, queue.begin() + at + kEntrySize + length);
        // As appended; a later upload of the same name marks only the stored
        // entry.
        EXPECT_EQ(GetInt16(entry, 332), 0);
        const auto same = std::find_if(stored.begin(), stored.end(), [&](const Stored& s) {
            Bytes unmarked = s.entry;
            testfiles::PutInt16(unmarked, 332, 0);
            return unmarked == entry;
        });
        EXPECT_NE(same, stored.end()) << "queue entry " << queued + 1 << " differs from every stored entry";
        if (same != stored.end()) {
            EXPECT_EQ(text, same->text);
        }
        at += kEntrySize + length;
        ++queued;
    }
    EXPECT_EQ(at, queue.size());
    EXPECT_EQ(queued, n) << "a queue entry lost or doubled";

    const Bytes stats = testfiles::ReadFile(tree.Path("DATA\\STATKOBB.DAT"));
    EXPECT_EQ(GetInt32(stats, 52), 10 + n) << "a count lost";
    EXPECT_EQ(GetInt32(stats, 56), 20 + n) << "a count lost";
    EXPECT_EQ(testfiles::Slice(stats, 0, 52), testfiles::Slice(statsBefore, 0, 52));
    EXPECT_EQ(testfiles::Slice(stats, 60, 28), testfiles::Slice(statsBefore, 60, 28));
}

// Writes each upload's source file as IN\<i>\<name> and runs them all at
// once, run i by runners[i % runners.size()]; every run must report success
// and log nothing.
void UploadAllAtOnce(const bbs::Tree& tree, const std::vector<Upload>& uploads,
                     const std::vector<e2e::Launch>& runners = {e2e::Launch{}}) {
    std::vector<e2e::Launch> launches;
    for (std::size_t i = 0; i < uploads.size(); ++i) {
        const std::string source = "IN\\" + std::to_string(i) + "\\" + uploads[i].fileName;
        fs::create_directories(tree.Path("IN\\" + std::to_string(i)));
        testfiles::WriteFile(tree.Path(source), uploads[i].contents);
        e2e::Launch launch = runners[i % runners.size()];
        launch.arguments = "/FILE=" + source + " /DB=UPLOADS /DESC=" + uploads[i].description;
        launches.push_back(launch);
    }
    const auto start = std::chrono::steady_clock::now();
    const std::vector<e2e::RunResult> runs = e2e::RunAllAtOnce(tree.Path(), launches);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    ::testing::Test::RecordProperty("seconds", static_cast<int>(seconds));
    for (std::size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].out, e2e::BannerText() + e2e::kUploaded)
            << "run " << i << ", status " << runs[i].status << ", standard error: " << runs[i].err;
    EXPECT_FALSE(testfiles::Exists(tree.Path("Z32ERROR.LOG"))) << testfiles::ReadText(tree.Path("Z32ERROR.LOG"));
}

class Stress : public ::testing::Test {
protected:
    void SetUp() override {
        bbs::WriteDefaultTree(tree);
        statsBefore = testfiles::ReadFile(tree.Path("DATA\\STATKOBB.DAT"));
    }

    bbs::Tree tree;
    Bytes statsBefore;
};

// `total` uploads of one size, the first `same` of them under one name.
std::vector<Upload> SomeUnderOneName(int same, int total = kRuns) {
    std::vector<Upload> uploads;
    for (int i = 0; i < total; ++i) {
        const bool isSame = i < same;
        uploads.push_back({isSame ? "SAME.ZIP" : "OTHER" + std::to_string(i) + ".ZIP",
                           (isSame ? "Same name, version " : "Other upload ") + std::to_string(i),
                           Contents(i, 200000)});
    }
    return uploads;
}

// Of the entries stored under SAME.ZIP only the one written last is
// current, and the file in place is that entry's version, whole.
void CheckOneCurrentUnderTheSameName(const bbs::Tree& tree, const std::vector<Stored>& stored, int same) {
    std::vector<const Stored*> sameName;
    for (const Stored& s : stored) {
        if (Trimmed(GetText(s.entry, 382, 12)) == "SAME.ZIP") {
            sameName.push_back(&s);
        } else {
            EXPECT_EQ(GetInt16(s.entry, 332), 0);
        }
    }
    ASSERT_EQ(static_cast<int>(sameName.size()), same);
    for (std::size_t i = 0; i + 1 < sameName.size(); ++i)
        EXPECT_EQ(GetInt16(sameName[i]->entry, 332), 1) << "an older SAME.ZIP entry left current";
    EXPECT_EQ(GetInt16(sameName.back()->entry, 332), 0) << "the last SAME.ZIP entry is not current";

    const std::string current = Trimmed(GetText(sameName.back()->entry, 268, 64));
    const int version = std::atoi(current.substr(current.rfind(' ') + 1).c_str());
    EXPECT_EQ(testfiles::ReadFile(tree.Path("FILES\\SAME.ZIP")), Contents(version, 200000))
        << "the file in place is not the version of the current entry";
    EXPECT_EQ(GetInt32(sameName.back()->entry, 378), 200000);
}

TEST_F(Stress, FiftyDifferentFilesAtOnceAllStoredOnce) {
    std::vector<Upload> uploads;
    for (int i = 0; i < kRuns; ++i)
        uploads.push_back({"F" + std::to_string(i) + ".ZIP", "Stress upload " + std::to_string(i),
                           Contents(i, 1000 + 997 * i)});
    UploadAllAtOnce(tree, uploads);
    std::vector<Stored> stored;
    CheckEveryUploadStoredOnce(tree, uploads, statsBefore, stored);
    for (const Stored& s : stored) EXPECT_EQ(GetInt16(s.entry, 332), 0) << "no name was uploaded twice";
    for (const Upload& u : uploads) {
        SCOPED_TRACE(u.fileName);
        EXPECT_EQ(testfiles::ReadFile(tree.Path("FILES\\" + u.fileName)), u.contents);
    }
}

// Half the runs bring a file of one name: afterwards only the entry written
// last is current, and the file in place is that entry's version, whole.
TEST_F(Stress, TwentyFiveOfFiftyUploadTheSameNameOneStaysCurrent) {
    constexpr int kSame = 25;
    const std::vector<Upload> uploads = SomeUnderOneName(kSame);
    UploadAllAtOnce(tree, uploads);
    std::vector<Stored> stored;
    CheckEveryUploadStoredOnce(tree, uploads, statsBefore, stored);
    CheckOneCurrentUnderTheSameName(tree, stored, kSame);
}

// The same, with the runs taken in turn by the native build, trindle.exe
// and trindle.exe in a second Wine prefix (a wineserver of its own, as on a
// second machine): each kind of run sees the others' run lock.
TEST_F(Stress, BothBuildsAndASecondWinePrefixAtOnceTakeTurns) {
    if (!e2e::UnderWine()) GTEST_SKIP() << "both builds: the Windows build's test run only";
    std::string why;
    const std::string prefix = e2e::SecondWinePrefix(&why);
    ASSERT_NE(prefix, "") << why;
    constexpr int kSame = 25;
    const std::vector<Upload> uploads = SomeUnderOneName(kSame);
    UploadAllAtOnce(tree, uploads, {{"", e2e::Program::NativeTrindle, {}},
                                    {"", e2e::Program::Trindle, {}},
                                    {"", e2e::Program::Trindle, {{"WINEPREFIX", prefix}}}});
    std::vector<Stored> stored;
    CheckEveryUploadStoredOnce(tree, uploads, statsBefore, stored);
    CheckOneCurrentUnderTheSameName(tree, stored, kSame);
}

// The checks above must be able to see what the run lock prevents. A run
// that cannot take the lock now fails and stores nothing, so runs without
// it cannot be had; instead each row damages a good result of uploads at
// once the way two runs interleaved without the lock would, and the checks
// must find it.
struct Damage {
    const char* name;
    std::function<void(const bbs::Tree&)> apply;  // none: the good result, which must pass
    const char* finding;                          // what the checks must say
};

// Six uploads, three of them under SAME.ZIP.
constexpr int kDamageRuns = 6, kDamageSame = 3;

void ChangeFile(const bbs::Tree& tree, const std::string& name, const std::function<void(Bytes&)>& change) {
    Bytes bytes = testfiles::ReadFile(tree.Path(name));
    change(bytes);
    testfiles::WriteFile(tree.Path(name), bytes);
}

// The queue's entries: where each starts.
std::vector<std::size_t> QueueEntries(const Bytes& queue) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i + kEntrySize <= queue.size(); i += kEntrySize + GetInt32(queue, i + 482)) at.push_back(i);
    return at;
}

// A failing case names itself.
void PrintTo(const Damage& c, std::ostream* os) { *os << c.name; }

const Damage kDamages[] = {
    {"None", nullptr, ""},
    // Both read DBSEQ.DAT before either wrote it back.
    {"SequenceNumberTakenTwice",
     [](const bbs::Tree& t) {
         ChangeFile(t, "FDB\\UPLOADS.DAT", [](Bytes& b) { testfiles::PutInt32(b, kEntrySize + 256, GetInt32(b, 256)); });
         ChangeFile(t, "DATA\\DBSEQ.DAT", [](Bytes& b) { testfiles::PutInt32(b, 0, GetInt32(b, 0) - 1); });
     },
     "a sequence number handed out twice"},
    // Both took the description file's length as their TextOffset: the
    // later text overwrote the earlier.
    {"TextOffsetShared",
     [](const bbs::Tree& t) {
         ChangeFile(t, "FDB\\UPLOADS.DAT", [](Bytes& b) { testfiles::PutInt32(b, kEntrySize + 478, GetInt32(b, 478)); });
     },
     "TextOffset points at another upload's text"},
    // Both appended at the same record position.
    {"RecordOverwritten",
     [](const bbs::Tree& t) { ChangeFile(t, "FDB\\UPLOADS.DAT", [](Bytes& b) { b.resize(b.size() - kEntrySize); }); },
     "a record lost, doubled or torn"},
    // Two writes of one record position mixed.
    {"RecordTorn",
     [](const bbs::Tree& t) {
         ChangeFile(t, "FDB\\UPLOADS.DAT", [](Bytes& b) {
             std::copy(b.begin() + kEntrySize + 200, b.begin() + 2 * kEntrySize, b.begin() + 200);
         });
     },
     "stored twice"},
    {"QueueEntryLost",
     [](const bbs::Tree& t) {
         ChangeFile(t, "DATA\\SPOOL.NET", [](Bytes& b) { b.resize(QueueEntries(b).back()); });
     },
     "a queue entry lost or doubled"},
    // Both read the statistics before either wrote them back.
    {"CountLost",
     [](const bbs::Tree& t) {
         ChangeFile(t, "DATA\\STATKOBB.DAT", [](Bytes& b) { testfiles::PutInt32(b, 52, GetInt32(b, 52) - 1); });
     },
     "a count lost"},
    // A run marked the older entries before another's entry was stored.
    {"TwoCurrentUnderOneName",
     [](const bbs::Tree& t) {
         ChangeFile(t, "FDB\\UPLOADS.DAT", [](Bytes& b) {
             for (std::size_t at = 0; at + kEntrySize <= b.size(); at += kEntrySize)
                 if (GetInt16(b, at + 332) == 1) {
                     testfiles::PutInt16(b, at + 332, 0);
                     break;
                 }
         });
     },
     "an older SAME.ZIP entry left current"},
    // The copies were renamed into place in another order than the entries
    // were stored.
    {"OlderVersionInPlace",
     [](const bbs::Tree& t) {
         const Bytes inPlace = testfiles::ReadFile(t.Path("FILES\\SAME.ZIP"));
         for (int v = 0; v < kDamageSame; ++v)
             if (Contents(v, 200000) != inPlace) {
                 testfiles::WriteFile(t.Path("FILES\\SAME.ZIP"), Contents(v, 200000));
                 break;
             }
     },
     "the file in place is not the version of the current entry"},
};

class StressCheck : public ::testing::TestWithParam<Damage> {
protected:
    // The good result, made once for the table: the uploads at once in the
    // build under test.
    struct Good {
        bbs::Tree tree;
        Bytes statsBefore;
        std::vector<Upload> uploads = SomeUnderOneName(kDamageSame, kDamageRuns);
    };
    static void SetUpTestSuite() {
        good_ = new Good;
        bbs::WriteDefaultTree(good_->tree);
        good_->statsBefore = testfiles::ReadFile(good_->tree.Path("DATA\\STATKOBB.DAT"));
        UploadAllAtOnce(good_->tree, good_->uploads);
    }
    static void TearDownTestSuite() {
        delete good_;
        good_ = nullptr;
    }
    static Good* good_;
};

StressCheck::Good* StressCheck::good_ = nullptr;

TEST_P(StressCheck, FindsWhatTwoRunsWithoutTheRunLockWouldLeave) {
    const Damage& d = GetParam();
    bbs::Tree tree;
    fs::copy(good_->tree.Path(), tree.Path(), fs::copy_options::recursive);
    if (d.apply) d.apply(tree);

    ::testing::TestPartResultArray findings;
    {
        const ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &findings);
        std::vector<Stored> stored;
        CheckEveryUploadStoredOnce(tree, good_->uploads, good_->statsBefore, stored);
        CheckOneCurrentUnderTheSameName(tree, stored, kDamageSame);
    }
    std::string found;
    for (int i = 0; i < findings.size(); ++i) found += findings.GetTestPartResult(i).message() + std::string("\n");
    if (d.apply)
        EXPECT_NE(found.find(d.finding), std::string::npos) << "the checks did not see it; they found:\n" << found;
    else
        EXPECT_EQ(found, "") << "the good result does not pass";
}

INSTANTIATE_TEST_SUITE_P(Stress, StressCheck, ::testing::ValuesIn(kDamages), tablecases::ByName{});

}  // namespace
