// trindle-list against real trees: every field and text of entries written
// byte by byte, entries written by real uploads, and the runs that must end
// with a message. No run may change a single file of the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BbsTree.h"
#include "Harness.h"
#include "Snapshot.h"
#include "TableCases.h"
#include "TestFiles.h"
#include "common/Program.h"

namespace {

namespace fs = std::filesystem;
using testfiles::Bytes;

// Runs the lister program instead of the default program, with the tree root as working directory,
// so every test here goes through one call.
e2e::RunResult List(const fs::path& cwd, const std::string& arguments) {
    return e2e::Run(cwd, arguments, {}, e2e::Program::Lister);
}

// Skips the test when the lister program is not configured. This must come first in each test,
// because the shared tree of RealUploads is only built when the lister is known.
#define REQUIRE_LISTER() \
    if (!e2e::ProgramKnown(e2e::Program::Lister)) GTEST_SKIP() << "TRINDLE_LISTER is not set"


// Holds the named fields of one UPLOADS.DAT record; EntryRecord writes them at fixed byte offsets,
// and every other byte of the record is left as pattern.
struct Entry {
    std::int32_t uploaderNumber = 1;
    std::string uploadedBy, systemId;
    std::int32_t unixTime = 0, seqNumber = 0;
    std::string shortDescription;
    std::int16_t superseded = 0;
    std::string uploadDate;
    std::int32_t fileSize = 0;
    std::string fileName, dbName;
    std::int32_t textOffset = 0, textLength = 0;
};

// At the host's offsets; the unnamed bytes get a pattern the lister must
// not show.
Bytes EntryRecord(const Entry& e) {
    // 582 bytes per record matches the UPLOADS.DAT size the smoke test expects after one upload.
    // Filling with a pattern makes it visible if the lister shows any unnamed byte.
    Bytes r = bbs::Pattern(582, 0x23);
    testfiles::PutInt32(r, 0, e.uploaderNumber);
    testfiles::PutText(r, 8, 40, e.uploadedBy);
    testfiles::PutText(r, 88, 80, e.systemId);
    testfiles::PutInt32(r, 252, e.unixTime);
    testfiles::PutInt32(r, 256, e.seqNumber);
    testfiles::PutText(r, 268, 64, e.shortDescription);
    testfiles::PutInt16(r, 332, e.superseded);
    testfiles::PutText(r, 334, 40, e.uploadDate);
    testfiles::PutInt32(r, 378, e.fileSize);
    testfiles::PutText(r, 382, 12, e.fileName);
    testfiles::PutText(r, 470, 8, e.dbName);
    testfiles::PutInt32(r, 478, e.textOffset);
    testfiles::PutInt32(r, 482, e.textLength);
    return r;
}

// Concatenates records so several entries, and a trailing fragment, form one .DAT file.
void Append(Bytes& file, const Bytes& more) { file.insert(file.end(), more.begin(), more.end()); }

// Writes the entries byte by byte rather than through uploads, so it can cover terminal escapes, a
// tab, a negative time, and texts that end early or are missing.
TEST(Lister, ShowsEveryFieldAndTextOfEntriesAsStored) {
    REQUIRE_LISTER();
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    const std::string text1 = "First upload" + e2e::kPostedBy;
    // Holds an escape sequence, a tab and CR LF; the listing must show the escape and tab as <1B>
    // and <09> and split the text at the CR LF.
    const std::string text2 = "Line\x1b[2Jone\tend\r\nsecond";
    Entry first{7, "Sysop Sam", "1234", 1372446309, 42, "First upload", 1, "Fri Jun 28, 2013 14:05:09 -0500",
                24, "NEWFILE.ZIP", "UPLOADS ", 1, static_cast<std::int32_t>(text1.size())};
    // The offsets are 1-based: text1 fills bytes 1..47, so 48 points just past it. The length asks
    // for 10 bytes more than text2's 23, which forces the INCOMPLETE line ("only 23 of 33 bytes").
    Entry second{2, "Jane D.", "1234", 1372446400, 43, "Red \x1b[31mtext", 0, "Fri Jun 28, 2013 14:06:40 -0500",
                 1000, "game.zip", "UPLOADS ", static_cast<std::int32_t>(text1.size() + 1),
                 static_cast<std::int32_t>(text2.size() + 10)};
    // The offset 5000 lies far beyond the 70-byte .BIN, so the text is reported MISSING. The time
    // -1 checks a date before the epoch.
    Entry third{1, "", "0", -1, 0, "", 0, "", 0, "GONE.ZIP", "UPLOADS ", 5000, 20};
    Bytes dat;
    for (const Entry& e : {first, second, third}) Append(dat, EntryRecord(e));
    // 36 bytes are fewer than one 582-byte record, so the lister must count them as an incomplete
    // entry and not show it.
    Append(dat, bbs::Pattern(36, 0x99));  // an incomplete fourth entry
    testfiles::WriteFile(tree.Path("FDB\\UPLOADS.DAT"), dat);
    testfiles::WriteFile(tree.Path("FDB\\UPLOADS.BIN"), text1 + text2);
    // The tree is snapshotted before the run, and the snapshot is compared after it, to prove the
    // lister writes nothing.
    const e2e::Files before = e2e::Snapshot(tree.Path());

    const e2e::RunResult r = List(tree.Path(), "/DB=uploads");

    // The .BIN size is 47 + 23 = 70, the same figure the MISSING line for entry 3 reports.
    const std::string bin = std::to_string(text1.size() + text2.size());
    const std::string want =
        "Database UPLOADS, number 1 in " + tree.Host("DATABASE.CFG") + "\r\n" +
        "Entries:      " + tree.Host("FDB\\UPLOADS.DAT") +
        " (3 entries and 36 bytes of an incomplete entry, not shown)\r\n"
        "Descriptions: " + tree.Host("FDB\\UPLOADS.BIN") + " (" + bin + " bytes)\r\n"
        "\r\n"
        "Entry 1 of 3 (SUPERSEDED)\r\n"
        "  UploaderNumber   7\r\n"
        "  UploadedBy       Sysop Sam\r\n"
        "  SystemId         1234\r\n"
        "  UploadUnixTime   1372446309 (2013-06-28 19:05:09 UTC)\r\n"
        "  SeqNumber        42\r\n"
        "  ShortDescription First upload\r\n"
        "  Superseded       1 (SUPERSEDED)\r\n"
        "  UploadDate       Fri Jun 28, 2013 14:05:09 -0500\r\n"
        "  FileSize         24\r\n"
        "  FileName         NEWFILE.ZIP\r\n"
        "  DbName           UPLOADS\r\n"
        "  TextOffset       1\r\n"
        "  TextLength       47\r\n"
        "  Text, 47 bytes from byte 1 of UPLOADS.BIN:\r\n"
        "    | First upload\r\n"
        "    |\r\n"
        "    | Posted by Trindle v" + ProgramVersion + "\r\n"
        "\r\n"
        "Entry 2 of 3 (current)\r\n"
        "  UploaderNumber   2\r\n"
        "  UploadedBy       Jane D.\r\n"
        "  SystemId         1234\r\n"
        "  UploadUnixTime   1372446400 (2013-06-28 19:06:40 UTC)\r\n"
        "  SeqNumber        43\r\n"
        "  ShortDescription Red <1B>[31mtext\r\n"
        "  Superseded       0 (current)\r\n"
        "  UploadDate       Fri Jun 28, 2013 14:06:40 -0500\r\n"
        "  FileSize         1000\r\n"
        "  FileName         game.zip\r\n"
        "  DbName           UPLOADS\r\n"
        "  TextOffset       48\r\n"
        "  TextLength       33\r\n"
        "  Text, 33 bytes from byte 48 of UPLOADS.BIN:\r\n"
        "    | Line<1B>[2Jone<09>end\r\n"
        "    | second\r\n"
        "  Text INCOMPLETE: it runs past the end of UPLOADS.BIN; only 23 of 33 bytes are there\r\n"
        "\r\n"
        "Entry 3 of 3 (current)\r\n"
        "  UploaderNumber   1\r\n"
        "  UploadedBy       \r\n"
        "  SystemId         0\r\n"
        "  UploadUnixTime   -1 (1969-12-31 23:59:59 UTC)\r\n"
        "  SeqNumber        0\r\n"
        "  ShortDescription \r\n"
        "  Superseded       0 (current)\r\n"
        "  UploadDate       \r\n"
        "  FileSize         0\r\n"
        "  FileName         GONE.ZIP\r\n"
        "  DbName           UPLOADS\r\n"
        "  TextOffset       5000\r\n"
        "  TextLength       20\r\n"
        "  Text             MISSING: UPLOADS.BIN ends at byte 70, before the text starts\r\n"
        "\r\n"
        "3 entries shown of 3 in UPLOADS.DAT: 2 current, 1 superseded; 2 texts are missing or incomplete.\r\n";
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(e2e::Differences(e2e::Snapshot(tree.Path()), before), "");
}

// Three real uploads (NEWFILE.ZIP, OTHER.ZIP, NEWFILE.ZIP again), made once
// for the whole table, then the listing, whole and selected.
struct SelectionCase {
    // The case name, used by tablecases::ByName to name the test instance.
    const char* name;
    const char* arguments;
    // Only entries whose long-form "Entry n of 3 (" header appears count as shown, so brief cases
    // list none here.
    std::vector<int> entries;  // the record numbers shown
    std::string summary;
    // Each string must occur somewhere in the output. Order between them is not checked.
    std::vector<std::string> texts;  // further texts the listing holds
};

// Seq numbers 42 and 44 follow from the tree's last sequence number of 41. Entry 1 is superseded
// because entry 3 uploads NEWFILE.ZIP again. Jane's /FROM=jane resolves to her user name "Jane
// Doe".
const SelectionCase kSelectionCases[] = {
    {"Whole", "/DB=uploads", {1, 2, 3}, "3 entries shown of 3 in UPLOADS.DAT: 2 current, 1 superseded.",
     {"Entry 1 of 3 (SUPERSEDED)\r\n  UploaderNumber   1\r\n  UploadedBy       Sysop Sam\r\n"
      "  SystemId         1234\r\n",
      "  SeqNumber        42\r\n  ShortDescription First upload\r\n"
      "  Superseded       1 (SUPERSEDED)\r\n",
      "  FileSize         24\r\n  FileName         NEWFILE.ZIP\r\n  DbName           UPLOADS\r\n"
      "  TextOffset       1\r\n  TextLength       47\r\n"
      "  Text, 47 bytes from byte 1 of UPLOADS.BIN:\r\n    | First upload\r\n    |\r\n"
      "    | Posted by Trindle v" + ProgramVersion + "\r\n\r\n",
      "Entry 2 of 3 (current)\r\n  UploaderNumber   2\r\n  UploadedBy       Jane Doe\r\n",
      "    | Another file\r\n",
      "Entry 3 of 3 (current)\r\n", "  SeqNumber        44\r\n",
      "    | Second upload\r\n"}},
    {"LastTwo", "/DB=UPLOADS /LAST=2", {2, 3}, "2 entries shown of 3 in UPLOADS.DAT: 2 current, 0 superseded.", {}},
    {"LastMoreThanThereAre", "/DB=UPLOADS /LAST=99", {1, 2, 3},
     "3 entries shown of 3 in UPLOADS.DAT: 2 current, 1 superseded.", {}},
    {"FileNameInLowerCase", "/DB=UPLOADS /FILE=newfile.zip", {1, 3},
     "2 entries shown of 3 in UPLOADS.DAT: 1 current, 1 superseded; file name NEWFILE.ZIP.", {}},
    {"FileNameWithPathAndLast", "/DB=UPLOADS /FILE=IN\\NEWFILE.ZIP /LAST=1", {3},
     "1 entry shown of 3 in UPLOADS.DAT: 1 current, 0 superseded; file name NEWFILE.ZIP.", {}},
    // One line per entry: no entry in the long form, every column there.
    {"Brief", "/DB=UPLOADS /BRIEF", {}, "3 entries shown of 3 in UPLOADS.DAT: 2 current, 1 superseded.",
     {"\r\n  Entry  File name           Size  Uploaded                         State       Description\r\n",
      "\r\n      1  NEWFILE.ZIP           24  ", "  SUPERSEDED  First upload\r\n",
      "\r\n      2  OTHER.ZIP              5  ", "  current     Another file\r\n",
      "\r\n      3  NEWFILE.ZIP           24  ", "  current     Second upload\r\n"}},
    {"BriefWithFileNameAndLast", "/db=uploads /brief /FILE=newfile.zip /LAST=1", {},
     "1 entry shown of 3 in UPLOADS.DAT: 1 current, 0 superseded; file name NEWFILE.ZIP.",
     {"\r\n      3  NEWFILE.ZIP           24  "}},
    {"FileNameNotThere", "/DB=UPLOADS /FILE=MISSING.ZIP", {},
     "0 entries shown of 3 in UPLOADS.DAT: 0 current, 0 superseded; file name MISSING.ZIP.", {}},
};

class RealUploads : public ::testing::TestWithParam<SelectionCase> {
protected:
    // Builds the tree and makes the three uploads once for all cases, since every case only reads
    // it. When the lister is unknown it returns early and leaves tree null; each test then skips
    // before touching it.
    static void SetUpTestSuite() {
        if (!e2e::ProgramKnown(e2e::Program::Lister)) return;
        tree = std::make_unique<bbs::Tree>();
        bbs::WriteDefaultTree(*tree);
        testfiles::WriteFile(tree->Path("IN\\OTHER.ZIP"), std::string("other"));
        for (const char* upload : {"/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /DESC=First upload",
                                   "/FILE=IN\\OTHER.ZIP /DB=UPLOADS /DESC=Another file /FROM=jane",
                                   "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /DESC=Second upload"}) {
            // The uploads use the default program, not the lister, so the entries are written by
            // real uploads.
            const e2e::RunResult r = e2e::Run(tree->Path(), upload);
            ASSERT_EQ(r.out, e2e::BannerText() + e2e::kUploaded) << upload;
        }
    }
    static void TearDownTestSuite() { tree.reset(); }

    // One tree is shared by the whole suite and released in TearDownTestSuite.
    static inline std::unique_ptr<bbs::Tree> tree;
};

TEST_P(RealUploads, ShowTheirSupersededMarks) {
    REQUIRE_LISTER();
    const SelectionCase& c = GetParam();
    const e2e::Files before = e2e::Snapshot(tree->Path());
    const e2e::RunResult r = List(tree->Path(), c.arguments);
    // Checks all three records both ways: wanted entries must appear and the others must be
    // absent.
    for (int n = 1; n <= 3; ++n) {
        const bool shown = r.out.find("Entry " + std::to_string(n) + " of 3 (") != std::string::npos;
        const bool wanted = std::find(c.entries.begin(), c.entries.end(), n) != c.entries.end();
        EXPECT_EQ(shown, wanted) << c.arguments << ": entry " << n;
    }
    // The summary is matched with CR LF on both sides, so it must be a whole line, not part of a
    // longer one.
    EXPECT_NE(r.out.find("\r\n" + c.summary + "\r\n"), std::string::npos) << c.arguments << "\n" << r.out;
    for (const std::string& text : c.texts)
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n--- in ---\n" << r.out;
    EXPECT_EQ(r.status, 0) << c.arguments;
    // Each case snapshots the shared tree itself, so a write by one case fails that case and not a
    // later one.
    EXPECT_EQ(e2e::Differences(e2e::Snapshot(tree->Path()), before), "");
}

INSTANTIATE_TEST_SUITE_P(Lister, RealUploads, ::testing::ValuesIn(kSelectionCases), tablecases::ByName{});

using Want = std::function<std::string(const bbs::Tree&)>;

// Wraps a fixed string as a Want. Cases whose text names host paths instead use lambdas, because
// the temporary root is only known once the tree exists.
Want Text(std::string t) {
    return [t](const bbs::Tree&) { return t; };
}

// The message for a missing or bare /DB. It is also the start of the output when no options are
// given, followed by a blank line and the version banner.
const std::string kUsage = "No database given: /DB=x is required.\r\n";

struct NothingCase {
    const char* name;
    bool withTree;
    const char* arguments;
    Want want;
    // When whole is false, only the start of the output is compared, over the length of the wanted
    // text. This lets help and usage output go on without being spelled out.
    bool whole;  // the whole output, else how it begins
    int status;
};

// Status 1 follows bad options, status 2 follows a missing BBS or database, and status 0 follows
// help or a database with no files yet.
const NothingCase kNothingCases[] = {
    {"Help", false, "/?",
     Text("trindle-list v" + ProgramVersion + " - lists the entries of a Zolt file database\r\n"
          "Usage: trindle-list /DB=x [/LAST=n] [/FILE=x] [/BRIEF]\r\n"),
     false, 0},
    {"NoOptions", true, "", Text(kUsage + "\r\ntrindle-list v" + ProgramVersion), false, 1},
    {"BareDb", true, "/DB /LAST=1", Text(kUsage), false, 1},
    {"LastZero", true, "/DB=UPLOADS /LAST=0", Text("/LAST needs a whole number of 1 or more, not \"0\".\r\n"),
     false, 1},
    {"LastNotANumber", true, "/DB=UPLOADS /LAST=x", Text("/LAST needs a whole number of 1 or more, not \"x\".\r\n"),
     false, 1},
    {"NoBbsHere", false, "/DB=UPLOADS",
     Text("Cannot find SYSPATHS.CFG! Run trindle-list in your Zolt main directory.\r\n"), true, 2},
    {"UnknownDatabase", true, "/DB=NOSUCH",
     [](const bbs::Tree& t) { return "Database NOSUCH was not found in " + t.Host("DATABASE.CFG") + ".\r\n"; },
     true, 2},
    {"DatabaseWithoutEntriesYet", true, "/DB=newfiles",
     [](const bbs::Tree& t) {
         // NEWFILES is number 2, and neither of its files exists, yet the run lists zero entries
         // and succeeds.
         return "Database NEWFILES, number 2 in " + t.Host("DATABASE.CFG") + "\r\n" +
                "Entries:      " + t.Host("FDB\\NEWFILES.DAT") + " (does not exist)\r\n" +
                "Descriptions: " + t.Host("FDB\\NEWFILES.BIN") + " (does not exist)\r\n" +
                "\r\n0 entries shown of 0 in NEWFILES.DAT: 0 current, 0 superseded.\r\n";
     },
     true, 0},
};

class NothingToList : public ::testing::TestWithParam<NothingCase> {};

TEST_P(NothingToList, EndsWithAMessage) {
    REQUIRE_LISTER();
    const NothingCase& c = GetParam();
    bbs::Tree tree;
    // Without a default tree the directory is empty, which gives the "Cannot find SYSPATHS.CFG"
    // case.
    if (c.withTree) bbs::WriteDefaultTree(tree);
    const e2e::Files before = e2e::Snapshot(tree.Path());
    const e2e::RunResult r = List(tree.Path(), c.arguments);
    const std::string want = c.want(tree);
    // For prefix cases the output is cut to the wanted length first. Output shorter than want
    // simply fails the comparison.
    EXPECT_EQ(c.whole ? r.out : r.out.substr(0, want.size()), want) << c.name << "\n" << r.out;
    EXPECT_EQ(r.status, c.status) << c.name;
    // Also checks the cases that end in an error, so a failed run cannot leave a partial file
    // behind.
    EXPECT_EQ(e2e::Differences(e2e::Snapshot(tree.Path()), before), "") << c.name << ": a file was written";
}

// Names each instance by its case name through tablecases::ByName.
INSTANTIATE_TEST_SUITE_P(Lister, NothingToList, ::testing::ValuesIn(kNothingCases), tablecases::ByName{});

}  // namespace
