#include <gtest/gtest.h>

#include "common/modCommonFunctions.h"

namespace {

using modCommonFunctions::GetCmdArg;

struct CmdArgCase {
    const char* line;
    const char* name;
    bool firstWordOnly;
    bool noDefault;
    const char* want;
};

const CmdArgCase kCmdArgCases[] = {
    {"/FILE=A.ZIP /DB=UPLOADS", "/FILE", false, false, "A.ZIP"},
    {"/file=a.zip /db=uploads", "/DB", false, false, "uploads"},           // names match in any case
    {"/FILE=A.ZIP", "file", false, false, "A.ZIP"},                        // the slash of the name is optional
    {"  /FILE=  A.ZIP  ", "/FILE", false, false, "A.ZIP"},                  // values trimmed
    {"/MOVE /FILE=X", "/MOVE", false, false, "1"},                          // bare switch
    {"/MOVE /FILE=X", "/MOVE", false, true, ""},                            // ... unless noDefault
    {"/FILE= /DB=X", "/FILE", false, false, "1"},                           // empty value counts as present
    {"/DESC=", "/DESC", false, true, ""},
    {"/DESC hello", "/DESC", false, false, "1"},                            // space before "=": bare switch
    {"/DESC hello=x", "/DESC", false, false, "1"},
    {"/DESC=hello world", "/DESC", false, false, "hello world"},
    {"/DESC=a=b c", "/DESC", false, false, "a=b c"},                        // value runs past further "="
    {"/DESC=a /b", "/DESC", false, false, "a"},                             // " /" ends a value
    {"/DESC=a/b", "/DESC", false, false, "a/b"},                            // a slash alone does not
    {"/DB=A /DB=B", "/DB", false, false, "A"},                              // the first occurrence wins
    {"/V", "/VER", false, false, ""},                                       // names match whole
    {"/VERSION", "/VER", false, false, ""},
    {"MOVE /FILE=X.ZIP /DB=D", "/MOVE", false, false, "1"},                 // text before the first " /"
    {"X=1 /FILE=Y", "/X", false, false, "1"},
    {"/DESC=\"two words\" tail", "/DESC", false, false, "two words"},       // quotes: cut at the closing one
    {"/DESC=\"open only", "/DESC", false, false, "open only"},
    {"/DESC=say \"hi\"", "/DESC", false, false, "say \"hi\""},              // only a leading quote counts
    {"/DESC=one two three", "/DESC", true, false, "one"},                   // firstWordOnly
    {"/DESC=\"one two\" x", "/DESC", true, false, "one"},
    {"", "/FILE", false, false, ""},
    {"/FILE=X", "/DB", false, false, ""},
    {"/?", "/?", false, false, "1"},
    {"/? /VER", "/VER", false, false, "1"},
    {"/FILE=C:\\IN\\A B.ZIP /DB=X", "/FILE", false, false, "C:\\IN\\A B.ZIP"},
    {"/FILE=X\t/DB=Y", "/FILE", false, false, "X\t/DB=Y"},                  // only a space starts an option
};

TEST(GetCmdArg, Cases) {
    for (const CmdArgCase& c : kCmdArgCases) {
        EXPECT_EQ(GetCmdArg(c.line, c.name, c.firstWordOnly, c.noDefault), c.want)
            << "line [" << c.line << "] name " << c.name;
    }
}

}  // namespace
