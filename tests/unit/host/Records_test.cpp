// Field helpers, the record-file layer and the path helpers.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "common/Text.h"
#include "host/HostPaths.h"
#include "host/RecordFile.h"
#include "platform/fault_seam.h"
#include "Fixture.h"

namespace {

using namespace ZoltTypes;
using hosttest::HostDirTest;
using testfiles::Bytes;

struct TextFieldCase {
    const char* name;
    std::string stored;  // what PutText receives
    std::size_t width;
    std::string raw;      // the field's bytes afterwards
    std::string trimmed;  // what a use of the field sees
};

const std::string kNul(1, '\0');
const TextFieldCase kTextFieldCases[] = {
    {"CutToWidth", std::string(45, 'x'), 40, std::string(40, 'x'), std::string(40, 'x')},
    {"EmptyIsAllSpaces", "", 40, std::string(40, ' '), ""},
    {"LeadingSpacesStored", "  ABC", 8, "  ABC   ", "ABC"},
    {"NulsAreNoPadding", kNul + "A" + kNul, 8, kNul + "A" + kNul + "     ", kNul + "A" + kNul},
    {"TabsAreNoPadding", "\tA B", 6, "\tA B  ", "\tA B"},
};

class TextFieldHelpers : public ::testing::TestWithParam<TextFieldCase> {};

TEST_P(TextFieldHelpers, IsCutPaddedAndTrimmedOfSpacesOnly) {
    const TextFieldCase& c = GetParam();
    UserRec r;
    PutText(r.bytes, 100, c.width, c.stored);
    EXPECT_EQ(GetText(r.bytes, 100, c.width), c.raw);
    EXPECT_EQ(modCommonFunctions::TrimSpaces(GetText(r.bytes, 100, c.width)), c.trimmed);
    EXPECT_EQ(r.bytes[100 + c.width], 0) << "wrote past the field";
    EXPECT_EQ(r.bytes[99], 0) << "wrote before the field";
}

INSTANTIATE_TEST_SUITE_P(HostFields, TextFieldHelpers, ::testing::ValuesIn(kTextFieldCases), tablecases::ByName{});

TEST(HostFields, IntegersAreLittleEndianAtAnyOffset) {
    UserRec r;
    r.bytes[239] = 0x78;
    r.bytes[240] = 0x56;
    r.bytes[241] = 0x34;
    r.bytes[242] = 0x12;
    EXPECT_EQ(GetInt32(r.bytes, 239), 0x12345678);
    PutInt32(r.bytes, 239, -2);
    EXPECT_EQ((Bytes{r.bytes.begin() + 238, r.bytes.begin() + 244}), (Bytes{0, 0xFE, 0xFF, 0xFF, 0xFF, 0}));
    PutInt16(r.bytes, 333, -1);
    EXPECT_EQ(GetInt16(r.bytes, 333), -1);
    EXPECT_EQ(r.bytes[335], 0);
    UserIdxRec idx;
    idx.bytes[80] = 0xFF;
    idx.bytes[81] = 0xFF;
    EXPECT_EQ(UserNo(idx), -1);
    EXPECT_THROW(PutInt32(idx.bytes, 80, 1), std::out_of_range);
}

TEST(HostFields, NewFileEntryHoldsOnlyTheFixedValues) {
    const FileEntry e = NewFileEntry();
    // Text fields by offset and width; every byte outside them is zero but
    // the int16 at 248, which is 1.
    const std::pair<std::size_t, std::size_t> texts[] = {{8, 40},   {48, 40},  {88, 80},  {168, 80},
                                                         {268, 64}, {334, 40}, {382, 12}, {394, 64},
                                                         {470, 8},  {494, 24}, {518, 64}};
    Bytes expected(FileEntry::kLength, 0);
    for (auto [offset, width] : texts)
        for (std::size_t i = 0; i < width; ++i) expected[offset + i] = ' ';
    expected[248] = 1;
    EXPECT_EQ(hosttest::BytesOf(e), expected);
}

TEST(HostFields, FileEntrySettersWriteTheirOffsets) {
    FileEntry e = NewFileEntry();
    SetUploaderNumber(e, 7);
    SetUploadedBy(e, "Sysop");
    SetSeqNumber(e, 3999999);
    SetFileName(e, "VERYLONGNAME.ZIP");
    SetDbName(e, "UPLOADS ");
    SetTextOffset(e, 101);
    SetTextLength(e, 59);
    const Bytes b = hosttest::BytesOf(e);
    EXPECT_EQ(testfiles::GetInt32(b, 0), 7);
    EXPECT_EQ(testfiles::GetText(b, 8, 40), "Sysop" + std::string(35, ' '));
    EXPECT_EQ(testfiles::GetInt32(b, 256), 3999999);
    EXPECT_EQ(testfiles::GetText(b, 382, 12), "VERYLONGNAME");
    EXPECT_EQ(testfiles::GetText(b, 470, 8), "UPLOADS ");
    EXPECT_EQ(testfiles::GetInt32(b, 478), 101);
    EXPECT_EQ(testfiles::GetInt32(b, 482), 59);
    EXPECT_EQ(testfiles::GetInt16(b, 248), 1);
}

class RecordLayer : public HostDirTest {};

TEST_F(RecordLayer, ReadsPastTheEndAsZeros) {
    const Bytes data = hosttest::Patterned(1000, 1);
    testfiles::WriteFile(File("SYS.DAT"), data);
    modZolt::HostFile f = modZolt::OpenHostFile(dir / "SYS.DAT", plat::OpenMode::Read);
    EXPECT_EQ(modZolt::RecordCount(f, 400), 2u);
    SysPathsCfg r;
    r.bytes.fill(0xEE);
    modZolt::ReadRecord(f, 3, r);
    Bytes expected = testfiles::Slice(data, 800, 200);
    expected.resize(400, 0);
    EXPECT_EQ(hosttest::BytesOf(r), expected);
    modZolt::ReadRecord(f, 9, r);
    EXPECT_EQ(hosttest::BytesOf(r), Bytes(400, 0));
}

TEST_F(RecordLayer, MissingFileReadsAsEmptyWithoutFailure) {
    modZolt::HostFile f = modZolt::OpenHostFile(dir / "NONE.DAT", plat::OpenMode::Read);
    EXPECT_EQ(modZolt::FileLength(f), 0u);
    DatabaseCfg r;
    r.bytes.fill(1);
    modZolt::ReadRecord(f, 1, r);
    EXPECT_EQ(hosttest::BytesOf(r), Bytes(DatabaseCfg::kLength, 0));
    EXPECT_FALSE(testfiles::Exists(File("NONE.DAT")));
    EXPECT_FALSE(testfiles::Exists(File("Z32ERROR.LOG")));
    // Something that is there but is no readable file is a failure.
    std::filesystem::create_directory(File("ADIR"));
    EXPECT_THROW(
        {
            modZolt::HostFile d = modZolt::OpenHostFile(dir / "ADIR", plat::OpenMode::Read);
            modZolt::ReadRecord(d, 1, r);
        },
        FileError);
}

TEST_F(RecordLayer, WritesExtendButNeverShorten) {
    SeqNumRec r;
    PutInt32(r.bytes, 0, 0x04030201);
    {
        modZolt::HostFile f = modZolt::OpenHostFile(dir / "NEW.DAT", plat::OpenMode::Write);
        modZolt::WriteRecord(f, 3, r);  // a new file: two records of zeros first
    }
    EXPECT_EQ(testfiles::ReadFile(File("NEW.DAT")), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));
    {
        modZolt::HostFile f = modZolt::OpenHostFile(dir / "NEW.DAT", plat::OpenMode::ReadWrite);
        PutInt32(r.bytes, 0, -1);
        modZolt::WriteRecord(f, 1, r);
        const Bytes tail{9, 8};
        modZolt::WriteBytesAt(f, 6, tail);  // 1-based position
    }
    EXPECT_EQ(testfiles::ReadFile(File("NEW.DAT")),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 9, 8, 0, 1, 2, 3, 4}));
}

TEST_F(RecordLayer, ScanVisitsEveryRecordAcrossBlocks) {
    // Enough records for three blocks and a part, and a partial record at
    // the end that must not be visited.
    constexpr std::size_t L = 582;
    const std::size_t perBlock = modZolt::ScanBlockSize(L) / L;
    ASSERT_GE(modZolt::ScanBlockSize(L), 64u * 1024);
    const std::size_t count = perBlock * 3 + 17;
    Bytes data(count * L + 100);
    for (std::size_t n = 1; n <= count; ++n) {
        testfiles::PutInt32(data, (n - 1) * L, static_cast<std::int32_t>(n));
        testfiles::PutInt32(data, n * L - 4, static_cast<std::int32_t>(n) * 3);
    }
    testfiles::WriteFile(File("BIG.DAT"), data);
    modZolt::HostFile f = modZolt::OpenHostFile(dir / "BIG.DAT", plat::OpenMode::Read);
    ASSERT_EQ(modZolt::RecordCount(f, L), count);

    std::uint64_t visited = 0;
    modZolt::ScanRecords(f, L, modZolt::RecordCount(f, L), [&](std::uint64_t n, ConstByteSpan rec) {
        ++visited;
        EXPECT_EQ(n, visited);
        EXPECT_EQ(rec.size(), L);
        EXPECT_EQ(GetInt32(rec, 0), static_cast<std::int32_t>(n));
        EXPECT_EQ(GetInt32(rec, L - 4), static_cast<std::int32_t>(n) * 3);
        return true;
    });
    EXPECT_EQ(visited, count);

    visited = 0;
    modZolt::ScanRecords(f, L, count, [&](std::uint64_t n, ConstByteSpan) { return ++visited, n < perBlock + 2; });
    EXPECT_EQ(visited, perBlock + 2) << "the visitor stops the scan";
}

// The scan in two halves, forced on a small file: every record once, each
// half in order through a handle of its own, writes landing in the one file,
// and a failure on either side reaching the caller once both have stopped.
class ScanInTwo : public RecordLayer {
protected:
    static constexpr std::size_t L = 582;
    const std::size_t perBlock = modZolt::ScanBlockSize(L) / L;
    const std::size_t count = perBlock * 4 + 5;

    void SetUp() override {
        RecordLayer::SetUp();
        plat::seam::ClearAll();
        Bytes data(count * L);
        for (std::size_t n = 1; n <= count; ++n) testfiles::PutInt32(data, (n - 1) * L, static_cast<std::int32_t>(n));
        testfiles::WriteFile(File("BIG.DAT"), data);
    }
    void TearDown() override { plat::seam::ClearAll(); }

    struct Block {
        plat::Handle through;
        std::uint64_t first, records;
    };
    // Scans with every record's last byte set to 1 through the handle its
    // part was given.
    std::vector<Block> Scan(const modZolt::HostFile& f) {
        std::mutex mutex;
        std::vector<Block> blocks;
        modZolt::ScanBlocksInTwo(
            f, plat::OpenMode::ReadWrite, L, count,
            [&](const modZolt::HostFile& through, std::uint64_t first, ConstByteSpan records) {
                for (std::size_t at = 0; at < records.size(); at += L)
                    EXPECT_EQ(GetInt32(records, at), static_cast<std::int32_t>(first + at / L));
                for (std::uint64_t n = first; n < first + records.size() / L; ++n)
                    modZolt::WriteBytesAt(through, n * L, Bytes{1});
                const std::lock_guard<std::mutex> lock(mutex);
                blocks.push_back({through.handle(), first, records.size() / L});
            },
            1);
        return blocks;
    }
    void ExpectEveryRecordMarked() {
        const Bytes data = testfiles::ReadFile(File("BIG.DAT"));
        ASSERT_EQ(data.size(), count * L);
        for (std::size_t n = 1; n <= count; ++n) ASSERT_EQ(data[n * L - 1], 1) << "record " << n;
    }
};

TEST_F(ScanInTwo, EveryRecordOnceEachHalfInOrderThroughItsOwnHandle) {
    modZolt::HostFile f = modZolt::OpenHostFile(dir / "BIG.DAT", plat::OpenMode::ReadWrite);
    const std::vector<Block> blocks = Scan(f);

    std::map<plat::Handle, std::vector<Block>> byHandle;
    for (const Block& b : blocks) byHandle[b.through].push_back(b);
    ASSERT_EQ(byHandle.size(), 2u);
    ASSERT_TRUE(byHandle.count(f.handle()));
    std::uint64_t next = 1;
    for (const Block& b : byHandle[f.handle()]) EXPECT_EQ(b.first, std::exchange(next, b.first + b.records));
    EXPECT_EQ(next, count / 2 + 1) << "the first half is the caller's";
    for (const auto& [handle, part] : byHandle) {
        if (handle == f.handle()) continue;
        for (const Block& b : part) EXPECT_EQ(b.first, std::exchange(next, b.first + b.records));
    }
    EXPECT_EQ(next, count + 1);
    ExpectEveryRecordMarked();
}

TEST_F(ScanInTwo, ASecondHandleRefusedScansInOnePart) {
    modZolt::HostFile f = modZolt::OpenHostFile(dir / "BIG.DAT", plat::OpenMode::ReadWrite);
    plat::seam::FaultSpec refused;
    refused.calls = {"open"};
    refused.nth = 1;
    refused.fault = plat::seam::Fault::AccessDenied;
    const plat::seam::FaultId id = plat::seam::Install(refused);
    const std::vector<Block> blocks = Scan(f);
    EXPECT_EQ(plat::seam::Uses(id), 1u);
    for (const Block& b : blocks) EXPECT_EQ(b.through, f.handle());
    ExpectEveryRecordMarked();
}

TEST_F(ScanInTwo, AFailureInEitherHalfReachesTheCaller) {
    modZolt::HostFile f = modZolt::OpenHostFile(dir / "BIG.DAT", plat::OpenMode::ReadWrite);
    for (const std::uint64_t failAt : {std::uint64_t{1}, std::uint64_t{count / 2 + 1}, std::uint64_t{count}}) {
        EXPECT_THROW(modZolt::ScanBlocksInTwo(
                         f, plat::OpenMode::ReadWrite, L, count,
                         [&](const modZolt::HostFile& through, std::uint64_t first, ConstByteSpan records) {
                             if (failAt >= first && failAt < first + records.size() / L)
                                 throw FileError("failed in the block of " + std::to_string(failAt) + " (" +
                                                 through.path() + ")");
                         },
                         1),
                     FileError)
            << "record " << failAt;
    }
    // A read the system refuses, whichever half meets it.
    plat::seam::FaultSpec unreadable;
    unreadable.calls = {"read"};
    unreadable.nth = 3;
    unreadable.sticky = true;
    unreadable.fault = plat::seam::Fault::IoError;
    plat::seam::Install(unreadable);
    EXPECT_THROW(Scan(f), FileError);
}

TEST(HostPaths, DirectoriesLoseEverySpace) {
    SysPathsCfg p;
    SetMainPath(p, "  C:\\ZOLT ");
    SetDataPath(p, "C:\\ZOLT\\DA TA");
    SetDatabasePath(p, "C:\\ZOLT\\DB");
    EXPECT_EQ(modZolt::MainCfgPath(p), "C:\\ZOLT\\MAIN.CFG");
    EXPECT_EQ(modZolt::DatabaseCfgPath(p), "C:\\ZOLT\\DATABASE.CFG");
    EXPECT_EQ(modZolt::ToolVersionsPath(p), "C:\\ZOLT\\Z32DATA.DAT");
    EXPECT_EQ(modZolt::UserFilePath(p), "C:\\ZOLT\\DATA\\USERFILE.DAT");
    EXPECT_EQ(modZolt::NetSettingsPath(p, 12), "C:\\ZOLT\\DATA\\NET.12");
    EXPECT_EQ(modZolt::RecordFilePath(p, "UPLOADS"), "C:\\ZOLT\\DB\\UPLOADS.DAT");
    EXPECT_EQ(modZolt::DescriptionFilePath(p, "UPLOADS"), "C:\\ZOLT\\DB\\UPLOADS.BIN");
}

struct QueueCase {
    const char* name;
    std::int16_t mode;
    std::string path;
};

const QueueCase kQueueCases[] = {
    {"ModeOneIsValidation", 1, "C:\\ZOLT\\DATA\\VALIDATE.0"},
    {"ModeZeroIsTheSpool", 0, "C:\\ZOLT\\DATA\\SPOOL.NET"},
    {"ModeTwoIsTheSpool", 2, "C:\\ZOLT\\DATA\\SPOOL.NET"},
    {"NegativeModeIsTheSpool", -1, "C:\\ZOLT\\DATA\\SPOOL.NET"},
};

class QueuePath : public ::testing::TestWithParam<QueueCase> {};

TEST_P(QueuePath, FollowsTheQueueMode) {
    SysPathsCfg p;
    SetDataPath(p, "C:\\ZOLT\\DA TA");
    EXPECT_EQ(modZolt::QueueFilePath(p, GetParam().mode), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(HostPaths, QueuePath, ::testing::ValuesIn(kQueueCases), tablecases::ByName{});

}  // namespace
