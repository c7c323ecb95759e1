/*
 * Checks GetKeyValue, which looks a name up in a name=value file, and ReadTextLines, which splits
 * a file at CRLF into a TextList. Each row writes its content to a fresh temporary file and passes
 * the path padded with spaces. GetKeyValue answers "" for a file it cannot read, while
 * ReadTextLines throws FileError.
 */
#include <gtest/gtest.h>

#include "TableCases.h"
#include "TestFiles.h"
#include "common/FileError.h"
#include "common/KeyValue.h"

using namespace modCommonFunctions;

namespace {

struct KeyValueCase {
    const char* name;
    std::string content, key, expected;
};

// The first line whose trimmed name matches the trimmed key, ignoring case, gives the answer even
// when its value is empty. The value is everything after the first '=', with its spaces kept. Only
// CRLF ends a line, so an LF-only file is one line and only its first name can match.
const KeyValueCase kKeyValueCases[] = {
    {"FirstLineWinsValueUntrimmed", "SystemID = 12\r\nsystemid=34\r\n", "systemid", " 12"},
    {"LineWithoutEqualsIsANameWithNoValue", "systemid\r\nsystemid=34\r\n", "systemid", ""},
    {"NoCommentSyntaxButNoMatchEither", ";systemid=5\r\n", "systemid", ""},
    {"EqualsInsideTheValue", "other=1\r\nsystemid=a=b\r\n", "systemid", "a=b"},
    {"SpacesAroundTheValueKept", "systemid=  7  \r\n", "systemid", "  7  "},
    {"KeyTrimmedAndComparedInUpperCase", "  SysTemId  =x\r\n", "  SYSTEMID ", "x"},
    {"TabsAreNotSpaces", "\tsystemid=1\r\n", "systemid", ""},
    {"LfOnlyFileIsOneLine", "systemid=1\nother=2\n", "systemid", "1\nother=2\n"},
    {"LfOnlyFileOnlyTheFirstNameMatches", "other=1\nsystemid=2\n", "systemid", ""},
    {"LastLineWithoutCrLf", "a=1\r\nsystemid=9", "systemid", "9"},
    {"EmptyFile", "", "systemid", ""},
    {"MissingKey", "a=1\r\nb=2\r\n", "systemid", ""},
    {"EmptyValue", "systemid=\r\nsystemid=3\r\n", "systemid", ""},
};

class GetKeyValueTable : public ::testing::TestWithParam<KeyValueCase> {};

TEST_P(GetKeyValueTable, Answers) {
    const KeyValueCase& c = GetParam();
    testfiles::TempDir dir;
    testfiles::WriteFile(dir.path() / "NET.1", c.content);
    EXPECT_EQ(GetKeyValue(c.key, "  " + (dir / "NET.1") + " "), c.expected);
}

INSTANTIATE_TEST_SUITE_P(CommonKeyValue, GetKeyValueTable, ::testing::ValuesIn(kKeyValueCases),
                         tablecases::ByName{});

// A setting that cannot be read is not set: no failure reaches the caller.
TEST(CommonKeyValue, UnreadableFileHasNoValue) {
    testfiles::TempDir dir;
    EXPECT_EQ(GetKeyValue("systemid", dir / "NET.2"), "") << "missing file";
    EXPECT_EQ(GetKeyValue("systemid", dir.text()), "") << "a directory";
    EXPECT_EQ(GetKeyValue("systemid", "   "), "") << "no path";
}

struct LinesCase {
    const char* name;
    std::string content;
    TextList expected;  // element 0 included
};

// ReadTextLines leaves element 0 empty and puts the lines from index 1 on. Every CRLF ends a line
// and the text after the last CRLF is a line too, so "" gives one empty line and "\r\n" gives two.
// A lone LF or CR stays inside its line, and a 200000-byte line comes back whole.
const LinesCase kLinesCases[] = {
    {"EmptyFile", "", {"", ""}},
    {"LastLineWithoutCrLf", "a\r\nb", {"", "a", "b"}},
    {"CrLfAtTheEndGivesAnEmptyLine", "a\r\nb\r\n", {"", "a", "b", ""}},
    {"EmptyLineBetween", "a\r\n\r\nb", {"", "a", "", "b"}},
    {"LoneLfAndCrSplitNothing", "a\nb\rc", {"", "a\nb\rc"}},
    {"CrLfAlone", "\r\n", {"", "", ""}},
    {"NulAndSpacesKept", std::string("x\0y\r\n z ", 8), {"", std::string("x\0y", 3), " z "}},
    {"LongerThanOneReadBlock", std::string(200000, 'q') + "\r\nend", {"", std::string(200000, 'q'), "end"}},
};

class ReadTextLinesTable : public ::testing::TestWithParam<LinesCase> {};

TEST_P(ReadTextLinesTable, SplitsAtCrLf) {
    const LinesCase& c = GetParam();
    testfiles::TempDir dir;
    testfiles::WriteFile(dir.path() / "LINES.TXT", c.content);
    EXPECT_EQ(ReadTextLines(" " + (dir / "LINES.TXT") + " "), c.expected);
}

INSTANTIATE_TEST_SUITE_P(CommonKeyValue, ReadTextLinesTable, ::testing::ValuesIn(kLinesCases),
                         tablecases::ByName{});

// A missing file, a directory and a blank path all throw, unlike the empty answer GetKeyValue
// gives for them.
TEST(CommonKeyValue, ReadTextLinesOfNoFileThrows) {
    testfiles::TempDir dir;
    EXPECT_THROW(ReadTextLines(dir / "MISSING.TXT"), FileError);
    EXPECT_THROW(ReadTextLines(dir.text()), FileError) << "a directory is no file";
    EXPECT_THROW(ReadTextLines("   "), FileError);
}

}  // namespace
