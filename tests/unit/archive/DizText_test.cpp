// The text rules that make a description of FILE_ID.DIZ bytes.
#include <gtest/gtest.h>

#include "archive/Diz.h"

namespace {

struct TextCase {
    std::string name;
    std::string bytes;
    std::string text;       // the description
    std::string firstLine;  // for ShortDescription
};

std::ostream& operator<<(std::ostream& out, const TextCase& c) { return out << c.name; }

class ArchiveDizText : public testing::TestWithParam<TextCase> {};

TEST_P(ArchiveDizText, DizDescription) {
    const TextCase& c = GetParam();
    const archive::DizText d = archive::DizDescription(c.bytes);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.firstLine, c.firstLine);
}

const TextCase kTextCases[] = {
    // Line ends: CR, LF, CR LF and CR CR LF (a text-mode transfer's) each
    // end one line; every line ends CR LF.
    {"one_line_without_end", "Widgets", "Widgets\r\n", "Widgets"},
    {"crlf", "One\r\nTwo\r\n", "One\r\nTwo\r\n", "One"},
    {"lf", "One\nTwo\n", "One\r\nTwo\r\n", "One"},
    {"cr", "One\rTwo\r", "One\r\nTwo\r\n", "One"},
    {"lf_cr_is_two_ends", "One\n\rTwo", "One\r\n\r\nTwo\r\n", "One"},
    {"cr_cr_lf_is_one_end", "One\r\r\nTwo\r\r\n\r\r\nThree", "One\r\nTwo\r\n\r\nThree\r\n", "One"},
    {"cr_cr_without_lf_is_two_ends", "One\r\rTwo", "One\r\n\r\nTwo\r\n", "One"},
    {"mixed", "A\rB\nC\r\nD", "A\r\nB\r\nC\r\nD\r\n", "A"},
    // Spaces: trailing ones go, leading and inner ones stay; a tab is no
    // space.
    {"trailing_spaces", "One   \r\nTwo \r\n", "One\r\nTwo\r\n", "One"},
    {"leading_spaces_stay", "   Indented\r\n", "   Indented\r\n", "   Indented"},
    {"trailing_tab_stays", "One\t\r\n", "One\t\r\n", "One\t"},
    {"space_then_control_at_end", "One \x01 \x1a\r\n", "One\r\n", "One"},
    // Empty lines: dropped at both ends, kept inside.
    {"leading_empty_lines", "\r\n\r\n\nFirst\r\nSecond", "First\r\nSecond\r\n", "First"},
    {"trailing_empty_lines", "First\r\n\r\n\r\n\r", "First\r\n", "First"},
    {"inner_empty_lines_stay", "A\r\n\r\n\r\nB", "A\r\n\r\n\r\nB\r\n", "A"},
    {"space_lines_are_empty", "   \r\n  \r\nText\r\n \r\n", "Text\r\n", "Text"},
    {"control_lines_are_empty", "\x1b\x07\r\nText\r\n\x1a", "Text\r\n", "Text"},
    {"first_line_after_blank_lines", "\r\n   \r\n  Title  \r\nBody", "  Title\r\nBody\r\n", "  Title"},
    // Control bytes: C0 and DEL go, TAB stays, code page bytes stay.
    {"escape_sequences", "\x1b[1;33mBright\x1b[0m", "[1;33mBright[0m\r\n", "[1;33mBright[0m"},
    {"nul_bel_del", std::string("A\0B\x07" "C\x7f" "D", 7), "ABCD\r\n", "ABCD"},
    {"form_feed_and_vertical_tab", "A\x0c" "B\x0b" "C", "ABC\r\n", "ABC"},
    {"dos_end_of_file", "Text\r\n\x1a", "Text\r\n", "Text"},
    // The text ends at the first Ctrl-Z: a SAUCE record after it is an
    // editor's, not the author's.
    {"sauce_after_end_of_file", "Text\r\n\x1aSAUCE00Title of the piece      Author", "Text\r\n", "Text"},
    {"end_of_file_mid_line", "Te\x1axt\r\nMore", "Te\r\n", "Te"},
    {"tab_inside", "Name:\tWidgets", "Name:\tWidgets\r\n", "Name:\tWidgets"},
    {"code_page_bytes", "\xc9\xcd\xbb \x80\x9b\xa0\xff", "\xc9\xcd\xbb \x80\x9b\xa0\xff\r\n",
     "\xc9\xcd\xbb \x80\x9b\xa0\xff"},
    {"non_breaking_space_is_no_space", "Text\xff", "Text\xff\r\n", "Text\xff"},
    // Nothing left.
    {"empty", "", "", ""},
    {"only_line_ends", "\r\n\n\r", "", ""},
    {"only_spaces_and_controls", std::string("  \x1a\0 \r\n \x1b", 9), "", ""},
    {"only_blanks_and_tabs", " \t \r\n\t\r\n  \t", "", ""},
    // The text is the uploader's: nothing in it is replaced.
    {"placeholders_stay", "Made $date at $time\r\n", "Made $date at $time\r\n", "Made $date at $time"},
};

INSTANTIATE_TEST_SUITE_P(Texts, ArchiveDizText, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

}  // namespace
