// Damaged host files and hostile input: every run still ends in one of the
// program's own endings with exit status 0, and writes nothing it should not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "BbsTree.h"
#include "Harness.h"
#include "Snapshot.h"
#include "TableCases.h"

namespace {

namespace fs = std::filesystem;
using bbs::Bytes;
using bbs::Tree;
using e2e::BannerText;
using testfiles::GetInt32;
using testfiles::GetText;
using testfiles::PutInt32;
using testfiles::PutText;
using e2e::Files;

using e2e::kUploaded;
using e2e::kFailed;
using e2e::kPostedBy;

Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

void Write(const Tree& t, const std::string& file, const Bytes& bytes) { testfiles::WriteFile(t.Path(file), bytes); }
void Write(const Tree& t, const std::string& file, const std::string& text) { testfiles::WriteFile(t.Path(file), text); }
Bytes Read(const Tree& t, const std::string& file) { return testfiles::ReadFile(t.Path(file)); }

std::vector<std::string> Log(const Tree& t) { return bbs::LogLines(t.Path()); }

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

void None(const Tree&) {}
void NothingLogged(const Tree& t, const Files&) { EXPECT_EQ(Log(t), std::vector<std::string>{}); }

struct HostileCase {
    const char* name;
    std::function<void(const Tree&)> setup;
    const char* arguments;
    std::string ending;
    // Checks after the run, given the files before it.
    std::function<void(const Tree&, const Files&)> check;
};

const HostileCase kHostileCases[] = {
    // --- truncated and odd-sized host files
    {"SysPathsCfgCutTo320BytesNoBackup",
     [](const Tree& t) { Write(t, "SYSPATHS.CFG", Cut(Read(t, "SYSPATHS.CFG"), 320)); },
     "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS", kUploaded,
     [](const Tree& t, const Files& before) {
         Bytes bak = before.at("SYSPATHS.CFG");
         bak.resize(400, 0);
         EXPECT_EQ(Read(t, "SYSPATHS.BAK"), bak);
         EXPECT_EQ(Read(t, "SYSPATHS.CFG"), before.at("SYSPATHS.CFG"));
         EXPECT_EQ(Log(t), std::vector<std::string>{e2e::LogHead("modZolt GetSysPathsCfg") +
                                                    "SYSPATHS.CFG Error; No backup was available to restore."});
     }},
    {"SysPathsCfgCutTo100BytesGoodBackup",
     [](const Tree& t) {
         Write(t, "SYSPATHS.BAK", Read(t, "SYSPATHS.CFG"));
         Write(t, "SYSPATHS.CFG", Cut(Read(t, "SYSPATHS.CFG"), 100));
     },
     "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS", kUploaded,
     [](const Tree& t, const Files& before) {
         EXPECT_EQ(Read(t, "SYSPATHS.CFG"), before.at("SYSPATHS.BAK"));
         EXPECT_EQ(Read(t, "SYSPATHS.BAK"), before.at("SYSPATHS.BAK"));
         EXPECT_EQ(Log(t), std::vector<std::string>{});
     }},
    {"SysPathsCfgOf450Bytes",
     [](const Tree& t) {
         Bytes b = Read(t, "SYSPATHS.CFG");
         b.resize(450, 'x');
         Write(t, "SYSPATHS.CFG", b);
     },
     "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS", kUploaded,
     [](const Tree& t, const Files& before) {
         EXPECT_EQ(Read(t, "SYSPATHS.BAK"), Cut(before.at("SYSPATHS.CFG"), 400));
         EXPECT_EQ(Log(t), std::vector<std::string>{});
     }},
    {"MainCfgOfOneByte", [](const Tree& t) { Write(t, "MAIN.CFG", std::string("x")); },
     "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS", kUploaded, NothingLogged},
    {"Z32DataDatOf100Bytes", [](const Tree& t) { Write(t, "Z32DATA.DAT", Cut(Read(t, "Z32DATA.DAT"), 100)); },
     "", e2e::HelpText(),
     [](const Tree& t, const Files& before) {
         EXPECT_EQ(Read(t, "Z32DATA.DAT"), e2e::Stamped(before.at("Z32DATA.DAT")));
     }},
    {"UserFileDatWithHalfASecondUser",
     [](const Tree& t) { Write(t, "DATA\\USERFILE.DAT", Cut(Read(t, "DATA\\USERFILE.DAT"), 1048 + 500)); },
     "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /FROM=2", "User number is not valid.\r\n", NothingLogged},
    {"UserFileIdxWithTheHandleInAPartialRecord",
     [](const Tree& t) { Write(t, "DATA\\USERFILE.IDX", Cut(Read(t, "DATA\\USERFILE.IDX"), 82 + 81)); },
     "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /FROM=jane", "User was not found.\r\n", NothingLogged},
    {"HandlePointingPastTheUserFile",
     [](const Tree& t) { Write(t, "DATA\\USERFILE.IDX", bbs::UserIndexRecord("ghost", 999)); },
     "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /FROM=ghost", "User number is not valid.\r\n", NothingLogged},
    {"HandlePointingAtANegativeUser",
     [](const Tree& t) { Write(t, "DATA\\USERFILE.IDX", bbs::UserIndexRecord("ghost", -5)); },
     "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /FROM=ghost", "User number is not valid.\r\n", NothingLogged},
    {"DatabaseCfgWithHalfASecondDatabase",
     [](const Tree& t) { Write(t, "DATABASE.CFG", Cut(Read(t, "DATABASE.CFG"), 131 + 100)); },
     "/FILE=IN\\NEWFILE.ZIP /DB=NEWFILES", "Database was not found.\r\n", NothingLogged},
    {"RecordFileOfTwoEntriesAnd36Bytes",
     [](const Tree& t) {
         Write(t, "FDB\\UPLOADS.DAT",
               bbs::Join({bbs::FileEntryRecord("A.ZIP", 0, 1), bbs::FileEntryRecord("NEWFILE.ZIP", 0, 2),
                          bbs::Pattern(36, 3)}));
     },
     "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS", kUploaded,
     [](const Tree& t, const Files& before) {
         const Bytes all = Read(t, "FDB\\UPLOADS.DAT");
         ASSERT_EQ(all.size(), 3u * 582);
         Bytes old = Cut(before.at("FDB/UPLOADS.DAT"), 2 * 582);
         testfiles::PutInt16(old, 582 + 332, 1);
         EXPECT_EQ(Cut(all, 2 * 582), old);
         EXPECT_EQ(GetText(e2e::LastEntry(t), 382, 12), "NEWFILE.ZIP ");
     }},
    {"DbSeqDatOfTwoBytes", [](const Tree& t) { Write(t, "DATA\\DBSEQ.DAT", Bytes{41, 0}); },
     "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS", kUploaded,
     [](const Tree& t, const Files&) {
         EXPECT_EQ(GetInt32(e2e::LastEntry(t), 256), 42);
         EXPECT_EQ(Read(t, "DATA\\DBSEQ.DAT"), (Bytes{42, 0, 0, 0}));
     }},
    {"DbSeqDatEmpty", [](const Tree& t) { Write(t, "DATA\\DBSEQ.DAT", Bytes{}); },
     "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS", kUploaded,
     [](const Tree& t, const Files&) { EXPECT_EQ(GetInt32(e2e::LastEntry(t), 256), 2); }},
    {"DbSeqDatAtTheLargestInt32",
     [](const Tree& t) { Write(t, "DATA\\DBSEQ.DAT", Bytes{0xff, 0xff, 0xff, 0x7f}); },
     "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS", kUploaded,
     [](const Tree& t, const Files& before) {
         EXPECT_EQ(GetInt32(e2e::LastEntry(t), 256), 0);
         EXPECT_EQ(Read(t, "DATA\\DBSEQ.DAT"), before.at("DATA/DBSEQ.DAT"));
         ASSERT_EQ(Log(t).size(), 1u);
         EXPECT_TRUE(StartsWith(Log(t)[0], e2e::LogHead("modZolt GetSeqNum"))) << Log(t)[0];
     }},
    {"StatKobbDatOf54Bytes",
     [](const Tree& t) { Write(t, "DATA\\STATKOBB.DAT", Cut(Read(t, "DATA\\STATKOBB.DAT"), 54)); },
     "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS", kUploaded,
     [](const Tree& t, const Files& before) {
         Bytes want = before.at("DATA/STATKOBB.DAT");
         want.resize(88, 0);
         PutInt32(want, 52, GetInt32(want, 52) + 1);
         PutInt32(want, 56, 1);
         EXPECT_EQ(Read(t, "DATA\\STATKOBB.DAT"), want);
     }},
    // --- NUL and non-ASCII bytes in fields
    {"NulAndNonAsciiBytesInTheUsersName",
     [](const Tree& t) { bbs::WriteUsers(t, {{std::string("N\0l \xE9t\xE9 \xFF", 10), "x", "h"}}); },
     "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS", kUploaded,
     [](const Tree& t, const Files&) {
         EXPECT_EQ(GetText(e2e::LastEntry(t), 8, 40), std::string("N\0l \xE9t\xE9 \xFF", 10) + std::string(30, ' '));
     }},
    {"NulAndNonAsciiBytesInTheSystemId",
     [](const Tree& t) { Write(t, "DATA\\NET.1", std::string("systemid=\xE9\0\x01x\r\n", 15)); },
     "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS", kUploaded,
     [](const Tree& t, const Files&) {
         EXPECT_EQ(GetText(e2e::LastEntry(t), 88, 80), std::string("\xE9\0\x01x", 4) + std::string(76, ' '));
     }},
    {"EmptyNet1", [](const Tree& t) { Write(t, "DATA\\NET.1", std::string()); },
     "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS", kUploaded,
     [](const Tree& t, const Files&) {
         EXPECT_EQ(GetText(e2e::LastEntry(t), 88, 80), "0" + std::string(79, ' '));
         EXPECT_EQ(Log(t), std::vector<std::string>{});
     }},
    {"NulAndNonAsciiBytesInOlderEntriesNames",
     [](const Tree& t) {
         Write(t, "FDB\\UPLOADS.DAT",
               bbs::Join({bbs::FileEntryRecord(std::string("NEWFILE.ZIP\0", 12), 0, 1),
                          bbs::FileEntryRecord("newfil\xE9.zip", 0, 2), bbs::FileEntryRecord("\xFF\xFF", 0, 3)}));
     },
     "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS", kUploaded,
     [](const Tree& t, const Files& before) {
         EXPECT_EQ(Cut(Read(t, "FDB\\UPLOADS.DAT"), 3 * 582), before.at("FDB/UPLOADS.DAT"));  // none marked
     }},
    {"NulByteInTheDatabasesDirectoryField",  // a path cut short names nothing
     [](const Tree& t) { bbs::WriteDatabases(t, {{"UPLOADS", t.Host("FILES") + std::string(1, '\0'), 0, 0}}); },
     "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS", "Database filepath not found.\r\n",
     [](const Tree& t, const Files&) {
         EXPECT_TRUE(fs::is_empty(t.Path("FILES")));
         EXPECT_FALSE(testfiles::Exists(t.Path("DATA\\SPOOL.NET")));
     }},
    // --- hostile arguments
    {"AUserNumberOf1e40", None, "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /FROM=1e40", kFailed,
     [](const Tree& t, const Files& before) {
         const Files want = e2e::AfterLoad(before);
         EXPECT_EQ(e2e::Differences(e2e::Without(e2e::Snapshot(t.Path()), {"Z32ERROR.LOG"}), want), "");
     }},
    {"ADirectoryToUpload", None, "/FILE=IN /DB=UPLOADS", "File was not found.\r\n", NothingLogged},
    {"ADatabaseNameThatClimbsOut", None, "/FILE=IN\\NEWFILE.ZIP /DB=..\\DATA\\USERFILE",
     "Database was not found.\r\n", NothingLogged},
    {"QuotesPercentSignsAndCaretsInTheDescription", None,
     "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /DESC=\"100% ^done\" and the rest", kUploaded,
     [](const Tree& t, const Files&) {
         EXPECT_EQ(testfiles::ReadText(t.Path("FDB\\UPLOADS.BIN")), "100% ^done" + kPostedBy);
     }},
};

class DamagedFilesAndOddInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(DamagedFilesAndOddInput, EndInAnOwnEnding) {
    const HostileCase& c = GetParam();
    Tree tree;
    bbs::WriteDefaultTree(tree);
    c.setup(tree);
    const Files before = e2e::Snapshot(tree.Path());
    const e2e::RunResult r = e2e::Run(tree.Path(), c.arguments);
    EXPECT_EQ(r.out, BannerText() + c.ending);
    EXPECT_EQ(r.status, 0);
    if (c.ending == kFailed) {
        ASSERT_FALSE(Log(tree).empty());
        EXPECT_TRUE(StartsWith(Log(tree).back(), e2e::LogHead("modStartup Main"))) << Log(tree).back();
    } else if (c.ending != kUploaded) {
        // A check failed: only the load and the stamp wrote anything.
        EXPECT_EQ(e2e::Differences(e2e::Without(e2e::Snapshot(tree.Path()), {"Z32ERROR.LOG"}), e2e::AfterLoad(before)),
                  "");
    }
    c.check(tree, before);
}

INSTANTIATE_TEST_SUITE_P(Hostile, DamagedFilesAndOddInput, ::testing::ValuesIn(kHostileCases), tablecases::ByName{});

// The entry text is cut at 30000 characters, the closing line with it. A
// Windows command line holds at most 32767 characters, so there the longest
// description that fits is used, and one whose placeholders only grow past
// the limit once they are filled in; natively, 1 MB of words.
std::vector<std::string> LongestDescriptionWords() {
    const std::string exe = std::getenv("TRINDLE_PROGRAM") ? std::getenv("TRINDLE_PROGRAM") : "";
    const std::size_t longest = e2e::UnderWine() ? 32767 - 200 - exe.size() : 1 << 20;
    std::vector<std::string> words;
    for (std::size_t size = 0; size + 9 < longest; size += 9) words.push_back("w" + std::to_string(1000000 + size / 9));
    return words;
}

std::vector<std::string> PlaceholderWords() {
    std::vector<std::string> dates(1, "");
    for (int i = 0; i < 6100; ++i) dates[0] += "$date";
    return dates;
}

struct LongDescriptionCase {
    const char* name;
    std::vector<std::string> (*descriptionWords)();
};

const LongDescriptionCase kLongDescriptionCases[] = {
    {"LongestDescription", LongestDescriptionWords},
    {"Placeholders", PlaceholderWords},
};

class LongDescription : public ::testing::TestWithParam<LongDescriptionCase> {};

TEST_P(LongDescription, IsCutAt30000) {
    const std::vector<std::string> descriptionWords = GetParam().descriptionWords();
    Tree tree;
    bbs::WriteDefaultTree(tree);
    std::vector<std::string> arguments = {"/FILE=IN\\NEWFILE.ZIP", "/DB=UPLOADS"};
    std::string description;
    for (const std::string& w : descriptionWords) description += (description.empty() ? "" : " ") + w;
    arguments.push_back("/DESC=" + descriptionWords[0]);
    arguments.insert(arguments.end(), descriptionWords.begin() + 1, descriptionWords.end());
    const e2e::RunResult r = e2e::RunWords(tree.Path(), arguments);
    ASSERT_EQ(r.out, BannerText() + kUploaded);

    std::string text = testfiles::ReadText(tree.Path("FDB\\UPLOADS.BIN"));
    ASSERT_EQ(text.size(), 30000u);
    if (description.find("$date") != std::string::npos) {
        std::string filled;
        while (filled.size() < 30000) filled += text.substr(0, 10);
        description = filled;
    }
    EXPECT_EQ(text, description.substr(0, 30000));
    const Bytes entry = e2e::LastEntry(tree);
    EXPECT_EQ(GetInt32(entry, 482), 30000);
    EXPECT_EQ(GetText(entry, 268, 64), description.substr(0, 64));
    EXPECT_EQ(Read(tree, "DATA\\SPOOL.NET"), bbs::Join({entry, Bytes(text.begin(), text.end())}));
}

INSTANTIATE_TEST_SUITE_P(Hostile, LongDescription, ::testing::ValuesIn(kLongDescriptionCases), tablecases::ByName{});

}  // namespace
