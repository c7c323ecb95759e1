// USERFILE.DAT, USERFILE.IDX and DATABASE.CFG: counts, reads and name scans.
#include <gtest/gtest.h>

#include "host/modZolt.h"
#include "host_Fixture.h"

namespace {

using hosttest::Concat;
using hosttest::HostDirTest;
using hosttest::Patterned;
using testfiles::Bytes;

class Users : public HostDirTest {};

TEST_F(Users, CountIgnoresTrailingBytes) {
    const std::pair<std::size_t, std::int32_t> cases[] = {{0, 0}, {1047, 0}, {2 * 1048 + 4, 2}, {3 * 1048, 3}};
    EXPECT_EQ(modZolt::GetUserCount(paths), 0) << "missing file";
    for (auto [size, count] : cases) {
        testfiles::WriteFile(File("USERFILE.DAT"), Bytes(size, 'u'));
        EXPECT_EQ(modZolt::GetUserCount(paths), count) << size;
    }
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(Users, GetUserReadsItsRecord) {
    const Bytes file = Concat({Patterned(1048, 1), Patterned(1048, 2), Bytes(4, 'x')});
    testfiles::WriteFile(File("USERFILE.DAT"), file);
    std::int16_t status = 99;
    const ZoltTypes::UserRec user = modZolt::GetUser(paths, 2, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(hosttest::BytesOf(user), Patterned(1048, 2));
}

Bytes IndexRecord(const std::string& firstField, const std::string& handle, std::int16_t userNo) {
    Bytes r(82, 0);
    testfiles::PutText(r, 0, 40, firstField);
    testfiles::PutText(r, 40, 40, handle);
    testfiles::PutInt16(r, 80, userNo);
    return r;
}

TEST_F(Users, FindHandle) {
    Bytes negative = IndexRecord("", "Minus", 0);
    negative[80] = negative[81] = 0xFF;
    Bytes partial = IndexRecord("", "Cut", 9);
    partial.resize(60);
    testfiles::WriteFile(File("USERFILE.IDX"), Concat({
                                                   IndexRecord("Ghost", "Other", 2),
                                                   IndexRecord("", "SysOp", 5),
                                                   IndexRecord("", "Twin", 7),
                                                   IndexRecord("", "  twin", 8),
                                                   negative,
                                                   partial,
                                               }));
    const std::pair<std::string, std::int32_t> cases[] = {
        {" sysop", 5}, {"SYSOP  ", 5}, {"Twin", 7}, {"minus", -1},
        {"ghost", 0},  // only the index's first field holds it
        {"Cut", 0},    // in a partial record
        {"nobody", 0},
    };
    for (const auto& [text, number] : cases) {
        std::int16_t status = 99;
        EXPECT_EQ(modZolt::FindHandle(paths, text, status), number) << text;
        EXPECT_EQ(status, 0);
    }
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(Users, FindHandleWithoutIndex) {
    std::int16_t status = 99;
    EXPECT_EQ(modZolt::FindHandle(paths, "sysop", status), 0);
    EXPECT_EQ(status, 0);
    testfiles::WriteFile(File("USERFILE.IDX"), Bytes{});
    EXPECT_EQ(modZolt::FindHandle(paths, "sysop", status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(LogLines().empty());

    std::filesystem::create_directory(File("USERFILE.IDX2"));
    std::filesystem::remove(File("USERFILE.IDX"));
    std::filesystem::rename(File("USERFILE.IDX2"), File("USERFILE.IDX"));
    EXPECT_EQ(modZolt::FindHandle(paths, "sysop", status), 0);
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(LoggedOnce("FindHandle"));
}

class Databases : public HostDirTest {};

Bytes DatabaseRecord(const std::string& name, unsigned seed) {
    Bytes r = Patterned(131, seed);
    testfiles::PutText(r, 0, 8, name);
    return r;
}

TEST_F(Databases, FindDatabaseNo) {
    Bytes partial = DatabaseRecord("LAST", 5);
    partial.resize(100);
    testfiles::WriteFile(File("DATABASE.CFG"), Concat({
                                                   DatabaseRecord("UPLOADS", 1),
                                                   DatabaseRecord(" Games", 2),
                                                   DatabaseRecord("GAMES", 3),
                                                   DatabaseRecord("LONGNAME", 4),
                                                   partial,
                                               }));
    const std::pair<std::string, std::int32_t> cases[] = {
        {"uploads", 1}, {" UPLOADS ", 1}, {"GAMES", 2},  // the first of two
        {"longname", 4}, {"LONGNAMEX", 0}, {"LAST", 0}, {"NONE", 0},
    };
    for (const auto& [name, number] : cases) {
        std::int16_t status = 99;
        EXPECT_EQ(modZolt::FindDatabaseNo(paths, name, status), number) << name;
        EXPECT_EQ(status, 0);
    }
    std::int16_t status = 99;
    const ZoltTypes::DatabaseCfg db = modZolt::GetDatabaseCfg(paths, 2, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(hosttest::BytesOf(db), DatabaseRecord(" Games", 2));
    EXPECT_EQ(ZoltTypes::Name(db), " Games  ") << "the name as stored, padding kept";
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(Databases, MissingConfigurationFindsNothing) {
    std::int16_t status = 99;
    EXPECT_EQ(modZolt::FindDatabaseNo(paths, "UPLOADS", status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(LogLines().empty());
}

}  // namespace
