/*
 * Checks TrimSpaces and RemoveSpaces on the same inputs, and ReplaceText with a find string and a
 * replacement, each as a table whose rows become tests named by tablecases::ByName.
 */
#include <gtest/gtest.h>

#include "TableCases.h"
#include "common/Text.h"

using namespace modCommonFunctions;

namespace {

struct TrimCase {
    const char* name;
    std::string text, trimmed, removed;
};

// Only the space character counts: tabs and an embedded NUL stay. TrimSpaces drops spaces at both
// ends and RemoveSpaces drops every space, so "  A B  " becomes "A B" and "AB".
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

// ReplaceText scans left to right, replaces each match and resumes after it without rescanning the
// inserted text, so "aaaa" with "aa" replaced by "a" gives "aa", not "a". An empty find string
// leaves the text unchanged, and matching is case-sensitive with no word boundaries.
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

}  // namespace
