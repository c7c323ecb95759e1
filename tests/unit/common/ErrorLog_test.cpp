#include <gtest/gtest.h>

#include <filesystem>

#include "TestFiles.h"
#include "common/DateTime.h"
#include "platform/fault_seam.h"
#include "common/ErrorLog.h"
#include "common/Failure.h"
#include "common/Program.h"

namespace {

namespace fs = std::filesystem;
using namespace modCommonFunctions;

plat::LocalTime FridayAfternoon() {
    plat::LocalTime t;
    t.year = 2013, t.month = 6, t.day = 28, t.dayOfWeek = 5;
    t.hour = 14, t.minute = 5, t.second = 9;
    return t;
}

class ErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override { plat::seam::SetClock(FridayAfternoon, nullptr); }
    void TearDown() override { plat::seam::SetClock(nullptr, nullptr); }
    testfiles::TempDir dir;
};

TEST_F(ErrorLogTest, LineFormatTrimsAllButTheVersion) {
    const std::string log = dir / "Z32ERROR.LOG";
    ASSERT_TRUE(LogError("GetSysPathsCfg", ProgramVersion, "modZolt",
                         "SYSPATHS.CFG Error; Backup could not be restored.", log));
    ASSERT_TRUE(LogError("  Main ", " 1.7 ", " modStartup  ", "  \tdisk full  ", "  " + log + "  "));
    ASSERT_TRUE(LogError("Main", ProgramVersion, "modStartup", "", log));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "Z32ERROR.LOG"),
              "Fri 2013-06-28 14:05:09 Trindle v" + ProgramVersion + "  modZolt GetSysPathsCfg - "
              "SYSPATHS.CFG Error; Backup could not be restored.\r\n"
              "Fri 2013-06-28 14:05:09 Trindle v 1.7   modStartup Main - \tdisk full\r\n"
              "Fri 2013-06-28 14:05:09 Trindle v" + ProgramVersion + "  modStartup Main - \r\n");
}

// A file name is outside input: CR, LF or ESC in it must not forge a line.
TEST_F(ErrorLogTest, ControlBytesInTheDescriptionAreEscaped) {
    const std::string log = dir / "Z32ERROR.LOG";
    ASSERT_TRUE(LogError("Main", ProgramVersion, "modStartup",
                         std::string("No file (IN\\A\r\nFri 2013-06-28 forged\x1b[2J\x7f\tB\0.ZIP)", 49), log));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "Z32ERROR.LOG"),
              "Fri 2013-06-28 14:05:09 Trindle v" + ProgramVersion +
                  "  modStartup Main - No file (IN\\A<0D><0A>Fri 2013-06-28 forged<1B>[2J<7F>\tB<00>.ZIP)\r\n");
}

TEST_F(ErrorLogTest, WriteToFileAppendsAndCreates) {
    const fs::path file = dir.path() / "DESC.BIN";
    EXPECT_NO_THROW(WriteToFile(dir / "DESC.BIN", "", true));  // created, nothing added
    EXPECT_TRUE(testfiles::Exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);
    testfiles::WriteFile(file, std::string("abc"));
    EXPECT_NO_THROW(WriteToFile(dir / "DESC.BIN", std::string("x\0y", 3), true));
    EXPECT_NO_THROW(WriteToFile(dir / "DESC.BIN", "line", false));
    EXPECT_EQ(testfiles::ReadText(file), std::string("abcx\0yline\r\n", 12));
}

// A text that cannot be written is a failure for the caller; a log line
// that cannot be written has nowhere left to go and is only answered false.
TEST_F(ErrorLogTest, WriteToFileThrowsAndLogErrorAnswers) {
    EXPECT_THROW(WriteToFile(dir / "MISSING\\DIR\\X.LOG", "text", false), FileError);
    EXPECT_THROW(WriteToFile("   ", "text", false), FileError);
    EXPECT_FALSE(testfiles::Exists(dir.path() / "MISSING"));
    bool logged = true;
    EXPECT_NO_THROW(logged = LogError("Main", "1", "modStartup", "x", dir / "NO\\Z32ERROR.LOG"));
    EXPECT_FALSE(logged);
}

}  // namespace
