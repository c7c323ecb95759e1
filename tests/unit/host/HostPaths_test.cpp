// Where the host files are, from the directories of SYSPATHS.CFG.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "TableCases.h"
#include "host/HostPaths.h"
#include "host/Records.h"

namespace {

using namespace ZoltTypes;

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
