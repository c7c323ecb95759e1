// The upload as the BBS sees it afterwards: the new entry byte by byte, the
// description and queue files, the counters, the copy, the marking of older
// entries. What each failing step leaves behind is the fault table's
// (conditions/faults_test.cpp).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <regex>

#include "BbsTree.h"
#include "Harness.h"
#include "Snapshot.h"
#include "TableCases.h"

namespace {

namespace fs = std::filesystem;
using bbs::Bytes;
using e2e::BannerText;
using testfiles::GetInt16;
using testfiles::GetInt32;
using testfiles::GetText;
using testfiles::PutInt16;
using testfiles::PutInt32;
using testfiles::PutText;

using e2e::kUploaded;
using e2e::kFailed;
using e2e::kPostedBy;
// The default tree's IN\NEWFILE.ZIP, 24 bytes with its closing NUL.
const char kSourceText[] = "PK\x03\x04 new file contents\n";
const Bytes kSource(std::begin(kSourceText), std::end(kSourceText));

using e2e::EntryAt;

// One complete upload into the default tree: the quickest sign of life.
TEST(UploadSmoke, DefaultTreeAcceptsAnUpload) {
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    const e2e::RunResult r = e2e::Run(tree.Path(), "/FILE=IN\\NEWFILE.ZIP /DB=uploads /DESC=First upload");
    EXPECT_EQ(r.out, e2e::BannerText() + e2e::kUploaded);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(testfiles::Exists(tree.Path("FILES\\NEWFILE.ZIP")));
    EXPECT_EQ(testfiles::ReadFile(tree.Path("FDB\\UPLOADS.DAT")).size(), e2e::kEntrySize);
    EXPECT_FALSE(testfiles::Exists(tree.Path("Z32ERROR.LOG"))) << testfiles::ReadText(tree.Path("Z32ERROR.LOG"));
}

std::size_t EntryCount(const bbs::Tree& tree, const std::string& db) {
    const fs::path file = tree.Path("FDB\\" + db + ".DAT");
    return testfiles::Exists(file) ? testfiles::ReadFile(file).size() / e2e::kEntrySize : 0;
}

Bytes Bin(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Stats(std::int32_t count1, std::int32_t count2) {
    Bytes stats = bbs::Pattern(88, 0x71);
    PutInt32(stats, 52, count1);
    PutInt32(stats, 56, count2);
    return stats;
}

// Every byte of a new entry; the two clock fields are checked on their own.
TEST(Upload, NewEntryAndEveryFileItTouches) {
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    // The name as the host stores it, padding and letter case included.
    bbs::WriteDatabases(tree, {{" upLoad", tree.Host("FILES"), 0, 0}});
    const Bytes older = bbs::FileEntryRecord("OTHER.ZIP", 0, 0x11);  // patterned at 494 and 518
    testfiles::WriteFile(tree.Path("FDB\\UPLOAD.DAT"), older);
    testfiles::WriteFile(tree.Path("FDB\\UPLOAD.BIN"), std::string("0123456789"));
    const Bytes queued = bbs::Join({bbs::FileEntryRecord("QUEUED.ZIP", 0, 0x22), bbs::Pattern(100, 0x33)});
    testfiles::WriteFile(tree.Path("DATA\\SPOOL.NET"), queued);
    e2e::Files want = e2e::Snapshot(tree.Path());

    std::string description = "An upload described at length,";
    while (description.size() < 100) description += " word" + std::to_string(description.size());
    description.resize(100);
    ASSERT_NE(description.back(), ' ');

    const std::time_t before = std::time(nullptr);
    const e2e::RunResult r =
        e2e::Run(tree.Path(), "/FILE=IN\\NEWFILE.ZIP /DB=upload /DESC=" + description, {{"TZ", "Etc/GMT+5"}});
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(r.out, BannerText() + kUploaded);
    EXPECT_EQ(r.status, 0);

    const std::string text = description + kPostedBy;
    Bytes entry(582, 0);
    PutInt32(entry, 0, 1);
    PutText(entry, 8, 40, "Sysop Sam");
    PutText(entry, 48, 40, "");
    PutText(entry, 88, 80, "1234");
    PutText(entry, 168, 80, "");
    PutInt16(entry, 248, 1);
    PutInt32(entry, 256, 42);
    PutText(entry, 268, 64, description.substr(0, 64));
    PutInt32(entry, 378, static_cast<std::int32_t>(kSource.size()));
    PutText(entry, 382, 12, "NEWFILE.ZIP");
    PutText(entry, 394, 64, "");
    PutText(entry, 470, 8, " upLoad");
    PutInt32(entry, 478, 11);
    PutInt32(entry, 482, static_cast<std::int32_t>(text.size()));
    PutText(entry, 494, 24, "");  // never the older entry's bytes
    PutText(entry, 518, 64, "");
    const Bytes got = EntryAt(tree, "UPLOAD", 2);
    // The clock fields: UploadUnixTime (252) and UploadDate (334).
    for (std::size_t i = 252; i < 256; ++i) entry[i] = got[i];
    for (std::size_t i = 334; i < 374; ++i) entry[i] = got[i];
    EXPECT_EQ(got, entry);

    // UploadDate: the local time of a zone five hours behind UTC and its
    // offset text; UploadUnixTime: the same moment in UTC, to the second.
    const std::string date = GetText(got, 334, 40);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(date, m,
                                 std::regex(R"((Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec))"
                                            R"( (\d\d), (\d{4}) (\d\d):(\d\d):(\d\d) -0500 {9})")))
        << date;
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    std::tm tm{};
    tm.tm_year = std::stoi(m[4]) - 1900;
    tm.tm_mon = static_cast<int>(months.find(m[2].str()) / 3);
    tm.tm_mday = std::stoi(m[3]);
    tm.tm_hour = std::stoi(m[5]);
    tm.tm_min = std::stoi(m[6]);
    tm.tm_sec = std::stoi(m[7]);
    const std::time_t dateAsUtc = timegm(&tm) + 5 * 3600;
    EXPECT_EQ(std::string("SunMonTueWedThuFriSat").substr(tm.tm_wday * 3, 3), m[1]) << date;
    const std::int32_t unixTime = GetInt32(got, 252);
    EXPECT_GE(unixTime, before - 1);
    EXPECT_LE(unixTime, after + 1);
    // One reading of the clock for both: the very same second.
    EXPECT_EQ(dateAsUtc, unixTime) << date << " / " << unixTime;

    // Everything else the upload writes, and nothing more.
    want["FDB/UPLOAD.DAT"] = bbs::Join({older, got});
    want["FDB/UPLOAD.BIN"] = Bin("0123456789" + text);
    want["DATA/SPOOL.NET"] = bbs::Join({queued, got, Bin(text)});
    want["DATA/DBSEQ.DAT"] = Bytes{42, 0, 0, 0};
    want["DATA/STATKOBB.DAT"] = Stats(11, 21);
    want = e2e::AfterLoad(want);
    want["FILES/NEWFILE.ZIP"] = kSource;
    want["DATA/TRINDLE.LCK"] = Bytes{};  // the run lock's file, never removed
    want["DATA/TRINDLE.JNL"] = Bytes{};  // the commit's journal, empty once the commit is complete
    EXPECT_EQ(e2e::Differences(e2e::Snapshot(tree.Path()), want), "");
}

// The uploader's name by the database's name mode, the queue by its queue
// mode, the system id from NET.1, the default description.
struct NameModeCase {
    const char* name;
    std::int16_t nameMode, queueMode;
    const char* from;
    std::optional<std::string> net1;  // none: no NET.1
    std::int32_t user;
    const char *uploader, *queue, *systemId;
};

const NameModeCase kNameModeCases[] = {
    {"FirstNameSpoolAndSystemId", 0, 0, "", "systemid=77\r\n", 1, "Sysop Sam", "SPOOL.NET", "77"},
    {"SecondNameValidateAndSystemIdInCapitals", 1, 1, "2", "SYSTEMID=Z-9\r\n", 2, "Jane D.", "VALIDATE.0", "Z-9"},
    {"AnonymousWithoutNet1", 2, 2, "jane", std::nullopt, 2, "Anonymous", "SPOOL.NET", "0"},
    {"UnknownModesNet1WithoutSystemId", 7, -1, "", "name=x\r\n", 1, "Sysop Sam", "SPOOL.NET", "0"},
    {"NegativeNameModeEmptyNet1", -1, 1, "2", "", 2, "Jane Doe", "VALIDATE.0", "0"},
};

class UploaderNameQueueAndSystemId : public ::testing::TestWithParam<NameModeCase> {};

TEST_P(UploaderNameQueueAndSystemId, FollowTheModesAndNet1) {
    const NameModeCase& c = GetParam();
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    bbs::WriteDatabases(tree, {{"UPLOADS", tree.Host("FILES"), c.nameMode, c.queueMode}});
    if (c.net1) testfiles::WriteFile(tree.Path("DATA\\NET.1"), *c.net1);
    else fs::remove(tree.Path("DATA\\NET.1"));
    const std::string from = *c.from ? std::string(" /FROM=") + c.from : "";
    const e2e::RunResult r = e2e::Run(tree.Path(), "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS" + from);
    ASSERT_EQ(r.out, BannerText() + kUploaded) << c.nameMode;

    const Bytes entry = EntryAt(tree, "UPLOADS", 1);
    EXPECT_EQ(GetInt32(entry, 0), c.user) << c.nameMode;
    EXPECT_EQ(GetText(entry, 8, 40), GetText(Bin(std::string(c.uploader) + std::string(40, ' ')), 0, 40));
    EXPECT_EQ(GetText(entry, 88, 80), (c.systemId + std::string(80, ' ')).substr(0, 80)) << c.nameMode;
    EXPECT_EQ(GetText(entry, 268, 64), "NO DESCRIPTION [TRINDLE]" + std::string(40, ' '));
    const std::string text = "NO DESCRIPTION [TRINDLE]" + kPostedBy;
    ASSERT_EQ(text.size(), 59u);
    EXPECT_EQ(GetInt32(entry, 478), 1);
    EXPECT_EQ(GetInt32(entry, 482), 59);
    EXPECT_EQ(testfiles::ReadText(tree.Path("FDB\\UPLOADS.BIN")), text);
    EXPECT_EQ(testfiles::ReadFile(tree.Path(std::string("DATA\\") + c.queue)), bbs::Join({entry, Bin(text)}));
    const char* other = std::string(c.queue) == "SPOOL.NET" ? "VALIDATE.0" : "SPOOL.NET";
    EXPECT_FALSE(testfiles::Exists(tree.Path(std::string("DATA\\") + other))) << c.nameMode;
    EXPECT_TRUE(bbs::LogLines(tree.Path()).empty()) << c.nameMode;
}

INSTANTIATE_TEST_SUITE_P(Upload, UploaderNameQueueAndSystemId, ::testing::ValuesIn(kNameModeCases),
                         tablecases::ByName{});

// A later upload of the same name marks every older entry of that name,
// whatever its letter case; nothing else in those entries changes. A name
// longer than 12 characters is stored cut and never matches again.
TEST(Upload, SameNameTwiceMarksTheOlderEntries) {
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    const std::vector<Bytes> older = {
        bbs::FileEntryRecord("newfile.zip", 0, 0x01), bbs::FileEntryRecord("NEWFILE.ARJ", 0, 0x02),
        bbs::FileEntryRecord("NEWFILE.ZIP", 1, 0x03), bbs::FileEntryRecord("VERYLONGNAME", 0, 0x04),
        bbs::FileEntryRecord(" NEWFILE.ZIP", 0, 0x05)};
    testfiles::WriteFile(tree.Path("FDB\\UPLOADS.DAT"), bbs::Join(older));
    testfiles::WriteFile(tree.Path("IN\\VERYLONGNAME.ZIP"), std::string("long"));

    const char* runs[] = {"/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS", "/FILE=IN\\VERYLONGNAME.ZIP /DB=UPLOADS",
                          "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS", "/FILE=IN\\VERYLONGNAME.ZIP /DB=UPLOADS"};
    for (int i = 0; i < 4; ++i) {
        if (i == 2) testfiles::WriteFile(tree.Path("IN\\NEWFILE.ZIP"), std::string("second"));
        ASSERT_EQ(e2e::Run(tree.Path(), runs[i]).out, BannerText() + kUploaded) << runs[i];
    }
    ASSERT_EQ(EntryCount(tree, "UPLOADS"), 9u);
    const auto marked = [](Bytes record) {
        PutInt16(record, 332, 1);
        return record;
    };
    EXPECT_EQ(EntryAt(tree, "UPLOADS", 1), marked(older[0]));
    EXPECT_EQ(EntryAt(tree, "UPLOADS", 2), older[1]);
    EXPECT_EQ(EntryAt(tree, "UPLOADS", 3), older[2]);
    EXPECT_EQ(EntryAt(tree, "UPLOADS", 4), older[3]);
    EXPECT_EQ(EntryAt(tree, "UPLOADS", 5), marked(older[4]));  // spaces are trimmed
    const std::int16_t wantMarks[] = {1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const Bytes entry = EntryAt(tree, "UPLOADS", 6 + i);
        EXPECT_EQ(GetInt16(entry, 332), wantMarks[i]) << "upload " << i + 1;
        EXPECT_EQ(GetInt32(entry, 256), 42 + i) << "upload " << i + 1;
        EXPECT_EQ(GetText(entry, 382, 12), i % 2 ? "VERYLONGNAME" : "NEWFILE.ZIP ") << "upload " << i + 1;
    }
    EXPECT_EQ(testfiles::ReadText(tree.Path("FILES\\NEWFILE.ZIP")), "second");
    EXPECT_EQ(testfiles::ReadText(tree.Path("FILES\\VERYLONGNAME.ZIP")), "long");
    EXPECT_EQ(GetInt32(testfiles::ReadFile(tree.Path("DATA\\STATKOBB.DAT")), 52), 14);
}

// With "/MOVE" the source is gone and the entry still has its size; the
// copy carries the upper-case name, and "/" separates like "\", and keeps
// the source's own date, as file lists show it.
struct CopyMoveCase {
    const char* name;
    const char* arguments;
    const char* source;  // as created in the tree
    bool moved;
};

const CopyMoveCase kCopyMoveCases[] = {
    {"MoveSwitchLast", "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /MOVE", "IN\\NEWFILE.ZIP", true},
    {"ShortMoveSwitchFirst", "/M /FILE=IN\\NEWFILE.ZIP /DB=UPLOADS", "IN\\NEWFILE.ZIP", true},
    {"MoveWithoutSlashBeforeTheOptions", "MOVE /FILE=IN\\NEWFILE.ZIP /DB=UPLOADS", "IN\\NEWFILE.ZIP", true},
    {"ForwardSlashSeparates", "/FILE=IN/NEWFILE.ZIP /DB=UPLOADS", "IN\\NEWFILE.ZIP", false},
    {"LowerCaseName", "/FILE=in\\newfile.zip /DB=UPLOADS", "IN\\newfile.zip", false},
};

class CopyAndMove : public ::testing::TestWithParam<CopyMoveCase> {};

TEST_P(CopyAndMove, PutTheFileUnderItsUpperCaseName) {
    const CopyMoveCase& c = GetParam();
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    fs::remove(tree.Path("IN\\NEWFILE.ZIP"));
    testfiles::WriteFile(tree.Path(c.source), kSource);
    // Whole seconds: Windows keeps file times in steps of 100 ns.
    const fs::file_time_type fileDate =
        std::chrono::floor<std::chrono::seconds>(fs::last_write_time(tree.Path(c.source)) - std::chrono::hours(24 * 400));
    fs::last_write_time(tree.Path(c.source), fileDate);
    const e2e::RunResult r = e2e::Run(tree.Path(), c.arguments);
    ASSERT_EQ(r.out, BannerText() + kUploaded) << c.arguments;
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(tree.Path("FILES"))) names.push_back(f.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"NEWFILE.ZIP"}) << c.arguments;
    EXPECT_EQ(testfiles::ReadFile(tree.Path("FILES\\NEWFILE.ZIP")), kSource) << c.arguments;
    EXPECT_EQ(fs::last_write_time(tree.Path("FILES\\NEWFILE.ZIP")), fileDate) << c.arguments;
    EXPECT_EQ(testfiles::Exists(tree.Path(c.source)), !c.moved) << c.arguments;
    const Bytes entry = EntryAt(tree, "UPLOADS", 1);
    EXPECT_EQ(GetText(entry, 382, 12), "NEWFILE.ZIP ") << c.arguments;
    EXPECT_EQ(GetInt32(entry, 378), static_cast<std::int32_t>(kSource.size())) << c.arguments;
}

INSTANTIATE_TEST_SUITE_P(Upload, CopyAndMove, ::testing::ValuesIn(kCopyMoveCases), tablecases::ByName{});

// A file registered where it already lies is neither copied onto itself
// nor, with "/MOVE", deleted: the upload goes on with the file in place.
struct ArgumentsCase {
    const char* name;
    const char* arguments;
};

const ArgumentsCase kInPlaceCases[] = {
    {"Copy", "/FILE=FILES\\NEWFILE.ZIP /DB=UPLOADS"},
    {"MoveByLowerCaseName", "/FILE=FILES\\newfile.zip /DB=UPLOADS /MOVE"},
};

class FileAlreadyInTheDatabaseDirectory : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(FileAlreadyInTheDatabaseDirectory, Stays) {
    const char* arguments = GetParam().arguments;
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    testfiles::WriteFile(tree.Path("FILES\\NEWFILE.ZIP"), kSource);
    const e2e::RunResult r = e2e::Run(tree.Path(), arguments);
    EXPECT_EQ(r.out, BannerText() + kUploaded) << arguments;
    EXPECT_EQ(testfiles::ReadFile(tree.Path("FILES\\NEWFILE.ZIP")), kSource) << arguments;
    EXPECT_EQ(EntryCount(tree, "UPLOADS"), 1u) << arguments;
    EXPECT_EQ(GetInt32(EntryAt(tree, "UPLOADS", 1), 378), static_cast<std::int32_t>(kSource.size()));
    EXPECT_TRUE(testfiles::Exists(tree.Path("DATA\\SPOOL.NET"))) << arguments;
    EXPECT_TRUE(bbs::LogLines(tree.Path()).empty()) << arguments;
}

INSTANTIATE_TEST_SUITE_P(Upload, FileAlreadyInTheDatabaseDirectory, ::testing::ValuesIn(kInPlaceCases),
                         tablecases::ByName{});

}  // namespace
