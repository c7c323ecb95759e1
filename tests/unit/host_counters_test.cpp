// DBSEQ.DAT, STATKOBB.DAT and the network settings files.
#include <gtest/gtest.h>

#include <optional>

#include "host/modZolt.h"
#include "host_Fixture.h"

namespace {

using hosttest::HostDirTest;
using hosttest::Patterned;
using testfiles::Bytes;

Bytes Int32File(std::int32_t v) {
    Bytes b(4);
    testfiles::PutInt32(b, 0, v);
    return b;
}

class Counters : public HostDirTest {};

TEST_F(Counters, SequenceNumbers) {
    struct Case {
        std::optional<std::int32_t> stored;  // none: no DBSEQ.DAT
        std::int32_t returned, storedAfter;
    };
    const Case cases[] = {
        {std::nullopt, 2, 2}, {1, 2, 2},        {3999998, 3999999, 3999999}, {3999999, 1, 1},
        {4000000, 1, 1},      {2147483646, 1, 1}, {-5, -4, -4},                {-1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(-999));
        std::filesystem::remove(File("DBSEQ.DAT"));
        if (c.stored) testfiles::WriteFile(File("DBSEQ.DAT"), Int32File(*c.stored));
        std::int16_t status = 99;
        EXPECT_EQ(modZolt::GetSeqNum(paths, status), c.returned);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(testfiles::ReadFile(File("DBSEQ.DAT")), Int32File(c.storedAfter));
    }
    std::int16_t status = 99;
    EXPECT_EQ(modZolt::GetSeqNum(paths, status), 1) << "the next call goes on from the stored number";
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(Counters, SequenceOverflowLeavesTheFile) {
    testfiles::WriteFile(File("DBSEQ.DAT"), Int32File(2147483647));
    std::int16_t status = 0;
    EXPECT_EQ(modZolt::GetSeqNum(paths, status), 0);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(testfiles::ReadFile(File("DBSEQ.DAT")), Int32File(2147483647));
    EXPECT_TRUE(LoggedOnce("GetSeqNum"));
}

TEST_F(Counters, StatisticsKeepEveryOtherByte) {
    const Bytes before = Patterned(88, 3);
    testfiles::WriteFile(File("STATKOBB.DAT"), before);
    std::int16_t status = 99;
    ZoltTypes::SystemStats stats = modZolt::GetStatKobbDat(paths, status);
    EXPECT_EQ(status, 0);
    ZoltTypes::SetUploadCount1(stats, ZoltTypes::UploadCount1(stats) + 1);
    ZoltTypes::SetUploadCount2(stats, ZoltTypes::UploadCount2(stats) + 1);
    EXPECT_TRUE(modZolt::PutStatKobbDat(paths, stats));

    const Bytes after = testfiles::ReadFile(File("STATKOBB.DAT"));
    ASSERT_EQ(after.size(), 88u);
    Bytes expected = before;
    testfiles::PutInt32(expected, 52, testfiles::GetInt32(before, 52) + 1);
    testfiles::PutInt32(expected, 56, testfiles::GetInt32(before, 56) + 1);
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(Counters, MissingStatisticsReadAsZerosWithoutFailure) {
    std::int16_t status = 99;
    ZoltTypes::SystemStats stats = modZolt::GetStatKobbDat(paths, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(hosttest::BytesOf(stats), Bytes(88, 0));
    ZoltTypes::SetUploadCount1(stats, 1);
    ZoltTypes::SetUploadCount2(stats, 1);
    EXPECT_TRUE(modZolt::PutStatKobbDat(paths, stats));
    Bytes expected(88, 0);
    expected[52] = expected[56] = 1;
    EXPECT_EQ(testfiles::ReadFile(File("STATKOBB.DAT")), expected);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(Counters, UnreadableStatisticsAreAFailure) {
    std::filesystem::create_directory(File("STATKOBB.DAT"));
    std::int16_t status = 0;
    const ZoltTypes::SystemStats stats = modZolt::GetStatKobbDat(paths, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(hosttest::BytesOf(stats), Bytes(88, 0));
    EXPECT_TRUE(LoggedOnce("GetStatKobbDat"));

    std::filesystem::remove(File("Z32ERROR.LOG"));
    EXPECT_FALSE(modZolt::PutStatKobbDat(paths, stats));
    EXPECT_TRUE(LoggedOnce("PutStatKobbDat"));
}

class NetSettings : public HostDirTest {};

TEST_F(NetSettings, ValueAsItStands) {
    std::int16_t status = 99;
    EXPECT_EQ(modZolt::GetNetEntry(paths, 1, "systemid", status), "");
    EXPECT_EQ(status, 0);
    testfiles::WriteFile(File("NET.1"), std::string("NAME=x\r\n SYSTEMID = 12 \r\nsystemid=34\r\n"));
    testfiles::WriteFile(File("NET.12"), std::string("systemid=twelve\r\n"));
    EXPECT_EQ(modZolt::GetNetEntry(paths, 1, "systemid", status), " 12 ");
    EXPECT_EQ(modZolt::GetNetEntry(paths, 12, "systemid", status), "twelve");
    EXPECT_EQ(modZolt::GetNetEntry(paths, 1, "missing", status), "");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(LogLines().empty());
}

}  // namespace
