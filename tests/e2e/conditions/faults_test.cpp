// Every failure point of an upload, one table: the prepare (the source, its
// copy beside the target, the check of every host file the commit writes)
// and each step of the commit under the run lock (the files opened, the
// journal, the copy renamed into place, the sequence number, the text, the
// entry, the marks, the queue, the journal cleared), then the count and the
// removal of a moved source. Each case checks the printed ending, the one
// log line, and the tree byte for byte: a failure before the commit is
// complete leaves the BBS as it was, apart from the backup and stamp every
// run writes, the lock file once the run took its turn, the empty journal
// once the commit began, and the sequence number once the commit took it;
// a failure after it leaves the whole upload. No run leaves a copy or a
// set-aside file of its own.
//
// The faults come from the fault seam under platform.h (TRINDLE_FAULTS, read
// by trindle_probe): a case names operation classes, so the same table runs
// natively and under Wine. Cases without a fault (a directory where a file
// belongs, a full counter) run trindle itself. Real read-only files and a
// real file-size limit check the seam against the system, natively.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "BbsTree.h"
#include "Harness.h"
#include "Snapshot.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;
using bbs::Bytes;
using testfiles::GetInt16;
using testfiles::GetInt32;
using e2e::Files;

using e2e::kEntrySize;
const std::string kName = "NEWFILE.ZIP";
const std::string kText = "Fault test" + e2e::kPostedBy;
const char* const kFaultArguments = "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /DESC=Fault test";
const char* const kMoving = "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /DESC=Fault test /MOVE";
const char* const kSuccess = "File successfully uploaded.";
const char* const kFailure = "An error has occurred.";
const std::string kOlderCopy = "an older copy";
// The run's own files beside the target: "~T", six letters or digits,
// ".TMP" for a copy, ".OLD" for an older file set aside.
bool IsOwnName(const std::string& name) {
    if (name.size() != 12 || name.rfind("~T", 0) != 0) return false;
    for (std::size_t i = 2; i < 8; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return name.substr(8) == ".TMP" || name.substr(8) == ".OLD";
}

// How far the run got. Before the commit is complete nothing of the upload
// is left; after it the upload is whole, and the count is the one step
// that may be missing.
enum class Step { None, Stored, Marked, Queued, Counted };

// What a run leaves, beyond the backup and the stamp every run writes.
struct Left {
    Step reached = Step::None;
    int marks = -1;          // older entries of the name marked; -1: all once the marking ran, else none
    bool numbered = false;   // DBSEQ.DAT advanced to 42
    bool counted = false;    // the two counters advanced
    bool locked = false;     // DATA\TRINDLE.LCK exists: the run took a turn of the run lock
    bool moved = false;      // the source's name is gone
    const char* leftover = nullptr;  // the one own file left beside the target: ".OLD" or ".TMP"
    bool journal = false;            // DATA\TRINDLE.JNL still holds a commit for the next run to undo
};

// A run that changed nothing: it failed before its first turn of the lock.
Left Untouched() { return {}; }
// A run that failed after a turn of the lock and before the commit took the
// sequence number.
Left NothingButTheLock() {
    Left left;
    left.locked = true;
    return left;
}
// A commit that failed after it took the sequence number and before the
// entry was stored: the number stays taken, everything else is undone.
Left NothingButTheNumber() {
    Left left = NothingButTheLock();
    left.numbered = true;
    return left;
}
Left Through(Step last) {
    Left left = NothingButTheNumber();
    left.reached = last;
    left.counted = last >= Step::Counted;
    return left;
}
Left Whole() { return Through(Step::Counted); }
Left Unnumbered(Left left) {
    left.numbered = false;
    return left;
}
Left Uncounted(Left left) {
    left.counted = false;
    return left;
}
Left Moved(Left left) {
    left.moved = true;
    return left;
}
Left WithLeftover(Left left, const char* leftover) {
    left.leftover = leftover;
    return left;
}
Left WithJournal(Left left) {
    left.journal = true;
    return left;
}

using Arrange = std::function<void(const bbs::Tree&)>;

struct FaultCase {
    const char* name;
    const char* faults;  // TRINDLE_FAULTS for trindle_probe; "" runs trindle
    Arrange arrange;     // changes to the default tree; nullptr for none
    const char* ending;
    const char* logged;  // "module procedure" of the one log line; "" for none
    Left left;
    const char* arguments = kFaultArguments;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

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

Arrange NoFileAt(std::string file) {
    return [file](const bbs::Tree& t) { fs::remove(t.Path(file)); };
}

Arrange ReadOnly(std::string file) {
    return [file](const bbs::Tree& t) { MakeReadOnly(t.Path(file)); };
}

Arrange Both(Arrange first, Arrange second) {
    return [first, second](const bbs::Tree& t) {
        first(t);
        second(t);
    };
}

// An older copy of the upload where the upload goes: it must survive every
// failure before the entry is stored.
const Arrange kOlderCopyInPlace = FileAt("FILES\\NEWFILE.ZIP", kOlderCopy);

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

std::string Uppercased(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string TrimSpaces(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool IsOwnFile(const std::string& path) { return IsOwnName(fs::path(path).filename().string()); }

// The record file with the first `count` unmarked entries of the name
// marked, as the marking leaves it.
Bytes WithMarks(Bytes records, int count) {
    for (std::size_t at = 0; count > 0 && at + kEntrySize <= records.size(); at += kEntrySize) {
        const Bytes entry = testfiles::Slice(records, at, kEntrySize);
        if (Uppercased(TrimSpaces(testfiles::GetText(entry, 382, 12))) != kName || GetInt16(entry, 332) == 1) continue;
        testfiles::PutInt16(records, at + 332, 1);
        --count;
    }
    return records;
}

Bytes Counted(const Bytes& stats) {
    Bytes counted = stats.size() == 88 ? stats : Bytes(88, 0);
    testfiles::PutInt32(counted, 52, GetInt32(counted, 52) + 1);
    testfiles::PutInt32(counted, 56, GetInt32(counted, 56) + 1);
    return counted;
}

// ---------------------------------------------------------------- checks

struct Before {
    Files files;
    std::int32_t textOffset = 1;  // the description file's size + 1 (1 when it is no file)
    Bytes Of(const std::string& name) const { return files.count(name) ? files.at(name) : Bytes{}; }
    bool Has(const std::string& name) const { return files.count(name) != 0; }
};

Before TakeBefore(const bbs::Tree& tree) {
    Before before;
    before.files = e2e::Snapshot(tree.Path());
    const fs::path texts = tree.Path("FDB\\UPLOADS.BIN");
    if (fs::is_regular_file(texts)) before.textOffset = static_cast<std::int32_t>(fs::file_size(texts)) + 1;
    return before;
}

// The new entry's fields that do not depend on the clock.
void CheckNewEntry(const Bytes& entry, const Before& before, bool numbered) {
    EXPECT_EQ(GetInt32(entry, 256), numbered ? 42 : 0) << "SeqNumber";
    EXPECT_EQ(GetInt16(entry, 332), 0) << "the new entry is current";
    EXPECT_EQ(GetInt32(entry, 378), static_cast<std::int32_t>(before.Of("IN/NEWFILE.ZIP").size())) << "FileSize";
    EXPECT_EQ(testfiles::GetText(entry, 382, 12), kName + " ");
    EXPECT_EQ(GetInt32(entry, 478), before.textOffset) << "TextOffset: where the text went";
    EXPECT_EQ(GetInt32(entry, 482), static_cast<std::int32_t>(kText.size()));
}

// Checks the tree after the run against the one before it and what the case
// says the run left.
void CheckLeftBehind(const bbs::Tree& tree, const Before& before, const Left& left) {
    const Files snapshot = e2e::Snapshot(tree.Path());
    Files after = e2e::Without(snapshot, {"Z32ERROR.LOG"});
    std::set<std::string> handled = {"Z32ERROR.LOG"};
    const Files loaded = e2e::AfterLoad(before.files);
    for (const char* always : {"SYSPATHS.BAK", "Z32DATA.DAT"}) {
        EXPECT_EQ(after[always], loaded.at(always)) << always;
        after.erase(always);
        handled.insert(always);
    }

    // The file at `name` is `want`, or missing when `want` is none.
    auto expectAt = [&](const std::string& name, const std::optional<Bytes>& want) {
        SCOPED_TRACE(name);
        const auto now = after.find(name);
        if (!want) {
            EXPECT_EQ(now, after.end()) << "a file where none belongs";
        } else if (now == after.end()) {
            ADD_FAILURE() << "missing";
        } else {
            EXPECT_EQ(now->second, *want);
        }
        after.erase(name);
        handled.insert(name);
    };
    auto was = [&](const std::string& name) {
        return before.Has(name) ? std::optional<Bytes>(before.Of(name)) : std::nullopt;
    };

    const bool stored = left.reached >= Step::Stored;
    const int marks = left.marks >= 0 ? left.marks : left.reached >= Step::Marked ? 1000 : 0;
    const Bytes source = before.Of("IN/NEWFILE.ZIP");
    const Bytes text(kText.begin(), kText.end());
    const bool olderCopyAside = left.leftover && std::string(left.leftover) == ".OLD" && !stored;

    // The own files beside the target: none, or the one the case names.
    std::vector<std::string> own;
    for (const auto& [name, bytes] : after)
        if (IsOwnFile(name)) own.push_back(name);
    if (!left.leftover) {
        EXPECT_TRUE(own.empty()) << "left behind: " << own.front();
    } else if (own.size() != 1) {
        ADD_FAILURE() << own.size() << " own files left, not one " << left.leftover;
    } else {
        EXPECT_EQ(own[0].rfind("FILES/~T", 0), 0u) << own[0];
        EXPECT_EQ(own[0].substr(own[0].size() - 4), left.leftover) << own[0];
        if (std::string(left.leftover) == ".OLD") {
            EXPECT_EQ(after[own[0]], before.Of("FILES/NEWFILE.ZIP")) << "the older copy set aside, whole";
        } else {
            EXPECT_EQ(after[own[0]].size(), 0u) << "a copy's bytes left behind";
        }
    }
    for (const std::string& name : own) after.erase(name);
    // The journal, once a commit began: empty, unless its commit could not
    // be undone and waits for the next run.
    if (const auto journal = after.find("DATA/TRINDLE.JNL"); journal != after.end()) {
        EXPECT_EQ(journal->second.empty(), !left.journal) << "DATA/TRINDLE.JNL";
        after.erase(journal);
    } else {
        EXPECT_FALSE(left.journal) << "no journal kept";
    }
    handled.insert("DATA/TRINDLE.JNL");

    Bytes newEntry;
    {
        SCOPED_TRACE("FDB/UPLOADS.DAT");
        const Bytes marked = WithMarks(before.Of("FDB/UPLOADS.DAT"), marks);
        const Bytes records = after["FDB/UPLOADS.DAT"];
        after.erase("FDB/UPLOADS.DAT");
        handled.insert("FDB/UPLOADS.DAT");
        if (!stored) {
            EXPECT_EQ(records, before.Of("FDB/UPLOADS.DAT")) << "older entries changed without a new entry";
        } else if (records.size() != marked.size() + kEntrySize) {
            ADD_FAILURE() << "the record file holds " << records.size() << " bytes, not " << marked.size() + kEntrySize;
        } else {
            EXPECT_EQ(testfiles::Slice(records, 0, marked.size()), marked) << "the older entries' marks";
            newEntry = testfiles::Slice(records, marked.size(), kEntrySize);
            CheckNewEntry(newEntry, before, left.numbered);
        }
    }
    expectAt("DATA/DBSEQ.DAT", left.numbered ? std::optional<Bytes>(Bytes{42, 0, 0, 0}) : was("DATA/DBSEQ.DAT"));
    expectAt("FILES/NEWFILE.ZIP", stored           ? std::optional<Bytes>(source)
                                  : olderCopyAside ? std::nullopt
                                                   : was("FILES/NEWFILE.ZIP"));
    expectAt("IN/NEWFILE.ZIP", left.moved ? std::nullopt : was("IN/NEWFILE.ZIP"));
    expectAt("FDB/UPLOADS.BIN",
             stored ? std::optional<Bytes>(bbs::Join({before.Of("FDB/UPLOADS.BIN"), text})) : was("FDB/UPLOADS.BIN"));
    expectAt("DATA/SPOOL.NET", left.reached >= Step::Queued
                                   ? std::optional<Bytes>(bbs::Join({before.Of("DATA/SPOOL.NET"), newEntry, text}))
                                   : was("DATA/SPOOL.NET"));
    expectAt("DATA/STATKOBB.DAT",
             left.counted ? std::optional<Bytes>(Counted(before.Of("DATA/STATKOBB.DAT"))) : was("DATA/STATKOBB.DAT"));
    expectAt("DATA/TRINDLE.LCK", left.locked ? std::optional<Bytes>(Bytes{}) : was("DATA/TRINDLE.LCK"));
    for (const auto& [name, bytes] : after) {
        const auto then = before.files.find(name);
        EXPECT_TRUE(then != before.files.end() && then->second == bytes) << name << " changed unexpectedly";
    }
    for (const auto& [name, bytes] : before.files) {
        if (!handled.count(name)) {
            EXPECT_TRUE(snapshot.count(name)) << name << " is gone";
        }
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

void CheckEndingAndLog(const FaultCase& c, const std::string& printed, const std::vector<std::string>& log) {
    EXPECT_EQ(printed, e2e::BannerText() + c.ending + "\r\n");
    if (!*c.logged) {
        EXPECT_TRUE(log.empty()) << log.front();
    } else {
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind(e2e::LogHead(c.logged), 0), 0u) << log[0];
    }
}

struct Ran {
    std::vector<std::string> log;
    double seconds = 0;
};

// Runs the case in a fresh tree and checks ending, log and what is left;
// gives the log lines and how long the run took.
Ran RunCase(const FaultCase& c, const char* waits = "") {
    bbs::Tree tree;
    WriteTree(tree, c.arrange);
    const Before before = TakeBefore(tree);
    const bool seam = *c.faults != '\0';
    std::map<std::string, std::string> environment{{"TRINDLE_FAULTS", c.faults}};
    if (*waits) environment["TRINDLE_WAITS"] = waits;
    const auto start = std::chrono::steady_clock::now();
    const e2e::RunResult r =
        seam ? e2e::Run(tree.Path(), c.arguments, environment, e2e::Program::Probe)
             : e2e::Run(tree.Path(), c.arguments);
    Ran ran;
    ran.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 0);
    if (seam) {
        // The probe names every fault it meets on standard error.
        EXPECT_NE(r.err.find("fault: "), std::string::npos) << "the fault was never met: " << r.err;
    } else {
        EXPECT_EQ(r.err, "");
    }
    ran.log = LogLines(tree);
    CheckEndingAndLog(c, r.out, ran.log);
    CheckLeftBehind(tree, before, c.left);
    return ran;
}

// ---------------------------------------------------------------- the table

const FaultCase kFaultCases[] = {
    // --- the prepare: nothing of the BBS changes before it is done
    // A user record that cannot be read: FailuresExplained (explained_test).
    // The entry's time needs the zone's offset.
    {"TimeZoneCannotBeRead", "zone:1:io-error", nullptr, kFailure, "modStartup Main", Untouched()},
    {"SourceCannotBeOpened", "open@IN\\NEWFILE.ZIP:1:access-denied", nullptr, kFailure, "modStartup Main",
     Untouched()},
    // Every host file the commit writes is opened first.
    {"RecordFileCannotBeOpened", "open@FDB\\UPLOADS.DAT:1:access-denied", nullptr, kFailure, "modStartup Main",
     Untouched()},
    {"RecordFileIsADirectory", "", DirectoryAt("FDB\\UPLOADS.DAT"), kFailure, "modStartup Main", Untouched()},
    {"DescriptionFileCannotBeOpened", "open@FDB\\UPLOADS.BIN:1:access-denied",
     FileAt("FDB\\UPLOADS.BIN", "older texts"), kFailure, "modStartup Main", Untouched()},
    {"DescriptionFileIsADirectory", "", DirectoryAt("FDB\\UPLOADS.BIN"), kFailure, "modStartup Main", Untouched()},
    {"QueueFileCannotBeOpened", "open@DATA\\SPOOL.NET:1:access-denied",
     FileAt("DATA\\SPOOL.NET", "older queue entries"), kFailure, "modStartup Main", Untouched()},
    {"QueueFileIsADirectory", "", DirectoryAt("DATA\\SPOOL.NET"), kFailure, "modStartup Main", Untouched()},
    // Files the prepare created for the commit go again: no empty record or
    // description file is left behind.
    {"FilesCreatedForTheCommitAreRemovedAgain", "open@DATA\\SPOOL.NET:1:access-denied",
     NoFileAt("FDB\\UPLOADS.DAT"), kFailure, "modStartup Main", NothingButTheLock()},
    // The run lock's turn in which the copy is created.
    {"RunLockCannotBeOpened", "open@TRINDLE.LCK:1:access-denied", nullptr, kFailure, "modStartup Main",
     Untouched()},
    {"RunLockCannotBeTaken", "lock@TRINDLE.LCK:1:io-error", nullptr, kFailure, "modStartup Main",
     NothingButTheLock()},
    // The copy beside the target, over an older copy that must stay: with
    // no name until it is placed where the system offers that, and in
    // Trindle's named form where it does not (what the unnamed open's
    // failure asks for).
    {"UnnamedCopyCannotBeWritten", "write@FILES:1:disk-full", kOlderCopyInPlace, kFailure, "modStartup Main",
     NothingButTheLock()},
    {"UnnamedCopyCannotBeFlushed", "flush@FILES:1:io-error", kOlderCopyInPlace, kFailure, "modStartup Main",
     NothingButTheLock()},
    {"CopyCannotBeCreated", "open.unnamed:1+:io-error;open@.TMP:1+:access-denied", kOlderCopyInPlace, kFailure, "modStartup Main",
     NothingButTheLock()},
    // A name already taken is no failure: another name is tried.
    {"CopyCreatedAtTheSecondTry", "open.unnamed:1+:io-error;open@.TMP:1:access-denied", nullptr, kSuccess, "", Whole()},
    {"CopyCannotBeLocked", "open.unnamed:1+:io-error;lock@.TMP:1:io-error", kOlderCopyInPlace, kFailure, "modStartup Main",
     NothingButTheLock()},
    {"SourceCannotBeRead", "read@IN\\NEWFILE.ZIP:1:io-error", kOlderCopyInPlace, kFailure, "modStartup Main",
     NothingButTheLock()},
    {"CopyCannotBeWritten", "open.unnamed:1+:io-error;write@.TMP:1:io-error", kOlderCopyInPlace, kFailure, "modStartup Main",
     NothingButTheLock()},
    {"DiskFullWhileCopying", "open.unnamed:1+:io-error;write@.TMP:1:disk-full", kOlderCopyInPlace, kFailure, "modStartup Main",
     NothingButTheLock()},
    {"DiskFullPartWayThroughTheCopy", "open.unnamed:1+:io-error;write@.TMP:1:short-write", nullptr, kFailure, "modStartup Main",
     NothingButTheLock()},
    {"DiskFullWhileCopyingWhenMoving", "open.unnamed:1+:io-error;write@.TMP:1:disk-full", kOlderCopyInPlace, kFailure,
     "modStartup Main", NothingButTheLock(), kMoving},
    // A read-only file of the name is replaced like any other, all or
    // nothing: set aside, it goes back when the entry cannot be stored.
    {"ReadOnlyOlderCopyIsReplaced", "", Both(kOlderCopyInPlace, ReadOnly("FILES\\NEWFILE.ZIP")), kSuccess, "",
     Whole()},
    {"ReadOnlyOlderCopyIsReplacedWhenMoving", "", Both(kOlderCopyInPlace, ReadOnly("FILES\\NEWFILE.ZIP")),
     kSuccess, "", Moved(Whole()), kMoving},
    {"ReadOnlyOlderCopyIsPutBack", "write@FDB\\UPLOADS.DAT:1:disk-full",
     Both(kOlderCopyInPlace, ReadOnly("FILES\\NEWFILE.ZIP")), kFailure, "modStartup Main", NothingButTheNumber()},
    {"DescriptionLengthCannotBeRead", "size@FDB\\UPLOADS.BIN:1:io-error", FileAt("FDB\\UPLOADS.BIN", "older texts"),
     kFailure, "modStartup Main", NothingButTheLock()},

    // --- the commit, under the run lock
    {"CommitLockCannotBeOpened", "open@TRINDLE.LCK:2:access-denied", kOlderCopyInPlace, kFailure,
     "modStartup Main", NothingButTheLock()},
    {"CommitLockCannotBeTaken", "lock@TRINDLE.LCK:2:io-error", kOlderCopyInPlace, kFailure, "modStartup Main",
     NothingButTheLock()},
    // The older copy is set aside first, then the copy takes its name.
    {"OlderCopyCannotBeSetAside", "rename@.OLD:1:access-denied", kOlderCopyInPlace, kFailure, "modStartup Main",
     NothingButTheLock()},
    {"CopyCannotTakeTheName", "rename@FILES\\NEWFILE.ZIP:1:access-denied", nullptr, kFailure, "modStartup Main",
     NothingButTheLock()},
    {"CopyCannotTakeTheOlderCopysName", "rename@FILES\\NEWFILE.ZIP:1:access-denied", kOlderCopyInPlace, kFailure,
     "modStartup Main", NothingButTheLock()},
    // The older copy cannot even be put back: it stays beside its name, whole,
    // for the next run to put back (OlderCopyLeftAsideIsPutBackByTheNextRun).
    {"OlderCopyCannotBePutBack", "rename@FILES\\NEWFILE.ZIP:1+:access-denied", kOlderCopyInPlace, kFailure,
     "modStartup Main", WithJournal(WithLeftover(NothingButTheLock(), ".OLD"))},
    // The sequence number keeps its fallback: logged, and the upload goes on
    // with 0.
    {"SequenceFileCannotBeOpened", "open@DATA\\DBSEQ.DAT:1:access-denied", nullptr, kSuccess, "modZolt GetSeqNum",
     Unnumbered(Whole())},
    {"SequenceFileIsADirectory", "", DirectoryAt("DATA\\DBSEQ.DAT"), kSuccess, "modZolt GetSeqNum",
     Unnumbered(Whole())},
    {"SequenceNumberCannotBeRead", "read@DATA\\DBSEQ.DAT:1:io-error", nullptr, kSuccess, "modZolt GetSeqNum",
     Unnumbered(Whole())},
    {"SequenceNumberCannotBeWritten", "write@DATA\\DBSEQ.DAT:1:disk-full", nullptr, kSuccess, "modZolt GetSeqNum",
     Unnumbered(Whole())},
    // A last number at its limit has no next one: the same fallback.
    {"SequenceNumberAtItsLimit", "", FileAt("DATA\\DBSEQ.DAT", "\xff\xff\xff\x7f"), kSuccess, "modZolt GetSeqNum",
     Unnumbered(Whole())},
    // The text goes before its entry; a failure there or at the entry takes
    // both back and puts the older copy back in its place.
    {"DiskFullWhileAppendingTheText", "write@FDB\\UPLOADS.BIN:1:disk-full",
     Both(FileAt("FDB\\UPLOADS.BIN", "older texts"), kOlderCopyInPlace), kFailure, "modStartup Main",
     NothingButTheNumber()},
    {"DiskFullPartWayThroughTheText", "write@FDB\\UPLOADS.BIN:1:short-write",
     FileAt("FDB\\UPLOADS.BIN", "older texts"), kFailure, "modStartup Main", NothingButTheNumber()},
    {"DiskFullWhileAppendingTheFirstText", "write@FDB\\UPLOADS.BIN:1:disk-full", nullptr, kFailure,
     "modStartup Main", NothingButTheNumber()},
    {"RecordLengthCannotBeRead", "size@FDB\\UPLOADS.DAT:1:io-error", kOlderCopyInPlace, kFailure,
     "modStartup Main", NothingButTheLock()},
    {"DiskFullWhileAppendingTheEntry", "write@FDB\\UPLOADS.DAT:1:disk-full", kOlderCopyInPlace, kFailure,
     "modStartup Main", NothingButTheNumber()},
    {"DiskFullPartWayThroughTheEntry", "write@FDB\\UPLOADS.DAT:1:short-write", nullptr, kFailure,
     "modStartup Main", NothingButTheNumber()},
    // A move whose entry cannot be stored keeps its source.
    {"DiskFullWhileAppendingTheEntryWhenMoving", "write@FDB\\UPLOADS.DAT:1:disk-full", kOlderCopyInPlace, kFailure,
     "modStartup Main", NothingButTheNumber(), kMoving},
    // The commit is complete: the older copy set aside is no longer needed.
    // When it cannot be removed it is logged, like a moved source that
    // stays, and stays for the next run to remove
    // (OlderCopyLeftAfterTheEntryIsRemovedByTheNextRun); the upload is whole.
    {"OlderCopySetAsideCannotBeRemoved", "delete@.OLD:1:io-error", kOlderCopyInPlace, kSuccess, "modStartup Main",
     WithLeftover(Whole(), ".OLD")},
    // The marks, found before the commit's first change and written after
    // the entry: a failure takes the whole commit back, the marks written
    // so far included; the sequence number stays taken.
    {"RecordFileCannotBeReadForTheMarks", "read@FDB\\UPLOADS.DAT:1:io-error", nullptr, kFailure, "modStartup Main",
     NothingButTheLock()},
    // Two older entries of the name: the first mark is taken back too.
    {"SecondMarkCannotBeWritten", "write@FDB\\UPLOADS.DAT:3:disk-full",
     FileAt("FDB\\UPLOADS.DAT", [] {
         const Bytes records = bbs::Join({bbs::FileEntryRecord(kName, 0, 0x11), bbs::FileEntryRecord("OTHER.ZIP", 0, 0x22),
                                          bbs::FileEntryRecord("newfile.zip", 0, 0x33)});
         return std::string(records.begin(), records.end());
     }()),
     kFailure, "modStartup Main", NothingButTheNumber()},
    // The queue: entry and text go in one write, and a write cut short is cut
    // off again, so that no torn entry shifts the entries queued after it;
    // the last step of the commit, taken back with all of it. Its length is
    // noted before the commit's first change.
    {"DiskFullWhileQueueing", "write@DATA\\SPOOL.NET:1:disk-full", FileAt("DATA\\SPOOL.NET", "older queue entries"),
     kFailure, "modStartup Main", NothingButTheNumber()},
    {"DiskFullPartWayThroughTheQueueEntry", "write@DATA\\SPOOL.NET:1:short-write",
     FileAt("DATA\\SPOOL.NET", std::string(1200, 'q')), kFailure, "modStartup Main", NothingButTheNumber()},
    {"QueueLengthCannotBeRead", "size@DATA\\SPOOL.NET:1:io-error", FileAt("DATA\\SPOOL.NET", "older queue entries"),
     kFailure, "modStartup Main", NothingButTheLock()},
    {"DiskFullWhileQueueingInANewQueueFile", "write@DATA\\SPOOL.NET:1:disk-full", nullptr, kFailure,
     "modStartup Main", NothingButTheNumber()},
    // The statistics: counted only when they could be read; a failed write
    // is logged and the upload still succeeds; a full counter is a failure.
    {"StatisticsCannotBeOpened", "open@DATA\\STATKOBB.DAT:1+:access-denied", nullptr, kSuccess,
     "modZolt GetStatKobbDat", Uncounted(Whole())},
    {"StatisticsOpenOnlyForReading", "open@DATA\\STATKOBB.DAT:1:access-denied", nullptr, kSuccess,
     "modZolt PutStatKobbDat", Uncounted(Whole())},
    {"StatisticsAreADirectory", "", DirectoryAt("DATA\\STATKOBB.DAT"), kSuccess, "modZolt GetStatKobbDat",
     Uncounted(Whole())},
    {"StatisticsCannotBeRead", "read@DATA\\STATKOBB.DAT:1:io-error", nullptr, kSuccess, "modZolt GetStatKobbDat",
     Uncounted(Whole())},
    {"DiskFullWhileCounting", "write@DATA\\STATKOBB.DAT:1:disk-full", nullptr, kSuccess, "modZolt PutStatKobbDat",
     Uncounted(Whole())},
    {"FirstCounterAtItsLimit", "", CounterAtItsLimit(52), kFailure, "modStartup Main", Through(Step::Queued)},
    {"SecondCounterAtItsLimit", "", CounterAtItsLimit(56), kFailure, "modStartup Main", Through(Step::Queued)},
    // A new statistics file: zeros, and both counters 1.
    {"StatisticsMissing", "", NoFileAt("DATA\\STATKOBB.DAT"), kSuccess, "", Whole()},
    // With "/MOVE" the source's name goes last; a name that cannot be removed
    // leaves the source whole, and the upload is complete and says so.
    {"SourceIsMoved", "", kOlderCopyInPlace, kSuccess, "", Moved(Whole()), kMoving},
    {"MovedSourceCannotBeRemoved", "delete@IN\\NEWFILE.ZIP:1:access-denied", nullptr, kSuccess, "modStartup Main",
     Whole(), kMoving},
    // A full counter stops the run before the source is removed.
    {"CounterAtItsLimitWhenMoving", "", CounterAtItsLimit(52), kFailure, "modStartup Main", Through(Step::Queued),
     kMoving},
    // Around the run.
    {"ErrorLogCannotBeWrittenEither", "open@FDB\\UPLOADS.DAT:1:access-denied;open@Z32ERROR.LOG:1+:disk-full",
     nullptr, kFailure, "", Untouched()},
};

class FaultTable : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTable, LeavesExactlyWhatTheStepsBeforeTheFailureWrote) { RunCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Upload, FaultTable, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- busy files

// Another program holding a file (a virus scanner, a backup, a node serving
// the older copy) answers with a sharing or lock violation; the run waits it
// out, pausing from 50 ms on, for up to 10 seconds. A hold that ends within
// the wait leaves a run exactly as an unheld one; one that lasts takes the
// error path after the wait, with nothing changed. Those wait 2 seconds
// (TRINDLE_WAITS): the held-file tests under Wine wait the real 10.
struct BusyCase {
    FaultCase run;
    bool throughout;  // the hold outlasts the wait
};
void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.run.name; }

const BusyCase kBusyCases[] = {
    {{"RecordFileHeldOnce", "open@FDB\\UPLOADS.DAT:1:sharing-violation", nullptr, kSuccess, "", Whole()}, false},
    {{"RecordFileHeldThreeTimes",
      "open@FDB\\UPLOADS.DAT:1:sharing-violation;open@FDB\\UPLOADS.DAT:2:lock-violation;"
      "open@FDB\\UPLOADS.DAT:3:sharing-violation",
      nullptr, kSuccess, "", Whole()},
     false},
    {{"SourceHeldTwice", "open@IN\\NEWFILE.ZIP:1:sharing-violation;open@IN\\NEWFILE.ZIP:2:sharing-violation",
      nullptr, kSuccess, "", Whole()},
     false},
    {{"TargetHeldOnce", "rename@FILES\\NEWFILE.ZIP:1:sharing-violation", nullptr, kSuccess, "", Whole()}, false},
    {{"OlderCopyHeldOnce", "rename@.OLD:1:sharing-violation", kOlderCopyInPlace, kSuccess, "", Whole()}, false},
    {{"RunLockHeldOnce", "lock@TRINDLE.LCK:1:lock-violation", nullptr, kSuccess, "", Whole()}, false},
    // The BBS marking a record holds its byte range for a moment.
    {{"MarkLockedOnce", "write@FDB\\UPLOADS.DAT:2:lock-violation", nullptr, kSuccess, "", Whole()}, false},
    {{"MovedSourceHeldOnce", "delete@IN\\NEWFILE.ZIP:1:sharing-violation", nullptr, kSuccess, "", Moved(Whole()),
      kMoving},
     false},
    // Held past the wait.
    {{"RecordFileHeldThroughout", "open@FDB\\UPLOADS.DAT:1+:sharing-violation", nullptr, kFailure,
      "modStartup Main", Untouched()},
     true},
    {{"SourceHeldThroughout", "open@IN\\NEWFILE.ZIP:1+:sharing-violation", nullptr, kFailure, "modStartup Main",
      Untouched()},
     true},
    {{"TargetHeldThroughout", "rename@FILES\\NEWFILE.ZIP:1+:sharing-violation", nullptr, kFailure,
      "modStartup Main", NothingButTheLock()},
     true},
    {{"MarkLockedThroughout", "write@FDB\\UPLOADS.DAT:2+:lock-violation", nullptr, kFailure, "modStartup Main",
      NothingButTheNumber()},
     true},
    // A program holding the finished named copy (a virus scanner), so that
    // it can be neither renamed nor removed: the copy is renamed alone
    // first, so the target keeps the older file throughout; its bytes go,
    // and the empty name is left for the next run's sweep.
    {{"CopyHeldThroughout",
      "open.unnamed:1+:io-error;rename@.TMP:1+:sharing-violation;delete@.TMP:1+:sharing-violation", kOlderCopyInPlace,
      kFailure, "modStartup Main", WithLeftover(NothingButTheLock(), ".TMP")},
     true},
    // Not read as a user of zeros: the entry would credit a blank name.
    {{"UserFileHeldThroughout", "open@DATA\\USERFILE.DAT:1+:sharing-violation", nullptr, kFailure,
      "modStartup Main", Untouched()},
     true},
};

class BusyFiles : public ::testing::TestWithParam<BusyCase> {};

TEST_P(BusyFiles, AreWaitedOut) {
    const BusyCase& c = GetParam();
    const Ran ran = RunCase(c.run, c.throughout ? "busy=2000" : "");
    if (c.throughout) {
        EXPECT_GE(ran.seconds, 2.0) << "gave up before the wait ended";
        EXPECT_LT(ran.seconds, 30) << "waited far past the wait";
        // The line names the file the run waited for.
        ASSERT_EQ(ran.log.size(), 1u);
        const std::string file = Uppercased(std::string(c.run.faults).substr(std::string(c.run.faults).find('@') + 1));
        const std::string held = file.substr(0, file.find(':'));
        EXPECT_NE(Uppercased(ran.log[0]).find(held), std::string::npos) << ran.log[0];
        // A held copy is named as itself, not as the target it was for.
        if (held == ".TMP") {
            EXPECT_EQ(Uppercased(ran.log[0]).find("FILES\\NEWFILE.ZIP"), std::string::npos) << ran.log[0];
        }
    } else {
        EXPECT_LT(ran.seconds, 9.5) << "a short hold is waited for only as long as it lasts";
    }
}

INSTANTIATE_TEST_SUITE_P(Upload, BusyFiles, ::testing::ValuesIn(kBusyCases),
                         [](const auto& info) { return std::string(info.param.run.name); });

// ---------------------------------------------------------------- leftovers

// What a run leaves beside the target when even its clean-up fails is put
// right by the next run that uploads into the directory: an older copy set
// aside goes back to its empty name, or away when its name is taken; a copy
// never put in place goes.
struct LeftoverCase {
    const char* name;
    const char* faults;  // of the first run
    const char* leftover;
    const char* olderCopyAfter;  // FILES\NEWFILE.ZIP after the second run: "older" or "new"
};
void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << c.name; }

const LeftoverCase kLeftoverCases[] = {
    {"OlderCopyLeftAsideIsPutBackByTheNextRun", "rename@FILES\\NEWFILE.ZIP:1+:access-denied", ".OLD", "older"},
    {"OlderCopyLeftAfterTheEntryIsRemovedByTheNextRun", "delete@.OLD:1:io-error", ".OLD", "new"},
    {"CopyLeftByAFailedRunIsRemovedByTheNextRun", "open.unnamed:1+:io-error;write@.TMP:1:disk-full;delete@.TMP:1+:io-error", ".TMP",
     "older"},
};

class Leftovers : public ::testing::TestWithParam<LeftoverCase> {};

TEST_P(Leftovers, AreClearedByTheNextRun) {
    const LeftoverCase& c = GetParam();
    bbs::Tree tree;
    WriteTree(tree, kOlderCopyInPlace);
    testfiles::WriteFile(tree.Path("IN\\OTHER.ZIP"), std::string("another upload"));
    e2e::Run(tree.Path(), kFaultArguments, {{"TRINDLE_FAULTS", c.faults}}, e2e::Program::Probe);
    std::vector<std::string> own;
    for (const auto& item : fs::directory_iterator(tree.Path("FILES")))
        if (IsOwnFile(item.path().filename().string())) own.push_back(item.path().filename().string());
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].substr(own[0].size() - 4), c.leftover) << own[0];

    const e2e::RunResult r = e2e::Run(tree.Path(), "/FILE=IN\\OTHER.ZIP /DB=UPLOADS");
    EXPECT_EQ(r.out, e2e::BannerText() + kSuccess + "\r\n");
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(tree.Path("FILES"))) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{kName, "OTHER.ZIP"}));
    const std::string upload = testfiles::ReadText(tree.Path("IN\\NEWFILE.ZIP"));
    EXPECT_EQ(testfiles::ReadText(tree.Path("FILES\\NEWFILE.ZIP")),
              std::string(c.olderCopyAfter) == "older" ? kOlderCopy : upload);
}

INSTANTIATE_TEST_SUITE_P(Upload, Leftovers, ::testing::ValuesIn(kLeftoverCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- every failure point

bool FaultFiredOn(const e2e::RunResult& r, std::initializer_list<const char*> rows) {
    for (const char* row : rows)
        if (r.err.find(std::string("fault: ") + row + " ") != std::string::npos) return true;
    return false;
}

// What any one failure may leave, whatever the step it hits: one ending
// line, and for the error path a log line; never an entry pointing at a
// text or a file that is not there, never older entries marked without a
// new current entry, never an existing file destroyed or torn, no step's
// work without the steps before it, and no own file left beside the target
// unless its removal itself failed, which the next run then puts right.
void CheckAnyFailurePoint(const bbs::Tree& tree, const Before& before, const e2e::RunResult& r, bool moving) {
    const std::string banner = e2e::BannerText();
    ASSERT_EQ(r.out.rfind(banner, 0), 0u) << r.out;
    const std::string ending = r.out.substr(banner.size());
    ASSERT_GE(ending.size(), 2u);
    EXPECT_EQ(ending.find("\r\n"), ending.size() - 2) << "one ending line: " << ending;
    const bool succeeded = ending == std::string(kSuccess) + "\r\n";
    const std::vector<std::string> log = LogLines(tree);
    if (ending == std::string(kFailure) + "\r\n" && r.err.find("Z32ERROR.LOG") == std::string::npos) {
        EXPECT_FALSE(log.empty()) << "the error path logs";
    }

    Files after = e2e::Without(e2e::Snapshot(tree.Path()), {"Z32ERROR.LOG"});
    const Files loaded = e2e::AfterLoad(before.files);
    for (const char* always : {"SYSPATHS.BAK", "Z32DATA.DAT"}) {
        EXPECT_TRUE(after[always] == before.Of(always) || after[always] == loaded.at(always)) << always;
        after.erase(always);
    }
    auto take = [&](const std::string& name) -> std::optional<Bytes> {
        const auto found = after.find(name);
        if (found == after.end()) return std::nullopt;
        Bytes bytes = found->second;
        after.erase(found);
        return bytes;
    };

    std::vector<std::string> own;
    Files ownFiles;
    for (const auto& [name, bytes] : after)
        if (IsOwnFile(name)) {
            own.push_back(name);
            ownFiles[name] = bytes;
        }
    if (!own.empty()) {
        // The removal of an own file asks what lies at its name, sets it
        // aside (POSIX) or opens it for its deletion (Windows), and removes it.
        EXPECT_TRUE(FaultFiredOn(r, {"unlink", "unlink.aside", "lstat", "stat", "fstat.kind", "renameat2", "chmod",
                                     "DeleteFileA", "CreateFileA.delete", "CreateFileA.query",
                                     "GetFileInformationByHandle", "GetFinalPathNameByHandleW", "GetFileType",
                                     "SetFileInformationByHandle.disposition",
                                     "GetFileAttributesA", "SetFileAttributesA", "close", "CloseHandle", "rename",
                                     "MoveFileExA"}))
            << own.front() << " left, though its removal did not fail";
    }
    for (const std::string& name : own) after.erase(name);

    const Bytes oldRecords = before.Of("FDB/UPLOADS.DAT"), records = take("FDB/UPLOADS.DAT").value_or(Bytes{});
    const Bytes allMarked = WithMarks(oldRecords, 1000);
    const Bytes prefix = testfiles::Slice(records, 0, oldRecords.size());
    EXPECT_TRUE(records.size() == oldRecords.size() || records.size() == oldRecords.size() + kEntrySize)
        << "a torn entry: " << records.size();
    const bool stored = records.size() == oldRecords.size() + kEntrySize;
    bool someMarked = false;
    for (int n = 1; n <= 1000 && !someMarked; ++n) someMarked = prefix == WithMarks(oldRecords, n);
    EXPECT_TRUE(prefix == oldRecords || someMarked) << "older entries changed otherwise than marked";
    if (someMarked) {
        EXPECT_TRUE(stored) << "older entries superseded without a new current entry";
    }
    const Bytes entry = stored ? testfiles::Slice(records, oldRecords.size(), kEntrySize) : Bytes{};
    if (stored) CheckNewEntry(entry, before, GetInt32(entry, 256) == 42);

    const auto sequence = take("DATA/DBSEQ.DAT");
    EXPECT_TRUE(sequence == before.Of("DATA/DBSEQ.DAT") || sequence == (Bytes{42, 0, 0, 0}));
    const auto target = take("FILES/NEWFILE.ZIP");
    const auto texts = take("FDB/UPLOADS.BIN");
    if (stored) {
        EXPECT_EQ(target, before.Of("IN/NEWFILE.ZIP")) << "an entry without its file";
        EXPECT_EQ(texts, Bytes(kText.begin(), kText.end())) << "an entry without its text";
    } else {
        // The older copy is in its place, or still set aside, whole.
        bool aside = false;
        for (const auto& [name, bytes] : ownFiles)
            aside = aside || (name.substr(name.size() - 4) == ".OLD" && bytes == before.Of("FILES/NEWFILE.ZIP"));
        EXPECT_TRUE(target == before.Of("FILES/NEWFILE.ZIP") || (!target && aside)) << "the older copy destroyed";
        EXPECT_EQ(texts, std::nullopt) << "a text without its entry";
    }
    const auto source = take("IN/NEWFILE.ZIP");
    if (!source) {
        EXPECT_TRUE(moving && stored && succeeded) << "the source removed, but the upload is not complete";
    } else {
        EXPECT_EQ(*source, before.Of("IN/NEWFILE.ZIP")) << "the source changed";
    }
    const auto queue = take("DATA/SPOOL.NET");
    if (queue) {
        EXPECT_TRUE(stored && someMarked) << "queued before the entry was stored and marked";
        EXPECT_EQ(*queue, bbs::Join({entry, Bytes(kText.begin(), kText.end())})) << "a torn or foreign queue entry";
    }
    const Bytes oldStats = before.Of("DATA/STATKOBB.DAT"), stats = take("DATA/STATKOBB.DAT").value_or(Bytes{});
    EXPECT_TRUE(stats == oldStats || stats == Counted(oldStats)) << "statistics changed otherwise than counted";
    if (stats == Counted(oldStats)) {
        EXPECT_TRUE(queue) << "counted before it was queued";
    }
    if (succeeded) {
        EXPECT_TRUE(queue) << "success without the queue entry";
    }
    const auto lock = take("DATA/TRINDLE.LCK");
    EXPECT_TRUE(!lock || lock->empty()) << "the lock file holds bytes";
    // A journal that still holds a commit is one whose undo failed: the next
    // run undoes it.
    const auto journal = take("DATA/TRINDLE.JNL");
    const bool journalKept = journal && !journal->empty();
    if (journalKept) {
        EXPECT_FALSE(succeeded) << "a complete upload left its journal";
    }
    for (const auto& [name, bytes] : after) {
        const auto then = before.files.find(name);
        EXPECT_TRUE(then != before.files.end() && then->second == bytes) << name << " changed unexpectedly";
    }

    // Whatever was left beside the target, the next run puts right.
    if (!own.empty() || journalKept) {
        testfiles::WriteFile(tree.Path("IN\\OTHER.ZIP"), std::string("another upload"));
        const e2e::RunResult next = e2e::Run(tree.Path(), "/FILE=IN\\OTHER.ZIP /DB=UPLOADS");
        EXPECT_EQ(next.out, banner + kSuccess + "\r\n");
        for (const auto& item : fs::directory_iterator(tree.Path("FILES")))
            EXPECT_FALSE(IsOwnFile(item.path().filename().string())) << "still there after the next run";
        EXPECT_EQ(testfiles::ReadFile(tree.Path("DATA\\TRINDLE.JNL")), Bytes{}) << "the journal after the next run";
        EXPECT_EQ(testfiles::ReadFile(tree.Path("FILES\\NEWFILE.ZIP")),
                  stored ? before.Of("IN/NEWFILE.ZIP") : before.Of("FILES/NEWFILE.ZIP"));
    }
}

struct Sweep {
    const char* name;
    const char* calls;  // the classes whose uses fail in turn
    bool moving = false;
    // A fault of every run of the sweep, for a class that only a failure
    // reaches: the cut-back after a write the disk did not take.
    const char* with = "";
};
void PrintTo(const Sweep& c, std::ostream* os) { *os << c.name; }

class EveryFailurePoint : public ::testing::TestWithParam<Sweep> {};

// Points are tried a few at a time, each run in a tree of its own:
// most of a run's time, under Wine, is the program's start, which a second
// core spends as well as the first.
constexpr int kPointsAtOnce = 2;

// One upload over an older copy per use of the sweep's classes, `action`
// ("io-error", "kill") at use N = 1, 2, ... until a run no longer meets it,
// with `environment` besides. `atPoint` checks each run that met it, `past`
// the first that did not; `points` counts those met.
struct SweepPoint {
    bbs::Tree tree;
    Before before;
    std::string faults;
    std::future<e2e::RunResult> run;
};
using PointCheck = std::function<void(SweepPoint&, const e2e::RunResult&)>;

void SweepPoints(const Sweep& sweep, const char* action, const std::map<std::string, std::string>& environment,
                 const PointCheck& atPoint, const PointCheck& past, int& points) {
    const char* arguments = sweep.moving ? kMoving : kFaultArguments;
    const std::string met = std::string(": ") + action + "\n";
    for (int first = 1;; first += kPointsAtOnce) {
        ASSERT_LT(first, 1000) << "the run never got past its faults";
        std::vector<SweepPoint> batch(kPointsAtOnce);
        for (int i = 0; i < kPointsAtOnce; ++i) {
            SweepPoint& p = batch[static_cast<std::size_t>(i)];
            WriteTree(p.tree, kOlderCopyInPlace);
            p.before = TakeBefore(p.tree);
            p.faults = std::string(sweep.calls) + ":" + std::to_string(first + i) + ":" + action;
            if (*sweep.with) p.faults += std::string(";") + sweep.with;
        }
        for (SweepPoint& p : batch) {
            std::map<std::string, std::string> env = environment;
            env["TRINDLE_FAULTS"] = p.faults;
            p.run = std::async(std::launch::async, [&p, arguments, env] {
                return e2e::Run(p.tree.Path(), arguments, env, e2e::Program::Probe);
            });
        }
        for (int i = 0; i < kPointsAtOnce; ++i) {
            SweepPoint& p = batch[static_cast<std::size_t>(i)];
            const e2e::RunResult r = p.run.get();
            if (r.err.find(met) == std::string::npos) {
                // Past the last point: the runs after this one meet none either.
                SCOPED_TRACE("none met at use " + std::to_string(first + i));
                for (int j = i + 1; j < kPointsAtOnce; ++j) batch[static_cast<std::size_t>(j)].run.wait();
                past(p, r);
                return;
            }
            SCOPED_TRACE(p.faults + ", " + r.err);
            atPoint(p, r);
            ++points;
        }
    }
}

// A run past the last point: a whole upload.
void CheckWholeUpload(const Sweep& sweep, SweepPoint& p, const e2e::RunResult& r) {
    const FaultCase whole{"Whole", "", nullptr, kSuccess, "", sweep.moving ? Moved(Whole()) : Whole()};
    CheckEndingAndLog(whole, r.out, LogLines(p.tree));
    CheckLeftBehind(p.tree, p.before, whole.left);
}

// The upload over an older copy with its Nth use of the class failing, for
// N = 1, 2, ... until a run no longer meets the fault; that run must be a
// whole upload.
TEST_P(EveryFailurePoint, LeavesOnlyWholeStepsInTheirOrder) {
    const Sweep& sweep = GetParam();
    int failurePoints = 0;
    const PointCheck atPoint = [&](SweepPoint& p, const e2e::RunResult& r) {
        CheckAnyFailurePoint(p.tree, p.before, r, sweep.moving);
    };
    // A failed close may leave the run's own lock file open, locked, so
    // that its next turn waits out the whole run-lock wait: shortened.
    SweepPoints(sweep, "io-error", {{"TRINDLE_WAITS", "busy=2000;lock=2000"}}, atPoint,
                [&](SweepPoint& p, const e2e::RunResult& r) {
                    if (*sweep.with)
                        atPoint(p, r);
                    else
                        CheckWholeUpload(sweep, p, r);
                },
                failurePoints);
    // A sweep that met no failure point tested nothing: a class this build
    // has no row for, or one that the run never reaches.
    EXPECT_GE(failurePoints, 1) << "the run met no " << sweep.calls << " fault in this build";
    RecordProperty("failurePoints", failurePoints);
    std::printf("%s: %d failure points\n", sweep.name, failurePoints);
}

INSTANTIATE_TEST_SUITE_P(Upload, EveryFailurePoint,
                         ::testing::Values(Sweep{"Open", "open"}, Sweep{"Read", "read"}, Sweep{"Write", "write"},
                                           Sweep{"WriteWhenMoving", "write", true}, Sweep{"Size", "size"},
                                           Sweep{"Truncate", "truncate", false, "write@DATA\\SPOOL.NET:1:disk-full"},
                                           Sweep{"Stat", "stat"},
                                           Sweep{"List", "list"}, Sweep{"Copy", "copy"},
                                           Sweep{"Delete", "delete"}, Sweep{"DeleteWhenMoving", "delete", true},
                                           Sweep{"Rename", "rename"}, Sweep{"Chdir", "chdir"},
                                           Sweep{"Lock", "lock"}, Sweep{"Close", "close"},
                                           Sweep{"Zone", "zone"}, Sweep{"Clock", "clock"},
                                           Sweep{"Resolve", "resolve"}, Sweep{"Flush", "flush"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- every kill point

// The entries of a queue file: each an entry and its text.
std::vector<std::string> QueuedNames(const Bytes& queue) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at + kEntrySize <= queue.size()) {
        const Bytes entry = testfiles::Slice(queue, at, kEntrySize);
        names.push_back(TrimSpaces(testfiles::GetText(entry, 382, 12)));
        at += kEntrySize + static_cast<std::size_t>(GetInt32(entry, 482));
    }
    if (at != queue.size()) names.push_back("(torn)");
    return names;
}

// A file a killed run was removing, set aside under the removal's
// temporary name: the one thing a kill in that instant may leave.
bool IsRemovalLeftover(const std::string& path) {
    return fs::path(path).filename().string().rfind("~trindle-rm-", 0) == 0;
}

// After a run killed anywhere and the next run (another upload, of a name
// with no entry yet, which recovers first), the database is exactly as without the killed upload or
// exactly as with it: the older file whole at its name or the new one in
// place, every entry, text and queue entry of the upload there or none,
// and nothing of Trindle's own left behind.
void CheckKilledThenRecovered(const bbs::Tree& tree, const Before& before, const e2e::RunResult& killed,
                              bool moving) {
    EXPECT_FALSE(e2e::EndedByItself(killed.out)) << killed.out;
    testfiles::WriteFile(tree.Path("IN\\NEXT.ZIP"), std::string("another upload"));
    const e2e::RunResult next = e2e::Run(tree.Path(), "/FILE=IN\\NEXT.ZIP /DB=UPLOADS");
    ASSERT_EQ(next.out, e2e::BannerText() + kSuccess + "\r\n") << next.err;
    for (const std::string& line : LogLines(tree))
        EXPECT_NE(line.find("modStartup RecoverJournal"), std::string::npos) << "only the recovery is logged: " << line;

    Files after = e2e::Snapshot(tree.Path());
    const Bytes oldRecords = before.Of("FDB/UPLOADS.DAT"), records = after["FDB/UPLOADS.DAT"];
    const bool with = records.size() == oldRecords.size() + 2 * kEntrySize;
    ASSERT_TRUE(with || records.size() == oldRecords.size() + kEntrySize) << "records: " << records.size();
    EXPECT_EQ(testfiles::Slice(records, 0, oldRecords.size()), with ? WithMarks(oldRecords, 1000) : oldRecords)
        << "older entries marked without the new one, or left unmarked with it";
    const Bytes other = testfiles::Slice(records, records.size() - kEntrySize, kEntrySize);
    EXPECT_EQ(TrimSpaces(testfiles::GetText(other, 382, 12)), "NEXT.ZIP");
    const Bytes oldTexts = before.Of("FDB/UPLOADS.BIN"), texts = after["FDB/UPLOADS.BIN"];
    const Bytes textsBefore = with ? bbs::Join({oldTexts, Bytes(kText.begin(), kText.end())}) : oldTexts;
    EXPECT_EQ(testfiles::Slice(texts, 0, textsBefore.size()), textsBefore) << "a text without its entry";
    EXPECT_EQ(GetInt32(other, 478), static_cast<std::int32_t>(textsBefore.size()) + 1) << "the next text's offset";
    EXPECT_EQ(texts.size(), textsBefore.size() + static_cast<std::size_t>(GetInt32(other, 482)));
    if (with) {
        const Bytes entry = testfiles::Slice(records, oldRecords.size(), kEntrySize);
        EXPECT_EQ(TrimSpaces(testfiles::GetText(entry, 382, 12)), kName);
        EXPECT_EQ(GetInt16(entry, 332), 0) << "the new entry is current";
        EXPECT_EQ(GetInt32(entry, 478), before.textOffset);
    }
    const std::vector<std::string> queued =
        with ? std::vector<std::string>{kName, "NEXT.ZIP"} : std::vector<std::string>{"NEXT.ZIP"};
    EXPECT_EQ(QueuedNames(after["DATA/SPOOL.NET"]), queued);
    EXPECT_EQ(after["FILES/NEWFILE.ZIP"], with ? before.Of("IN/NEWFILE.ZIP") : before.Of("FILES/NEWFILE.ZIP"))
        << (with ? "an entry without its file" : "the older file lost");
    if (!with || !moving) {
        EXPECT_EQ(after["IN/NEWFILE.ZIP"], before.Of("IN/NEWFILE.ZIP")) << "the source lost";
    }
    // Counted after the commit point: a kill in between leaves it uncounted.
    const Bytes oldStats = before.Of("DATA/STATKOBB.DAT"), stats = after["DATA/STATKOBB.DAT"];
    EXPECT_TRUE(stats == Counted(oldStats) || (with && stats == Counted(Counted(oldStats))))
        << "statistics counted otherwise than once per upload";
    EXPECT_EQ(after["DATA/TRINDLE.JNL"], Bytes{}) << "the journal after the next run";
    for (const auto& [name, bytes] : after) {
        EXPECT_FALSE(IsOwnFile(name)) << name << " left behind";
        EXPECT_EQ(fs::path(name).filename().string().find(".~trindle-unnamed-"), std::string::npos)
            << name << ": an unnamed copy outlived its run";
        if (IsRemovalLeftover(name)) {
            // Killed between setting a file aside for its removal and the
            // removal: the file is one the run was removing.
            EXPECT_NE(killed.err.find("fault: unlink.aside "), std::string::npos) << name << " left";
            EXPECT_TRUE(bytes == before.Of("FILES/NEWFILE.ZIP") || bytes == before.Of("IN/NEWFILE.ZIP") ||
                        bytes.empty())
                << name << " holds a file the run was not removing";
        }
    }
}

class EveryKillPoint : public ::testing::TestWithParam<Sweep> {};

// The upload over an older copy killed at its Nth use of the class, for
// N = 1, 2, ... until a run no longer meets the kill; the next run puts
// right what each kill left.
TEST_P(EveryKillPoint, LeavesTheUploadDoneOrNotDone) {
    const Sweep& sweep = GetParam();
    int killPoints = 0;
    SweepPoints(
        sweep, "kill", {},
        [&](SweepPoint& p, const e2e::RunResult& r) { CheckKilledThenRecovered(p.tree, p.before, r, sweep.moving); },
        [&](SweepPoint& p, const e2e::RunResult& r) { CheckWholeUpload(sweep, p, r); }, killPoints);
    EXPECT_GE(killPoints, 1) << "the run met no " << sweep.calls << " kill in this build";
    RecordProperty("killPoints", killPoints);
    std::printf("%s: %d kill points\n", sweep.name, killPoints);
}

INSTANTIATE_TEST_SUITE_P(Upload, EveryKillPoint,
                         ::testing::Values(Sweep{"Open", "open"}, Sweep{"Write", "write"},
                                           Sweep{"WriteWhenMoving", "write", true}, Sweep{"Flush", "flush"},
                                           Sweep{"Truncate", "truncate"}, Sweep{"Rename", "rename"},
                                           Sweep{"Delete", "delete"}, Sweep{"DeleteWhenMoving", "delete", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the seam against the system

const FaultCase& CaseNamed(const std::string& name) {
    for (const FaultCase& c : kFaultCases)
        if (name == c.name) return c;
    throw std::runtime_error("no case " + name);
}

std::string Quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The native program under a file-size limit, started with SIGXFSZ at its
// default (which kills): the program ignores it itself, so that a write
// past the limit fails with EFBIG as on a full disk.
std::string RunWithSizeLimit(const fs::path& cwd, std::uint32_t blocks) {
    testfiles::TempDir io;
    const std::string out = (io.path() / "out").string();
    std::string command = "cd " + Quote(cwd.string()) + " && ulimit -f " + std::to_string(blocks) +
                          " && trap - XFSZ && " + Quote(std::getenv("TRINDLE_PROGRAM"));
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
    const FaultCase& twin = CaseNamed(real.twin);
    const std::vector<std::string> seamLog = RunCase(twin).log;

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
        RealFault{"ReadOnlyDescriptionFile", "DescriptionFileCannotBeOpened",
                  [](const bbs::Tree& t) { MakeReadOnly(t.Path("FDB\\UPLOADS.BIN")); }, 0, true},
        RealFault{"ReadOnlyQueueFile", "QueueFileCannotBeOpened",
                  [](const bbs::Tree& t) { MakeReadOnly(t.Path("DATA\\SPOOL.NET")); }, 0, true},
        // 3 blocks (1536 bytes) cut the entry's append, which crosses them,
        // and refuse every byte after; the other files stay small.
        RealFault{"FileSizeLimitCrossedByTheEntry", "DiskFullPartWayThroughTheEntry", nullptr, 3, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
