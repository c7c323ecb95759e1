// Reading a list of file descriptions: both forms and how a list's form is
// told, the lines that are problems, the lists that are refused, and a long
// list.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "TableCases.h"
#include "TestFiles.h"
#include "common/Failure.h"
#include "platform/fault_seam.h"
#include "platform/platform.h"
#include "startup/DescriptionList.h"

namespace desclist_test {

using namespace std::string_literals;
using modStartup::ListForm;

struct Listed {
    std::uint64_t line;
    std::string name;
    std::string text;
};

struct Trouble {
    std::uint64_t line;
    std::string says;  // a part of the reason
};

struct ListCase {
    std::string name;
    std::string file;  // the list's file name
    std::string bytes;
    ListForm form;
    std::vector<Listed> entries;
    std::vector<Trouble> problems = {};
    unsigned codePage = 0;  // 0: no double-byte characters
};

std::ostream& operator<<(std::ostream& out, const ListCase& c) { return out << c.name; }

constexpr ListForm kIon = ListForm::DescriptIon;
constexpr ListForm kBbs = ListForm::FilesBbs;

std::string Repeated(const std::string& text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

// A line that is a problem between two that are not.
ListCase Between(std::string name, std::string bad, std::string says, std::string file = "DESCRIPT.ION") {
    const ListForm form = file == "FILES.BBS" ? kBbs : kIon;
    return {std::move(name),
            std::move(file),
            "A.ZIP one\r\n" + bad + "\r\nC.ZIP three\r\n",
            form,
            {{1, "A.ZIP", "one"}, {3, "C.ZIP", "three"}},
            {{2, std::move(says)}}};
}

std::vector<ListCase> Cases() {
    std::vector<ListCase> cases = {
        // DESCRIPT.ION: line ends, the end of the list, Ctrl-D.
        {"ion_crlf", "DESCRIPT.ION", "A.ZIP First file\r\nB.ZIP Second file\r\n", kIon,
         {{1, "A.ZIP", "First file"}, {2, "B.ZIP", "Second file"}}},
        {"ion_lf_last_line_without_end", "DESCRIPT.ION", "A.ZIP One\nB.ZIP Two", kIon,
         {{1, "A.ZIP", "One"}, {2, "B.ZIP", "Two"}}},
        {"ion_cr_cr_lf", "DESCRIPT.ION", "A.ZIP One\r\r\nB.ZIP Two\r", kIon,
         {{1, "A.ZIP", "One"}, {2, "B.ZIP", "Two"}}},
        {"ion_ctrl_z_ends_the_list", "DESCRIPT.ION", "A.ZIP One\r\n\x1a" "B.ZIP Two\r\n", kIon, {{1, "A.ZIP", "One"}}},
        {"ion_ctrl_z_mid_line", "DESCRIPT.ION", "A.ZIP One\r\nB.ZIP Tw\x1ao\r\n", kIon,
         {{1, "A.ZIP", "One"}, {2, "B.ZIP", "Tw"}}},
        {"ion_ctrl_d_tail_is_no_text", "DESCRIPT.ION",
         "A.ZIP Desc  \x04\xc2 extra\0data\x07\r\nB.ZIP\x04tail\r\nC.ZIP Three"s, kIon,
         {{1, "A.ZIP", "Desc"}, {2, "B.ZIP", ""}, {3, "C.ZIP", "Three"}}},
        // Names and descriptions.
        {"ion_quoted_names", "DESCRIPT.ION",
         "\"my file.zip\" A description\r\n\"x y.zip\"\r\n\"z.zip\"\t Tabbed\r\n", kIon,
         {{1, "my file.zip", "A description"}, {2, "x y.zip", ""}, {3, "z.zip", "Tabbed"}}},
        {"ion_blanks_around_description", "DESCRIPT.ION", "A.ZIP \t  Spaced  out \t\r\nB.ZIP\tTabbed\r\nC.ZIP   \r\n",
         kIon, {{1, "A.ZIP", "Spaced  out"}, {2, "B.ZIP", "Tabbed"}, {3, "C.ZIP", ""}}},
        {"ion_empty_and_blank_lines", "DESCRIPT.ION", "\r\nA.ZIP x\r\n \t \r\n\r\nB.ZIP y", kIon,
         {{2, "A.ZIP", "x"}, {5, "B.ZIP", "y"}}},
        {"ion_code_page_bytes_and_placeholders", "DESCRIPT.ION", "\x8e\x84.ZIP \xc9\xcd\xbb \x80\xff $date\r\n", kIon,
         {{1, "\x8e\x84.ZIP", "\xc9\xcd\xbb \x80\xff $date"}}},
        {"ion_name_case_kept", "DESCRIPT.ION", "ReadMe.Txt Mixed\r\n", kIon, {{1, "ReadMe.Txt", "Mixed"}}},
        {"ion_empty_list", "DESCRIPT.ION", "", kIon, {}},
        {"ion_longest_line", "DESCRIPT.ION", "A.ZIP " + std::string(modStartup::kMaxListLine - 6, 'x'), kIon,
         {{1, "A.ZIP", std::string(modStartup::kMaxListLine - 6, 'x')}}},
        // First wins; a later line in any case is a problem.
        {"ion_listed_twice", "DESCRIPT.ION", "A.ZIP first\r\na.zip second\r\nB.ZIP x\r\nA.Zip third\r\n", kIon,
         {{1, "A.ZIP", "first"}, {3, "B.ZIP", "x"}},
         {{2, "listed before, on line 1"}, {4, "listed before, on line 1"}}},
        // FILES.BBS's continuation lines read in DESCRIPT.ION form.
        {"ion_white_space_first", "DESCRIPT.ION", "A.ZIP x\r\n  B.ZIP y\r\n  | z\r\n", kIon, {{1, "A.ZIP", "x"}},
         {{2, "white space"}, {3, "white space"}}},

        // FILES.BBS: continuation lines.
        {"bbs_continuations", "FILES.BBS",
         "A.ZIP First line\r\n   | second\r\n\t+ third\r\n     bare fourth  \r\n \t|\tfifth\r\nB.ZIP One\r\n", kBbs,
         {{1, "A.ZIP", "First line\r\nsecond\r\nthird\r\nbare fourth\r\nfifth"}, {6, "B.ZIP", "One"}}},
        {"bbs_one_mark_only", "FILES.BBS", "A.ZIP One\r\n  || two\r\n  + | three\r\n  |+four", kBbs,
         {{1, "A.ZIP", "One\r\n| two\r\n| three\r\n+four"}}},
        {"bbs_description_only_below_the_name", "FILES.BBS", "A.ZIP\r\n  | Only line\r\nB.ZIP\r\n", kBbs,
         {{1, "A.ZIP", "Only line"}, {3, "B.ZIP", ""}}},
        {"bbs_empty_lines_inside_stay", "FILES.BBS", "A.ZIP\r\n  |\r\n  | One\r\n  |\r\n  + Three\r\n  |   \r\n  |\r\n",
         kBbs, {{1, "A.ZIP", "One\r\n\r\nThree"}}},
        {"bbs_tab_after_name_and_lf", "FILES.BBS", "A.ZIP\tOne\n\t| Two\nB.ZIP Three", kBbs,
         {{1, "A.ZIP", "One\r\nTwo"}, {3, "B.ZIP", "Three"}}},
        {"bbs_quoted_name", "FILES.BBS", "\"my file.zip\" Desc\r\n  | more\r\n", kBbs,
         {{1, "my file.zip", "Desc\r\nmore"}}},
        // Lines of no file, and what ends an entry.
        {"bbs_comments_and_separators", "FILES.BBS",
         "; a comment\r\n-- Games --\r\n===========\r\n*** New files ***\r\n~~~\r\nA.ZIP One\r\n", kBbs,
         {{6, "A.ZIP", "One"}}},
        {"bbs_heading_before_any_entry", "FILES.BBS", "   Our files\r\n  | more header\r\nA.ZIP One\r\n", kBbs,
         {{3, "A.ZIP", "One"}}},
        {"bbs_comment_ends_the_entry", "FILES.BBS", "A.ZIP One\r\n; note\r\n  | orphan\r\nB.ZIP Two\r\n", kBbs,
         {{1, "A.ZIP", "One"}, {4, "B.ZIP", "Two"}}},
        {"bbs_empty_line_ends_the_entry", "FILES.BBS",
         "A.ZIP One\r\n\r\n  | orphan\r\nB.ZIP Two\r\n   \r\n  | orphan\r\n", kBbs,
         {{1, "A.ZIP", "One"}, {4, "B.ZIP", "Two"}}},
        {"bbs_names_like_comments_that_are_not", "FILES.BBS", "A-B.ZIP dash\r\n==.ZIP two\r\n#1.ZIP hash\r\n", kBbs,
         {{1, "A-B.ZIP", "dash"}, {2, "==.ZIP", "two"}, {3, "#1.ZIP", "hash"}}},
        // A skipped entry takes its continuation lines with it.
        {"bbs_bad_name_takes_its_lines", "FILES.BBS", "A.ZIP One\r\n..\\X.ZIP Bad\r\n  | its line\r\nB.ZIP Two\r\n",
         kBbs, {{1, "A.ZIP", "One"}, {4, "B.ZIP", "Two"}}, {{2, "holds a path"}}},
        {"bbs_second_listing_takes_its_lines", "FILES.BBS", "A.ZIP One\r\n  | a2\r\na.zip dup\r\n  | dup2\r\n", kBbs,
         {{1, "A.ZIP", "One\r\na2"}}, {{3, "listed before, on line 1"}}},
        {"bbs_control_in_a_continuation", "FILES.BBS",
         "A.ZIP One\r\n  | t\0wo\r\n  | three\r\nB.ZIP b\r\nC.ZIP c\r\n"s, kBbs,
         {{1, "A.ZIP", "One\r\nthree"}, {4, "B.ZIP", "b"}, {5, "C.ZIP", "c"}}, {{2, "control byte"}}},
        {"bbs_description_at_its_longest", "FILES.BBS",
         "A.ZIP " + std::string(20000, 'a') + "\r\n  | " + std::string(9998, 'b') + "\r\n  | c\r\n  | d\r\nB.ZIP x\r\n",
         kBbs, {{1, "A.ZIP", std::string(20000, 'a') + "\r\n" + std::string(9998, 'b')}, {5, "B.ZIP", "x"}},
         {{3, "longer than 30000 bytes"}}},

        // The form by name, in any case and behind a path: it wins over
        // the marks of the other form.
        {"name_files_bbs_any_case", "Files.Bbs", "\"a b.zip\" x\r\n  | y\r\n", kBbs, {{1, "a b.zip", "x\r\ny"}}},
        {"name_descript_ion_any_case", "descript.ion", "A.ZIP x\r\n; y z\r\n", kIon,
         {{1, "A.ZIP", "x"}, {2, ";", "y z"}}},
        // The form by content: the first mark decides.
        {"content_quote", "LIST.TXT", "\"a b.zip\" x\r\n  | y\r\n", kIon, {{1, "a b.zip", "x"}}, {{2, "white space"}}},
        {"content_ctrl_d", "LIST.TXT", "A.ZIP x\x04t\r\n  | y\r\n", kIon, {{1, "A.ZIP", "x"}}, {{2, "white space"}}},
        {"content_bar", "LIST.TXT", "A.ZIP x\r\n  | y\r\n\"b c.zip\" z\r\n", kBbs,
         {{1, "A.ZIP", "x\r\ny"}, {3, "b c.zip", "z"}}},
        {"content_bare_white_space", "LIST.TXT", "A.ZIP x\r\n   y\r\n", kBbs, {{1, "A.ZIP", "x\r\ny"}}},
        {"content_semicolon", "LIST.TXT", "; Our files\r\nA.ZIP x\r\n", kBbs, {{2, "A.ZIP", "x"}}},
        {"content_none_reads_descript_ion", "LIST.TXT", "A.ZIP x\r\n\r\n \r\nB.ZIP y\r\n", kIon,
         {{1, "A.ZIP", "x"}, {4, "B.ZIP", "y"}}},
        {"content_control_line_bears_no_mark", "LIST.TXT", "A.ZIP x\r\n \x01 | y\r\n  | z\r\nB.ZIP w\r\n", kBbs,
         {{1, "A.ZIP", "x\r\nz"}, {4, "B.ZIP", "w"}}, {{2, "control byte"}}},
        {"content_mark_far_down", "LIST.TXT", "Q.ZIP q\r\n" + Repeated("\r\n", 150) + "  | y\r\n", kBbs,
         {{1, "Q.ZIP", "q"}}},

        // Double-byte names: a second byte is no separator.
        {"code_page_932_trail_bytes", "DESCRIPT.ION", "\x83\x5c.ZIP so\r\n\x83\x7c.ZIP bar\r\n", kIon,
         {{1, "\x83\x5c.ZIP", "so"}, {2, "\x83\x7c.ZIP", "bar"}}, {}, 932},
        {"no_code_page_trail_bytes_are_characters", "DESCRIPT.ION", "\x83\x5c.ZIP so\r\n\x83\x7c.ZIP bar\r\n", kIon, {},
         {{1, "holds a path"}, {2, "no file name has"}}},
    };
    // Lines that cannot be read.
    const std::pair<const char*, std::string> kControlLines[] = {
        {"nul", "B.ZIP t\0wo"s},
        {"bell", "B.ZIP bell\x07"},
        {"escape", "B.ZIP \x1b[1mbold"},
        {"delete", "B.ZIP del\x7f"},
        {"cr_inside", "B.ZIP lone\rcr"},
        {"nul_in_name", "B\0.ZIP x"s},
    };
    for (const auto& [name, line] : kControlLines)
        cases.push_back(Between(std::string("control_") + name, line, "control byte"));
    cases.push_back(Between("line_too_long", "B.ZIP " + std::string(modStartup::kMaxListLine - 5, 'x'),
                            "longer than 30000 bytes"));
    cases.push_back(Between("quote_not_closed", "\"b b.zip x", "not closed"));
    cases.push_back(Between("quote_followed_by_text", "\"b b.zip\"x desc", "not followed by white space"));
    cases.push_back(Between("quoted_name_empty", "\"\" desc", "empty"));

    // Names that would reach outside the folder or are no file's name.
    const std::pair<const char*, const char*> kBadNames[] = {
        {"parent_backslash", "..\\UP.ZIP"}, {"parent_slash", "../UP.ZIP"},  {"sub_folder", "SUB\\A.ZIP"},
        {"root", "\\A.ZIP"},                {"drive", "C:A.ZIP"},           {"drive_root", "C:\\A.ZIP"},
        {"stream", "A.ZIP:S"},              {"dot", "."},                   {"dot_dot", ".."},
        {"dots", "..."},                    {"quoted_dots", "\". .\""},     {"star", "A*.ZIP"},
        {"question", "A?.ZIP"},             {"angle", "A<B.ZIP"},           {"pipe", "A|B.ZIP"},
        {"quote_inside", "A\"B.ZIP"},       {"quoted_path", "\"x\\y z.zip\""},
    };
    const std::pair<const char*, const char*> kSays[] = {
        {":", "holds a colon"}, {"\\", "holds a path"}, {"/", "holds a path"}, {"*", "no file name has"},
        {"?", "no file name has"}, {"<", "no file name has"}, {"|", "no file name has"}, {"A\"", "no file name has"},
    };
    for (const auto& [name, bad] : kBadNames) {
        std::string says = "only dots and spaces";
        for (const auto& [mark, reason] : kSays)
            if (std::string(bad).find(mark) != std::string::npos) {
                says = reason;
                break;
            }
        cases.push_back(Between(std::string("name_") + name, std::string(bad) + " desc", says));
        // "..." begins a separator line there.
        if (std::string(bad) != "...")
            cases.push_back(Between(std::string("bbs_name_") + name, std::string(bad) + " desc", says, "FILES.BBS"));
    }
    return cases;
}

class DescriptionListCases : public testing::TestWithParam<ListCase> {
protected:
    testfiles::TempDir dir;
};

TEST_P(DescriptionListCases, Reads) {
    const ListCase& c = GetParam();
    testfiles::WriteFile(dir.path() / c.file, c.bytes);
    const modStartup::DescriptionList list = modStartup::ReadDescriptionList(
        dir / c.file, c.codePage ? plat::LeadBytesOf(c.codePage) : plat::LeadBytes{});

    EXPECT_EQ(list.form, c.form);
    ASSERT_EQ(list.entries.size(), c.entries.size());
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        const modStartup::ListedDescription& got = list.entries[i];
        const Listed& want = c.entries[i];
        EXPECT_EQ(got.line, want.line) << want.name;
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.text, want.text) << want.name;
        EXPECT_EQ(got.firstLine, want.text.substr(0, want.text.find("\r\n"))) << want.name;
        EXPECT_EQ(modStartup::ListedFor(list, want.name), &got) << want.name;
    }
    ASSERT_EQ(list.problems.size(), c.problems.size());
    for (std::size_t i = 0; i < c.problems.size(); ++i) {
        EXPECT_EQ(list.problems[i].line, c.problems[i].line) << list.problems[i].reason;
        EXPECT_NE(list.problems[i].reason.find(c.problems[i].says), std::string::npos) << list.problems[i].reason;
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, DescriptionListCases, testing::ValuesIn(Cases()), tablecases::ByName());

// Binary lists are refused whole; a text list with a few unreadable lines
// is read, each of them a problem.
struct BinaryCase {
    std::string name;
    std::string bytes;
    bool refused;
    std::size_t problems = 0;
};

std::ostream& operator<<(std::ostream& out, const BinaryCase& c) { return out << c.name; }

const std::string kGood = "A.ZIP good\r\n";
const std::string kBad = "B.ZIP b\0d\r\n"s;

std::string Numbered(const std::string& line, std::size_t times, std::size_t from) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%05zu", from + i);
        out += name + line.substr(1);
    }
    return out;
}

const BinaryCase kBinaryCases[] = {
    {"one_line_with_nul", "\0\0\0\x01\x02"s, true},
    {"nul_in_every_line", Numbered(kBad, 3, 0), true},
    {"utf16", "A\0.\0Z\0I\0P\0 \0x\0\r\0\n\0B\0.\0Z\0I\0P\0 \0y\0\r\0\n\0"s, true},
    {"more_than_half", Numbered(kGood, 2, 0) + Numbered(kBad, 3, 2), true},
    {"half_is_text", Numbered(kGood, 3, 0) + Numbered(kBad, 3, 3), false, 3},
    {"more_than_a_few_among_many", Numbered(kGood, 90, 0) + Numbered(kBad, 5, 90), true},
    {"a_few_among_many", Numbered(kGood, 90, 0) + Numbered(kBad, 4, 90), false, 4},
    {"many_after_the_first_lines", Numbered(kGood, 100, 0) + Numbered(kBad, 50, 100), false, 50},
    {"control_bytes_behind_ctrl_d", "A.ZIP x\x04\0\x01\x02\r\n"s + Numbered("B.ZIP y\x04\0\0\r\n"s, 9, 1), false},
};

class DescriptionListBinary : public testing::TestWithParam<BinaryCase> {
protected:
    testfiles::TempDir dir;
};

TEST_P(DescriptionListBinary, RefusedOrRead) {
    const BinaryCase& c = GetParam();
    testfiles::WriteFile(dir.path() / "LIST.TXT", c.bytes);
    if (c.refused) {
        try {
            modStartup::ReadDescriptionList(dir / "LIST.TXT", plat::LeadBytes{});
            FAIL() << "read";
        } catch (const Refusal& refusal) {
            const std::string says = refusal.what();
            EXPECT_NE(says.find(dir / "LIST.TXT"), std::string::npos) << says;
            EXPECT_NE(says.find("not text"), std::string::npos) << says;
        }
        return;
    }
    const modStartup::DescriptionList list = modStartup::ReadDescriptionList(dir / "LIST.TXT", plat::LeadBytes{});
    EXPECT_EQ(list.problems.size(), c.problems);
    for (const modStartup::ListProblem& p : list.problems) EXPECT_NE(p.reason.find("control byte"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Lists, DescriptionListBinary, testing::ValuesIn(kBinaryCases), tablecases::ByName());

// What is no list file at all: a folder, a device, a name with nothing
// there, a file the system will not open or read.
class DescriptionListRefused : public testing::Test {
protected:
    void TearDown() override { plat::seam::ClearAll(); }
    // The failure's text, which names the list; empty when none was thrown.
    template <class Failure>
    std::string FailureOf(const std::string& path) {
        try {
            modStartup::ReadDescriptionList(path);
        } catch (const Failure& failure) {
            const std::string says = failure.what();
            EXPECT_NE(says.find(path), std::string::npos) << says;
            return says;
        }
        return {};
    }
    testfiles::TempDir dir;
};

TEST_F(DescriptionListRefused, FolderOrDevice) {
    EXPECT_NE(FailureOf<Refusal>(dir.text()).find("is a folder"), std::string::npos);
#ifdef _WIN32
    const std::string device = dir / "NUL";
#else
    const std::string device = "/dev/null";
#endif
    EXPECT_NE(FailureOf<Refusal>(device).find("no regular file"), std::string::npos);
}

TEST_F(DescriptionListRefused, WhatTheSystemRefuses) {
    EXPECT_NE(FailureOf<FileError>(dir / "NONE.TXT"), "") << "no such file";
    EXPECT_NE(FailureOf<FileError>(dir / "NOWHERE\\LIST.TXT").find("cannot be reached"), std::string::npos);

    testfiles::WriteFile(dir.path() / "LIST.TXT", Numbered("A.ZIP x\r\n", 20000, 0));
    // The open; the first read; a read in the middle of the list.
    const std::pair<const char*, std::uint32_t> kFaults[] = {{"open", 1}, {"read", 1}, {"read", 3}};
    for (const auto& [call, nth] : kFaults) {
        plat::seam::ClearAll();
        plat::seam::FaultSpec fault;
        fault.calls = {call};
        fault.pathContains = "LIST.TXT";
        fault.nth = nth;
        fault.fault = plat::seam::Fault::AccessDenied;
        const plat::seam::FaultId id = plat::seam::Install(fault);
        EXPECT_NE(FailureOf<FileError>(dir / "LIST.TXT"), "") << call << " " << nth;
        EXPECT_EQ(plat::seam::Hits(id), 1u) << call << " " << nth;
    }
}

// A long list: read a block at a time, a CR LF split between two blocks,
// every name found in another letter case, and all of it quickly.
TEST(DescriptionListLong, TwentyThousandLines) {
    testfiles::TempDir dir;
    std::string bytes;
    std::size_t split = 0;  // the line whose CR ends a block
    const std::size_t count = 20000;
    for (std::size_t i = 0; i < count; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "File%05zu.zip Description of file %zu\r\n", i, i);
        std::string text = line;
        if (!split && bytes.size() + 200 > modStartup::kListBlockSize) {
            split = i;
            text = text.substr(0, 14) + std::string(modStartup::kListBlockSize - 1 - bytes.size() - 14, 'd') + "\r\n";
        }
        bytes += text;
    }
    ASSERT_EQ(bytes[modStartup::kListBlockSize - 1], '\r');
    ASSERT_EQ(bytes[modStartup::kListBlockSize], '\n');
    testfiles::WriteFile(dir.path() / "DESCRIPT.ION", bytes);

    const auto start = std::chrono::steady_clock::now();
    const modStartup::DescriptionList list = modStartup::ReadDescriptionList(dir / "DESCRIPT.ION");
    ASSERT_EQ(list.entries.size(), count);
    EXPECT_TRUE(list.problems.empty());
    for (std::size_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "FILE%05zu.ZIP", i);
        const modStartup::ListedDescription* found = modStartup::ListedFor(list, name);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(found->line, i + 1);
        if (i == split)
            EXPECT_EQ(found->text, std::string(found->text.size(), 'd'));
        else
            EXPECT_EQ(found->text, "Description of file " + std::to_string(i));
    }
    EXPECT_EQ(modStartup::ListedFor(list, "FILE20000.ZIP"), nullptr);
    EXPECT_EQ(modStartup::ListedFor(list, "FILE0000.ZIP"), nullptr);
    const auto took = std::chrono::steady_clock::now() - start;
    // About a tenth of a second; a lookup that walked the list, or a read
    // a byte a call, would take many.
    EXPECT_LT(took, std::chrono::seconds(5));
}

}  // namespace desclist_test
