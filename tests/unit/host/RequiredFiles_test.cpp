// The files a BBS cannot do without (its users, its database list): a
// missing one is a failure whose text sends the sysop to the file, the
// folder or the drive to blame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "common/Text.h"
#include "host/Databases.h"
#include "host/Users.h"
#include "Fixture.h"

namespace {

using hosttest::HostDirTest;

struct RequiredFileCase {
    const char* name;
    // The folder the files are looked for in: "<dir>" is the test's
    // directory, with no user file and no database list in it.
    const char* folder;
    // What the failure's text begins with, "<folder>" standing for the
    // folder in full.
    const char* begins;
};

const RequiredFileCase kRequiredFileCases[] = {
    {"FileMissing", "<dir>", ""},
    {"FolderMissing", "<dir>\\NODIR", "The folder <folder> cannot be reached: "},
    {"FolderIsAFile", "<dir>\\AFILE", "<folder> is not a folder ("},
    // No drive Q: in the test's Wine prefix, and natively none in the empty
    // one the case points WINEPREFIX at.
    {"DriveNotMapped", "Q:\\BBS\\DATA", "The drive Q: is not mapped: "},
};

class RequiredFiles : public HostDirTest, public ::testing::WithParamInterface<RequiredFileCase> {
protected:
    RequiredFiles() {
#ifndef _WIN32
        if (const char* old = std::getenv("WINEPREFIX")) savedPrefix = old;
        setenv("WINEPREFIX", prefix.text().c_str(), 1);
#endif
        testfiles::WriteFile(File("AFILE"), "not a folder");
    }
    ~RequiredFiles() override {
#ifndef _WIN32
        if (savedPrefix) {
            setenv("WINEPREFIX", savedPrefix->c_str(), 1);
        } else {
            unsetenv("WINEPREFIX");
        }
#endif
    }

    testfiles::TempDir prefix;
    std::optional<std::string> savedPrefix;
};

TEST_P(RequiredFiles, AMissingOneIsAFailureThatNamesWhatToFix) {
    const RequiredFileCase& c = GetParam();
    const std::string folder = modCommonFunctions::ReplaceText(c.folder, "<dir>", dir.text());
    ZoltTypes::SetMainPath(paths, folder);
    ZoltTypes::SetDataPath(paths, folder);
    const std::pair<const char*, std::function<void()>> accessors[] = {
        {"USERFILE.DAT", [&] { modZolt::GetUserCount(paths); }},
        {"USERFILE.DAT", [&] { modZolt::GetUser(paths, 1); }},
        {"USERFILE.IDX", [&] { modZolt::FindHandle(paths, "SysOp"); }},
        {"DATABASE.CFG", [&] { modZolt::FindDatabaseNo(paths, "UPLOADS"); }},
        {"DATABASE.CFG", [&] { modZolt::GetDatabaseCfg(paths, 1); }},
    };
    for (const auto& [file, read] : accessors) {
        const std::string path = folder + "\\" + file;
        try {
            read();
            ADD_FAILURE() << file << " read without failure";
        } catch (const FileError& failure) {
            const std::string text = failure.what();
            EXPECT_EQ(text.rfind(modCommonFunctions::ReplaceText(c.begins, "<folder>", folder), 0), 0u) << text;
            EXPECT_EQ(text.substr(text.size() - path.size() - 2), "(" + path + ")") << text;
            EXPECT_FALSE(failure.busy);
        }
    }
    // The accessors only answer; the caller logs.
    EXPECT_TRUE(LogLines().empty());
}

INSTANTIATE_TEST_SUITE_P(Host, RequiredFiles, ::testing::ValuesIn(kRequiredFileCases), tablecases::ByName{});

}  // namespace
