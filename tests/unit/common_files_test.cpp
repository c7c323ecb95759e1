/*
 * Checks the file helpers of modCommonFunctions against real temporary trees, running the cases of
 * each test from a local array in one loop. DirExists, FileExists and GetFileSize answer one table
 * of paths, GetFileSize clamps huge sizes, and HasWildcards and GetFileName split text. CopyFiles,
 * MoveFiles and DeleteFile report success as a bool rather than throwing. Paths are written with
 * backslashes and often padded with spaces, so the helpers are expected to trim them and to take
 * the backslash as a separator.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestFiles.h"
#include "common/modCommonFunctions.h"
#include "platform/platform.h"

#ifdef _WIN32
// Only the hidden attribute needs the system; <windows.h> would rename
// DeleteFile and friends in this file.
extern "C" __declspec(dllimport) int __stdcall SetFileAttributesA(const char* name, unsigned long attributes);
#endif

using namespace modCommonFunctions;
namespace fs = std::filesystem;

namespace {

// On Windows this sets and then reads back the hidden attribute, so a file system that drops it
// stops the setup instead of leaving the hidden cases of PathQuestions with no hidden file. The
// ASSERTs return only from this helper.
void MakeHidden(const std::string& path) {
#ifdef _WIN32
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), plat::kAttrHidden));
    std::uint32_t attributes = 0;
    ASSERT_TRUE(plat::PathAttributes(path, attributes));
    ASSERT_TRUE(attributes & plat::kAttrHidden) << "the hidden case would test nothing";
#else
    (void)path;  // a POSIX file system has no hidden files
#endif
}

// Clears or restores write permission for owner, group and others together. On Windows the
// standard library maps this to the read-only attribute.
void SetReadOnly(const fs::path& file, bool readOnly) {
    const auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(file, write, readOnly ? fs::perm_options::remove : fs::perm_options::add);
}

// A read-only file would outlive its temporary directory on Windows.
struct ReadOnlyFile {
    fs::path file;
    explicit ReadOnlyFile(fs::path f) : file(std::move(f)) { SetReadOnly(file, true); }
    // Gives write access back before the enclosing TempDir is removed, so it must be declared
    // after that TempDir.
    ~ReadOnlyFile() { SetReadOnly(file, false); }
};

}  // namespace

// Directories answer only DirExists and files only FileExists. A pattern answers FileExists only
// when some file matches it, not when only directories such as SUBDIR or PATDIR do, and its size
// is 0. The tree holds a 1234-byte file, an empty file, a hidden 5-byte file, a read-only 3-byte
// file, SUBDIR\INNER and PATDIR.
TEST(CommonFiles, PathQuestions) {
    testfiles::TempDir dir;
    const fs::path root = dir.path();
    testfiles::WriteFile(root / "NEWFILE.ZIP", std::string(1234, 'z'));
    testfiles::WriteFile(root / "EMPTY.DAT", "");
    testfiles::WriteFile(root / "HIDDEN.DAT", "12345");
    testfiles::WriteFile(root / "LOCKED.DAT", "abc");
    fs::create_directories(root / "SUBDIR" / "INNER");
    fs::create_directory(root / "PATDIR");
    MakeHidden(dir / "HIDDEN.DAT");
    // Declared after dir, so it is destroyed first and LOCKED.DAT is writable again when the
    // directory is removed.
    ReadOnlyFile locked(root / "LOCKED.DAT");

    struct Case {
        std::string path;
        bool dirExists, fileExists;
        std::int32_t size;
    };
    // The directory as text; the cases append backslash-separated names to it, or pad it with
    // spaces.
    const std::string d = dir.text();
    const Case cases[] = {
        {d, true, false, 0},
        {"  " + d + "  ", true, false, 0},
        {d + "\\SUBDIR\\INNER", true, false, 0},
        {d + "\\subdir", true, false, 0},  // names are found whatever their case
        {d + "\\NEWFILE.ZIP", false, true, 1234},
        {"   " + d + "\\NEWFILE.ZIP ", false, true, 1234},
        {d + "\\newfile.zip", false, true, 1234},
        {d + "\\EMPTY.DAT", false, true, 0},
        {d + "\\HIDDEN.DAT", false, true, 5},
        {d + "\\LOCKED.DAT", false, true, 3},
        {d + "\\MISSING.ZIP", false, false, 0},
        {d + "\\NOWHERE\\NEWFILE.ZIP", false, false, 0},
        {d + "\\NEW?ILE.ZIP", false, true, 0},  // a pattern has no size
        {d + "\\*.ZIP", false, true, 0},
        {d + "\\*.zip", false, true, 0},
        {d + "\\HID*", false, true, 0},          // hidden files are listed
        {d + "\\*.NONE", false, false, 0},
        {d + "\\SUB*", false, false, 0},         // matches a directory only
        {d + "\\PAT?IR", false, false, 0},
        {d + "\\NOWHERE\\*", false, false, 0},
        {"", false, false, 0},
        {"    ", false, false, 0},
    };
    // All cases share this one test, so the path streamed after each check is what identifies a
    // failing case.
    for (const Case& c : cases) {
        EXPECT_EQ(DirExists(c.path), c.dirExists) << '"' << c.path << '"';
        EXPECT_EQ(FileExists(c.path), c.fileExists) << '"' << c.path << '"';
        EXPECT_EQ(GetFileSize(c.path), c.size) << '"' << c.path << '"';
    }
}

// GetFileSize returns std::int32_t, so lengths of 2147483647 and above are expected to read as
// 2147483647. The third length, 4294967301, would read as 5 if only the low 32 bits were kept.
TEST(CommonFiles, SizeOfHugeFilesStaysInRange) {
    testfiles::TempDir dir;
    struct Case {
        std::uint64_t length;
        std::int32_t size;
    };
    const Case cases[] = {
        {2147483647ull, 2147483647},
        {2147483648ull, 2147483647},
        {(1ull << 32) + 5, 2147483647},  // not the low 32 bits
    };
    // Every case reuses the name HUGE.ZIP, so each pass writes it empty, sizes it, checks it and
    // removes it before the next.
    for (const Case& c : cases) {
        const fs::path file = dir.path() / "HUGE.ZIP";
        testfiles::WriteFile(file, "");
        fs::resize_file(file, c.length);  // sparse: no disk is used
        EXPECT_EQ(GetFileSize(dir / "HUGE.ZIP"), c.size) << c.length;
        fs::remove(file);
    }
}

// GetFileName trims the spaces around the text and keeps what follows the last backslash or slash,
// giving "" when the text ends in a separator or is blank. "C:B.ZIP" has neither separator and
// comes back whole, drive included. HasWildcards answers true for the cases that hold '?' or '*'.
TEST(CommonFiles, HasWildcardsAndGetFileName) {
    struct Case {
        std::string text;
        bool wildcards;
        std::string name;
    };
    const Case cases[] = {
        {"C:\\IN\\NEWFILE.ZIP", false, "NEWFILE.ZIP"},
        {"C:\\IN\\", false, ""},
        {"NEWFILE.ZIP", false, "NEWFILE.ZIP"},
        {"  C:\\IN\\A B.ZIP  ", false, "A B.ZIP"},
        {"C:\\IN\\A/../X.ZIP", false, "X.ZIP"},  // "/" separates on Windows too
        {"C:/IN/B.ZIP", false, "B.ZIP"},
        {"C:B.ZIP", false, "C:B.ZIP"},
        {"A?B", true, "A?B"},
        {"*", true, "*"},
        {"C:\\IN\\*.ZIP", true, "*.ZIP"},
        {"", false, ""},
        {"   ", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasWildcards(c.text), c.wildcards) << '"' << c.text << '"';
        EXPECT_EQ(GetFileName(c.text), c.name) << '"' << c.text << '"';
    }
}

// A space-padded call creates the target. A second copy over a 5000-byte target then leaves just
// the source's bytes, so nothing of the old content survives past the new end. The source stays
// where it was.
TEST(CommonFiles, CopyToFullPathCreatesOrReplaces) {
    testfiles::TempDir dir;
    fs::create_directories(dir.path() / "IN");
    fs::create_directories(dir.path() / "FILES");
    testfiles::WriteFile(dir.path() / "IN" / "NEWFILE.ZIP", "new bytes\r\n\0\xff");
    const std::string source = dir / "IN\\NEWFILE.ZIP";
    const std::string target = dir / "FILES\\NEWFILE.ZIP";

    EXPECT_TRUE(CopyFiles(" " + source + " ", " " + target + " ", false));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "FILES" / "NEWFILE.ZIP"), "new bytes\r\n\0\xff");

    testfiles::WriteFile(dir.path() / "FILES" / "NEWFILE.ZIP", std::string(5000, 'o'));
    EXPECT_TRUE(CopyFiles(source, target, false));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "FILES" / "NEWFILE.ZIP"), "new bytes\r\n\0\xff");
    EXPECT_TRUE(testfiles::Exists(dir.path() / "IN" / "NEWFILE.ZIP"));
}

TEST(CommonFiles, CopyIntoDirectory) {
    testfiles::TempDir dir;
    fs::create_directories(dir.path() / "IN");
    // FILES\NEWFILE.ZIP is made a directory, so the first copy's full target path names a
    // directory.
    fs::create_directories(dir.path() / "FILES" / "NEWFILE.ZIP");
    testfiles::WriteFile(dir.path() / "IN" / "NEWFILE.ZIP", "payload");

    // Into a directory that the full target path names ...
    EXPECT_TRUE(CopyFiles(dir / "IN\\NEWFILE.ZIP", dir / "FILES\\NEWFILE.ZIP", false));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "FILES" / "NEWFILE.ZIP" / "NEWFILE.ZIP"), "payload")
        << "a full path that names a directory takes the file inside";
    // ... and into a plain directory under the file's own name.
    fs::create_directories(dir.path() / "BBS" / "FILES");
    EXPECT_TRUE(CopyFiles(dir / "IN\\NEWFILE.ZIP", dir / "BBS\\FILES", false));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "BBS" / "FILES" / "NEWFILE.ZIP"), "payload");
}

// Each failing copy returns false: a missing source, a missing target directory, a read-only
// target, a copy onto itself and an empty source. A failed copy creates no target, the read-only
// target keeps its old bytes, and a copy onto itself leaves the source intact.
TEST(CommonFiles, CopyFailures) {
    testfiles::TempDir dir;
    fs::create_directories(dir.path() / "FILES");
    testfiles::WriteFile(dir.path() / "SOURCE.ZIP", "source");
    testfiles::WriteFile(dir.path() / "FILES" / "LOCKED.ZIP", "old");
    // Declared after dir, so its destructor restores write access before the directory is removed.
    ReadOnlyFile locked(dir.path() / "FILES" / "LOCKED.ZIP");

    EXPECT_FALSE(CopyFiles(dir / "MISSING.ZIP", dir / "FILES\\MISSING.ZIP", false));
    EXPECT_FALSE(testfiles::Exists(dir.path() / "FILES" / "MISSING.ZIP"));
    EXPECT_FALSE(CopyFiles(dir / "SOURCE.ZIP", dir / "NOWHERE\\SOURCE.ZIP", false));
    EXPECT_FALSE(CopyFiles(dir / "SOURCE.ZIP", dir / "FILES\\LOCKED.ZIP", false));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "FILES" / "LOCKED.ZIP"), "old");
    EXPECT_FALSE(CopyFiles(dir / "SOURCE.ZIP", dir / "SOURCE.ZIP", false)) << "onto itself";
    EXPECT_EQ(testfiles::ReadText(dir.path() / "SOURCE.ZIP"), "source");
    EXPECT_FALSE(CopyFiles("", dir / "FILES", false));
}

// After a good move the source is gone and the target holds its bytes. In every failing case the
// source must survive unchanged. Moving onto itself and moving into its own directory both name
// the source file as the target, so deleting the source after such a "copy" would lose the only
// copy.
TEST(CommonFiles, MoveDeletesTheSourceOnlyAfterAGoodCopy) {
    testfiles::TempDir dir;
    fs::create_directories(dir.path() / "IN");
    fs::create_directories(dir.path() / "FILES");
    const fs::path source = dir.path() / "IN" / "NEWFILE.ZIP";

    testfiles::WriteFile(source, "moved");
    EXPECT_TRUE(MoveFiles(dir / "IN\\NEWFILE.ZIP", dir / "FILES"));
    EXPECT_FALSE(testfiles::Exists(source));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "FILES" / "NEWFILE.ZIP"), "moved");

    struct Case {
        const char* what;
        std::string destination;
    };
    const Case failures[] = {
        {"target directory missing", dir / "NOWHERE\\NEWFILE.ZIP"},
        {"onto itself, as an upload from the database directory", dir / "IN\\NEWFILE.ZIP"},
        {"into its own directory", dir / "IN"},
    };
    for (const Case& c : failures) {
        // The successful move above removed the source, so each case writes it again before
        // trying.
        testfiles::WriteFile(source, "only copy");
        EXPECT_FALSE(MoveFiles(dir / "IN\\NEWFILE.ZIP", c.destination)) << c.what;
        EXPECT_EQ(testfiles::ReadText(source), "only copy") << c.what;
    }
}

// DeleteFile returns true when no file is left at the path: after deleting one, when none was
// there, when the path's directory is missing, for an empty path, and for a directory, which is
// left standing. The one false answer is for the read-only KEPT.ZIP, which keeps its bytes.
TEST(CommonFiles, DeleteFile) {
    testfiles::TempDir dir;
    testfiles::WriteFile(dir.path() / "GONE.ZIP", "bytes");
    testfiles::WriteFile(dir.path() / "KEPT.ZIP", "bytes");
    fs::create_directory(dir.path() / "DIR.ZIP");

    EXPECT_TRUE(DeleteFile(" " + (dir / "GONE.ZIP") + " "));
    EXPECT_FALSE(testfiles::Exists(dir.path() / "GONE.ZIP"));
    EXPECT_TRUE(DeleteFile(dir / "GONE.ZIP")) << "nothing to delete";
    EXPECT_TRUE(DeleteFile(dir / "NOWHERE\\GONE.ZIP"));
    EXPECT_TRUE(DeleteFile(dir / "DIR.ZIP")) << "a directory is no file to delete";
    EXPECT_TRUE(testfiles::Exists(dir.path() / "DIR.ZIP"));
    EXPECT_TRUE(DeleteFile(""));
    {
        // Scoped so that KEPT.ZIP is writable again before dir is removed.
        ReadOnlyFile locked(dir.path() / "KEPT.ZIP");
        EXPECT_FALSE(DeleteFile(dir / "KEPT.ZIP"));
        EXPECT_EQ(testfiles::ReadText(dir.path() / "KEPT.ZIP"), "bytes") << "a refused write empties nothing";
    }
}
