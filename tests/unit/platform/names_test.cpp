// The name rules below the program: double-byte characters (with the lead
// bytes of code page 932, built in, so these run in both builds), DOS device
// names, and the name a file resolves to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TableCases.h"
#include "TestFiles.h"
#include "common/Files.h"
#include "common/Text.h"
#include "platform/platform.h"
#include "platform/shared/names.h"

namespace {

namespace cf = modCommonFunctions;

// Katakana "so" in code page 932: its second byte is "\".
const std::string kSo = "\x83\x5C";
// A kanji whose second byte is the letter "a".
const std::string kLetterTrail = "\x89\x61";

TEST(PlatformNames, Cp932LeadBytes) {
    const plat::LeadBytes lead = plat::LeadBytesOf(932);
    for (int b = 0; b < 256; ++b) {
        const bool want = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(lead[static_cast<unsigned char>(b)], want) << std::hex << b;
    }
#ifndef _WIN32
    for (int b = 0; b < 256; ++b) EXPECT_FALSE(plat::AnsiLeadBytes()[static_cast<unsigned char>(b)]) << b;
#endif
}

// Where a path is split, and where a text is cut, with the 932 lead bytes
// and with none (every byte a character, as on Linux and in single-byte
// code pages).
struct CutCase {
    const char* name;
    std::string text;
    std::size_t width;
    std::string in932, single;
};

const CutCase kCuts[] = {
    {"FitsWhole", "AB" + kSo, 4, "AB" + kSo, "AB" + kSo},
    {"CharacterDroppedWhole", "AB" + kSo, 3, "AB", "AB\x83"},
    {"CutBeforeFirstCharacter", kSo + "SAMPLE", 1, "", "\x83"},
    {"TrailLetterIsNoCharacter", kLetterTrail + "B", 1, "", "\x89"},
    {"FileNameOfTwelve", "ABCDEFGHIJK" + kSo, 12, "ABCDEFGHIJK", "ABCDEFGHIJK\x83"},
    {"LeadByteAtTheEndStandsAlone", "AB\x83", 3, "AB\x83", "AB\x83"},
    {"Empty", "", 0, "", ""},
};

class CutToWidth : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutToWidth, NeverHalfACharacter) {
    const CutCase& c = GetParam();
    EXPECT_EQ(cf::CutToWidth(c.text, c.width, plat::LeadBytesOf(932)), c.in932);
    EXPECT_EQ(cf::CutToWidth(c.text, c.width, plat::LeadBytes{}), c.single);
}

INSTANTIATE_TEST_SUITE_P(PlatformNames, CutToWidth, ::testing::ValuesIn(kCuts), tablecases::ByName{});

struct SplitCase {
    const char* name;
    std::string path;
    std::string in932, single;
};

const SplitCase kSplits[] = {
    // A "\" that is the second byte of a character splits nothing: the
    // name is not SAMPLE.TXT, and not the device NUL.ZIP.
    {"TrailBackslash", "IN\\" + kSo + "SAMPLE.TXT", kSo + "SAMPLE.TXT", "SAMPLE.TXT"},
    {"TrailBackslashBeforeDevice", "IN\\" + kSo + "NUL.ZIP", kSo + "NUL.ZIP", "NUL.ZIP"},
    {"TrailBackslashLast", "IN\\A" + kSo, "A" + kSo, ""},
    {"RealBackslashAfterCharacter", kSo + "\\B.ZIP", "B.ZIP", "B.ZIP"},
    {"DriveRelative", "Z:" + kSo + ".TXT", kSo + ".TXT", ".TXT"},
};

class FileNameSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(FileNameSplit, AtWholeCharacters) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(cf::GetFileName(c.path, plat::LeadBytesOf(932)), c.in932);
    EXPECT_EQ(cf::GetFileName(c.path, plat::LeadBytes{}), c.single);
}

INSTANTIATE_TEST_SUITE_P(PlatformNames, FileNameSplit, ::testing::ValuesIn(kSplits), tablecases::ByName{});

struct DeviceCase {
    const char* name;
    std::string text;
    bool device;
};

const DeviceCase kDevices[] = {
    {"Nul", "NUL", true},
    {"AnyCase", "nUl", true},
    {"WithExtension", "nul.zip", true},
    {"TwoExtensions", "CON.TAR.GZ", true},
    {"Aux", "AUX", true},
    {"Prn", "PRN.TXT", true},
    {"Com1", "Com1.TXT", true},
    {"Com9", "COM9", true},
    {"Lpt1", "LPT1", true},
    {"Lpt9", "lpt9.doc", true},
    {"ConIn", "CONIN$", true},
    {"ConOut", "conout$.txt", true},
    {"TrailingDot", "NUL.", true},
    {"SpaceBeforeExtension", "NUL .TXT", true},
    {"Colon", "COM1:", true},
    {"Com0", "COM0", false},
    {"Com10", "COM10", false},
    {"Lpt", "LPT", false},
    {"Longer", "NULL.ZIP", false},
    {"Prefixed", "XNUL", false},
    {"DeviceInside", "A.NUL", false},
    {"DoubleByteBefore", kSo + "NUL.ZIP", false},
    {"Empty", "", false},
};

class DeviceNames : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceNames, AsWindowsOpensThem) {
    const DeviceCase& c = GetParam();
    EXPECT_EQ(plat::names::IsDosDeviceName(c.text, plat::LeadBytesOf(932)), c.device);
#ifdef _WIN32
    EXPECT_EQ(plat::IsDeviceName(c.text), c.device);
#else
    EXPECT_FALSE(plat::IsDeviceName(c.text)) << "on Linux every name is an ordinary name";
#endif
}

INSTANTIATE_TEST_SUITE_P(PlatformNames, DeviceNames, ::testing::ValuesIn(kDevices), tablecases::ByName{});

// Trailing dots and spaces are dropped on Windows and kept on Linux.
struct ResolveCase {
    const char* name;
    std::string given, onWindows;
};

const ResolveCase kResolved[] = {
    {"TrailingDot", "SAMPLE.TXT.", "SAMPLE.TXT"},
    {"TrailingDotsAndSpaces", "SAMPLE.TXT. . ", "SAMPLE.TXT"},
    {"NoExtension", "README.", "README"},
    {"Plain", "SAMPLE.TXT", "SAMPLE.TXT"},
    {"DotsOnly", "...", ""},
    {"LeadingDot", ".PROFILE", ".PROFILE"},
};

class ResolvedName : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolvedName, TrailingDotsAndSpaces) {
    const ResolveCase& c = GetParam();
    EXPECT_EQ(plat::names::WithoutTrailingDotsAndSpaces(c.given), c.onWindows);
#ifdef _WIN32
    EXPECT_EQ(plat::ResolvedName("", c.given), c.onWindows);
#else
    EXPECT_EQ(plat::ResolvedName("", c.given), c.given);
#endif
}

INSTANTIATE_TEST_SUITE_P(PlatformNames, ResolvedName, ::testing::ValuesIn(kResolved), tablecases::ByName{});

// The long name of an existing file, looked up in its directory, in its own
// letter case; a name of no file stays as given.
TEST(PlatformNames, ExistingLongNameStaysItself) {
    testfiles::TempDir dir;
    testfiles::WriteFile(dir.path() / "LongFileName.txt", "x");
    const std::string directory = dir.path().string() + "\\";
    EXPECT_EQ(plat::ResolvedName(directory, "LongFileName.txt"), "LongFileName.txt");
    EXPECT_EQ(plat::ResolvedName(directory, "MISSING.TXT"), "MISSING.TXT");
    EXPECT_EQ(cf::StoredFileName(directory + "LongFileName.txt"), "LONGFILENAME.TXT");
}

}  // namespace
