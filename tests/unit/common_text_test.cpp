/*
 * Checks TrimSpaces, RemoveSpaces, ReplaceText and SplitText, each from a local table of cases run
 * in a single loop.
 */
#include <gtest/gtest.h>

#include "common/modCommonFunctions.h"

using namespace modCommonFunctions;

TEST(CommonText, TrimSpacesTouchesSpacesOnly) {
    struct Case {
        std::string text, trimmed, removed;
    };
    const Case cases[] = {
        {"", "", ""},
        {"    ", "", ""},
        {"  A B  ", "A B", "AB"},
        {"\tA \t", "\tA \t", "\tA\t"},
        {std::string(" \0X ", 4), std::string("\0X", 2), std::string("\0X", 2)},
        {" C:\\BBS DATA\\ ", "C:\\BBS DATA\\", "C:\\BBSDATA\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrimSpaces(c.text), c.trimmed) << '"' << c.text << '"';
        EXPECT_EQ(RemoveSpaces(c.text), c.removed) << '"' << c.text << '"';
    }
}

// Matches are found left to right, case-sensitively and without overlap, and scanning resumes
// after each match without rescanning the inserted text. For example, "aaa" with "aa" replaced by
// "b" gives "ba". An empty find string changes nothing.
TEST(CommonText, ReplaceText) {
    struct Case {
        std::string text, find, replacement, expected;
    };
    const Case cases[] = {
        {"$date and $date", "$date", "06/28/2013", "06/28/2013 and 06/28/2013"},
        {"up$dated", "$date", "X", "upXd"},                 // no word boundaries
        {"$DATE $Date", "$date", "X", "$DATE $Date"},       // case-sensitive
        {"$date", "$date", "[$date]", "[$date]"},           // no re-scan of what came in
        {"$time$time", "$time", "$time$time", "$time$time$time$time"},
        {"aaaa", "aa", "a", "aa"},                          // no overlap
        {"aaa", "aa", "b", "ba"},
        {"  $date  ", "$date", " x ", "   x   "},          // nothing trimmed
        {"no placeholder", "$date", "X", "no placeholder"},
        {"", "$date", "X", ""},
        {"text", "", "X", "text"},
        {"$date", "$date", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceText(c.text, c.find, c.replacement), c.expected)
            << '"' << c.text << "\" find \"" << c.find << '"';
}

// Element 0 stays "" and the pieces start at index 1. A positive limit caps the number of pieces
// and leaves the rest in the last one, while 0 or less means no cap; minimumCount pads with empty
// pieces. For example, "a=b=c" with a limit of 2 gives "a" and "b=c", and "a" with a minimum of 4
// gives "a" plus three empty pieces.
TEST(CommonText, SplitText) {
    struct Case {
        std::string delimiter, text;
        std::int32_t limit, minimumCount;
        TextList expected;  // element 0 included
    };
    const Case cases[] = {
        {"=", "a=b=c", 2, 2, {"", "a", "b=c"}},
        {"=", "a=b=c", 0, 0, {"", "a", "b", "c"}},
        {"=", "a=b=c", -1, 0, {"", "a", "b", "c"}},
        {"=", "a=b=c", 1, 0, {"", "a=b=c"}},
        {"=", "a=b=c", 5, 0, {"", "a", "b", "c"}},
        {"=", "", 0, 0, {"", ""}},
        {"=", "", 0, 2, {"", "", ""}},
        {"=", "systemid", 2, 2, {"", "systemid", ""}},
        {"=", "=a=", 0, 0, {"", "", "a", ""}},
        {"=", "=", 2, 2, {"", "", ""}},
        {",", "a,,b", 0, 0, {"", "a", "", "b"}},
        {"==", "a===b", 0, 0, {"", "a", "=b"}},
        {"x", "aXbxc", 0, 0, {"", "aXb", "c"}},
        {"=", "a", 0, 4, {"", "a", "", "", ""}},
        {"\r\n", "a\r\nb\nc\rd\r\n", 0, 0, {"", "a", "b\nc\rd", ""}},
    };
    for (const Case& c : cases) {
        // Seven stale entries, more than any case expects, show that SplitText replaces the list's
        // contents rather than writing over its front; every call is also expected to return true.
        TextList parts = {"stale", "stale", "stale", "stale", "stale", "stale", "stale"};
        EXPECT_TRUE(SplitText(c.delimiter, c.text, parts, c.limit, c.minimumCount));
        EXPECT_EQ(parts, c.expected) << '"' << c.text << "\" at \"" << c.delimiter << "\" limit " << c.limit
                                     << " minimum " << c.minimumCount;
    }
}
