// The frame of every run: banner, help, version, the error path, exit status.
#include <gtest/gtest.h>

#include "Harness.h"
#include "TestFiles.h"

namespace {

using e2e::BannerText;
using e2e::HelpText;

TEST(Frame, HelpAndVersionAreAnsweredBeforeAnyHostFile) {
    struct Case {
        const char* arguments;
        std::string want;
    };
    const Case cases[] = {
        {"/?", BannerText() + HelpText()},
        {"/? /VER", BannerText() + HelpText()},
        {"/FILE=X /? /DB=Y", BannerText() + HelpText()},
        {"/ver", BannerText() + "1.7.130628\r\n"},
        {"/Version", BannerText() + "1.7.130628\r\n"},
        {"/VERSION", BannerText() + "1.7.130628\r\n"},
    };
    for (const Case& c : cases) {
        testfiles::TempDir dir;  // no host files at all: none may be touched
        const e2e::RunResult r = e2e::Run(dir.path(), c.arguments);
        EXPECT_EQ(r.out, c.want) << c.arguments;
        EXPECT_EQ(r.err, "") << c.arguments;
        EXPECT_EQ(r.status, 0) << c.arguments;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.arguments;
    }
}

TEST(Frame, ShortVersionSwitchIsNotTheVersion) {
    testfiles::TempDir dir;
    const e2e::RunResult r = e2e::Run(dir.path(), "/V");
    EXPECT_EQ(r.out.find("1.7.130628\r\n", BannerText().size()), std::string::npos);
    EXPECT_EQ(r.status, 0);
}

TEST(Frame, ForcedFailureInsideMainIsLoggedAndReported) {
    testfiles::TempDir dir;
    const e2e::RunResult r =
        e2e::Run(dir.path(), "/FILE=X /DB=Y", {{"TRINDLE_FAIL_AT", "checks"}}, e2e::Program::Probe);
    EXPECT_EQ(r.out, BannerText() + "An error has occurred.\r\n");
    EXPECT_EQ(r.status, 0);
    const std::string log = testfiles::ReadText(dir.path() / "Z32ERROR.LOG");
    // "Ddd yyyy-mm-dd hh:nn:ss" then the fixed parts of the line.
    ASSERT_EQ(log.size(), 24u + std::string("Trindle v1.7.130628  modStartup Main - Forced failure at checks\r\n").size())
        << log;
    EXPECT_EQ(log.substr(23), " Trindle v1.7.130628  modStartup Main - Forced failure at checks\r\n");
    EXPECT_EQ(log[3], ' ');
    EXPECT_EQ(log[8], '-');
    EXPECT_EQ(log[11], '-');
    EXPECT_EQ(log[17], ':');
}

}  // namespace
