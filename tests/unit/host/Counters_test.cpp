// DBSEQ.DAT, STATKOBB.DAT and Z32DATA.DAT.
#include <gtest/gtest.h>

#include <optional>

#include "common/Program.h"
#include "host/Counters.h"
#include "host/HostPaths.h"
#include "Fixture.h"

namespace {

// The accessors work on files the upload opened before its commit.
modZolt::HostFile Opened(const std::string& path) { return modZolt::OpenHostFile(path, plat::OpenMode::ReadWrite); }
std::int32_t TakeNext(const ZoltTypes::SysPathsCfg& paths) {
    return modZolt::TakeNextSeqNum(Opened(modZolt::SeqNumPath(paths)));
}
ZoltTypes::SystemStats ReadStats(const ZoltTypes::SysPathsCfg& paths) {
    return modZolt::ReadStatistics(Opened(modZolt::StatsPath(paths)));
}
void WriteStats(const ZoltTypes::SysPathsCfg& paths, const ZoltTypes::SystemStats& stats) {
    modZolt::WriteStatistics(Opened(modZolt::StatsPath(paths)), stats);
}

using hosttest::HostDirTest;
using hosttest::Patterned;
using testfiles::Bytes;

Bytes Int32File(std::int32_t v) {
    Bytes b(4);
    testfiles::PutInt32(b, 0, v);
    return b;
}

class Counters : public HostDirTest {};

struct SeqNumCase {
    const char* name;
    std::optional<std::int32_t> stored;  // none: no DBSEQ.DAT
    std::int32_t returned, storedAfter;
};

const SeqNumCase kSeqNumCases[] = {
    {"NoFileStartsAtOne", std::nullopt, 2, 2},
    {"One", 1, 2, 2},
    {"LastBeforeTheWrap", 3999998, 3999999, 3999999},
    {"WrapsAfterTheLast", 3999999, 1, 1},
    {"PastTheLastWraps", 4000000, 1, 1},
    {"JustBelowInt32Max", 2147483646, 1, 1},
    {"Negative", -5, -4, -4},
    {"MinusOne", -1, 0, 0},
};

class SequenceNumber : public HostDirTest, public ::testing::WithParamInterface<SeqNumCase> {};

TEST_P(SequenceNumber, TakesAndStoresTheNext) {
    const SeqNumCase& c = GetParam();
    if (c.stored) testfiles::WriteFile(File("DBSEQ.DAT"), Int32File(*c.stored));
    EXPECT_EQ(TakeNext(paths), c.returned);
    EXPECT_EQ(testfiles::ReadFile(File("DBSEQ.DAT")), Int32File(c.storedAfter));
    EXPECT_TRUE(LogLines().empty());
}

INSTANTIATE_TEST_SUITE_P(Counters, SequenceNumber, ::testing::ValuesIn(kSeqNumCases), tablecases::ByName{});

TEST_F(Counters, NextSequenceNumberGoesOnFromTheStoredOne) {
    testfiles::WriteFile(File("DBSEQ.DAT"), Int32File(-1));
    EXPECT_EQ(TakeNext(paths), 0);
    EXPECT_EQ(TakeNext(paths), 1);
    EXPECT_EQ(TakeNext(paths), 2);
    EXPECT_EQ(testfiles::ReadFile(File("DBSEQ.DAT")), Int32File(2));
}

// The caller logs the failure (as GetSeqNum) and goes on with 0; the file
// must not have moved on meanwhile.
TEST_F(Counters, SequenceOverflowThrowsAndLeavesTheFile) {
    testfiles::WriteFile(File("DBSEQ.DAT"), Int32File(2147483647));
    EXPECT_THROW(TakeNext(paths), std::overflow_error);
    EXPECT_EQ(testfiles::ReadFile(File("DBSEQ.DAT")), Int32File(2147483647));
    EXPECT_TRUE(LogLines().empty()) << "the caller logs, not the accessor";
}

TEST_F(Counters, StatisticsKeepEveryOtherByte) {
    const Bytes before = Patterned(88, 3);
    testfiles::WriteFile(File("STATKOBB.DAT"), before);
    ZoltTypes::SystemStats stats = ReadStats(paths);
    ZoltTypes::SetUploadCount1(stats, ZoltTypes::UploadCount1(stats) + 1);
    ZoltTypes::SetUploadCount2(stats, ZoltTypes::UploadCount2(stats) + 1);
    WriteStats(paths, stats);

    const Bytes after = testfiles::ReadFile(File("STATKOBB.DAT"));
    ASSERT_EQ(after.size(), 88u);
    Bytes expected = before;
    testfiles::PutInt32(expected, 52, testfiles::GetInt32(before, 52) + 1);
    testfiles::PutInt32(expected, 56, testfiles::GetInt32(before, 56) + 1);
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(Counters, MissingStatisticsReadAsZerosWithoutFailure) {
    ZoltTypes::SystemStats stats = ReadStats(paths);
    EXPECT_EQ(hosttest::BytesOf(stats), Bytes(88, 0));
    ZoltTypes::SetUploadCount1(stats, 1);
    ZoltTypes::SetUploadCount2(stats, 1);
    WriteStats(paths, stats);
    Bytes expected(88, 0);
    expected[52] = expected[56] = 1;
    EXPECT_EQ(testfiles::ReadFile(File("STATKOBB.DAT")), expected);
    EXPECT_TRUE(LogLines().empty());
}

// Statistics that are there but cannot be read are a failure, not zeros: the
// caller must not write zeros back over every figure.
TEST_F(Counters, UnreadableStatisticsAreAFailure) {
    std::filesystem::create_directory(File("STATKOBB.DAT"));
    EXPECT_THROW(ReadStats(paths), FileError);
    EXPECT_THROW(WriteStats(paths, ZoltTypes::SystemStats{}), FileError);
    EXPECT_TRUE(std::filesystem::is_directory(File("STATKOBB.DAT")));
    EXPECT_TRUE(LogLines().empty()) << "the caller logs, not the accessor";
}

TEST_F(Counters, ToolVersionStampKeepsEveryOtherByte) {
    const Bytes before = Patterned(300, 4);  // longer than one record
    testfiles::WriteFile(File("Z32DATA.DAT"), before);
    modZolt::StampToolVersion(paths, ZoltTypes::ToolVersionsLayout::TrindleSlot, ProgramVersion);
    Bytes expected = before;
    testfiles::PutText(expected, 246, 15, ProgramVersion);
    EXPECT_EQ(testfiles::ReadFile(File("Z32DATA.DAT")), expected);

    std::filesystem::remove(File("Z32DATA.DAT"));
    std::filesystem::create_directory(File("Z32DATA.DAT"));
    EXPECT_THROW(modZolt::StampToolVersion(paths, ZoltTypes::ToolVersionsLayout::TrindleSlot, ProgramVersion),
                 FileError);
    EXPECT_TRUE(LogLines().empty());
}

}  // namespace
