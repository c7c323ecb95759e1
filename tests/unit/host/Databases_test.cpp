// DATABASE.CFG: reads and name scans.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "host/Databases.h"
#include "Fixture.h"

namespace {

using hosttest::Concat;
using hosttest::HostDirTest;
using hosttest::Patterned;
using testfiles::Bytes;

Bytes DatabaseRecord(const std::string& name, unsigned seed) {
    Bytes r = Patterned(131, seed);
    testfiles::PutText(r, 0, 8, name);
    return r;
}

struct DatabaseCase {
    const char* name;
    std::string database;
    std::int32_t number;
};

const DatabaseCase kDatabaseCases[] = {
    {"OtherCase", "uploads", 1},
    {"SurroundingSpaces", " UPLOADS ", 1},
    {"FirstOfTwo", "GAMES", 2},
    {"FullWidthName", "longname", 4},
    {"LongerThanTheField", "LONGNAMEX", 0},
    {"InAPartialRecord", "LAST", 0},
    {"NoSuchDatabase", "NONE", 0},
};

class FindDatabaseNo : public HostDirTest, public ::testing::WithParamInterface<DatabaseCase> {
protected:
    FindDatabaseNo() {
        Bytes partial = DatabaseRecord("LAST", 5);
        partial.resize(100);
        testfiles::WriteFile(File("DATABASE.CFG"), Concat({
                                                       DatabaseRecord("UPLOADS", 1),
                                                       DatabaseRecord(" Games", 2),
                                                       DatabaseRecord("GAMES", 3),
                                                       DatabaseRecord("LONGNAME", 4),
                                                       partial,
                                                   }));
    }
};

TEST_P(FindDatabaseNo, FindsTheFirstOfThatName) {
    const DatabaseCase& c = GetParam();
    EXPECT_EQ(modZolt::FindDatabaseNo(paths, c.database), c.number) << c.database;
    EXPECT_TRUE(LogLines().empty());
}

INSTANTIATE_TEST_SUITE_P(Databases, FindDatabaseNo, ::testing::ValuesIn(kDatabaseCases), tablecases::ByName{});

class Databases : public HostDirTest {};

TEST_F(Databases, GetDatabaseCfgReadsItsRecord) {
    testfiles::WriteFile(File("DATABASE.CFG"), Concat({DatabaseRecord("UPLOADS", 1), DatabaseRecord(" Games", 2)}));
    const ZoltTypes::DatabaseCfg db = modZolt::GetDatabaseCfg(paths, 2);
    EXPECT_EQ(hosttest::BytesOf(db), DatabaseRecord(" Games", 2));
    EXPECT_EQ(ZoltTypes::Name(db), " Games  ") << "the name as stored, padding kept";
    EXPECT_THROW(modZolt::GetDatabaseCfg(paths, 0), std::out_of_range) << "there is no database 0";
    EXPECT_TRUE(LogLines().empty());
}

}  // namespace
