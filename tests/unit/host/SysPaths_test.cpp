// SYSPATHS.CFG: the read, the repair from SYSPATHS.BAK and the backup rewrite.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#endif

#include "host/SysPaths.h"
#include "Fixture.h"

namespace {

using hosttest::Concat;
using hosttest::HostDirTest;
using hosttest::Patterned;
using testfiles::Bytes;
using testfiles::Slice;

class SysPaths : public HostDirTest {};

const std::string kNoBackup = "SYSPATHS.CFG Error; No backup was available to restore.";
const std::string kNotRestored = "SYSPATHS.CFG Error; Backup could not be restored.";

// The read and repair, then the backup rewrite, as every start does them.
void ReadAndBackUp(ZoltTypes::SysPathsCfg& record) {
    modZolt::ReadSysPathsCfg(record);
    modZolt::WriteSysPathsBackup(record);
}

const Bytes kCfg450 = Patterned(450, 1);
const Bytes kBak = Patterned(400, 2);
const Bytes kLongBak = Patterned(520, 3);
const Bytes kCfg100 = Patterned(100, 4);
const Bytes kCfg100Padded = Concat({kCfg100, Bytes(300, 0)});

struct ReadCase {
    const char* name;
    std::optional<Bytes> cfg, bak;
    Bytes returned, cfgAfter, bakAfter;
    std::string logged;  // the message, or empty for no log line
};

const ReadCase kReadCases[] = {
    {"ExactlyOneRecord", Slice(kCfg450, 0, 400), std::nullopt, Slice(kCfg450, 0, 400), Slice(kCfg450, 0, 400),
     Slice(kCfg450, 0, 400), ""},
    {"LongerFile", kCfg450, std::nullopt, Slice(kCfg450, 0, 400), kCfg450, Slice(kCfg450, 0, 400), ""},
    {"LongerBackupKeepsItsTail", Slice(kCfg450, 0, 400), kLongBak, Slice(kCfg450, 0, 400),
     Slice(kCfg450, 0, 400), Concat({Slice(kCfg450, 0, 400), Slice(kLongBak, 400, 120)}), ""},
    {"ShortFileGoodBackup", kCfg100, kBak, kBak, kBak, kBak, ""},
    {"ShortFileNoBackup", kCfg100, std::nullopt, kCfg100Padded, kCfg100, kCfg100Padded, kNoBackup},
    {"NoFileNoBackup", std::nullopt, std::nullopt, Bytes(400, 0), {}, Bytes(400, 0), kNoBackup},
};

class ReadSysPaths : public HostDirTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadSysPaths, RepairsAndBacksUp) {
    const ReadCase& c = GetParam();
    if (c.cfg) testfiles::WriteFile(File("SYSPATHS.CFG"), *c.cfg);
    if (c.bak) testfiles::WriteFile(File("SYSPATHS.BAK"), *c.bak);

    ZoltTypes::SysPathsCfg got;
    ReadAndBackUp(got);

    EXPECT_EQ(hosttest::BytesOf(got), c.returned);
    EXPECT_EQ(testfiles::ReadFile(File("SYSPATHS.CFG")), c.cfgAfter);
    EXPECT_EQ(testfiles::ReadFile(File("SYSPATHS.BAK")), c.bakAfter);
    if (c.logged.empty()) {
        EXPECT_TRUE(LogLines().empty());
    } else {
        EXPECT_TRUE(LoggedOnce("GetSysPathsCfg"));
        ASSERT_EQ(LogLines().size(), 1u);
        EXPECT_TRUE(LogLines()[0].ends_with(" - " + c.logged)) << LogLines()[0];
    }
}

INSTANTIATE_TEST_SUITE_P(SysPaths, ReadSysPaths, ::testing::ValuesIn(kReadCases), tablecases::ByName{});

// Makes a file unwritable for the test's lifetime, whatever it takes here.
// The read-only mode does not stop root: natively the immutable flag does;
// under Wine, which maps the read-only attribute onto the Unix mode and so
// also lets root write, an open handle that denies writing does, as a
// program holding the file open would on Windows. Undone at the end so the
// directory can go.
class Unwritable {
public:
    explicit Unwritable(const std::filesystem::path& file) : file_(file) {
        namespace fs = std::filesystem;
        fs::permissions(file_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        if (!Writable()) return;
#ifdef _WIN32
        if (_sopen_s(&denyingHandle_, file_.string().c_str(), _O_RDONLY | _O_BINARY, _SH_DENYWR, 0) != 0)
            denyingHandle_ = -1;
#else
        if (file_.string().find('\'') == std::string::npos)
            immutable_ = std::system(("chattr +i '" + file_.string() + "' 2>/dev/null").c_str()) == 0;
#endif
    }
    ~Unwritable() {
#ifdef _WIN32
        if (denyingHandle_ != -1) _close(denyingHandle_);
#else
        if (immutable_) std::system(("chattr -i '" + file_.string() + "' 2>/dev/null").c_str());
#endif
        std::error_code ec;
        std::filesystem::permissions(file_, std::filesystem::perms::owner_write, std::filesystem::perm_options::add,
                                     ec);
    }
    bool Writable() const { return std::ofstream(file_, std::ios::binary | std::ios::app).is_open(); }

private:
    std::filesystem::path file_;
#ifdef _WIN32
    int denyingHandle_ = -1;
#else
    bool immutable_ = false;
#endif
};

TEST_F(SysPaths, BackupThatCannotBeRestoredIsStillReturned) {
    const Bytes cfg100 = Patterned(100, 5);
    const Bytes bak = Patterned(400, 6);
    testfiles::WriteFile(File("SYSPATHS.CFG"), cfg100);
    testfiles::WriteFile(File("SYSPATHS.BAK"), bak);
    Unwritable guard(File("SYSPATHS.CFG"));
    if (guard.Writable())
        GTEST_SKIP() << "cannot make a file unwritable here (read-only mode, chattr +i, deny-write open all failed)";

    ZoltTypes::SysPathsCfg got;
    ReadAndBackUp(got);

    EXPECT_EQ(hosttest::BytesOf(got), bak);
    EXPECT_EQ(testfiles::ReadFile(File("SYSPATHS.CFG")), cfg100);
    EXPECT_EQ(testfiles::ReadFile(File("SYSPATHS.BAK")), bak);
    ASSERT_TRUE(LoggedOnce("GetSysPathsCfg"));
    EXPECT_TRUE(LogLines()[0].ends_with(" - " + kNotRestored)) << LogLines()[0];
}

// The caller logs this failure (as GetSysPathsCfg) and goes on with the
// record as read.
TEST_F(SysPaths, BackupThatCannotBeWrittenIsAFailure) {
    const Bytes cfg = Patterned(400, 7);
    testfiles::WriteFile(File("SYSPATHS.CFG"), cfg);
    std::filesystem::create_directory(File("SYSPATHS.BAK"));

    ZoltTypes::SysPathsCfg got;
    modZolt::ReadSysPathsCfg(got);
    EXPECT_THROW(modZolt::WriteSysPathsBackup(got), FileError);

    EXPECT_EQ(hosttest::BytesOf(got), cfg);
    EXPECT_EQ(testfiles::ReadFile(File("SYSPATHS.CFG")), cfg);
    EXPECT_TRUE(LogLines().empty()) << "the caller logs, not the accessor";
}

}  // namespace
