// The record-file layer: records read and written by number, and the scans.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/RecordFile.h"
#include "platform/fault_seam.h"
#include "Fixture.h"

namespace {

using namespace ZoltTypes;
using hosttest::HostDirTest;
using testfiles::Bytes;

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

}  // namespace
