// Each step of an upload failing in turn: a host file that cannot be opened
// or written, statistics that cannot be read, a counter at its limit, a disk
// that fills up in the middle of a write. Each case checks the printed
// ending, the one log line, and that the BBS's files hold exactly what the
// steps before the failure wrote, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "BbsTree.h"
#include "Harness.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;
using testfiles::Bytes;
using testfiles::GetInt16;
using testfiles::GetInt32;

constexpr std::size_t kEntry = 582;
const std::string kText = "Fault test\r\n\r\nPosted by Trindle v1.7.130628\r\n";
const std::string kArguments = "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /DESC=Fault test";
const std::string kSuccess = "File successfully uploaded.";
const std::string kFailure = "An error has occurred.";

// Every file below the tree's root, by relative name; a directory maps to
// a marker, so that a directory put in a file's place shows as such.
std::map<std::string, Bytes> Snapshot(const fs::path& root) {
    std::map<std::string, Bytes> files;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(item.path(), root).generic_string();
        files[name] = item.is_directory() ? Bytes{'<', 'd', 'i', 'r', '>'} : testfiles::ReadFile(item.path());
    }
    return files;
}

// What the default tree holds for the database UPLOADS before each case: an
// older entry of the uploaded name, which the upload marks, and another.
Bytes OlderEntry(const std::string& name, std::uint8_t seed) {
    Bytes e = bbs::Pattern(kEntry, seed);
    testfiles::PutText(e, 382, 12, name);
    testfiles::PutInt16(e, 332, 0);
    return e;
}

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

void MakeReadOnly(const fs::path& file) { fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove); }

void ReplaceByDirectory(const fs::path& file) {
    fs::remove(file);
    fs::create_directory(file);
}

// What the steps before the failure wrote, by step.
struct Left {
    bool marked = false;   // the older NEWFILE.ZIP entry carries the mark
    bool sequence = false; // DBSEQ.DAT advanced to 42
    bool copied = false;   // FILES\NEWFILE.ZIP holds the upload
    bool entry = false;    // the new entry is record 3
    bool text = false;     // its text is at the end of UPLOADS.BIN
    bool queued = false;   // SPOOL.NET holds entry and text
    bool counted = false;  // the two counters advanced
    // The failing write was cut short by a full disk: its file may hold the
    // first bytes of what it was writing, and no more.
    bool cutShort = false;
};
constexpr Left kNothing{};
constexpr Left kAll{true, true, true, true, true, true, true, false};

struct Case {
    std::string name;
    std::function<void(const bbs::Tree&)> arrange;
    std::string ending;
    std::string logged;  // "module procedure" of the one log line; empty: no log
    Left left;
    std::uint32_t limitBlocks = 0;  // a file-size limit in 512-byte blocks (native only)
};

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

std::vector<std::string> LogLines(const fs::path& root) {
    std::vector<std::string> lines;
    const std::string log = testfiles::Exists(root / "Z32ERROR.LOG") ? testfiles::ReadText(root / "Z32ERROR.LOG") : "";
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find("\r\n", start);
        lines.push_back(log.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return lines;
}

// Checks the tree after the run against the snapshot before it and what the
// case says the steps before the failure left.
void CheckLeftBehind(const bbs::Tree& tree, const std::map<std::string, Bytes>& before, const Left& left) {
    std::map<std::string, Bytes> after = Snapshot(tree.Path());
    // Every run rewrites these, whatever becomes of the upload.
    for (const char* always : {"Z32ERROR.LOG", "SYSPATHS.BAK", "Z32DATA.DAT"}) after.erase(always);

    auto expectAt = [&](const std::string& name, bool changed, const std::function<void(const Bytes&)>& check) {
        SCOPED_TRACE(name);
        const auto was = before.find(name);
        const auto is = after.find(name);
        if (!changed) {
            ASSERT_EQ(is != after.end(), was != before.end());
            if (is != after.end()) {
                EXPECT_EQ(is->second, was->second) << "changed by a step that did not run";
            }
        } else {
            ASSERT_NE(is, after.end());
            check(is->second);
        }
        after.erase(name);
    };

    auto was = [&](const std::string& name) { return before.count(name) ? before.at(name) : Bytes{}; };
    const Bytes oldRecords = was("FDB/UPLOADS.DAT");
    const bool entryCut = left.cutShort && left.copied && !left.entry;
    Bytes newEntry;
    expectAt("FDB/UPLOADS.DAT", left.marked || left.entry || entryCut, [&](const Bytes& records) {
        Bytes expected = oldRecords;
        if (left.marked) testfiles::PutInt16(expected, 332, 1);
        if (!left.entry) {
            // Less than a record, which no reader counts and the next
            // append overwrites.
            EXPECT_EQ(testfiles::Slice(records, 0, expected.size()), expected);
            EXPECT_GE(records.size(), expected.size());
            EXPECT_LT(records.size(), expected.size() + kEntry);
            return;
        }
        ASSERT_EQ(records.size(), expected.size() + kEntry);
        EXPECT_EQ(testfiles::Slice(records, 0, expected.size()), expected);
        newEntry = testfiles::Slice(records, expected.size(), kEntry);
        EXPECT_EQ(GetInt32(newEntry, 256), left.sequence ? 42 : 0);
        EXPECT_EQ(testfiles::GetText(newEntry, 382, 12), "NEWFILE.ZIP ");
        EXPECT_EQ(GetInt32(newEntry, 482), static_cast<std::int32_t>(kText.size()));
    });
    expectAt("DATA/DBSEQ.DAT", left.sequence, [](const Bytes& seq) { EXPECT_EQ(GetInt32(seq, 0), 42); });
    expectAt("FILES/NEWFILE.ZIP", left.copied,
             [&](const Bytes& file) { EXPECT_EQ(file, was("IN/NEWFILE.ZIP")); });
    const Bytes oldTexts = was("FDB/UPLOADS.BIN");
    const bool textCut = left.cutShort && left.entry && !left.text;
    expectAt("FDB/UPLOADS.BIN", left.text || textCut, [&](const Bytes& texts) {
        EXPECT_EQ(testfiles::Slice(texts, 0, oldTexts.size()), oldTexts);
        const std::string added(texts.begin() + std::min(oldTexts.size(), texts.size()), texts.end());
        if (textCut) {
            EXPECT_LT(added.size(), kText.size());
            EXPECT_EQ(added, kText.substr(0, added.size()));
        } else {
            EXPECT_EQ(added, kText);
        }
        if (!newEntry.empty()) {
            EXPECT_EQ(GetInt32(newEntry, 478), static_cast<std::int32_t>(oldTexts.size() + 1));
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
        const auto was = before.find(name);
        EXPECT_TRUE(was != before.end() && was->second == bytes) << name << " changed unexpectedly";
    }
}

// Runs the upload once in a fresh default tree arranged by the case and
// checks ending, log and what is left.
void RunCase(const Case& c) {
    SCOPED_TRACE(c.name);
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    testfiles::WriteFile(tree.Path("FDB\\UPLOADS.DAT"),
                         Join({OlderEntry("NEWFILE.ZIP", 0x11), OlderEntry("OTHER.ZIP", 0x22)}));
    if (c.arrange) c.arrange(tree);
    const std::map<std::string, Bytes> before = Snapshot(tree.Path());
    // A record file emptied by the case has nothing to mark.
    Left left = c.left;
    if (before.at("FDB/UPLOADS.DAT").empty()) left.marked = false;

    const std::string printed =
        c.limitBlocks ? RunWithSizeLimit(tree.Path(), c.limitBlocks) : e2e::Run(tree.Path(), kArguments).out;
    EXPECT_EQ(printed, e2e::BannerText() + c.ending + "\r\n");

    const std::vector<std::string> lines = LogLines(tree.Path());
    if (c.logged.empty()) {
        EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(" Trindle v1.7.130628  " + c.logged + " - "), std::string::npos) << lines[0];
    }
    CheckLeftBehind(tree, before, left);

    // Leave nothing the temporary directory's clean-up cannot remove.
    for (const auto& item : fs::recursive_directory_iterator(tree.Path()))
        fs::permissions(item.path(), fs::perms::owner_write, fs::perm_options::add);
}

TEST(Faults, EachFailingStepLeavesExactlyWhatTheStepsBeforeItWrote) {
    Left markedOnly;
    markedOnly.marked = true;
    Left copyFailed = markedOnly;
    copyFailed.sequence = true;
    Left stored = copyFailed;
    stored.copied = stored.entry = true;
    Left withText = stored;
    withText.text = true;
    Left queued = withText;
    queued.queued = true;
    Left noSequence = kAll;
    noSequence.sequence = false;
    Left entryCut = copyFailed;
    entryCut.copied = entryCut.cutShort = true;
    Left textCut = stored;
    textCut.cutShort = true;

    const std::vector<Case> cases = {
        {"record file read-only", [](const bbs::Tree& t) { MakeReadOnly(t.Path("FDB\\UPLOADS.DAT")); },
         kFailure, "modStartup Main", kNothing},
        {"record file is a directory", [](const bbs::Tree& t) { ReplaceByDirectory(t.Path("FDB\\UPLOADS.DAT")); },
         kFailure, "modStartup Main", kNothing},
        {"sequence file is a directory", [](const bbs::Tree& t) { ReplaceByDirectory(t.Path("DATA\\DBSEQ.DAT")); },
         kSuccess, "modZolt GetSeqNum", noSequence},
        {"sequence file read-only", [](const bbs::Tree& t) { MakeReadOnly(t.Path("DATA\\DBSEQ.DAT")); },
         kSuccess, "modZolt GetSeqNum", noSequence},
        {"a read-only file of that name in the database directory",
         [](const bbs::Tree& t) {
             testfiles::WriteFile(t.Path("FILES\\NEWFILE.ZIP"), std::string("an older, protected file"));
             MakeReadOnly(t.Path("FILES\\NEWFILE.ZIP"));
         },
         kFailure, "modStartup Main", copyFailed},
        {"description file read-only",
         [](const bbs::Tree& t) {
             testfiles::WriteFile(t.Path("FDB\\UPLOADS.BIN"), std::string("older texts"));
             MakeReadOnly(t.Path("FDB\\UPLOADS.BIN"));
         },
         kFailure, "modStartup Main", stored},
        {"description file is a directory",
         [](const bbs::Tree& t) { fs::create_directory(t.Path("FDB\\UPLOADS.BIN")); }, kFailure,
         "modStartup Main", stored},
        {"queue file read-only",
         [](const bbs::Tree& t) {
             testfiles::WriteFile(t.Path("DATA\\SPOOL.NET"), std::string("older queue entries"));
             MakeReadOnly(t.Path("DATA\\SPOOL.NET"));
         },
         kFailure, "modStartup Main", withText},
        {"queue file is a directory", [](const bbs::Tree& t) { fs::create_directory(t.Path("DATA\\SPOOL.NET")); },
         kFailure, "modStartup Main", withText},
        {"statistics read-only", [](const bbs::Tree& t) { MakeReadOnly(t.Path("DATA\\STATKOBB.DAT")); }, kSuccess,
         "modZolt PutStatKobbDat", queued},
        {"statistics unreadable", [](const bbs::Tree& t) { ReplaceByDirectory(t.Path("DATA\\STATKOBB.DAT")); },
         kSuccess, "modZolt GetStatKobbDat", queued},
        {"a counter at its limit",
         [](const bbs::Tree& t) {
             Bytes stats = testfiles::ReadFile(t.Path("DATA\\STATKOBB.DAT"));
             testfiles::PutInt32(stats, 56, 2147483647);
             testfiles::WriteFile(t.Path("DATA\\STATKOBB.DAT"), stats);
         },
         kFailure, "modStartup Main", queued},
        // A new file of zeros with both counters 1.
        {"statistics missing", [](const bbs::Tree& t) { fs::remove(t.Path("DATA\\STATKOBB.DAT")); }, kSuccess, "",
         kAll},
        // A full disk: the limit of 3 blocks (1536 bytes) cuts the write that
        // crosses it and refuses every byte after; the other files stay small.
        {"disk full while copying the file",
         [](const bbs::Tree& t) { testfiles::WriteFile(t.Path("IN\\NEWFILE.ZIP"), Bytes(4000, 'x')); }, kFailure,
         "modStartup Main", copyFailed, 3},
        {"disk full while appending the entry", nullptr, kFailure, "modStartup Main", entryCut, 3},
        {"disk full while appending the text",
         [](const bbs::Tree& t) {
             fs::resize_file(t.Path("FDB\\UPLOADS.DAT"), 0);
             testfiles::WriteFile(t.Path("FDB\\UPLOADS.BIN"), Bytes(1500, 't'));
         },
         kFailure, "modStartup Main", textCut, 3},
    };

    for (const Case& c : cases) {
        if (c.limitBlocks && e2e::UnderWine()) continue;
        RunCase(c);
    }
}

// A full disk in the middle of the queue write leaves the first bytes of an
// entry at the queue's end; the BBS reads the queue as entries back to back,
// so every entry queued after them would be read from the wrong position.
// Sound: the queue cut back to its length before the write. Enable once the
// queue write undoes a partial write.
TEST(Faults, DiskFullWhileQueueingLeavesTheQueueAsItWas) {
    if (e2e::UnderWine()) GTEST_SKIP() << "needs a file-size limit";
    Left withText;
    withText.marked = false;
    withText.sequence = withText.copied = withText.entry = withText.text = true;
    RunCase({"disk full while queueing",
             [](const bbs::Tree& t) {
                 fs::resize_file(t.Path("FDB\\UPLOADS.DAT"), 0);
                 testfiles::WriteFile(t.Path("DATA\\SPOOL.NET"), Bytes(1200, 'q'));
             },
             kFailure, "modStartup Main", withText, 3});
}

}  // namespace
