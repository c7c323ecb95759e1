/*
 * Checks the path helpers of modCommonFunctions against a real temporary tree. DirExists,
 * FileExists and GetFileSize answer one table of paths, GetFileSize clamps the sizes of sparse
 * huge files, HasWildcards and GetFileName split text, and CopyFiles either copies or throws. Each
 * table-driven suite takes its rows from a constant array and names every instance through
 * tablecases::ByName, so each row's name must be unique and valid as a test name. Each fixture or
 * test builds its own testfiles::TempDir, so no case sees another's files. Paths are written with
 * backslashes and often padded with spaces, so the helpers are expected to trim them and to take
 * the backslash as a separator.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "TableCases.h"
#include "TestFiles.h"
#include "common/Failure.h"
#include "common/Files.h"
#include "platform/platform.h"

#ifdef _WIN32
// Only the hidden attribute needs the system; <windows.h> would rename
// CopyFile and friends in this file.
extern "C" __declspec(dllimport) int __stdcall SetFileAttributesA(const char* name, unsigned long attributes);
#endif

using namespace modCommonFunctions;
namespace fs = std::filesystem;

namespace {

// On Windows this sets the hidden attribute and reads it back through plat::PathAttributes. A file
// system that drops the attribute then stops the setup, instead of letting the HiddenFile and
// PatternListsHiddenFiles rows pass without ever meeting a hidden file. An ASSERT in a void helper
// returns only from the helper, not from the calling test.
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

// Removes or adds the write bit for owner, group and others in one call. On Windows the standard
// library maps a missing write bit to the read-only attribute.
void SetReadOnly(const fs::path& file, bool readOnly) {
    const auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(file, write, readOnly ? fs::perm_options::remove : fs::perm_options::add);
}

// A read-only file would outlive its temporary directory on Windows.
struct ReadOnlyFile {
    // The file whose write bits were removed, kept so that the destructor can give them back.
    fs::path file;
    explicit ReadOnlyFile(fs::path f) : file(std::move(f)) { SetReadOnly(file, true); }
    // Restores write access before the TempDir holding the file is removed, so a ReadOnlyFile must
    // be declared after its TempDir and therefore die first.
    ~ReadOnlyFile() { SetReadOnly(file, false); }
};

// The questions on a small tree: files of every kind, directories and
// patterns. "<dir>" in a case's path stands for the tree's directory.
struct PathCase {
    const char* name;
    std::string path;
    bool dirExists, fileExists;
    // Expected GetFileSize answer: the byte count for a single file, and 0 for directories,
    // missing paths and patterns.
    std::int32_t size;
};

// A directory answers only DirExists, and a file answers only FileExists. A pattern answers
// FileExists only when at least one file matches it, so SUB* and PAT?IR, which match only the
// directories SUBDIR and PATDIR, answer false to both. A pattern's size is 0 even when it matches,
// as in QuestionMarkPatternHasNoSize.
const PathCase kPathCases[] = {
    {"Directory", "<dir>", true, false, 0},
    {"DirectoryInSpaces", "  <dir>  ", true, false, 0},
    {"NestedDirectory", "<dir>\\SUBDIR\\INNER", true, false, 0},
    {"DirectoryInOtherCase", "<dir>\\subdir", true, false, 0},  // names are found whatever their case
    {"File", "<dir>\\NEWFILE.ZIP", false, true, 1234},
    {"FileInSpaces", "   <dir>\\NEWFILE.ZIP ", false, true, 1234},
    {"FileInOtherCase", "<dir>\\newfile.zip", false, true, 1234},
    {"EmptyFile", "<dir>\\EMPTY.DAT", false, true, 0},
    {"HiddenFile", "<dir>\\HIDDEN.DAT", false, true, 5},
    {"ReadOnlyFile", "<dir>\\LOCKED.DAT", false, true, 3},
    {"MissingFile", "<dir>\\MISSING.ZIP", false, false, 0},
    {"MissingDirectory", "<dir>\\NOWHERE\\NEWFILE.ZIP", false, false, 0},
    {"QuestionMarkPatternHasNoSize", "<dir>\\NEW?ILE.ZIP", false, true, 0},
    {"StarPattern", "<dir>\\*.ZIP", false, true, 0},
    {"StarPatternInOtherCase", "<dir>\\*.zip", false, true, 0},
    {"PatternListsHiddenFiles", "<dir>\\HID*", false, true, 0},
    {"PatternWithoutMatch", "<dir>\\*.NONE", false, false, 0},
    {"PatternMatchingADirectoryOnly", "<dir>\\SUB*", false, false, 0},
    {"QuestionMarkMatchingADirectoryOnly", "<dir>\\PAT?IR", false, false, 0},
    {"PatternInAMissingDirectory", "<dir>\\NOWHERE\\*", false, false, 0},
    {"EmptyPath", "", false, false, 0},
    {"SpacesOnly", "    ", false, false, 0},
};

// Builds the same tree fresh for each row: a 1234-byte NEWFILE.ZIP, an empty file, a hidden 5-byte
// file, a read-only 3-byte file, SUBDIR\INNER, and PATDIR for the directory-only pattern rows.
class PathQuestions : public ::testing::TestWithParam<PathCase> {
protected:
    PathQuestions() {
        const fs::path root = dir.path();
        testfiles::WriteFile(root / "NEWFILE.ZIP", std::string(1234, 'z'));
        testfiles::WriteFile(root / "EMPTY.DAT", "");
        testfiles::WriteFile(root / "HIDDEN.DAT", "12345");
        testfiles::WriteFile(root / "LOCKED.DAT", "abc");
        fs::create_directories(root / "SUBDIR" / "INNER");
        fs::create_directory(root / "PATDIR");
        MakeHidden(dir / "HIDDEN.DAT");
        // Made read-only last, after every write to the tree; the optional delays construction
        // until the file exists.
        locked.emplace(root / "LOCKED.DAT");
    }
    // Replaces only the first "<dir>" (5 characters) with the tree's directory and keeps the
    // spaces around it, so "  <dir>  " becomes two spaces, the directory, and two spaces.
    // EmptyPath and SpacesOnly have no marker and pass through unchanged.
    std::string Path() const {
        std::string path = GetParam().path;
        if (const std::size_t at = path.find("<dir>"); at != std::string::npos) path.replace(at, 5, dir.text());
        return path;
    }

    testfiles::TempDir dir;
    // Declared after dir, so it is destroyed first and LOCKED.DAT is writable again when the
    // directory is removed.
    std::optional<ReadOnlyFile> locked;
};

// All three questions are asked of every row, so a path must answer the directory and file
// questions exactly as the row says, not just one of them.
TEST_P(PathQuestions, Answer) {
    const PathCase& c = GetParam();
    const std::string path = Path();
    EXPECT_EQ(DirExists(path), c.dirExists) << '"' << path << '"';
    EXPECT_EQ(FileExists(path), c.fileExists) << '"' << path << '"';
    EXPECT_EQ(GetFileSize(path), c.size) << '"' << path << '"';
}

INSTANTIATE_TEST_SUITE_P(CommonFiles, PathQuestions, ::testing::ValuesIn(kPathCases), tablecases::ByName{});

struct HugeCase {
    const char* name;
    std::uint64_t length;
    std::int32_t size;
};

// GetFileSize returns std::int32_t, so every length from 2147483647 up is expected to read as
// 2147483647. NotTheLow32Bits is 4294967301 bytes, which would read as 5 if the size were cut to
// its low 32 bits.
const HugeCase kHugeCases[] = {
    {"LargestInt32", 2147483647ull, 2147483647},
    {"OnePastInt32", 2147483648ull, 2147483647},
    {"NotTheLow32Bits", (1ull << 32) + 5, 2147483647},
};

class HugeFileSize : public ::testing::TestWithParam<HugeCase> {};

TEST_P(HugeFileSize, StaysInRange) {
    const HugeCase& c = GetParam();
    testfiles::TempDir dir;
    const fs::path file = dir.path() / "HUGE.ZIP";
    testfiles::WriteFile(file, "");
    fs::resize_file(file, c.length);  // sparse: no disk is used
    EXPECT_EQ(GetFileSize(dir / "HUGE.ZIP"), c.size) << c.length;
}

INSTANTIATE_TEST_SUITE_P(CommonFiles, HugeFileSize, ::testing::ValuesIn(kHugeCases), tablecases::ByName{});

struct FileNameCase {
    const char* name;
    std::string text;
    bool wildcards;
    std::string fileName;
};

// GetFileName trims the spaces around the text and keeps what follows the last backslash, slash or
// drive colon, giving "" when the text ends in a separator or is blank. For example,
// "C:\IN\A/../X.ZIP" splits last at the slash and gives "X.ZIP" without resolving "..".
// HasWildcards answers true for the rows that hold '?' or '*'.
const FileNameCase kFileNameCases[] = {
    {"FullPath", "C:\\IN\\NEWFILE.ZIP", false, "NEWFILE.ZIP"},
    {"DirectoryOnly", "C:\\IN\\", false, ""},
    {"NameOnly", "NEWFILE.ZIP", false, "NEWFILE.ZIP"},
    {"TrimmedNameWithSpace", "  C:\\IN\\A B.ZIP  ", false, "A B.ZIP"},
    {"SlashSeparatesOnWindowsToo", "C:\\IN\\A/../X.ZIP", false, "X.ZIP"},
    {"SlashesOnly", "C:/IN/B.ZIP", false, "B.ZIP"},
    {"DriveRelative", "C:B.ZIP", false, "B.ZIP"},  // the drive is split off, as Windows resolves it
    {"DriveRelativeLowerCase", "z:root.txt", false, "root.txt"},
    {"QuestionMark", "A?B", true, "A?B"},
    {"Star", "*", true, "*"},
    {"PatternInADirectory", "C:\\IN\\*.ZIP", true, "*.ZIP"},
    {"Empty", "", false, ""},
    {"SpacesOnly", "   ", false, ""},
};

class FileNameOfPath : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(FileNameOfPath, WildcardsAndName) {
    const FileNameCase& c = GetParam();
    EXPECT_EQ(HasWildcards(c.text), c.wildcards) << '"' << c.text << '"';
    EXPECT_EQ(GetFileName(c.text), c.fileName) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(CommonFiles, FileNameOfPath, ::testing::ValuesIn(kFileNameCases), tablecases::ByName{});

// A space-padded call first creates the target. A second copy over a 5000-byte target must then
// leave exactly the 13 source bytes, so nothing of the longer old content may survive past the new
// end. The source stays in place.
TEST(CommonFiles, CopyToFullPathCreatesOrReplaces) {
    testfiles::TempDir dir;
    fs::create_directories(dir.path() / "IN");
    fs::create_directories(dir.path() / "FILES");
    // The explicit length 13 is needed: built from the pointer alone, the string would stop at the
    // NUL after 11 characters.
    const std::string bytes("new bytes\r\n\0\xff", 13);  // a NUL and a high byte come through
    testfiles::WriteFile(dir.path() / "IN" / "NEWFILE.ZIP", bytes);
    const std::string source = dir / "IN\\NEWFILE.ZIP";
    const std::string target = dir / "FILES\\NEWFILE.ZIP";

    EXPECT_NO_THROW(CopyFiles(" " + source + " ", " " + target + " "));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "FILES" / "NEWFILE.ZIP"), bytes);

    testfiles::WriteFile(dir.path() / "FILES" / "NEWFILE.ZIP", std::string(5000, 'o'));
    EXPECT_NO_THROW(CopyFiles(source, target));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "FILES" / "NEWFILE.ZIP"), bytes);
    EXPECT_TRUE(testfiles::Exists(dir.path() / "IN" / "NEWFILE.ZIP"));
}

TEST(CommonFiles, CopyIntoDirectory) {
    testfiles::TempDir dir;
    fs::create_directories(dir.path() / "IN");
    // Creates FILES\NEWFILE.ZIP as a directory, so the first copy's full target path names a
    // directory rather than a file.
    fs::create_directories(dir.path() / "FILES" / "NEWFILE.ZIP");
    testfiles::WriteFile(dir.path() / "IN" / "NEWFILE.ZIP", "payload");

    // Into a directory that the full target path names ...
    EXPECT_NO_THROW(CopyFiles(dir / "IN\\NEWFILE.ZIP", dir / "FILES\\NEWFILE.ZIP"));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "FILES" / "NEWFILE.ZIP" / "NEWFILE.ZIP"), "payload")
        << "a full path that names a directory takes the file inside";
    // ... and into a plain directory under the file's own name.
    fs::create_directories(dir.path() / "BBS" / "FILES");
    EXPECT_NO_THROW(CopyFiles(dir / "IN\\NEWFILE.ZIP", dir / "BBS\\FILES"));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "BBS" / "FILES" / "NEWFILE.ZIP"), "payload");
}

// Each failing copy throws FileError and leaves what was there: no target file when the source is
// missing, the old bytes of a read-only target, and an untouched source when a file is copied onto
// itself. An empty source name is a caller error and throws std::invalid_argument instead.
TEST(CommonFiles, CopyFailuresThrowAndLeaveTheTarget) {
    testfiles::TempDir dir;
    fs::create_directories(dir.path() / "FILES");
    testfiles::WriteFile(dir.path() / "SOURCE.ZIP", "source");
    testfiles::WriteFile(dir.path() / "FILES" / "LOCKED.ZIP", "old");
    // Declared after dir, so write access is restored before the directory is removed.
    ReadOnlyFile locked(dir.path() / "FILES" / "LOCKED.ZIP");

    EXPECT_THROW(CopyFiles(dir / "MISSING.ZIP", dir / "FILES\\MISSING.ZIP"), FileError);
    EXPECT_FALSE(testfiles::Exists(dir.path() / "FILES" / "MISSING.ZIP"));
    // The NOWHERE directory does not exist, so the copy has nowhere to write.
    EXPECT_THROW(CopyFiles(dir / "SOURCE.ZIP", dir / "NOWHERE\\SOURCE.ZIP"), FileError);
    EXPECT_THROW(CopyFiles(dir / "SOURCE.ZIP", dir / "FILES\\LOCKED.ZIP"), FileError);
    EXPECT_EQ(testfiles::ReadText(dir.path() / "FILES" / "LOCKED.ZIP"), "old");
    EXPECT_THROW(CopyFiles(dir / "SOURCE.ZIP", dir / "SOURCE.ZIP"), FileError) << "onto itself";
    EXPECT_EQ(testfiles::ReadText(dir.path() / "SOURCE.ZIP"), "source");
    EXPECT_THROW(CopyFiles("", dir / "FILES"), std::invalid_argument) << "no source named";
}

}  // namespace
