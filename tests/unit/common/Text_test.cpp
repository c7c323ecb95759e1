#include <gtest/gtest.h>

#include "TableCases.h"
#include "common/KeyValue.h"
#include "common/Text.h"

using namespace modCommonFunctions;

namespace {

struct TrimCase {
    const char* name;
    std::string text, trimmed, removed;
};

const TrimCase kTrimCases[] = {
    {"Empty", "", "", ""},
    {"SpacesOnly", "    ", "", ""},
    {"InnerSpaceKeptByTrim", "  A B  ", "A B", "AB"},
    {"TabsStay", "\tA \t", "\tA \t", "\tA\t"},
    {"NulStays", std::string(" \0X ", 4), std::string("\0X", 2), std::string("\0X", 2)},
    {"Path", " C:\\BBS DATA\\ ", "C:\\BBS DATA\\", "C:\\BBSDATA\\"},
};

class TrimSpacesTable : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimSpacesTable, TouchesSpacesOnly) {
    const TrimCase& c = GetParam();
    EXPECT_EQ(TrimSpaces(c.text), c.trimmed) << '"' << c.text << '"';
    EXPECT_EQ(RemoveSpaces(c.text), c.removed) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(CommonText, TrimSpacesTable, ::testing::ValuesIn(kTrimCases), tablecases::ByName{});

struct ReplaceCase {
    const char* name;
    std::string text, find, replacement, expected;
};

const ReplaceCase kReplaceCases[] = {
    {"EveryOccurrence", "$date and $date", "$date", "06/28/2013", "06/28/2013 and 06/28/2013"},
    {"NoWordBoundaries", "up$dated", "$date", "X", "upXd"},
    {"CaseSensitive", "$DATE $Date", "$date", "X", "$DATE $Date"},
    {"NoRescanOfWhatCameIn", "$date", "$date", "[$date]", "[$date]"},
    {"ReplacementHoldsTheFind", "$time$time", "$time", "$time$time", "$time$time$time$time"},
    {"NoOverlap", "aaaa", "aa", "a", "aa"},
    {"LeftToRight", "aaa", "aa", "b", "ba"},
    {"NothingTrimmed", "  $date  ", "$date", " x ", "   x   "},
    {"NoPlaceholder", "no placeholder", "$date", "X", "no placeholder"},
    {"EmptyText", "", "$date", "X", ""},
    {"EmptyFind", "text", "", "X", "text"},
    {"EmptyReplacement", "$date", "$date", "", ""},
};

class ReplaceTextTable : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceTextTable, Replaces) {
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(ReplaceText(c.text, c.find, c.replacement), c.expected)
        << '"' << c.text << "\" find \"" << c.find << '"';
}

INSTANTIATE_TEST_SUITE_P(CommonText, ReplaceTextTable, ::testing::ValuesIn(kReplaceCases), tablecases::ByName{});

struct SplitCase {
    const char* name;
    std::string delimiter, text;
    std::int32_t limit, minimumCount;
    TextList expected;  // element 0 included
};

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
    TextList parts = {"stale", "stale", "stale", "stale", "stale", "stale", "stale"};
    SplitText(c.delimiter, c.text, parts, c.limit, c.minimumCount);
    EXPECT_EQ(parts, c.expected) << '"' << c.text << "\" at \"" << c.delimiter << "\" limit " << c.limit
                                 << " minimum " << c.minimumCount;
}

INSTANTIATE_TEST_SUITE_P(CommonText, SplitTextTable, ::testing::ValuesIn(kSplitCases), tablecases::ByName{});

}  // namespace
