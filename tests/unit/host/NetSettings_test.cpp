// The network settings files NET.n.
#include <gtest/gtest.h>

#include <string>

#include "host/NetSettings.h"
#include "Fixture.h"

namespace {

using hosttest::HostDirTest;

class NetSettings : public HostDirTest {};

TEST_F(NetSettings, ValueAsItStands) {
    EXPECT_EQ(modZolt::GetNetEntry(paths, 1, "systemid"), "");
    testfiles::WriteFile(File("NET.1"), std::string("NAME=x\r\n SYSTEMID = 12 \r\nsystemid=34\r\n"));
    testfiles::WriteFile(File("NET.12"), std::string("systemid=twelve\r\n"));
    EXPECT_EQ(modZolt::GetNetEntry(paths, 1, "systemid"), " 12 ");
    EXPECT_EQ(modZolt::GetNetEntry(paths, 12, "systemid"), "twelve");
    EXPECT_EQ(modZolt::GetNetEntry(paths, 1, "missing"), "");
    EXPECT_TRUE(LogLines().empty());
}

}  // namespace
