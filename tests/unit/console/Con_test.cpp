#include <gtest/gtest.h>

#include "TestFiles.h"
#include "console/Con.h"

namespace {

TEST(Console, PrintWritesTextThenCrLf) {
    testfiles::TempDir dir;
    Con::ConInit();
    const Con::ConState saved = Con::State;
    Con::ConInit();  // a second set-up changes nothing
    EXPECT_EQ(Con::State.StdOut, saved.StdOut);
    EXPECT_EQ(Con::State.SavedInputMode, saved.SavedInputMode);

    const plat::Handle file = plat::OpenFile(dir / "OUT.TXT", plat::OpenMode::Truncate);
    ASSERT_NE(file, plat::kInvalidHandle);
    Con::State.StdOut = file;
    EXPECT_EQ(Con::ConPrint(""), 2u);
    EXPECT_EQ(Con::ConPrint("abc\xE9"), 6u);
    Con::State.StdOut = saved.StdOut;
    plat::CloseHandle(file);
    EXPECT_EQ(testfiles::ReadText(dir.path() / "OUT.TXT"), "\r\nabc\xE9\r\n");
}

}  // namespace
