// How the POSIX backend reads Windows path texts. Windows itself answers
// these questions natively, so the tests belong to the POSIX build only.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

#include "TableCases.h"
#include "TestFiles.h"
#include "common/Files.h"
#include "platform/fault_seam.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

// Named, not anonymous: the fixture below keeps one of these as a member.
namespace posix_files_test {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The Windows form of a POSIX directory: "/tmp/x" is "\tmp\x".
std::string Rooted(const fs::path& p) {
    std::string s = p.string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

std::string Contents(const std::string& path) {
    const plat::Handle h = plat::OpenFile(path, plat::OpenMode::Read);
    if (h == plat::kInvalidHandle) return "<cannot open>";
    std::string bytes(64, '\0');
    std::size_t got = 0;
    plat::ReadAt(h, 0, bytes.data(), bytes.size(), got);
    plat::CloseHandle(h);
    bytes.resize(got);
    return bytes;
}

}  // namespace posix_files_test

using namespace posix_files_test;

// A Wine prefix whose drive Q: is a temporary directory holding a small
// BBS tree, with one name in three cases.
class WineDrive : public ::testing::Test {
protected:
    WineDrive() {
        fs::create_directories(prefix.path() / "dosdevices");
        fs::create_directory_symlink(drive.path(), prefix.path() / "dosdevices" / "q:");
        fs::create_directories(drive.path() / "Bbs" / "Data");
        testfiles::WriteFile(drive.path() / "Bbs" / "Data" / "UserFile.dat", "user");
        testfiles::WriteFile(drive.path() / "Bbs" / "ab.txt", "lower");
        testfiles::WriteFile(drive.path() / "Bbs" / "AB.TXT", "upper");
        testfiles::WriteFile(drive.path() / "Bbs" / "Ab.Txt", "mixed");
    }
    // A case's path with "<root>" as the drive's directory in Windows form,
    // and "<parent>" and "<leaf>" as its parent and last component.
    std::string Expand(std::string path) const {
        const std::pair<std::string, std::string> names[] = {
            {"<root>", Rooted(drive.path())},
            {"<parent>", Rooted(drive.path().parent_path())},
            {"<leaf>", drive.path().filename().string()},
        };
        for (const auto& [name, value] : names)
            if (const std::size_t at = path.find(name); at != std::string::npos) path.replace(at, name.size(), value);
        return path;
    }

    testfiles::TempDir prefix, drive;
    ScopedEnv wine{"WINEPREFIX", prefix.path().c_str()};
};

struct DrivePathCase {
    const char* name;
    std::string path, contents;
};

const DrivePathCase kDrivePathCases[] = {
    {"DriveAndExactCase", "Q:\\Bbs\\Data\\UserFile.dat", "user"},
    {"LowerDriveUpperNames", "q:\\BBS\\DATA\\USERFILE.DAT", "user"},
    {"ForwardSlashes", "Q:/bbs/data/userfile.DAT", "user"},
    {"DotAndDotDot", "Q:\\BBS\\.\\DATA\\..\\DATA\\USERFILE.DAT", "user"},
    {"DoubledSeparators", "Q:\\\\BBS\\\\DATA\\USERFILE.DAT", "user"},
    {"DriveRelativeFromTheRoot", "Q:BBS\\DATA\\USERFILE.DAT", "user"},
    {"RootedWithoutDrive", "<root>\\BBS\\DATA\\USERFILE.DAT", "user"},
    {"RootedInMixedCase", "<parent>\\<leaf>\\bbs\\Data\\userFILE.dat", "user"},
    // the exact name wins, then the first in byte order
    {"ExactLowerName", "Q:\\Bbs\\ab.txt", "lower"},
    {"ExactMixedName", "Q:\\Bbs\\Ab.Txt", "mixed"},
    {"ExactUpperName", "Q:\\Bbs\\AB.TXT", "upper"},
    {"NoExactNameFirstInByteOrder", "Q:\\Bbs\\aB.tXT", "upper"},
    {"DriveThisMachineLacks", "R:\\Bbs\\ab.txt", "<cannot open>"},
    {"FileWithTrailingSeparator", "Q:\\Bbs\\Data\\UserFile.dat\\", "<cannot open>"},
};

class DrivePath : public WineDrive, public ::testing::WithParamInterface<DrivePathCase> {};

TEST_P(DrivePath, Opens) {
    const std::string path = Expand(GetParam().path);
    EXPECT_EQ(Contents(path), GetParam().contents) << path;
}

INSTANTIATE_TEST_SUITE_P(PlatformFilesPosix, DrivePath, ::testing::ValuesIn(kDrivePathCases), tablecases::ByName{});

TEST_F(WineDrive, DrivesAndRootedPathsAnswerEveryCall) {
    const std::string rooted = Rooted(drive.path());
    EXPECT_TRUE(modCommonFunctions::DirExists("Q:\\"));
    EXPECT_TRUE(modCommonFunctions::DirExists("q:"));
    EXPECT_TRUE(modCommonFunctions::DirExists("Q:\\bbs\\data\\"));
    EXPECT_FALSE(modCommonFunctions::DirExists("R:\\"));
    EXPECT_TRUE(modCommonFunctions::FileExists("Q:\\BBS\\DATA\\USERF*.DA?"));
    EXPECT_TRUE(plat::ChangeDrive('Q'));
    EXPECT_TRUE(plat::ChangeDrive('R')) << "changing the drive is no business of POSIX";
    EXPECT_TRUE(plat::IsSameFile("Q:\\BBS\\DATA\\USERFILE.DAT", rooted + "\\Bbs\\Data\\UserFile.dat"));

    // Nothing is ever created for a missing drive, not even in the current
    // directory under a name like "R:".
    EXPECT_EQ(plat::OpenFile("R:\\NEW.DAT", plat::OpenMode::Write), plat::kInvalidHandle);
    EXPECT_FALSE(plat::CopyWholeFile("Q:\\BBS\\AB.TXT", "R:\\AB.TXT"));
    EXPECT_FALSE(testfiles::Exists("R:"));
}

TEST(PlatformFilesPosix, DefaultPrefixIsUnderHome) {
    testfiles::TempDir home, drive;
    fs::create_directories(home.path() / ".wine" / "dosdevices");
    fs::create_directory_symlink(drive.path(), home.path() / ".wine" / "dosdevices" / "c:");
    testfiles::WriteFile(drive.path() / "MAIN.CFG", "main");
    ScopedEnv noPrefix("WINEPREFIX", nullptr);
    ScopedEnv homeDir("HOME", home.path().c_str());
    EXPECT_EQ(Contents("C:\\MAIN.CFG"), "main");
    EXPECT_EQ(Contents("c:\\main.cfg"), "main");
}

TEST(PlatformFilesPosix, NewNamesKeepTheirCase) {
    testfiles::TempDir dir;
    fs::create_directory(dir.path() / "files");
    const plat::Handle h = plat::OpenFile(dir / "FILES\\NewFile.Zip", plat::OpenMode::Write);
    ASSERT_NE(h, plat::kInvalidHandle);
    plat::CloseHandle(h);
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "files" / "NewFile.Zip"));

    testfiles::WriteFile(dir.path() / "upload.zip", "up");
    EXPECT_NO_THROW(modCommonFunctions::CopyFiles(dir / "UPLOAD.ZIP", dir / "FILES"));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "files" / "UPLOAD.ZIP"), "up")
        << "the copy is named as the caller wrote it";
    EXPECT_FALSE(testfiles::Exists(dir.path() / "FILES"));
    // An existing file of another case is the one replaced, as on Windows.
    testfiles::WriteFile(dir.path() / "files" / "old.zip", "old");
    EXPECT_NO_THROW(modCommonFunctions::CopyFiles(dir / "UPLOAD.ZIP", dir / "FILES\\OLD.ZIP"));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "files" / "old.zip"), "up");
    EXPECT_FALSE(testfiles::Exists(dir.path() / "files" / "OLD.ZIP"));
}

// A directory "In" of files, two directories and a directory symlink
// among them, all of which a pattern may match.
class WildcardDir : public ::testing::Test {
protected:
    WildcardDir() {
        fs::create_directory(dir.path() / "In");
        for (const char* name : {"b.zip", "A.ZIP", "README", "new1.zip", ".hidden.zip"})
            testfiles::WriteFile(dir.path() / "In" / name, "x");
        fs::create_directory(dir.path() / "In" / "0.zip");
        fs::create_directory_symlink(dir.path() / "In", dir.path() / "In" / "1.zip");  // a directory too
    }
    testfiles::TempDir dir;
};

struct WildcardCase {
    const char* name;
    std::string pattern;
    bool found;
    std::string first;
};

const WildcardCase kWildcardCases[] = {
    {"DotFileIsAnOrdinaryFile", "IN\\*.ZIP", true, ".hidden.zip"},
    {"QuestionMarkInOtherCase", "IN\\?.ZIP", true, "A.ZIP"},
    {"LowerCasePattern", "in\\b*", true, "b.zip"},
    {"QuestionMarkForADigit", "IN\\NEW?.ZIP", true, "new1.zip"},
    {"StarDotStar", "IN\\*.*", true, ".hidden.zip"},
    {"StarDotStarTakesNamesWithoutADot", "IN\\READ*.*", true, "README"},
    {"DotStarTakesNamesWithoutADot", "IN\\README.*", true, "README"},
    {"QuestionMarkNeedsACharacter", "IN\\READ?", false, ""},
    {"DirectoryNeverMatches", "IN\\0*", false, ""},
    {"DirectorySymlinkNeverMatches", "IN\\1.ZIP", false, ""},
    {"NoLastComponent", "IN\\", false, ""},
    {"MissingDirectory", "MISSING\\*", false, ""},
};

class WildcardListing : public WildcardDir, public ::testing::WithParamInterface<WildcardCase> {};

TEST_P(WildcardListing, FindsTheFirstName) {
    const WildcardCase& c = GetParam();
    std::string name;
    EXPECT_EQ(plat::FirstMatchingName(dir / c.pattern, name), c.found) << c.pattern;
    if (c.found) {
        EXPECT_EQ(name, c.first) << c.pattern;
    }
}

INSTANTIATE_TEST_SUITE_P(PlatformFilesPosix, WildcardListing, ::testing::ValuesIn(kWildcardCases),
                         tablecases::ByName{});

TEST_F(WildcardDir, RelativeToTheCurrentDirectory) {
    const fs::path start = fs::current_path();
    ASSERT_TRUE(plat::ChangeDirectory(Rooted(dir.path())));
    std::string name;
    EXPECT_TRUE(plat::FirstMatchingName("in\\*.Zip", name));
    EXPECT_TRUE(modCommonFunctions::FileExists("IN\\A.ZIP"));
    EXPECT_EQ(modCommonFunctions::GetFileSize("in\\readme"), 1);
    fs::current_path(start);
}

TEST(PlatformFilesPosix, ReadOnlyIsTheOwnerWriteBit) {
    testfiles::TempDir dir;
    testfiles::WriteFile(dir.path() / "RO.DAT", "keep");
    testfiles::WriteFile(dir.path() / "SRC.DAT", "new");
    chmod((dir.path() / "RO.DAT").c_str(), 0444);

    std::uint32_t attributes = 0;
    ASSERT_TRUE(plat::PathAttributes(dir / "RO.DAT", attributes));
    EXPECT_EQ(attributes, plat::kAttrReadOnly | plat::kAttrArchive);
    // Refused even to root, as Windows refuses everyone.
    EXPECT_EQ(plat::OpenFile(dir / "RO.DAT", plat::OpenMode::Write), plat::kInvalidHandle);
    EXPECT_FALSE(plat::CopyWholeFile(dir / "SRC.DAT", dir / "RO.DAT"));
    EXPECT_FALSE(plat::RemoveFile(dir / "RO.DAT"));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "RO.DAT"), "keep");
    const plat::Handle reader = plat::OpenFile(dir / "RO.DAT", plat::OpenMode::Read);
    EXPECT_NE(reader, plat::kInvalidHandle);
    plat::CloseHandle(reader);

    // A copy takes the permission bits along.
    chmod((dir.path() / "SRC.DAT").c_str(), 0750);
    EXPECT_TRUE(plat::CopyWholeFile(dir / "SRC.DAT", dir / "COPY.DAT"));
    struct stat st {};
    ASSERT_EQ(stat((dir.path() / "COPY.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
}

// What is no regular file never opens: a FIFO would wait for a writer (or
// hand a reader whatever a writer sends, without end), a device such as
// /dev/zero never ends. Each is refused at once, in every mode.
TEST(PlatformFilesPosix, OpenFileRefusesFifosAndDevices) {
    testfiles::TempDir dir;
    ASSERT_EQ(mkfifo((dir.path() / "PIPE").c_str(), 0644), 0);
    for (const plat::OpenMode mode : {plat::OpenMode::Read, plat::OpenMode::ReadWrite, plat::OpenMode::Write,
                                      plat::OpenMode::Truncate}) {
        EXPECT_EQ(plat::OpenFile(dir / "PIPE", mode), plat::kInvalidHandle) << "a FIFO";
        EXPECT_EQ(plat::OpenFile("\\dev\\zero", mode), plat::kInvalidHandle) << "/dev/zero";
        EXPECT_EQ(plat::OpenFile("\\dev\\null", mode), plat::kInvalidHandle) << "/dev/null";
    }
    EXPECT_TRUE(fs::is_fifo(dir.path() / "PIPE")) << "still a FIFO, never replaced or truncated";
    // A regular file behind a symlink is a regular file.
    testfiles::WriteFile(dir.path() / "REAL.DAT", "real");
    fs::create_symlink(dir.path() / "REAL.DAT", dir.path() / "LINK.DAT");
    EXPECT_EQ(Contents(dir / "LINK.DAT"), "real");
    fs::create_symlink(dir.path() / "PIPE", dir.path() / "PIPELINK");
    EXPECT_EQ(plat::OpenFile(dir / "PIPELINK", plat::OpenMode::Read), plat::kInvalidHandle) << "a link to a FIFO";
}

// A new name is never a link someone left there: CreateNew refuses a
// symlink, even one pointing nowhere, and never creates its target.
TEST(PlatformFilesPosix, CreateNewRefusesALink) {
    testfiles::TempDir dir, elsewhere;
    fs::create_symlink(elsewhere.path() / "CREATED.DAT", dir.path() / "DANGLING.TMP");
    EXPECT_EQ(plat::OpenFile(dir / "DANGLING.TMP", plat::OpenMode::CreateNew), plat::kInvalidHandle);
    EXPECT_FALSE(testfiles::Exists(elsewhere.path() / "CREATED.DAT"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "DANGLING.TMP"));
}

// A rename over a symlink replaces the link, never the file it points to;
// a FIFO or a hard link of another file at the name is replaced the same
// way, and the other file keeps every byte.
TEST(PlatformFilesPosix, RenameReplacingReplacesLinksNotTheirTargets) {
    testfiles::TempDir dir, elsewhere;
    testfiles::WriteFile(elsewhere.path() / "USERFILE.DAT", "the users");
    fs::create_symlink(elsewhere.path() / "USERFILE.DAT", dir.path() / "SYMLINK.ZIP");
    fs::create_hard_link(elsewhere.path() / "USERFILE.DAT", dir.path() / "HARDLINK.ZIP");
    ASSERT_EQ(mkfifo((dir.path() / "FIFO.ZIP").c_str(), 0644), 0);
    for (const char* name : {"SYMLINK.ZIP", "HARDLINK.ZIP", "FIFO.ZIP"}) {
        SCOPED_TRACE(name);
        testfiles::WriteFile(dir.path() / "COPY.TMP", "the upload");
        EXPECT_TRUE(plat::RenameReplacing(dir / "COPY.TMP", dir / name)) << plat::LastErrorText();
        EXPECT_FALSE(fs::is_symlink(dir.path() / name));
        EXPECT_TRUE(fs::is_regular_file(dir.path() / name));
        EXPECT_EQ(testfiles::ReadText(dir.path() / name), "the upload");
        EXPECT_EQ(testfiles::ReadText(elsewhere.path() / "USERFILE.DAT"), "the users");
    }
    EXPECT_EQ(fs::hard_link_count(elsewhere.path() / "USERFILE.DAT"), 1u);
}

// Removing a name never touches the bytes: a hard link keeps them whole,
// and a symlink's target stays.
TEST(PlatformFilesPosix, RemoveFileRemovesOnlyTheName) {
    testfiles::TempDir dir;
    testfiles::WriteFile(dir.path() / "USERFILE.DAT", "the users");
    fs::create_hard_link(dir.path() / "USERFILE.DAT", dir.path() / "HARD.ZIP");
    fs::create_symlink(dir.path() / "USERFILE.DAT", dir.path() / "SOFT.ZIP");
    EXPECT_TRUE(plat::RemoveFile(dir / "HARD.ZIP"));
    EXPECT_TRUE(plat::RemoveFile(dir / "SOFT.ZIP"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "HARD.ZIP")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "SOFT.ZIP")));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "USERFILE.DAT"), "the users");
}

// A file area is listed once per run, however many names it lacks, as long
// as its time says nothing else has changed it; every change, the run's own
// or another program's, shows in the answers at once.
class ListedArea : public ::testing::Test {
protected:
    ListedArea() {
        fs::create_directory(dir.path() / "Area");
        testfiles::WriteFile(dir.path() / "Area" / "Old.Zip", "old");
        testfiles::WriteFile(dir.path() / "Area" / "Twin.zip", "1");
        testfiles::WriteFile(dir.path() / "Area" / "TWIN.ZIP", "22");
    }
    ~ListedArea() override { plat::seam::ClearAll(); }
    // The directory as an area nobody has touched for an hour.
    void Settle() {
        fs::last_write_time(dir.path() / "Area", fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    plat::seam::FaultId CountListings() {
        plat::seam::FaultSpec listing;
        listing.calls = {"opendir.resolve"};
        listing.pathContains = "Area";
        listing.nth = 0;
        return plat::seam::Install(listing);
    }
    std::uint64_t SizeOf(const std::string& name) {
        std::uint64_t size = 0;
        return plat::GetFileSize(dir / ("AREA\\" + name), size) ? size : 0;
    }
    bool Exists(const std::string& name) { return modCommonFunctions::FileExists(dir / ("AREA\\" + name)); }
    testfiles::TempDir dir;
};

TEST_F(ListedArea, ASettledAreaIsListedOnceAndFollowsEveryChange) {
    Settle();
    const plat::seam::FaultId listings = CountListings();
    for (const char* missing : {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP"}) EXPECT_FALSE(Exists(missing)) << missing;
    EXPECT_TRUE(Exists("OLD.ZIP"));
    EXPECT_EQ(plat::seam::Uses(listings), 1u);

    // The run's own changes.
    const plat::Handle h = plat::OpenFile(dir / "AREA\\Mine.Tmp", plat::OpenMode::CreateNew);
    ASSERT_NE(h, plat::kInvalidHandle);
    plat::CloseHandle(h);
    EXPECT_TRUE(Exists("MINE.TMP"));
    ASSERT_TRUE(plat::RenameReplacing(dir / "AREA\\Mine.Tmp", dir / "AREA\\Final.Zip"));
    EXPECT_FALSE(Exists("MINE.TMP"));
    EXPECT_TRUE(Exists("FINAL.ZIP"));
    EXPECT_EQ(SizeOf("twin.zip"), 2u) << "of two names in other cases, the first in byte order";
    ASSERT_TRUE(plat::RemoveFile(dir / "AREA\\TWIN.ZIP"));
    EXPECT_EQ(SizeOf("twin.zip"), 1u);
    EXPECT_FALSE(Exists("E.ZIP"));

    // Another program's.
    fs::rename(dir.path() / "Area" / "Old.Zip", dir.path() / "Area" / "Other.Zip");
    EXPECT_FALSE(Exists("OLD.ZIP"));
    EXPECT_TRUE(Exists("OTHER.ZIP"));
}

// An area changed moments ago may change again within the same tick of its
// time: what another program adds then is still found.
TEST_F(ListedArea, ARecentlyChangedAreaIsAskedAgain) {
    EXPECT_FALSE(Exists("LATE.ZIP"));
    testfiles::WriteFile(dir.path() / "Area" / "late.zip", "late");
    EXPECT_TRUE(Exists("LATE.ZIP"));
    Settle();
    EXPECT_FALSE(Exists("LATER.ZIP"));
    testfiles::WriteFile(dir.path() / "Area" / "later.zip", "later");  // moves the area's time on
    EXPECT_TRUE(Exists("LATER.ZIP"));
}

#endif  // !_WIN32
