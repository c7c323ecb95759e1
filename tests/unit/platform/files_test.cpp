// The file calls of the platform layer, as both backends must answer them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "TableCases.h"
#include "TestFiles.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- the Unix side
//
// A case's Unix side (a symbolic link, an immutable directory), made in
// either build: natively by a shell, and under Wine by a Unix shell that
// the Windows program starts (Wine runs a Unix program as one of its own),
// which is the only way a Windows program meets a Linux symlink that Wine
// does not tell it about. False where neither can be (Windows itself, or a
// system that refuses), and the case skips.

#ifdef _WIN32
template <class Function>
Function WineExport(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

bool UnderWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }
#endif

std::string UnixPath(const fs::path& path) {
#ifdef _WIN32
    using ToUnix = char*(CDECL*)(LPCWSTR);
    const auto toUnix = WineExport<ToUnix>("wine_get_unix_file_name");
    char* unix = toUnix ? toUnix(fs::absolute(path).wstring().c_str()) : nullptr;
    if (!unix) return "";
    const std::string text = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return text;
#else
    return fs::absolute(path).string();
#endif
}

std::string Quoted(const fs::path& path) { return "'" + UnixPath(path) + "'"; }

bool UnixShell(const std::string& command) {
#ifdef _WIN32
    if (!UnderWine()) return false;
    // Wine starts a Unix program without a handle to wait on: the shell
    // says that it is done, and how it went, in a file of its own.
    testfiles::TempDir done;
    const fs::path status = done.path() / "STATUS";
    using ToDos = WCHAR*(CDECL*)(const char*);
    const auto toDos = WineExport<ToDos>("wine_get_dos_file_name");
    WCHAR* shell = toDos ? toDos("/bin/sh") : nullptr;
    if (!shell) return false;
    std::wstring line = L"\"" + std::wstring(shell) + L"\" -c \"" +
                        fs::path(command + "; echo $? > " + Quoted(status) + ".tmp; mv " + Quoted(status) + ".tmp " +
                                 Quoted(status))
                            .wstring() +
                        L"\"";
    HeapFree(GetProcessHeap(), 0, shell);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        return false;
    if (started.hProcess) CloseHandle(started.hProcess);
    if (started.hThread) CloseHandle(started.hThread);
    for (int waited = 0; waited < 1000 && !testfiles::Exists(status); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return testfiles::Exists(status) && testfiles::ReadText(status) == "0\n";
#else
    return std::system((command + " 2>/dev/null").c_str()) == 0;
#endif
}


std::string ReadAll(plat::Handle h, std::uint64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t got = 0;
    EXPECT_TRUE(plat::ReadAt(h, offset, bytes.data(), size, got));
    bytes.resize(got);
    return bytes;
}

TEST(PlatformFiles, OpenFailures) {
    testfiles::TempDir dir;
    EXPECT_EQ(plat::OpenFile(dir / "DATA.DAT", plat::OpenMode::Read), plat::kInvalidHandle) << "missing";
    EXPECT_FALSE(plat::LastErrorText().empty());
    EXPECT_EQ(plat::OpenFile(dir.text(), plat::OpenMode::Read), plat::kInvalidHandle) << "a directory";
    EXPECT_EQ(plat::OpenFile(dir / "NOWHERE\\DATA.DAT", plat::OpenMode::Write), plat::kInvalidHandle);
}

struct OpenModeCase {
    const char* name;
    plat::OpenMode mode;
    std::string before, written, after;
};

const OpenModeCase kOpenModeCases[] = {
    {"WriteCreates", plat::OpenMode::Write, "", "ab", "ab"},
    {"WriteNeverTruncates", plat::OpenMode::Write, "0123456789", "ab", "ab23456789"},
    {"ReadWrite", plat::OpenMode::ReadWrite, "0123456789", "ab", "ab23456789"},
    {"Truncate", plat::OpenMode::Truncate, "0123456789", "ab", "ab"},
    {"TruncateCreatesEmpty", plat::OpenMode::Truncate, "", "", ""},
};

class OpenModeTable : public ::testing::TestWithParam<OpenModeCase> {};

TEST_P(OpenModeTable, WritesFromTheStart) {
    const OpenModeCase& c = GetParam();
    testfiles::TempDir dir;
    if (!c.before.empty()) testfiles::WriteFile(dir.path() / "DATA.DAT", c.before);
    const plat::Handle h = plat::OpenFile(dir / "DATA.DAT", c.mode);
    ASSERT_NE(h, plat::kInvalidHandle);
    EXPECT_TRUE(plat::WriteAt(h, 0, c.written.data(), c.written.size()));
    EXPECT_TRUE(plat::CloseHandle(h));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "DATA.DAT"), c.after) << c.before;
}

INSTANTIATE_TEST_SUITE_P(PlatformFiles, OpenModeTable, ::testing::ValuesIn(kOpenModeCases), tablecases::ByName{});

TEST(PlatformFiles, ReadAndWriteAtOffsets) {
    testfiles::TempDir dir;
    testfiles::WriteFile(dir.path() / "REC.DAT", "0123456789");
    const plat::Handle h = plat::OpenFile(dir / "REC.DAT", plat::OpenMode::ReadWrite);
    ASSERT_NE(h, plat::kInvalidHandle);

    EXPECT_EQ(ReadAll(h, 2, 3), "234");
    EXPECT_EQ(ReadAll(h, 8, 5), "89") << "what the file has";
    EXPECT_EQ(ReadAll(h, 10, 5), "") << "at the end";
    EXPECT_EQ(ReadAll(h, 400, 5), "") << "past the end";

    // Writing past the end extends the file; the gap reads as zero bytes.
    EXPECT_TRUE(plat::WriteAt(h, 12, "XY", 2));
    std::uint64_t length = 0;
    EXPECT_TRUE(plat::FileLength(h, length));
    EXPECT_EQ(length, 14u);
    EXPECT_EQ(ReadAll(h, 9, 10), std::string("9\0\0XY", 5));

    // A block larger than one system call's share arrives whole.
    const std::string big(3 * 1024 * 1024 + 7, 'b');
    EXPECT_TRUE(plat::WriteAt(h, 1, big.data(), big.size()));
    EXPECT_EQ(ReadAll(h, 0, big.size() + 10), "0" + big);
    EXPECT_TRUE(plat::CloseHandle(h));
}

TEST(PlatformFiles, SharedOpensSeeEachOther) {
    testfiles::TempDir dir;
    const std::string file = dir / "SHARED.DAT";
    const plat::Handle writer = plat::OpenFile(file, plat::OpenMode::ReadWrite);
    const plat::Handle reader = plat::OpenFile(file, plat::OpenMode::Read);
    const plat::Handle second = plat::OpenFile(file, plat::OpenMode::Write);
    ASSERT_NE(writer, plat::kInvalidHandle);
    ASSERT_NE(reader, plat::kInvalidHandle);
    ASSERT_NE(second, plat::kInvalidHandle);
    EXPECT_TRUE(plat::WriteAt(writer, 0, "abc", 3));
    EXPECT_TRUE(plat::WriteAt(second, 3, "def", 3));
    EXPECT_EQ(ReadAll(reader, 0, 10), "abcdef");
    plat::CloseHandle(second);
    plat::CloseHandle(reader);
    plat::CloseHandle(writer);
}

TEST(PlatformFiles, AttributesSizesAndListing) {
    testfiles::TempDir dir;
    testfiles::WriteFile(dir.path() / "B.ZIP", "bb");
    testfiles::WriteFile(dir.path() / "A.ZIP", "a");
    fs::create_directory(dir.path() / "0.ZIP");  // sorts first, but is a directory

    std::uint32_t attributes = 0;
    EXPECT_TRUE(plat::PathAttributes(dir.text(), attributes));
    EXPECT_TRUE(attributes & plat::kAttrDirectory);
    EXPECT_TRUE(plat::PathAttributes(dir / "A.ZIP", attributes));
    EXPECT_FALSE(attributes & (plat::kAttrDirectory | plat::kAttrReadOnly));
    fs::permissions(dir.path() / "A.ZIP", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_TRUE(plat::PathAttributes(dir / "A.ZIP", attributes));
    EXPECT_TRUE(attributes & plat::kAttrReadOnly);
    fs::permissions(dir.path() / "A.ZIP", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_FALSE(plat::PathAttributes(dir / "MISSING.ZIP", attributes));

    std::uint64_t size = 0;
    EXPECT_TRUE(plat::GetFileSize(dir / "B.ZIP", size));
    EXPECT_EQ(size, 2u);
    EXPECT_FALSE(plat::GetFileSize(dir.text(), size));
    EXPECT_FALSE(plat::GetFileSize(dir / "MISSING.ZIP", size));

    std::string name;
    EXPECT_TRUE(plat::FirstMatchingName(dir / "?.ZIP", name));
    EXPECT_TRUE(name == "A.ZIP" || name == "B.ZIP") << name;  // a name, never the directory
    EXPECT_TRUE(plat::FirstMatchingName(dir / "B*", name));
    EXPECT_EQ(name, "B.ZIP");
    EXPECT_FALSE(plat::FirstMatchingName(dir / "0*", name));
    EXPECT_FALSE(plat::FirstMatchingName(dir / "C*", name));
}

TEST(PlatformFiles, CopyKeepsBytesAndTime) {
    testfiles::TempDir dir;
    std::string bytes(3 * 1024 * 1024 + 11, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
    testfiles::WriteFile(dir.path() / "SRC.BIN", bytes);
    const auto stamp = fs::last_write_time(dir.path() / "SRC.BIN") - std::chrono::hours(50);
    fs::last_write_time(dir.path() / "SRC.BIN", stamp);
    testfiles::WriteFile(dir.path() / "DST.BIN", std::string(5 * 1024 * 1024, 'x'));

    EXPECT_TRUE(plat::CopyWholeFile(dir / "SRC.BIN", dir / "DST.BIN"));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "DST.BIN"), bytes);
    const auto copied = fs::last_write_time(dir.path() / "DST.BIN");
    EXPECT_LT(std::chrono::abs(copied - stamp), std::chrono::seconds(2));

    EXPECT_FALSE(plat::CopyWholeFile(dir / "NONE.BIN", dir / "NEW.BIN"));
    EXPECT_FALSE(testfiles::Exists(dir.path() / "NEW.BIN"));
    EXPECT_FALSE(plat::CopyWholeFile(dir.text(), dir / "NEW.BIN")) << "a directory is no file to copy";
    EXPECT_FALSE(plat::CopyWholeFile(dir / "SRC.BIN", dir.text())) << "onto a directory";
}

struct SameFileCase {
    const char* name;
    std::string a, b;  // in the test's directory, which holds FILES\A.ZIP and FILES\B.ZIP
    bool same;
};

const SameFileCase kSameFileCases[] = {
    {"SamePath", "FILES\\A.ZIP", "FILES\\A.ZIP", true},
    {"OtherLetterCase", "FILES\\A.ZIP", "files\\a.zip", true},
    {"DotDotInThePath", "FILES\\A.ZIP", "FILES\\..\\FILES\\A.ZIP", true},
    {"OtherFileSameBytes", "FILES\\A.ZIP", "FILES\\B.ZIP", false},
    {"SecondMissing", "FILES\\A.ZIP", "FILES\\C.ZIP", false},
    {"BothMissing", "FILES\\C.ZIP", "FILES\\C.ZIP", false},
};

class IsSameFileTable : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(IsSameFileTable, Answers) {
    const SameFileCase& c = GetParam();
    testfiles::TempDir dir;
    fs::create_directory(dir.path() / "FILES");
    testfiles::WriteFile(dir.path() / "FILES" / "A.ZIP", "same");
    testfiles::WriteFile(dir.path() / "FILES" / "B.ZIP", "same");
    EXPECT_EQ(plat::IsSameFile(dir / c.a, dir / c.b), c.same) << dir / c.a << " and " << dir / c.b;
}

INSTANTIATE_TEST_SUITE_P(PlatformFiles, IsSameFileTable, ::testing::ValuesIn(kSameFileCases), tablecases::ByName{});

TEST(PlatformFiles, DeleteFile) {
    testfiles::TempDir dir;
    testfiles::WriteFile(dir.path() / "X.DAT", "x");
    fs::create_directory(dir.path() / "D");
    EXPECT_TRUE(plat::RemoveFile(dir / "X.DAT"));
    EXPECT_FALSE(testfiles::Exists(dir.path() / "X.DAT"));
    EXPECT_FALSE(plat::RemoveFile(dir / "X.DAT"));
    EXPECT_FALSE(plat::RemoveFile(dir / "D"));
    EXPECT_TRUE(testfiles::Exists(dir.path() / "D"));
}

// The name of a file opened anew: never one that is there already, so that
// two runs never share the copy they prepare.
TEST(PlatformFiles, CreateNewTakesOnlyAFreeName) {
    testfiles::TempDir dir;
    const plat::Handle h = plat::OpenFile(dir / "NEW.TMP", plat::OpenMode::CreateNew);
    ASSERT_NE(h, plat::kInvalidHandle);
    EXPECT_TRUE(plat::WriteAt(h, 0, "new", 3));
    EXPECT_EQ(ReadAll(h, 0, 3), "new") << "open for reading as well";
    EXPECT_EQ(plat::OpenFile(dir / "NEW.TMP", plat::OpenMode::CreateNew), plat::kInvalidHandle) << "while open";
    plat::CloseHandle(h);
    EXPECT_EQ(plat::OpenFile(dir / "NEW.TMP", plat::OpenMode::CreateNew), plat::kInvalidHandle) << "once there";
    EXPECT_EQ(plat::OpenFile(dir / "new.tmp", plat::OpenMode::CreateNew), plat::kInvalidHandle) << "in another case";
    EXPECT_EQ(testfiles::ReadText(dir.path() / "NEW.TMP"), "new");
    fs::create_directory(dir.path() / "D");
    EXPECT_EQ(plat::OpenFile(dir / "D", plat::OpenMode::CreateNew), plat::kInvalidHandle) << "a directory";
}

// A rename replaces the name: whatever had it is gone, the renamed file
// keeps its bytes, and nothing is ever written through the old name.
TEST(PlatformFiles, RenameReplacingReplacesTheName) {
    testfiles::TempDir dir;
    testfiles::WriteFile(dir.path() / "COPY.TMP", "the upload");
    testfiles::WriteFile(dir.path() / "FILE.ZIP", "an older copy");
    const plat::Handle reader = plat::OpenFile(dir / "FILE.ZIP", plat::OpenMode::Read);
    ASSERT_NE(reader, plat::kInvalidHandle);
#ifdef _WIN32
    // Windows replaces no file that is open without delete sharing, as
    // every open here is: both files stay as they were.
    EXPECT_FALSE(plat::RenameReplacing(dir / "COPY.TMP", dir / "FILE.ZIP"));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "COPY.TMP"), "the upload");
    EXPECT_EQ(testfiles::ReadText(dir.path() / "FILE.ZIP"), "an older copy");
    plat::CloseHandle(reader);
    EXPECT_TRUE(plat::RenameReplacing(dir / "COPY.TMP", dir / "FILE.ZIP")) << plat::LastErrorText();
#else
    EXPECT_TRUE(plat::RenameReplacing(dir / "COPY.TMP", dir / "FILE.ZIP")) << plat::LastErrorText();
    // A reader of the older copy reads it to the end, untouched.
    EXPECT_EQ(ReadAll(reader, 0, 20), "an older copy");
    plat::CloseHandle(reader);
#endif
    EXPECT_FALSE(testfiles::Exists(dir.path() / "COPY.TMP"));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "FILE.ZIP"), "the upload");

    // To a free name, and back.
    EXPECT_TRUE(plat::RenameReplacing(dir / "FILE.ZIP", dir / "FILE.OLD"));
    EXPECT_TRUE(plat::RenameReplacing(dir / "FILE.OLD", dir / "FILE.ZIP"));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "FILE.ZIP"), "the upload");

    // A read-only file of the name is replaced too: the attribute guards
    // its bytes, and the file that takes the name has its own.
    testfiles::WriteFile(dir.path() / "COPY.TMP", "newer");
    fs::permissions(dir.path() / "FILE.ZIP", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_TRUE(plat::RenameReplacing(dir / "COPY.TMP", dir / "FILE.ZIP")) << plat::LastErrorText();
    EXPECT_EQ(testfiles::ReadText(dir.path() / "FILE.ZIP"), "newer");

    // Nothing to rename, or a directory in the way: no change.
    EXPECT_FALSE(plat::RenameReplacing(dir / "MISSING.TMP", dir / "FILE.ZIP"));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "FILE.ZIP"), "newer");
    fs::create_directory(dir.path() / "D");
    testfiles::WriteFile(dir.path() / "COPY.TMP", "into a directory?");
    EXPECT_FALSE(plat::RenameReplacing(dir / "COPY.TMP", dir / "D"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "D"));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "COPY.TMP"), "into a directory?");
}

struct ListingCase {
    const char* name;
    std::string pattern;
    bool ok;
    std::vector<std::string> names;
};

const ListingCase kListingCases[] = {
    {"OwnFilesOfEveryTarget", "*.~trindle-*", true,
     {"A.ZIP.~trindle-12-3.tmp", "B.ZIP.~trindle-7-9.old", "a.zip.~trindle-1-2.tmp"}},
    {"InByteOrder", "?.ZIP*", true,
     {"A.ZIP", "A.ZIP.~trindle-12-3.tmp", "B.ZIP", "B.ZIP.~trindle-7-9.old", "a.zip.~trindle-1-2.tmp"}},
    {"DirectoriesNeverMatch", "D*", true, {}},
    {"NothingMatches", "*.ARJ", true, {}},
    {"MissingDirectory", "NOWHERE\\*", false, {}},
};

class ListMatchingNamesTable : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListMatchingNamesTable, Answers) {
    const ListingCase& c = GetParam();
    testfiles::TempDir dir;
    for (const char* name : {"B.ZIP", "A.ZIP", "B.ZIP.~trindle-7-9.old", "A.ZIP.~trindle-12-3.tmp"})
        testfiles::WriteFile(dir.path() / name, std::string("x"));
#ifndef _WIN32
    testfiles::WriteFile(dir.path() / "a.zip.~trindle-1-2.tmp", std::string("x"));
#endif
    fs::create_directory(dir.path() / "D.~trindle-0-0.tmp");
    fs::create_directory(dir.path() / "DIR");
    std::vector<std::string> names = {"stale"};
    EXPECT_EQ(plat::ListMatchingNames(dir / c.pattern, names), c.ok) << c.pattern;
    std::vector<std::string> want = c.names;
#ifdef _WIN32
    want.erase(std::remove(want.begin(), want.end(), "a.zip.~trindle-1-2.tmp"), want.end());
#endif
    if (c.ok) {
        EXPECT_EQ(names, want) << c.pattern;
    }
}

INSTANTIATE_TEST_SUITE_P(PlatformFiles, ListMatchingNamesTable, ::testing::ValuesIn(kListingCases),
                         tablecases::ByName{});

// Only a regular file on a disk opens, for reading or for writing: nothing
// ever waits on a device or reads one without end.
TEST(PlatformFiles, OpenFileRefusesWhatIsNoFile) {
    testfiles::TempDir dir;
    for (const plat::OpenMode mode : {plat::OpenMode::Read, plat::OpenMode::ReadWrite, plat::OpenMode::Write}) {
        EXPECT_EQ(plat::OpenFile(dir.text(), mode), plat::kInvalidHandle) << "a directory";
        EXPECT_FALSE(plat::LastErrorText().empty());
    }
#ifdef _WIN32
    for (const char* device : {"NUL", "nul", "\\\\.\\NUL"}) {
        EXPECT_EQ(plat::OpenFile(device, plat::OpenMode::Read), plat::kInvalidHandle) << device;
        EXPECT_EQ(plat::OpenFile(device, plat::OpenMode::Write), plat::kInvalidHandle) << device;
    }
    // A device name is a device in every directory.
    EXPECT_EQ(plat::OpenFile(dir / "NUL", plat::OpenMode::Read), plat::kInvalidHandle);
#endif
}

struct DriveCase {
    const char* name;
    std::string path;
    char letter;
};

const DriveCase kDriveCases[] = {
    {"LetterColonPath", "C:\\BBS", 'C'},
    {"LowerCaseLetterColon", "d:", 'D'},
    {"RootedWithoutDrive", "\\BBS", 0},
    {"Relative", "BBS", 0},
    {"Empty", "", 0},
    {"DigitIsNoLetter", "1:\\X", 0},
    {"LetterWithoutColon", "C", 0},
};

class DriveLetterOfTable : public ::testing::TestWithParam<DriveCase> {};

TEST_P(DriveLetterOfTable, Answers) {
    EXPECT_EQ(plat::DriveLetterOf(GetParam().path), GetParam().letter) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(PlatformFiles, DriveLetterOfTable, ::testing::ValuesIn(kDriveCases), tablecases::ByName{});

TEST(PlatformFiles, DrivesDirectoriesAndCase) {
    testfiles::TempDir dir;
    fs::create_directory(dir.path() / "Main");
    testfiles::WriteFile(dir.path() / "Main" / "SYSPATHS.CFG", "here");
    const fs::path start = fs::current_path();
    if (const char drive = plat::DriveLetterOf(dir.text())) {
        EXPECT_TRUE(plat::ChangeDrive(drive));
    }
    EXPECT_TRUE(plat::ChangeDirectory(dir / "MAIN"));
    EXPECT_EQ(testfiles::ReadText("SYSPATHS.CFG"), "here");
    std::uint64_t size = 0;
    EXPECT_TRUE(plat::GetFileSize("SYSPATHS.CFG", size));
    EXPECT_EQ(size, 4u);
    EXPECT_FALSE(plat::ChangeDirectory(dir / "NOWHERE"));
    fs::current_path(start);

    EXPECT_EQ(plat::ToUpper("newfile.zip 1-z"), "NEWFILE.ZIP 1-Z");
    EXPECT_EQ(plat::ToLower("SysOp Handle"), "sysop handle");
    EXPECT_EQ(plat::ToUpper(""), "");
}

// A NUL in a path text (a damaged directory field, say) must not make the
// call act on the shorter path in front of it.
TEST(PlatformFiles, PathWithNulNamesNothing) {
    testfiles::TempDir dir;
    testfiles::WriteFile(dir.path() / "USERFILE.DAT", std::string("data"));
    const std::string cut = dir / std::string("USERFILE.DAT\0\\NET.1", 20);
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    std::string name;
    EXPECT_EQ(plat::OpenFile(cut, plat::OpenMode::Write), plat::kInvalidHandle);
    EXPECT_EQ(plat::OpenFile(cut, plat::OpenMode::Read), plat::kInvalidHandle);
    EXPECT_FALSE(plat::PathAttributes(cut, attributes));
    EXPECT_FALSE(plat::GetFileSize(cut, size));
    EXPECT_FALSE(plat::FirstMatchingName(dir / std::string("USER*\0X", 7), name));
    EXPECT_FALSE(plat::CopyWholeFile(dir / "USERFILE.DAT", cut));
    EXPECT_FALSE(plat::RemoveFile(cut));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "USERFILE.DAT"), "data");
}

// A read-only file loses the attribute, so that it can be replaced.
TEST(PlatformNames, ClearReadOnly) {
    testfiles::TempDir dir;
    const fs::path file = dir.path() / "LOCKED.ZIP";
    testfiles::WriteFile(file, "x");
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_TRUE(plat::ClearReadOnly(file.string()));
    std::uint32_t attributes = 0;
    ASSERT_TRUE(plat::PathAttributes(file.string(), attributes));
    EXPECT_EQ(attributes & plat::kAttrReadOnly, 0u);
    EXPECT_TRUE(plat::ClearReadOnly(file.string())) << "nothing to take is no failure";
    EXPECT_FALSE(plat::ClearReadOnly((dir.path() / "MISSING.ZIP").string()));
}

// ---------------------------------------------------------------- durable, unnamed, by identity

// The names in a directory, as the file system lists them.
std::vector<std::string> NamesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file with no name takes one only when placed, and never one that is
// taken; the bytes written before are there under it.
TEST(PlatformFiles, AnUnnamedFileTakesAFreeNameWhenPlaced) {
    testfiles::TempDir dir;
    testfiles::WriteFile(dir.path() / "TAKEN.ZIP", "taken");
    const plat::Handle h = plat::CreateUnnamedIn(dir.text());
    ASSERT_NE(h, plat::kInvalidHandle) << plat::LastErrorText();
    EXPECT_TRUE(plat::WriteAt(h, 0, "the upload", 10));
    EXPECT_TRUE(plat::FlushFile(h)) << plat::LastErrorText();
    EXPECT_FALSE(plat::PlaceUnnamed(h, dir / "TAKEN.ZIP"));
    EXPECT_FALSE(plat::PlaceUnnamed(h, dir / "taken.zip")) << "in another letter case";
    EXPECT_EQ(testfiles::ReadText(dir.path() / "TAKEN.ZIP"), "taken");
    EXPECT_TRUE(plat::PlaceUnnamed(h, dir / "NEW.ZIP")) << plat::LastErrorText();
    EXPECT_TRUE(plat::WriteAt(h, 10, "!", 1)) << "still the open file";
    EXPECT_TRUE(plat::CloseHandle(h));
    EXPECT_EQ(testfiles::ReadText(dir.path() / "NEW.ZIP"), "the upload!");
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"NEW.ZIP", "TAKEN.ZIP"}));
}

// Never placed, it leaves nothing behind; nor does a directory that is not there.
TEST(PlatformFiles, AnUnnamedFileNeverPlacedLeavesNothing) {
    testfiles::TempDir dir;
    const plat::Handle h = plat::CreateUnnamedIn(dir.text());
    ASSERT_NE(h, plat::kInvalidHandle) << plat::LastErrorText();
    EXPECT_TRUE(plat::WriteAt(h, 0, "abandoned", 9));
    EXPECT_TRUE(plat::CloseHandle(h));
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(plat::CreateUnnamedIn(dir / "NOWHERE"), plat::kInvalidHandle);
    EXPECT_FALSE(plat::FlushFile(plat::kInvalidHandle));
}

// The removal of a file known by identity: the file at the name goes only
// when it is that file, a regular file the run may remove; whatever else is
// there stays, and nothing is left under another name.
struct RemoveSameCase {
    const char* name;
    std::string path;      // in a directory holding A.ZIP, B.ZIP, a read-only RO.ZIP and SUB
    std::string identity;  // the file whose identity is expected
    bool removed;
};

const RemoveSameCase kRemoveSameCases[] = {
    {"TheExpectedFile", "A.ZIP", "A.ZIP", true},
    {"TheExpectedFileInAnotherCase", "a.zip", "A.ZIP", true},
    {"AnotherFileAtTheName", "A.ZIP", "B.ZIP", false},
    {"NothingAtTheName", "C.ZIP", "A.ZIP", false},
    {"ReadOnly", "RO.ZIP", "RO.ZIP", false},
    {"ADirectory", "SUB", "SUB", false},
};

class RemoveIfSameFileTable : public ::testing::TestWithParam<RemoveSameCase> {};

TEST_P(RemoveIfSameFileTable, RemovesOnlyThatFile) {
    const RemoveSameCase& c = GetParam();
    testfiles::TempDir dir;
    for (const char* name : {"A.ZIP", "B.ZIP", "RO.ZIP"}) testfiles::WriteFile(dir.path() / name, std::string(name));
    fs::create_directory(dir.path() / "SUB");
    fs::permissions(dir.path() / "RO.ZIP", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const std::vector<std::string> before = NamesIn(dir.path());
    plat::FileId id;
    ASSERT_TRUE(plat::IdentifyFile(dir / c.identity, id));
    EXPECT_EQ(plat::RemoveIfSameFile(dir / c.path, id), c.removed) << plat::LastErrorText();
    std::vector<std::string> want = before;
    if (c.removed) want.erase(std::find(want.begin(), want.end(), c.identity));
    EXPECT_EQ(NamesIn(dir.path()), want);
    if (!c.removed) {
        EXPECT_FALSE(plat::LastErrorText().empty());
    }
    for (const std::string& name : want) {
        if (name != "SUB") {
            EXPECT_EQ(testfiles::ReadText(dir.path() / name), name) << "bytes untouched";
        }
    }
    fs::permissions(dir.path() / "RO.ZIP", fs::perms::owner_write, fs::perm_options::add);
}

INSTANTIATE_TEST_SUITE_P(PlatformFiles, RemoveIfSameFileTable, ::testing::ValuesIn(kRemoveSameCases),
                         tablecases::ByName{});

// A removal the system reports as done while the file stays (Wine's
// deletion in an immutable directory) is a failed removal.
TEST(PlatformFiles, ARemovalThatLeavesTheFileFails) {
    testfiles::TempDir dir;
    fs::create_directory(dir.path() / "KEEP");
    testfiles::WriteFile(dir.path() / "KEEP" / "SRC.ZIP", "the source");
    plat::FileId id;
    ASSERT_TRUE(plat::IdentifyFile(dir / "KEEP\\SRC.ZIP", id));
    if (!UnixShell("chattr +i " + Quoted(dir.path() / "KEEP"))) GTEST_SKIP() << "no immutable directories here";
    struct Mutable {
        fs::path dir;
        ~Mutable() { UnixShell("chattr -i " + Quoted(dir)); }
    } undo{dir.path() / "KEEP"};
    EXPECT_FALSE(plat::RemoveFile(dir / "KEEP\\SRC.ZIP"));
    EXPECT_FALSE(plat::LastErrorText().empty());
    EXPECT_FALSE(plat::RemoveIfSameFile(dir / "KEEP\\SRC.ZIP", id));
    EXPECT_FALSE(plat::LastErrorText().empty());
    EXPECT_EQ(testfiles::ReadText(dir.path() / "KEEP" / "SRC.ZIP"), "the source");
}

// ---------------------------------------------------------------- links

// A directory holding a file, a subdirectory, and Unix symlinks: to a file
// elsewhere (another database's, say), to the subdirectory, and to a name
// where nothing is.
class LinkTree : public ::testing::Test {
protected:
    void SetUp() override {
        testfiles::WriteFile(dir.path() / "REAL.DAT", "the real file");
        testfiles::WriteFile(elsewhere.path() / "OTHER.DAT", "another database");
        fs::create_directory(dir.path() / "SUB");
        if (!UnixShell("ln -s " + Quoted(elsewhere.path() / "OTHER.DAT") + " " + Quoted(dir.path() / "LINK.DAT") +
                       " && ln -s " + Quoted(dir.path() / "SUB") + " " + Quoted(dir.path() / "DIRLINK") +
                       " && ln -s " + Quoted(elsewhere.path() / "NONE.DAT") + " " +
                       Quoted(dir.path() / "DANGLING.DAT")))
            GTEST_SKIP() << "no Unix symlinks here";
    }
    // Removed from the Unix side: Wine shows no call a link pointing
    // nowhere, and the directory would never be empty to it.
    void TearDown() override {
        std::string links;
        for (const char* name : {"LINK.DAT", "DIRLINK", "DANGLING.DAT", "MOVED.DAT"})
            links += " " + Quoted(dir.path() / name);
        UnixShell("rm -f" + links);
    }
    // The files the links point to, as they were made.
    void ExpectTargetsUntouched() {
        EXPECT_EQ(NamesIn(elsewhere.path()), std::vector<std::string>{"OTHER.DAT"});
        EXPECT_EQ(testfiles::ReadText(elsewhere.path() / "OTHER.DAT"), "another database");
        EXPECT_EQ(testfiles::ReadText(dir.path() / "REAL.DAT"), "the real file");
    }
    // Asked of the Unix side: Wine says nothing of a link to a file.
    bool IsLink(const std::string& name) { return UnixShell("test -L " + Quoted(dir.path() / name)); }

    testfiles::TempDir dir, elsewhere;
};

// Whether the system can act on a link itself: POSIX can; Wine reaches only
// what a Unix symlink points to, and refuses.
#ifdef _WIN32
constexpr bool kLinksActedOn = false;
#else
constexpr bool kLinksActedOn = true;
#endif

struct NameKindCase {
    const char* name;
    std::string path;
    plat::NameKind kind;
    // Under Wine a symlink pointing nowhere looks like no name at all.
    plat::NameKind underWine;
};

const NameKindCase kKindCases[] = {
    {"Nothing", "NONE.DAT", plat::NameKind::None, plat::NameKind::None},
    {"InADirectoryThatIsNot", "NOWHERE\\NONE.DAT", plat::NameKind::None, plat::NameKind::None},
    {"AFile", "REAL.DAT", plat::NameKind::File, plat::NameKind::File},
    {"AFileInAnotherCase", "real.dat", plat::NameKind::File, plat::NameKind::File},
    {"ADirectory", "SUB", plat::NameKind::Directory, plat::NameKind::Directory},
    {"ALinkToAFile", "LINK.DAT", plat::NameKind::Link, plat::NameKind::Link},
    {"ALinkToADirectory", "DIRLINK", plat::NameKind::Link, plat::NameKind::Link},
    {"ALinkPointingNowhere", "DANGLING.DAT", plat::NameKind::Link, plat::NameKind::None},
};

// One tree for the whole table: under Wine each tree costs Unix programs.
TEST_F(LinkTree, KindAtTellsWhatLiesAtEachName) {
    for (const NameKindCase& c : kKindCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plat::KindAt(dir / c.path), kLinksActedOn ? c.kind : c.underWine) << c.path;
    }
}

// A link is removed or renamed as itself, or not at all: the file it points
// to never goes, nor moves here.
TEST_F(LinkTree, RemovalsAndRenamesNeverReachThroughALink) {
    EXPECT_EQ(plat::RemoveFile(dir / "LINK.DAT"), kLinksActedOn) << plat::LastErrorText();
    EXPECT_EQ(IsLink("LINK.DAT"), !kLinksActedOn);
    if (!kLinksActedOn) {
        EXPECT_FALSE(plat::LastErrorText().empty());
    }
    ExpectTargetsUntouched();

    if (kLinksActedOn) {
        ASSERT_TRUE(UnixShell("ln -s " + Quoted(elsewhere.path() / "OTHER.DAT") + " " + Quoted(dir.path() / "LINK.DAT")));
    }
    EXPECT_EQ(plat::RenameReplacing(dir / "LINK.DAT", dir / "MOVED.DAT"), kLinksActedOn) << plat::LastErrorText();
    EXPECT_EQ(IsLink("MOVED.DAT"), kLinksActedOn);
    EXPECT_EQ(IsLink("LINK.DAT"), !kLinksActedOn);
    ExpectTargetsUntouched();

    // A link where a file takes the name is replaced, as the name it is.
    testfiles::WriteFile(dir.path() / "COPY.TMP", "the upload");
    const std::string linkName = kLinksActedOn ? "MOVED.DAT" : "LINK.DAT";
    EXPECT_TRUE(plat::RenameReplacing(dir / "COPY.TMP", dir / linkName)) << plat::LastErrorText();
    EXPECT_FALSE(IsLink(linkName));
    EXPECT_EQ(testfiles::ReadText(dir.path() / linkName), "the upload");
    ExpectTargetsUntouched();
}

TEST_F(LinkTree, ALinkIsNeverTheFileExpected) {
    plat::FileId other;
    ASSERT_TRUE(plat::IdentifyFile(elsewhere / "OTHER.DAT", other));
    EXPECT_FALSE(plat::RemoveIfSameFile(dir / "LINK.DAT", other));
    EXPECT_TRUE(IsLink("LINK.DAT"));
    ExpectTargetsUntouched();
}

// The run's own files are opened without following a link: one left at the
// name is refused, and one pointing nowhere never makes its target.
TEST_F(LinkTree, TheRunsOwnFilesNeverFollowALink) {
    for (const char* name : {"LINK.DAT", "DANGLING.DAT"}) {
        EXPECT_EQ(plat::OpenFile(dir / name, plat::OpenMode::ReadWriteNoLink), plat::kInvalidHandle) << name;
        EXPECT_FALSE(plat::LastErrorText().empty());
        plat::RunLock lock = plat::AcquireRunLock(dir / name, 0);
        EXPECT_FALSE(lock.held) << name;
        plat::ReleaseRunLock(lock);
        EXPECT_TRUE(IsLink(name));
    }
    EXPECT_FALSE(testfiles::Exists(elsewhere.path() / "NONE.DAT"));
    ExpectTargetsUntouched();

    const plat::Handle own = plat::OpenFile(dir / "TRINDLE.LCK", plat::OpenMode::ReadWriteNoLink);
    ASSERT_NE(own, plat::kInvalidHandle) << plat::LastErrorText();
    plat::CloseHandle(own);
    const plat::Handle again = plat::OpenFile(dir / "REAL.DAT", plat::OpenMode::ReadWriteNoLink);
    ASSERT_NE(again, plat::kInvalidHandle) << plat::LastErrorText();
    plat::CloseHandle(again);
}

}  // namespace
