#include <gtest/gtest.h>

#include "TableCases.h"
#include "common/CmdArg.h"

namespace {

using modCommonFunctions::GetCmdArg;

struct CmdArgCase {
    const char* name;
    const char* line;
    const char* option;
    bool noDefault;
    const char* want;
};

const CmdArgCase kCmdArgCases[] = {
    {"Value", "/FILE=A.ZIP /DB=UPLOADS", "/FILE", false, "A.ZIP"},
    {"NamesInAnyCase", "/file=a.zip /db=uploads", "/DB", false, "uploads"},
    {"SlashOfTheNameOptional", "/FILE=A.ZIP", "file", false, "A.ZIP"},
    {"ValueTrimmed", "  /FILE=  A.ZIP  ", "/FILE", false, "A.ZIP"},
    {"BareSwitch", "/MOVE /FILE=X", "/MOVE", false, "1"},
    {"BareSwitchNoDefault", "/MOVE /FILE=X", "/MOVE", true, ""},
    {"EmptyValueCountsAsPresent", "/FILE= /DB=X", "/FILE", false, "1"},
    {"EmptyValueNoDefault", "/DESC=", "/DESC", true, ""},
    {"SpaceBeforeEqualsIsBareSwitch", "/DESC hello", "/DESC", false, "1"},
    {"SpaceBeforeLaterEquals", "/DESC hello=x", "/DESC", false, "1"},
    {"ValueWithSpaces", "/DESC=hello world", "/DESC", false, "hello world"},
    {"ValueRunsPastFurtherEquals", "/DESC=a=b c", "/DESC", false, "a=b c"},
    {"SpaceSlashEndsAValue", "/DESC=a /b", "/DESC", false, "a"},
    {"SlashAloneDoesNot", "/DESC=a/b", "/DESC", false, "a/b"},
    {"FirstOccurrenceWins", "/DB=A /DB=B", "/DB", false, "A"},
    {"ShorterNameNoMatch", "/V", "/VER", false, ""},
    {"LongerNameNoMatch", "/VERSION", "/VER", false, ""},
    {"TextBeforeTheFirstOption", "MOVE /FILE=X.ZIP /DB=D", "/MOVE", false, "1"},
    {"TextBeforeWithEquals", "X=1 /FILE=Y", "/X", false, "1"},
    {"QuotesCutAtTheClosingOne", "/DESC=\"two words\" tail", "/DESC", false, "two words"},
    {"OpeningQuoteOnly", "/DESC=\"open only", "/DESC", false, "open only"},
    {"OnlyALeadingQuoteCounts", "/DESC=say \"hi\"", "/DESC", false, "say \"hi\""},
    {"ValueKeepsEveryWord", "/DESC=one two three", "/DESC", false, "one two three"},
    {"QuotedWordsThenMore", "/DESC=\"one two\" x", "/DESC", false, "one two"},
    {"EmptyLine", "", "/FILE", false, ""},
    {"Absent", "/FILE=X", "/DB", false, ""},
    {"QuestionMark", "/?", "/?", false, "1"},
    {"AfterQuestionMark", "/? /VER", "/VER", false, "1"},
    {"PathWithSpace", "/FILE=C:\\IN\\A B.ZIP /DB=X", "/FILE", false, "C:\\IN\\A B.ZIP"},
    {"OnlyASpaceStartsAnOption", "/FILE=X\t/DB=Y", "/FILE", false, "X\t/DB=Y"},
};

class GetCmdArgTable : public ::testing::TestWithParam<CmdArgCase> {};

TEST_P(GetCmdArgTable, Answers) {
    const CmdArgCase& c = GetParam();
    EXPECT_EQ(GetCmdArg(c.line, c.option, c.noDefault), c.want) << "line [" << c.line << "] name " << c.option;
}

INSTANTIATE_TEST_SUITE_P(GetCmdArg, GetCmdArgTable, ::testing::ValuesIn(kCmdArgCases), tablecases::ByName{});

}  // namespace
