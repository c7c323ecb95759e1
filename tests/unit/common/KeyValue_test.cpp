/*
 * Checks reading of name=value settings files and line splitting. GetKeyValue looks a key up in a
 * file, ForEachLine hands each CRLF-separated line to a callback, and SplitText cuts text at a
 * delimiter into a TextList. Each file row writes its content to a fresh temporary file and pads
 * the path with spaces, so both readers are expected to trim the path. Failures are handled
 * differently: GetKeyValue turns any unreadable file into an empty value, while ForEachLine throws
 * FileError.
 */
#include <gtest/gtest.h>

#include "TableCases.h"
#include "TestFiles.h"
#include "common/Failure.h"
#include "common/KeyValue.h"

using namespace modCommonFunctions;

namespace {

struct KeyValueCase {
    const char* name;
    std::string content, key, expected;
};

// Only the first line whose name matches is used, even when its value is empty. The name is the
// text before the first '=', trimmed of spaces and compared without regard to case; the value is
// everything after that '=' with its spaces kept. Tabs are not trimmed. Lines end only at CRLF, so
// in LfOnlyFileIsOneLine the whole file is a single line named "systemid" with the value
// "1\nother=2\n". In LfOnlyFileOnlyTheFirstNameMatches the single line is named "other" and
// nothing matches.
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
    // The key is passed exactly as the row gives it, so KeyTrimmedAndComparedInUpperCase checks
    // that the key is trimmed as well as the name.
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
    std::vector<std::string> expected;
};

// Every CRLF ends a line, and the text after the last CRLF is a line too, so an empty file gives
// one empty line and "\r\n" gives two. A line longer than kMaxLineLength is cut to that length and
// the rest, up to its CRLF, is dropped. CrLfAcrossTheLongLineCut checks that the CRLF just after
// the dropped 5-byte tail still ends that line and the next CRLF still yields the empty line.
const LinesCase kLinesCases[] = {
    {"EmptyFile", "", {""}},
    {"LastLineWithoutCrLf", "a\r\nb", {"a", "b"}},
    {"CrLfAtTheEndGivesAnEmptyLine", "a\r\nb\r\n", {"a", "b", ""}},
    {"EmptyLineBetween", "a\r\n\r\nb", {"a", "", "b"}},
    {"LoneLfAndCrSplitNothing", "a\nb\rc", {"a\nb\rc"}},
    {"CrLfAlone", "\r\n", {"", ""}},
    {"NulAndSpacesKept", std::string("x\0y\r\n z ", 8), {std::string("x\0y", 3), " z "}},
    {"LongerThanOneReadBlock", std::string(200000, 'q') + "\r\nend",
     {std::string(kMaxLineLength, 'q'), "end"}},  // a line is kept to its first 64 KiB
    {"CrLfAcrossTheLongLineCut", std::string(kMaxLineLength + 5, 'q') + "\r\n\r\nend",
     {std::string(kMaxLineLength, 'q'), "", "end"}},
};

// Collects every line in order; returning true asks ForEachLine for the next one.
std::vector<std::string> LinesOf(const std::string& path) {
    std::vector<std::string> lines;
    ForEachLine(path, [&](const std::string& line) {
        lines.push_back(line);
        return true;
    });
    return lines;
}

class ForEachLineTable : public ::testing::TestWithParam<LinesCase> {};

TEST_P(ForEachLineTable, SplitsAtCrLf) {
    const LinesCase& c = GetParam();
    testfiles::TempDir dir;
    testfiles::WriteFile(dir.path() / "LINES.TXT", c.content);
    EXPECT_EQ(LinesOf(" " + (dir / "LINES.TXT") + " "), c.expected);
}

INSTANTIATE_TEST_SUITE_P(CommonKeyValue, ForEachLineTable, ::testing::ValuesIn(kLinesCases),
                         tablecases::ByName{});

// Returning false stops the walk after that line, so "b" is seen and "c" never is.
TEST(CommonKeyValue, ForEachLineStopsWhenAsked) {
    testfiles::TempDir dir;
    testfiles::WriteFile(dir.path() / "LINES.TXT", std::string("a\r\nb\r\nc"));
    std::vector<std::string> seen;
    ForEachLine(dir / "LINES.TXT", [&](const std::string& line) {
        seen.push_back(line);
        return line != "b";
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

// A missing file, a directory and a blank path are all errors here, unlike in GetKeyValue.
TEST(CommonKeyValue, ForEachLineOfNoFileThrows) {
    testfiles::TempDir dir;
    const auto nothing = [](const std::string&) { return true; };
    EXPECT_THROW(ForEachLine(dir / "MISSING.TXT", nothing), FileError);
    EXPECT_THROW(ForEachLine(dir.text(), nothing), FileError) << "a directory is no file";
    EXPECT_THROW(ForEachLine("   ", nothing), FileError);
}

struct SplitCase {
    const char* name;
    std::string delimiter, text;
    std::int32_t limit, minimumCount;
    TextList expected;  // element 0 included
};

// In every row element 0 is "" and the pieces start at index 1. A positive limit caps the number
// of pieces and leaves the rest of the text in the last one; 0 or a negative limit means no cap.
// minimumCount pads with empty pieces, so "a" with a minimum of 4 gives "a" and three empty
// pieces. The delimiter is matched case-sensitively, left to right and without overlap, so "a===b"
// split at "==" gives "a" and "=b".
const SplitCase kSplitCases[] = {
    {"LimitTwoMinimumTwo", "=", "a=b=c", 2, 2, {"", "a", "b=c"}},
    {"NoLimit", "=", "a=b=c", 0, 0, {"", "a", "b", "c"}},
    {"NegativeLimitIsNone", "=", "a=b=c", -1, 0, {"", "a", "b", "c"}},
    {"LimitOne", "=", "a=b=c", 1, 0, {"", "a=b=c"}},
    {"LimitAboveTheCount", "=", "a=b=c", 5, 0, {"", "a", "b", "c"}},
    {"EmptyText", "=", "", 0, 0, {"", ""}},
    {"EmptyTextPadded", "=", "", 0, 2, {"", "", ""}},
    {"NoDelimiterPadded", "=", "systemid", 2, 2, {"", "systemid", ""}},
    {"DelimitersAtBothEnds", "=", "=a=", 0, 0, {"", "", "a", ""}},
    {"DelimiterAlone", "=", "=", 2, 2, {"", "", ""}},
    {"EmptyPieceBetween", ",", "a,,b", 0, 0, {"", "a", "", "b"}},
    {"LongDelimiterLeftToRight", "==", "a===b", 0, 0, {"", "a", "=b"}},
    {"DelimiterCaseSensitive", "x", "aXbxc", 0, 0, {"", "aXb", "c"}},
    {"MinimumAboveTheCount", "=", "a", 0, 4, {"", "a", "", "", ""}},
    {"CrLfOnly", "\r\n", "a\r\nb\nc\rd\r\n", 0, 0, {"", "a", "b\nc\rd", ""}},
};

class SplitTextTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextTable, Splits) {
    const SplitCase& c = GetParam();
    // Seven stale entries, more than any row expects, so the test shows that SplitText replaces
    // the list rather than writing over the front of it.
    TextList parts = {"stale", "stale", "stale", "stale", "stale", "stale", "stale"};
    SplitText(c.delimiter, c.text, parts, c.limit, c.minimumCount);
    EXPECT_EQ(parts, c.expected) << '"' << c.text << "\" at \"" << c.delimiter << "\" limit " << c.limit
                                 << " minimum " << c.minimumCount;
}

INSTANTIATE_TEST_SUITE_P(CommonText, SplitTextTable, ::testing::ValuesIn(kSplitCases), tablecases::ByName{});

}  // namespace
