// The commit journal: its bytes, and the recovery of a commit that a crash
// cut short after any of its steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Fixture.h"
#include "host/CommitJournal.h"
#include "host/FileDatabase.h"
#include "host/Placement.h"
#include "host/RecordFile.h"

namespace {

using hosttest::Concat;
using hosttest::HostDirTest;
using hosttest::Patterned;
using testfiles::Bytes;
namespace fs = std::filesystem;

constexpr std::size_t kJournalEntryLength = 582;

modZolt::CommitJournal Sample() {
    modZolt::CommitJournal j;
    j.target = "\\BBS\\FILES\\NEWFILE.ZIP";
    j.setAside = "\\BBS\\FILES\\~T0A1B2C.OLD";
    j.copy = {7, 0x1122334455667788ull};
    j.records = {"\\BBS\\FDB\\UPLOADS.DAT", {7, 11}, 1164, 1746};
    j.texts = {"\\BBS\\FDB\\UPLOADS.BIN", {7, 12}, 10, 69};
    j.queue = {"\\BBS\\DATA\\SPOOL.NET", {7, 13}, 0, 641};
    j.marks = {{1, {0, 0}}, {2, {0xF9, 0xFF}}};
    return j;
}

void ExpectSame(const modZolt::CommitJournal& got, const modZolt::CommitJournal& want) {
    EXPECT_EQ(got.target, want.target);
    EXPECT_EQ(got.setAside, want.setAside);
    EXPECT_EQ(got.copy, want.copy);
    for (const auto& [g, w] : {std::pair(&got.records, &want.records), std::pair(&got.texts, &want.texts),
                               std::pair(&got.queue, &want.queue)}) {
        EXPECT_EQ(g->path, w->path);
        EXPECT_EQ(g->id, w->id);
        EXPECT_EQ(g->length, w->length);
        EXPECT_EQ(g->end, w->end);
    }
    EXPECT_EQ(got.marks, want.marks);
}

TEST(CommitJournal, ReadsBackWhatItWrote) {
    const auto decoded = modZolt::DecodeJournal(modZolt::EncodeJournal(Sample()));
    ASSERT_TRUE(decoded);
    ExpectSame(*decoded, Sample());
    modZolt::CommitJournal inPlace = Sample();
    inPlace.target.clear();
    inPlace.setAside.clear();
    inPlace.marks.clear();
    ASSERT_TRUE(modZolt::DecodeJournal(modZolt::EncodeJournal(inPlace)));
    ExpectSame(*modZolt::DecodeJournal(modZolt::EncodeJournal(inPlace)), inPlace);
}

// A journal cut short anywhere, or with any byte changed, is no journal:
// it was torn while it was written, and undoes nothing.
TEST(CommitJournal, ATornOrDamagedJournalIsNone) {
    const std::vector<std::uint8_t> whole = modZolt::EncodeJournal(Sample());
    for (std::size_t length = 0; length < whole.size(); ++length)
        EXPECT_FALSE(modZolt::DecodeJournal(std::vector<std::uint8_t>(whole.begin(), whole.begin() + length)))
            << "cut to " << length;
    for (std::size_t at = 0; at < whole.size(); ++at) {
        std::vector<std::uint8_t> damaged = whole;
        damaged[at] ^= 0x20;
        EXPECT_FALSE(modZolt::DecodeJournal(damaged)) << "byte " << at;
    }
}

// ---------------------------------------------------------------- recovery

// A commit as the upload makes it, step by step, over a small database: an
// older file at the target, an older entry of the name, texts, a queue.
class Recovery : public HostDirTest {
protected:
    Recovery() {
        fs::create_directory(File("FILES"));
        testfiles::WriteFile(File("FILES") / "NEWFILE.ZIP", std::string("the older file"));
        testfiles::WriteFile(File("UPLOADS.DAT"), Concat({Older("NEWFILE.ZIP"), Older("OTHER.ZIP")}));
        testfiles::WriteFile(File("UPLOADS.BIN"), std::string("older texts"));
        testfiles::WriteFile(File("SPOOL.NET"), std::string("queued"));
        testfiles::WriteFile(File("TRINDLE.JNL"), std::string());
    }

    static Bytes Older(const std::string& name) {
        Bytes e = Patterned(kJournalEntryLength, static_cast<unsigned>(name.size()));
        testfiles::PutText(e, 382, 12, name);
        testfiles::PutInt16(e, 332, 0);
        return e;
    }

    std::string Host(const std::string& name) const { return dir / name; }
    std::map<std::string, Bytes> Tree() const {
        std::map<std::string, Bytes> files;
        for (const auto& item : fs::recursive_directory_iterator(dir.path()))
            if (item.is_regular_file())
                files[fs::relative(item.path(), dir.path()).generic_string()] = testfiles::ReadFile(item.path());
        return files;
    }

    // Runs the commit's first `steps` steps after its journal is written,
    // and stops there as a kill would.
    void CommitCutShortAfter(int steps) {
        const modZolt::HostFile journalFile = modZolt::OpenJournal(Host("TRINDLE.JNL"));
        modZolt::TempCopy copy = modZolt::CreateCopyIn(Host("FILES"), modZolt::CopyForm::Named);
        const std::string upload = "the upload";
        ASSERT_TRUE(plat::WriteAt(copy.file.handle(), 0, upload.data(), upload.size()));
        const modZolt::HostFile records = modZolt::OpenHostFile(Host("UPLOADS.DAT"), plat::OpenMode::ReadWrite);
        const modZolt::HostFile texts = modZolt::OpenHostFile(Host("UPLOADS.BIN"), plat::OpenMode::ReadWrite);
        const modZolt::HostFile queue = modZolt::OpenHostFile(Host("SPOOL.NET"), plat::OpenMode::ReadWrite);
        const std::string text = "new text";
        const auto superseded = modZolt::FindSupersededEntries(records, "NEWFILE.ZIP", 2);
        ASSERT_EQ(superseded, (std::vector<std::uint64_t>{1}));

        modZolt::CommitJournal j;
        j.target = Host("FILES\\NEWFILE.ZIP");
        j.setAside = modZolt::SetAsideName(Host("FILES"));
        ASSERT_TRUE(plat::IdentifyFile(copy.path, j.copy));
        const auto note = [](const modZolt::HostFile& f, std::uint64_t appended) {
            modZolt::AppendedFile a{f.path(), {}, modZolt::FileLength(f), 0};
            EXPECT_TRUE(plat::IdentifyFile(f.path(), a.id));
            a.end = a.length + appended;
            return a;
        };
        j.records = note(records, kJournalEntryLength);
        j.texts = note(texts, text.size());
        j.queue = note(queue, kJournalEntryLength + text.size());
        j.marks = {{1, {0, 0}}};
        modZolt::WriteJournal(journalFile, j);

        ZoltTypes::FileEntry entry = ZoltTypes::NewFileEntry();
        ZoltTypes::SetFileName(entry, "NEWFILE.ZIP");
        const std::vector<std::function<void()>> commit = {
            [&] { modZolt::PlaceCopy(copy, j.target, j.setAside); },
            [&] { modZolt::AppendEntryText(texts, text); },
            [&] { modZolt::AppendFileEntry(records, entry); },
            [&] { modZolt::MarkEntries(records, superseded); },
            [&] { modZolt::QueueFileEntry(queue, entry, text); },
        };
        for (int step = 0; step < steps && step < static_cast<int>(commit.size()); ++step) commit[step]();
        copy.path.clear();  // killed: nothing of the run tidies up
    }
};

// Killed after any step, the next run's recovery leaves the database as it
// was before the upload: the older file at its name, every file its old
// length, the older entry unmarked; one line says what was undone.
TEST_F(Recovery, UndoesACommitCutShortAfterAnyStep) {
    for (int steps = 0; steps <= 5; ++steps) {
        SCOPED_TRACE("killed after step " + std::to_string(steps));
        const auto before = Tree();
        CommitCutShortAfter(steps);
        const modZolt::HostFile journalFile = modZolt::OpenJournal(Host("TRINDLE.JNL"));
        const std::optional<std::string> line = modZolt::RecoverCrashedCommit(journalFile);
        ASSERT_TRUE(line);
        EXPECT_NE(line->find("NEWFILE.ZIP"), std::string::npos) << *line;
        modZolt::RemoveLeftovers(Host("FILES"));  // the copy no run holds
        EXPECT_EQ(Tree(), before);
        EXPECT_FALSE(modZolt::RecoverCrashedCommit(journalFile)) << "the journal was invalidated";
    }
}

// What another program did after the crashed run is never undone: bytes
// appended behind the run's, a file replaced by another, a newer file
// stored at the target.
TEST_F(Recovery, LeavesWhatOthersDidAfterTheCrash) {
    CommitCutShortAfter(5);
    Bytes queued = testfiles::ReadFile(File("SPOOL.NET"));
    for (char c : std::string("the validator's next")) queued.push_back(static_cast<std::uint8_t>(c));
    testfiles::WriteFile(File("SPOOL.NET"), queued);
    // Each replaced by rename, as the BBS does: a file of its own, never
    // the old one's number.
    testfiles::WriteFile(File("PACKED.BIN"), std::string("packed texts, a file of its own"));
    fs::rename(File("PACKED.BIN"), File("UPLOADS.BIN"));
    testfiles::WriteFile(File("FILES") / "NEWER.ZIP", std::string("a newer file"));
    fs::rename(File("FILES") / "NEWER.ZIP", File("FILES") / "NEWFILE.ZIP");

    const modZolt::HostFile journalFile = modZolt::OpenJournal(Host("TRINDLE.JNL"));
    ASSERT_TRUE(modZolt::RecoverCrashedCommit(journalFile));
    EXPECT_EQ(testfiles::ReadFile(File("SPOOL.NET")), queued);
    EXPECT_EQ(testfiles::ReadText(File("UPLOADS.BIN")), "packed texts, a file of its own");
    EXPECT_EQ(testfiles::ReadText(File("FILES") / "NEWFILE.ZIP"), "a newer file");
    EXPECT_EQ(testfiles::ReadFile(File("UPLOADS.DAT")), Concat({Older("NEWFILE.ZIP"), Older("OTHER.ZIP")}))
        << "the entry cut off, the mark undone";
}

// A torn journal (a crash while it was written) undoes nothing and is
// invalidated; no line is logged for it.
TEST_F(Recovery, ATornJournalUndoesNothing) {
    std::vector<std::uint8_t> torn = modZolt::EncodeJournal(Sample());
    torn.resize(torn.size() - 3);
    testfiles::WriteFile(File("TRINDLE.JNL"), Bytes(torn.begin(), torn.end()));
    const auto before = Tree();
    const modZolt::HostFile journalFile = modZolt::OpenJournal(Host("TRINDLE.JNL"));
    EXPECT_FALSE(modZolt::RecoverCrashedCommit(journalFile));
    auto want = before;
    want["TRINDLE.JNL"] = Bytes{};
    EXPECT_EQ(Tree(), want);
}

// Trindle's own names: exactly the fixed form, whole, in any letter case.
struct NameCase {
    const char* name;
    const char* file;
    bool own;
};
const NameCase kNameCases[] = {
    {"Copy", "~T0A1B2C.TMP", true},
    {"SetAside", "~TZZZZZZ.OLD", true},
    {"LowerCase", "~t0a1b2c.tmp", true},
    {"ShortTag", "~T0A1B2.TMP", false},
    {"LongTag", "~T0A1B2CD.TMP", false},
    {"OtherExtension", "~T0A1B2C.ZIP", false},
    {"MarkInsideAName", "X~T0A1B2C.TMP", false},
    {"ShortNameOfALongName", "~T0A1~12.TMP", false},
    {"SeparatorsInTheTag", "~T..\\..\\.TMP", false},
    {"OldForm", "NEWFILE.ZIP.~trindle-12-3.tmp", false},
};

class TrindleNames : public ::testing::TestWithParam<NameCase> {};
TEST_P(TrindleNames, AreOnlyTheFixedForm) { EXPECT_EQ(modZolt::IsTrindleName(GetParam().file), GetParam().own); }
INSTANTIATE_TEST_SUITE_P(CommitJournal, TrindleNames, ::testing::ValuesIn(kNameCases), tablecases::ByName{});

// The sweep removes a dead run's copy and set-aside file, a read-only one
// too, and nothing else: not a copy whose run still holds it, not a name
// that merely looks like one.
TEST_F(Recovery, SweepRemovesOnlyTrindlesOwnNamesOfRunsThatAreGone) {
    const fs::path files = File("FILES");
    for (const char* name : {"~T000001.TMP", "~T000002.OLD", "~T000003.OLD", "X~T00001.TMP", "~T00001.TMP",
                             "NEWFILE.ZIP.~trindle-1-2.tmp"})
        testfiles::WriteFile(files / name, std::string(name));
    fs::permissions(files / "~T000003.OLD", fs::perms::owner_read);
    modZolt::TempCopy live = modZolt::CreateCopyIn(Host("FILES"), modZolt::CopyForm::Named);
    const std::string liveName = live.path.substr(live.path.rfind('\\') + 1);

    modZolt::RemoveLeftovers(Host("FILES"));
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(files)) left.push_back(item.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> want = {"NEWFILE.ZIP", "NEWFILE.ZIP.~trindle-1-2.tmp", "X~T00001.TMP", "~T00001.TMP",
                                     liveName};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(left, want);
}

}  // namespace
