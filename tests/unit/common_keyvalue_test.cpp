#include <gtest/gtest.h>

#include "TestFiles.h"
#include "common/modCommonFunctions.h"

using namespace modCommonFunctions;

TEST(CommonKeyValue, GetKeyValue) {
    struct Case {
        const char* what;
        std::string content, key, expected;
    };
    const Case cases[] = {
        {"first line wins, value untrimmed", "SystemID = 12\r\nsystemid=34\r\n", "systemid", " 12"},
        {"line without = is a name with no value", "systemid\r\nsystemid=34\r\n", "systemid", ""},
        {"no comment syntax, but no match either", ";systemid=5\r\n", "systemid", ""},
        {"= inside the value", "other=1\r\nsystemid=a=b\r\n", "systemid", "a=b"},
        {"spaces around the value kept", "systemid=  7  \r\n", "systemid", "  7  "},
        {"key trimmed and compared in upper case", "  SysTemId  =x\r\n", "  SYSTEMID ", "x"},
        {"tabs are not spaces", "\tsystemid=1\r\n", "systemid", ""},
        {"LF-only file is one line: value runs to the end", "systemid=1\nother=2\n", "systemid",
         "1\nother=2\n"},
        {"LF-only file: only the first name can match", "other=1\nsystemid=2\n", "systemid", ""},
        {"last line without CR LF", "a=1\r\nsystemid=9", "systemid", "9"},
        {"empty file", "", "systemid", ""},
        {"missing key", "a=1\r\nb=2\r\n", "systemid", ""},
        {"empty value", "systemid=\r\nsystemid=3\r\n", "systemid", ""},
    };
    testfiles::TempDir dir;
    for (const Case& c : cases) {
        testfiles::WriteFile(dir.path() / "NET.1", c.content);
        EXPECT_EQ(GetKeyValue(c.key, "  " + (dir / "NET.1") + " "), c.expected) << c.what;
    }
    EXPECT_EQ(GetKeyValue("systemid", dir / "NET.2"), "") << "missing file";
    EXPECT_EQ(GetKeyValue("systemid", dir.text()), "") << "a directory";
    EXPECT_EQ(GetKeyValue("systemid", "   "), "") << "no path";
}

TEST(CommonKeyValue, ReadTextLines) {
    struct Case {
        std::string content;
        TextList expected;  // element 0 included
    };
    const Case cases[] = {
        {"", {"", ""}},
        {"a\r\nb", {"", "a", "b"}},
        {"a\r\nb\r\n", {"", "a", "b", ""}},
        {"a\r\n\r\nb", {"", "a", "", "b"}},
        {"a\nb\rc", {"", "a\nb\rc"}},
        {"\r\n", {"", "", ""}},
        {std::string("x\0y\r\n z ", 8), {"", std::string("x\0y", 3), " z "}},
        {std::string(200000, 'q') + "\r\nend", {"", std::string(200000, 'q'), "end"}},
    };
    testfiles::TempDir dir;
    for (const Case& c : cases) {
        testfiles::WriteFile(dir.path() / "LINES.TXT", c.content);
        TextList lines = {"stale", "stale"};
        EXPECT_TRUE(ReadTextLines(" " + (dir / "LINES.TXT") + " ", lines));
        EXPECT_EQ(lines, c.expected) << "content of " << c.content.size() << " bytes";
    }

    TextList lines = {"stale", "stale"};
    EXPECT_FALSE(ReadTextLines(dir / "MISSING.TXT", lines));
    EXPECT_EQ(lines, TextList{""});
    lines = {"stale", "stale"};
    EXPECT_FALSE(ReadTextLines(dir.text(), lines)) << "a directory is no file";
    EXPECT_EQ(lines, TextList{""});
}
