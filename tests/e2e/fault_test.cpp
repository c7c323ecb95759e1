// Every failure point of an upload, one table: a host file that cannot be
// opened, read or written, another program holding a file, a byte range
// locked by the BBS, a disk that fills up before or part way through a
// write, a counter at its limit, a run lock that cannot be taken. Each case
// checks the printed ending, the one log line, and that the BBS's files hold
// exactly what the steps before the failure wrote, and nothing else.
//
// The faults come from the fault seam under platform.h (TRINDLE_FAULTS, read
// by trindle_probe): a case names operation classes, so the same table runs
// natively and under Wine. Cases without a fault (a directory where a file
// belongs, a full counter) run trindle itself. A real read-only file and a
// real full disk (ulimit -f) check the seam against the system, natively.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BbsTree.h"
#include "Harness.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;
using bbs::Bytes;
using testfiles::GetInt16;
using testfiles::GetInt32;
using Files = std::map<std::string, Bytes>;

constexpr std::size_t kEntry = 582;
const std::string kName = "NEWFILE.ZIP";
const std::string kText = "Fault test\r\n\r\nPosted by Trindle v1.7.130628\r\n";
const char* const kArguments = "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /DESC=Fault test";
const char* const kMoving = "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /DESC=Fault test /MOVE";
const char* const kSuccess = "File successfully uploaded.";
const char* const kFailure = "An error has occurred.";
constexpr int kEvery = 1000;  // every older entry of the name

// A write cut short by a full disk: the file that holds its first bytes.
enum class Cut { None, Entry, Text };
// The uploaded file afterwards.
enum class Source { Kept, Removed, Emptied };

// What the steps before the failure wrote, by step.
struct Left {
    int marked = 0;          // older entries of the name marked, in record order
    bool numbered = false;   // DBSEQ.DAT advanced to 42
    bool copied = false;     // FILES\NEWFILE.ZIP holds the upload
    bool stored = false;     // the new entry is the record file's last
    bool described = false;  // its text is at the end of UPLOADS.BIN
    bool queued = false;     // SPOOL.NET holds entry and text
    bool counted = false;    // the two counters advanced
    Cut cut = Cut::None;
    Source source = Source::Kept;
};

// The steps of an upload in their order; Through(step) is what a failure
// right after that step leaves.
enum class Step { None, Marked, Numbered, Copied, Stored, Described, Queued, Counted };
Left Through(Step last) {
    Left left;
    left.marked = last >= Step::Marked ? kEvery : 0;
    left.numbered = last >= Step::Numbered;
    left.copied = last >= Step::Copied;
    left.stored = last >= Step::Stored;
    left.described = last >= Step::Described;
    left.queued = last >= Step::Queued;
    left.counted = last >= Step::Counted;
    return left;
}
Left Marked(int entries) {
    Left left;
    left.marked = entries;
    return left;
}
Left Unnumbered(Left left) {
    left.numbered = false;
    return left;
}
Left CutShort(Left left, Cut cut) {
    left.cut = cut;
    return left;
}
Left Moved(Left left, Source source) {
    left.source = source;
    return left;
}

using Arrange = std::function<void(const bbs::Tree&)>;

struct Case {
    const char* name;
    const char* faults;  // TRINDLE_FAULTS for trindle_probe; "" runs trindle
    Arrange arrange;     // changes to the default tree; nullptr for none
    const char* ending;
    const char* logged;  // "module procedure" of the one log line; "" for none
    Left left;
    const char* arguments = kArguments;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// ---------------------------------------------------------------- trees

void ReplaceByDirectory(const bbs::Tree& t, const std::string& file) {
    fs::remove(t.Path(file));
    fs::create_directory(t.Path(file));
}

void MakeReadOnly(const fs::path& file) {
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

Arrange DirectoryAt(std::string file) {
    return [file](const bbs::Tree& t) { ReplaceByDirectory(t, file); };
}

Arrange FileAt(std::string file, std::string bytes) {
    return [file, bytes](const bbs::Tree& t) { testfiles::WriteFile(t.Path(file), bytes); };
}

Arrange CounterAtItsLimit(std::size_t offset) {
    return [offset](const bbs::Tree& t) {
        Bytes stats = testfiles::ReadFile(t.Path("DATA\\STATKOBB.DAT"));
        testfiles::PutInt32(stats, offset, 2147483647);
        testfiles::WriteFile(t.Path("DATA\\STATKOBB.DAT"), stats);
    };
}

// The default tree, and in UPLOADS an older entry of the uploaded name,
// which the upload marks, and another.
void WriteTree(const bbs::Tree& tree, const Arrange& arrange) {
    bbs::WriteDefaultTree(tree);
    testfiles::WriteFile(tree.Path("FDB\\UPLOADS.DAT"), bbs::Join({bbs::FileEntryRecord(kName, 0, 0x11),
                                                                    bbs::FileEntryRecord("OTHER.ZIP", 0, 0x22)}));
    if (arrange) arrange(tree);
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string TrimSpaces(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The record file with the first `count` unmarked entries of the name
// marked, as the marking leaves it.
Bytes WithMarks(Bytes records, int count) {
    for (std::size_t at = 0; count > 0 && at + kEntry <= records.size(); at += kEntry) {
        const Bytes entry = testfiles::Slice(records, at, kEntry);
        if (Upper(TrimSpaces(testfiles::GetText(entry, 382, 12))) != kName || GetInt16(entry, 332) == 1) continue;
        testfiles::PutInt16(records, at + 332, 1);
        --count;
    }
    return records;
}

// ---------------------------------------------------------------- checks

struct Before {
    Files files;
    std::int32_t textOffset = 1;  // the description file's size + 1 (1 when it is no file)
};

Before TakeBefore(const bbs::Tree& tree) {
    Before before;
    before.files = bbs::Snapshot(tree.Path());
    const fs::path texts = tree.Path("FDB\\UPLOADS.BIN");
    if (fs::is_regular_file(texts)) before.textOffset = static_cast<std::int32_t>(fs::file_size(texts)) + 1;
    return before;
}

// Checks the tree after the run against the one before it and what the case
// says the steps before the failure left.
void CheckLeftBehind(const bbs::Tree& tree, const Before& before, const Left& left) {
    Files after = bbs::Snapshot(tree.Path());
    // Every run rewrites these, whatever becomes of the upload.
    for (const char* always : {"Z32ERROR.LOG", "SYSPATHS.BAK", "Z32DATA.DAT"}) after.erase(always);
    auto was = [&](const std::string& name) { return before.files.count(name) ? before.files.at(name) : Bytes{}; };

    auto expectAt = [&](const std::string& name, bool changed, const std::function<void(const Bytes&)>& check) {
        SCOPED_TRACE(name);
        const auto then = before.files.find(name);
        const auto now = after.find(name);
        if (!changed) {
            ASSERT_EQ(now != after.end(), then != before.files.end());
            if (now != after.end()) {
                EXPECT_EQ(now->second, then->second) << "changed by a step that did not run";
            }
        } else {
            ASSERT_NE(now, after.end());
            check(now->second);
        }
        after.erase(name);
    };

    const Bytes source = was("IN/NEWFILE.ZIP");
    const Bytes marked = WithMarks(was("FDB/UPLOADS.DAT"), left.marked);
    Bytes newEntry;
    expectAt("FDB/UPLOADS.DAT", marked != was("FDB/UPLOADS.DAT") || left.stored || left.cut == Cut::Entry,
             [&](const Bytes& records) {
                 EXPECT_EQ(testfiles::Slice(records, 0, marked.size()), marked);
                 if (left.cut == Cut::Entry) {
                     // Less than a record, which no reader counts and the
                     // next append overwrites.
                     EXPECT_GT(records.size(), marked.size());
                     EXPECT_LT(records.size(), marked.size() + kEntry);
                     return;
                 }
                 ASSERT_EQ(records.size(), marked.size() + (left.stored ? kEntry : 0));
                 if (!left.stored) return;
                 newEntry = testfiles::Slice(records, marked.size(), kEntry);
                 EXPECT_EQ(GetInt32(newEntry, 256), left.numbered ? 42 : 0);
                 EXPECT_EQ(GetInt32(newEntry, 378), static_cast<std::int32_t>(source.size()));
                 EXPECT_EQ(testfiles::GetText(newEntry, 382, 12), kName + " ");
                 // Where the text belongs, whether or not it arrived there.
                 EXPECT_EQ(GetInt32(newEntry, 478), before.textOffset);
                 EXPECT_EQ(GetInt32(newEntry, 482), static_cast<std::int32_t>(kText.size()));
             });
    expectAt("DATA/DBSEQ.DAT", left.numbered, [](const Bytes& seq) { EXPECT_EQ(GetInt32(seq, 0), 42); });
    expectAt("FILES/NEWFILE.ZIP", left.copied, [&](const Bytes& file) { EXPECT_EQ(file, source); });
    if (left.source == Source::Removed) {
        EXPECT_EQ(after.erase("IN/NEWFILE.ZIP"), 0u) << "the moved file is still there";
    } else {
        expectAt("IN/NEWFILE.ZIP", left.source == Source::Emptied,
                 [](const Bytes& file) { EXPECT_TRUE(file.empty()); });
    }
    const Bytes oldTexts = was("FDB/UPLOADS.BIN");
    expectAt("FDB/UPLOADS.BIN", left.described || left.cut == Cut::Text, [&](const Bytes& texts) {
        EXPECT_EQ(testfiles::Slice(texts, 0, oldTexts.size()), oldTexts);
        const std::string added(texts.begin() + std::min(oldTexts.size(), texts.size()), texts.end());
        if (left.cut == Cut::Text) {
            EXPECT_FALSE(added.empty());
            EXPECT_LT(added.size(), kText.size());
            EXPECT_EQ(added, kText.substr(0, added.size()));
        } else {
            EXPECT_EQ(added, kText);
        }
    });
    const Bytes oldQueue = was("DATA/SPOOL.NET");
    expectAt("DATA/SPOOL.NET", left.queued, [&](const Bytes& queue) {
        ASSERT_EQ(queue.size(), oldQueue.size() + kEntry + kText.size());
        EXPECT_EQ(testfiles::Slice(queue, 0, oldQueue.size()), oldQueue);
        EXPECT_EQ(testfiles::Slice(queue, oldQueue.size(), kEntry), newEntry);
        EXPECT_EQ(std::string(queue.end() - kText.size(), queue.end()), kText);
    });
    const Bytes oldStats = was("DATA/STATKOBB.DAT");
    expectAt("DATA/STATKOBB.DAT", left.counted, [&](const Bytes& stats) {
        Bytes expected = oldStats.size() == 88 ? oldStats : Bytes(88, 0);
        testfiles::PutInt32(expected, 52, GetInt32(expected, 52) + 1);
        testfiles::PutInt32(expected, 56, GetInt32(expected, 56) + 1);
        EXPECT_EQ(stats, expected);
    });
    for (const auto& [name, bytes] : after) {
        const auto then = before.files.find(name);
        EXPECT_TRUE(then != before.files.end() && then->second == bytes) << name << " changed unexpectedly";
    }
}

// The log lines, with the tree's own directory written as "<BBS>".
std::vector<std::string> LogLines(const bbs::Tree& tree) {
    std::vector<std::string> lines = bbs::LogLines(tree.Path());
    const std::string root = tree.Host();
    for (std::string& line : lines)
        for (std::size_t at = line.find(root); at != std::string::npos; at = line.find(root, at))
            line.replace(at, root.size(), "<BBS>");
    return lines;
}

void CheckEndingAndLog(const Case& c, const std::string& printed, const std::vector<std::string>& log) {
    EXPECT_EQ(printed, e2e::BannerText() + c.ending + "\r\n");
    if (!*c.logged) {
        EXPECT_TRUE(log.empty()) << log.front();
    } else {
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind(std::string("Trindle v1.7.130628  ") + c.logged + " - ", 0), 0u) << log[0];
    }
}

// Runs the case in a fresh tree and checks ending, log and what is left;
// gives the log lines.
std::vector<std::string> RunCase(const Case& c) {
    bbs::Tree tree;
    WriteTree(tree, c.arrange);
    const Before before = TakeBefore(tree);
    const bool seam = *c.faults != '\0';
    const e2e::RunResult r =
        seam ? e2e::Run(tree.Path(), c.arguments, {{"TRINDLE_FAULTS", c.faults}}, e2e::Program::Probe)
             : e2e::Run(tree.Path(), c.arguments);
    EXPECT_EQ(r.status, 0);
    if (seam) {
        // The probe names every fault it meets on standard error.
        EXPECT_NE(r.err.find("fault: "), std::string::npos) << "the fault was never met: " << r.err;
    } else {
        EXPECT_EQ(r.err, "");
    }
    const std::vector<std::string> log = LogLines(tree);
    CheckEndingAndLog(c, r.out, log);
    CheckLeftBehind(tree, before, c.left);
    return log;
}

// ---------------------------------------------------------------- the table

const Case kCases[] = {
    // Marking the older entries (the record file is opened, read and written).
    {"RecordFileCannotBeOpened", "open@FDB\\UPLOADS.DAT:1:access-denied", nullptr, kFailure, "modStartup Main",
     Through(Step::None)},
    {"RecordFileHeldByAnotherProgram", "open@FDB\\UPLOADS.DAT:1:sharing-violation", nullptr, kFailure,
     "modStartup Main", Through(Step::None)},
    {"RecordFileIsADirectory", "", DirectoryAt("FDB\\UPLOADS.DAT"), kFailure, "modStartup Main",
     Through(Step::None)},
    {"RecordFileLengthCannotBeRead", "size@FDB\\UPLOADS.DAT:1:io-error", nullptr, kFailure, "modStartup Main",
     Through(Step::None)},
    {"RecordFileCannotBeRead", "read@FDB\\UPLOADS.DAT:1:io-error", nullptr, kFailure, "modStartup Main",
     Through(Step::None)},
    {"MarkLockedByTheBbs", "write@FDB\\UPLOADS.DAT:1:lock-violation", nullptr, kFailure, "modStartup Main",
     Through(Step::None)},
    // Two older entries of the name: the first stays marked.
    {"SecondMarkCannotBeWritten", "write@FDB\\UPLOADS.DAT:2:disk-full",
     [](const bbs::Tree& t) {
         testfiles::WriteFile(t.Path("FDB\\UPLOADS.DAT"), bbs::Join({bbs::FileEntryRecord(kName, 0, 0x11),
                                                                       bbs::FileEntryRecord("OTHER.ZIP", 0, 0x22),
                                                                       bbs::FileEntryRecord("newfile.zip", 0, 0x33)}));
     },
     kFailure, "modStartup Main", Marked(1)},
    // The entry's time needs the zone's offset.
    {"TimeZoneCannotBeRead", "zone:1:io-error", nullptr, kFailure, "modStartup Main", Through(Step::Marked)},
    // The sequence number: logged, and the upload goes on with 0.
    {"SequenceFileCannotBeOpened", "open@DATA\\DBSEQ.DAT:1:access-denied", nullptr, kSuccess, "modZolt GetSeqNum",
     Unnumbered(Through(Step::Counted))},
    {"SequenceFileIsADirectory", "", DirectoryAt("DATA\\DBSEQ.DAT"), kSuccess, "modZolt GetSeqNum",
     Unnumbered(Through(Step::Counted))},
    {"SequenceNumberCannotBeWritten", "write@DATA\\DBSEQ.DAT:1:disk-full", nullptr, kSuccess, "modZolt GetSeqNum",
     Unnumbered(Through(Step::Counted))},
    // The copy into the database directory, over an older file of the name
    // that must then stay as it was.
    {"CopyTargetCannotBeOpened", "copy,open@FILES\\NEWFILE.ZIP:1:access-denied",
     FileAt("FILES\\NEWFILE.ZIP", "an older copy"), kFailure, "modStartup Main", Through(Step::Numbered)},
    {"CopyTargetCannotBeOpenedWhenMoving", "copy,open@FILES\\NEWFILE.ZIP:1:access-denied",
     FileAt("FILES\\NEWFILE.ZIP", "an older copy"), kFailure, "modStartup Main", Through(Step::Numbered), kMoving},
    {"CopyTargetHeldByAnotherProgram", "copy,open@FILES\\NEWFILE.ZIP:1:sharing-violation",
     FileAt("FILES\\NEWFILE.ZIP", "an older copy"), kFailure, "modStartup Main", Through(Step::Numbered)},
    {"DiskFullWhileCopying", "copy,write@FILES\\NEWFILE.ZIP:1:disk-full", nullptr, kFailure, "modStartup Main",
     Through(Step::Numbered)},
    // A move whose source cannot be deleted has already emptied it.
    {"MovedFileCannotBeDeleted", "delete@IN\\NEWFILE.ZIP:1:sharing-violation", nullptr, kSuccess, "",
     Moved(Through(Step::Counted), Source::Emptied), kMoving},
    // The new entry.
    {"RecordFileCannotBeOpenedForTheEntry", "open@FDB\\UPLOADS.DAT:2:access-denied", nullptr, kFailure,
     "modStartup Main", Through(Step::Copied)},
    // Nothing is rolled back: the moved file stays moved.
    {"RecordFileCannotBeOpenedForTheEntryAfterAMove", "open@FDB\\UPLOADS.DAT:2:access-denied", nullptr, kFailure,
     "modStartup Main", Moved(Through(Step::Copied), Source::Removed), kMoving},
    {"DiskFullWhileAppendingTheEntry", "write@FDB\\UPLOADS.DAT:2:disk-full", nullptr, kFailure, "modStartup Main",
     Through(Step::Copied)},
    {"DiskFullPartWayThroughTheEntry", "write@FDB\\UPLOADS.DAT:2:short-write", nullptr, kFailure, "modStartup Main",
     CutShort(Through(Step::Copied), Cut::Entry)},
    // The entry's text: the entry stays and points where the text belongs.
    {"DescriptionFileCannotBeOpened", "open@FDB\\UPLOADS.BIN:1:access-denied",
     FileAt("FDB\\UPLOADS.BIN", "older texts"), kFailure, "modStartup Main", Through(Step::Stored)},
    {"DescriptionFileIsADirectory", "", DirectoryAt("FDB\\UPLOADS.BIN"), kFailure, "modStartup Main",
     Through(Step::Stored)},
    {"DiskFullWhileAppendingTheText", "write@FDB\\UPLOADS.BIN:1:disk-full",
     FileAt("FDB\\UPLOADS.BIN", "older texts"), kFailure, "modStartup Main", Through(Step::Stored)},
    {"DiskFullPartWayThroughTheText", "write@FDB\\UPLOADS.BIN:1:short-write",
     FileAt("FDB\\UPLOADS.BIN", "older texts"), kFailure, "modStartup Main",
     CutShort(Through(Step::Stored), Cut::Text)},
    // The queue: entry and text go in one write, and a write cut short is cut
    // off again, so that no torn entry shifts the entries queued after it.
    {"QueueFileCannotBeOpened", "open@DATA\\SPOOL.NET:1:access-denied",
     FileAt("DATA\\SPOOL.NET", "older queue entries"), kFailure, "modStartup Main", Through(Step::Described)},
    {"QueueFileHeldByAnotherProgram", "open@DATA\\SPOOL.NET:1:sharing-violation",
     FileAt("DATA\\SPOOL.NET", "older queue entries"), kFailure, "modStartup Main", Through(Step::Described)},
    {"QueueFileIsADirectory", "", DirectoryAt("DATA\\SPOOL.NET"), kFailure, "modStartup Main",
     Through(Step::Described)},
    {"QueueLengthCannotBeRead", "size@DATA\\SPOOL.NET:1:io-error", FileAt("DATA\\SPOOL.NET", "older queue entries"),
     kFailure, "modStartup Main", Through(Step::Described)},
    {"DiskFullPartWayThroughTheQueueEntry", "write@DATA\\SPOOL.NET:1:short-write",
     FileAt("DATA\\SPOOL.NET", std::string(1200, 'q')), kFailure, "modStartup Main", Through(Step::Described)},
    // The statistics: counted only when they could be read; a failed write
    // is logged and the upload still succeeds; a full counter is a failure.
    {"StatisticsCannotBeRead", "read@DATA\\STATKOBB.DAT:1:io-error", nullptr, kSuccess, "modZolt GetStatKobbDat",
     Through(Step::Queued)},
    {"StatisticsAreADirectory", "", DirectoryAt("DATA\\STATKOBB.DAT"), kSuccess, "modZolt GetStatKobbDat",
     Through(Step::Queued)},
    {"StatisticsCannotBeOpenedForWriting", "open@DATA\\STATKOBB.DAT:2:access-denied", nullptr, kSuccess,
     "modZolt PutStatKobbDat", Through(Step::Queued)},
    {"DiskFullWhileCounting", "write@DATA\\STATKOBB.DAT:1:disk-full", nullptr, kSuccess, "modZolt PutStatKobbDat",
     Through(Step::Queued)},
    {"FirstCounterAtItsLimit", "", CounterAtItsLimit(52), kFailure, "modStartup Main", Through(Step::Queued)},
    {"SecondCounterAtItsLimit", "", CounterAtItsLimit(56), kFailure, "modStartup Main", Through(Step::Queued)},
    // A new statistics file: zeros, and both counters 1.
    {"StatisticsMissing", "", [](const bbs::Tree& t) { fs::remove(t.Path("DATA\\STATKOBB.DAT")); }, kSuccess, "",
     Through(Step::Counted)},
    // Around the transaction.
    {"RunLockCannotBeTaken", "lock:1+:access-denied", nullptr, kSuccess, "modStartup Main", Through(Step::Counted)},
    {"ErrorLogCannotBeWrittenEither", "open@FDB\\UPLOADS.DAT:1:access-denied;open@Z32ERROR.LOG:1+:disk-full",
     nullptr, kFailure, "", Through(Step::None)},
};

class FaultTable : public ::testing::TestWithParam<Case> {};

TEST_P(FaultTable, LeavesExactlyWhatTheStepsBeforeTheFailureWrote) { RunCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Upload, FaultTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- every failure point

// What any one failure may leave: each step's work whole or not at all, and
// done only when every step before it was (nothing is rolled back, and
// nothing runs out of order), with one ending line and, for the error path,
// a log line.
void CheckAnyFailurePoint(const bbs::Tree& tree, const Before& before, const e2e::RunResult& r) {
    const std::string banner = e2e::BannerText();
    ASSERT_EQ(r.out.rfind(banner, 0), 0u) << r.out;
    const std::string ending = r.out.substr(banner.size());
    ASSERT_GE(ending.size(), 2u);
    EXPECT_EQ(ending.find("\r\n"), ending.size() - 2) << "one ending line: " << ending;
    const std::vector<std::string> log = LogLines(tree);
    if (ending == std::string(kFailure) + "\r\n" && r.err.find("Z32ERROR.LOG") == std::string::npos) {
        EXPECT_FALSE(log.empty()) << "the error path logs";
    }

    Files after = bbs::Snapshot(tree.Path());
    for (const char* always : {"Z32ERROR.LOG", "SYSPATHS.BAK", "Z32DATA.DAT"}) after.erase(always);
    auto take = [&](const std::string& name) {
        Bytes bytes;
        if (const auto found = after.find(name); found != after.end()) {
            bytes = found->second;
            after.erase(found);
        }
        return bytes;
    };
    auto was = [&](const std::string& name) { return before.files.count(name) ? before.files.at(name) : Bytes{}; };

    const Bytes oldRecords = was("FDB/UPLOADS.DAT"), records = take("FDB/UPLOADS.DAT");
    const Bytes marked = WithMarks(oldRecords, kEvery);
    const Bytes prefix = testfiles::Slice(records, 0, oldRecords.size());
    EXPECT_TRUE(prefix == oldRecords || prefix == marked) << "older entries changed otherwise than marked";
    EXPECT_TRUE(records.size() == oldRecords.size() || records.size() == oldRecords.size() + kEntry)
        << "a torn entry: " << records.size();
    const bool stored = records.size() == oldRecords.size() + kEntry;
    const Bytes entry = stored ? testfiles::Slice(records, oldRecords.size(), kEntry) : Bytes{};

    const Bytes sequence = take("DATA/DBSEQ.DAT");
    EXPECT_TRUE(sequence == was("DATA/DBSEQ.DAT") || GetInt32(sequence, 0) == 42);
    const Bytes copy = take("FILES/NEWFILE.ZIP");
    const bool copied = !copy.empty();
    if (copied) {
        EXPECT_EQ(copy, was("IN/NEWFILE.ZIP")) << "a torn copy";
    }
    const Bytes texts = take("FDB/UPLOADS.BIN");
    EXPECT_TRUE(texts.empty() || texts == Bytes(kText.begin(), kText.end())) << "a torn text";
    const bool described = !texts.empty();
    const Bytes queue = take("DATA/SPOOL.NET");
    const bool queued = !queue.empty();
    if (queued) {
        EXPECT_EQ(queue, bbs::Join({entry, Bytes(kText.begin(), kText.end())})) << "a torn or foreign queue entry";
    }
    const Bytes oldStats = was("DATA/STATKOBB.DAT"), stats = take("DATA/STATKOBB.DAT");
    Bytes countedStats = oldStats;
    testfiles::PutInt32(countedStats, 52, GetInt32(oldStats, 52) + 1);
    testfiles::PutInt32(countedStats, 56, GetInt32(oldStats, 56) + 1);
    EXPECT_TRUE(stats == oldStats || stats == countedStats) << "statistics changed otherwise than counted";
    const bool counted = stats == countedStats;

    if (stored) {
        EXPECT_EQ(prefix, marked) << "stored before the marking ended";
        EXPECT_TRUE(copied) << "stored without the file";
    }
    if (described) EXPECT_TRUE(stored) << "a text without its entry";
    if (queued) EXPECT_TRUE(described) << "queued before the text was stored";
    if (counted) EXPECT_TRUE(queued) << "counted before it was queued";
    if (ending == std::string(kSuccess) + "\r\n") EXPECT_TRUE(queued) << "success without the queue entry";
    for (const auto& [name, bytes] : after) {
        const auto then = before.files.find(name);
        EXPECT_TRUE(then != before.files.end() && then->second == bytes) << name << " changed unexpectedly";
    }
}

struct Sweep {
    const char* name;
    const char* calls;  // the classes whose uses fail in turn
};
void PrintTo(const Sweep& c, std::ostream* os) { *os << c.name; }

class EveryFailurePoint : public ::testing::TestWithParam<Sweep> {};

// The upload with its Nth use of the class failing, for N = 1, 2, ... until
// a run no longer meets the fault; that run must be a whole upload.
TEST_P(EveryFailurePoint, LeavesOnlyWholeStepsInTheirOrder) {
    const Sweep& sweep = GetParam();
    int failurePoints = 0;
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 400) << "the run never got past its faults";
        bbs::Tree tree;
        WriteTree(tree, nullptr);
        const Before before = TakeBefore(tree);
        const std::string faults = std::string(sweep.calls) + ":" + std::to_string(n) + ":io-error";
        const e2e::RunResult r =
            e2e::Run(tree.Path(), kArguments, {{"TRINDLE_FAULTS", faults}}, e2e::Program::Probe);
        if (r.err.find("fault: ") == std::string::npos) {
            SCOPED_TRACE("no fault met at use " + std::to_string(n));
            CheckEndingAndLog({"Whole", "", nullptr, kSuccess, "", Through(Step::Counted)}, r.out, LogLines(tree));
            CheckLeftBehind(tree, before, Through(Step::Counted));
            break;
        }
        SCOPED_TRACE(faults + ", " + r.err);
        CheckAnyFailurePoint(tree, before, r);
        ++failurePoints;
    }
    RecordProperty("failurePoints", failurePoints);
    std::printf("%s: %d failure points\n", sweep.name, failurePoints);
}

INSTANTIATE_TEST_SUITE_P(Upload, EveryFailurePoint,
                         ::testing::Values(Sweep{"Open", "open"}, Sweep{"Read", "read"}, Sweep{"Write", "write"},
                                           Sweep{"Size", "size"}, Sweep{"Truncate", "truncate"},
                                           Sweep{"Stat", "stat"}, Sweep{"List", "list"}, Sweep{"Copy", "copy"},
                                           Sweep{"Delete", "delete"}, Sweep{"Chdir", "chdir"},
                                           Sweep{"Lock", "lock"}, Sweep{"Close", "close"},
                                           Sweep{"Zone", "zone"}, Sweep{"Clock", "clock"},
                                           Sweep{"Resolve", "resolve"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the seam against the system

const Case& CaseNamed(const std::string& name) {
    for (const Case& c : kCases)
        if (name == c.name) return c;
    throw std::runtime_error("no case " + name);
}

std::string Quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The native program under a file-size limit, with SIGXFSZ ignored so that
// a write past the limit fails with EFBIG as on a full disk.
std::string RunWithSizeLimit(const fs::path& cwd, std::uint32_t blocks) {
    testfiles::TempDir io;
    const std::string out = (io.path() / "out").string();
    std::string command = "cd " + Quote(cwd.string()) + " && ulimit -f " + std::to_string(blocks) +
                          " && trap '' XFSZ && " + Quote(std::getenv("TRINDLE_PROGRAM"));
    for (const char* word : {"/FILE=IN\\NEWFILE.ZIP", "/DB=UPLOADS", "/DESC=Fault", "test"})
        command += " " + Quote(word);
    std::system(("sh -c " + Quote(command + " > " + Quote(out) + " 2>&1 < /dev/null")).c_str());
    return testfiles::ReadText(out);
}

// The system's own text in a log line ("... - <text> (<file>)"), left out.
std::string WithoutSystemText(const std::string& line) {
    const std::size_t start = line.find(" - "), end = line.rfind(" (");
    if (start == std::string::npos || end == std::string::npos || end < start) return line;
    return line.substr(0, start + 3) + "..." + line.substr(end);
}

struct RealFault {
    const char* name;
    const char* twin;  // the case of the table whose seam fault stands for it
    Arrange arrange;   // the real fault; none for a file-size limit
    std::uint32_t limitBlocks;
    bool sameText;     // the system's text is the one the seam's code gives
};
void PrintTo(const RealFault& c, std::ostream* os) { *os << c.name; }

class SeamAgainstTheSystem : public ::testing::TestWithParam<RealFault> {};

// A real fault leaves what its seam twin leaves and logs the same line.
TEST_P(SeamAgainstTheSystem, ARealFaultLeavesWhatItsSeamTwinLeaves) {
    if (e2e::UnderWine()) GTEST_SKIP() << "file permissions and size limits of the native system";
    const RealFault& real = GetParam();
    const Case& twin = CaseNamed(real.twin);
    const std::vector<std::string> seamLog = RunCase(twin);

    bbs::Tree tree;
    WriteTree(tree, twin.arrange);
    if (real.arrange) real.arrange(tree);
    const Before before = TakeBefore(tree);
    const std::string printed = real.limitBlocks ? RunWithSizeLimit(tree.Path(), real.limitBlocks)
                                                 : e2e::Run(tree.Path(), twin.arguments).out;
    const std::vector<std::string> log = LogLines(tree);
    CheckEndingAndLog(twin, printed, log);
    CheckLeftBehind(tree, before, twin.left);
    ASSERT_EQ(log.size(), seamLog.size());
    for (std::size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(real.sameText ? log[i] : WithoutSystemText(log[i]),
                  real.sameText ? seamLog[i] : WithoutSystemText(seamLog[i]));

    // Leave nothing the temporary directory's clean-up cannot remove.
    for (const auto& item : fs::recursive_directory_iterator(tree.Path()))
        fs::permissions(item.path(), fs::perms::owner_write, fs::perm_options::add);
}

INSTANTIATE_TEST_SUITE_P(
    Upload, SeamAgainstTheSystem,
    ::testing::Values(
        RealFault{"ReadOnlyRecordFile", "RecordFileCannotBeOpened",
                  [](const bbs::Tree& t) { MakeReadOnly(t.Path("FDB\\UPLOADS.DAT")); }, 0, true},
        // 3 blocks (1536 bytes) cut the entry's append, which crosses them,
        // and refuse every byte after; the other files stay small.
        RealFault{"FileSizeLimitCrossedByTheEntry", "DiskFullPartWayThroughTheEntry", nullptr, 3, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
