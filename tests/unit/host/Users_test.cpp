// USERFILE.DAT and USERFILE.IDX: counts, reads and name scans.
#include <gtest/gtest.h>

#include <optional>

#include "host/Users.h"
#include "Fixture.h"

namespace {

using hosttest::Concat;
using hosttest::HostDirTest;
using hosttest::Patterned;
using testfiles::Bytes;

struct CountCase {
    const char* name;
    std::size_t size;
    std::int32_t count;
};

const CountCase kCountCases[] = {
    {"EmptyFile", 0, 0},
    {"OneByteShortOfARecord", 1047, 0},
    {"TrailingBytesIgnored", 2 * 1048 + 4, 2},
    {"WholeRecords", 3 * 1048, 3},
};

class UserCount : public HostDirTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(UserCount, CountsCompleteRecords) {
    const CountCase& c = GetParam();
    testfiles::WriteFile(File("USERFILE.DAT"), Bytes(c.size, 'u'));
    EXPECT_EQ(modZolt::GetUserCount(paths), c.count);
    EXPECT_TRUE(LogLines().empty());
}

INSTANTIATE_TEST_SUITE_P(Users, UserCount, ::testing::ValuesIn(kCountCases), tablecases::ByName{});

class Users : public HostDirTest {};

TEST_F(Users, GetUserReadsItsRecord) {
    const Bytes file = Concat({Patterned(1048, 1), Patterned(1048, 2), Bytes(4, 'x')});
    testfiles::WriteFile(File("USERFILE.DAT"), file);
    EXPECT_EQ(hosttest::BytesOf(modZolt::GetUser(paths, 2)), Patterned(1048, 2));
    EXPECT_THROW(modZolt::GetUser(paths, 0), std::out_of_range) << "there is no user 0";
    EXPECT_TRUE(LogLines().empty());
}

Bytes IndexRecord(const std::string& firstField, const std::string& handle, std::int16_t userNo) {
    Bytes r(82, 0);
    testfiles::PutText(r, 0, 40, firstField);
    testfiles::PutText(r, 40, 40, handle);
    testfiles::PutInt16(r, 80, userNo);
    return r;
}

struct HandleCase {
    const char* name;
    std::string handle;
    std::int32_t userNumber;
};

const HandleCase kHandleCases[] = {
    {"LeadingSpaceAndOtherCase", " sysop", 5},
    {"TrailingSpacesAndUpperCase", "SYSOP  ", 5},
    {"FirstOfTwoThatMatch", "Twin", 7},
    {"NegativeUserNumber", "minus", -1},
    {"OnlyTheFirstFieldHoldsIt", "ghost", 0},
    {"InAPartialRecord", "Cut", 0},
    {"Nobody", "nobody", 0},
};

class FindHandle : public HostDirTest, public ::testing::WithParamInterface<HandleCase> {
protected:
    FindHandle() {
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
    }
};

TEST_P(FindHandle, FindsTheUserNumber) {
    const HandleCase& c = GetParam();
    EXPECT_EQ(modZolt::FindHandle(paths, c.handle), c.userNumber) << c.handle;
    EXPECT_TRUE(LogLines().empty());
}

INSTANTIATE_TEST_SUITE_P(Users, FindHandle, ::testing::ValuesIn(kHandleCases), tablecases::ByName{});

TEST_F(Users, FindHandleInAnEmptyIndex) {
    testfiles::WriteFile(File("USERFILE.IDX"), Bytes{});
    EXPECT_EQ(modZolt::FindHandle(paths, "sysop"), 0);
    EXPECT_TRUE(LogLines().empty());
}

// An index that is there but cannot be read is a failure, not "no such
// user"; the caller logs it (as FindHandle) and answers so.
TEST_F(Users, UnreadableIndexThrows) {
    std::filesystem::create_directory(File("USERFILE.IDX"));
    EXPECT_THROW(modZolt::FindHandle(paths, "sysop"), FileError);
    EXPECT_TRUE(LogLines().empty()) << "the caller logs, not the accessor";
}

}  // namespace
