// One complete upload into the default tree: the quickest sign of life.
#include <gtest/gtest.h>

#include "BbsTree.h"
#include "Harness.h"

namespace {

TEST(UploadSmoke, DefaultTreeAcceptsAnUpload) {
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    const e2e::RunResult r = e2e::Run(tree.Path(), "/FILE=IN\\NEWFILE.ZIP /DB=uploads /DESC=First upload");
    EXPECT_EQ(r.out, e2e::BannerText() + e2e::kUploaded);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(testfiles::Exists(tree.Path("FILES\\NEWFILE.ZIP")));
    EXPECT_EQ(testfiles::ReadFile(tree.Path("FDB\\UPLOADS.DAT")).size(), 582u);
    EXPECT_FALSE(testfiles::Exists(tree.Path("Z32ERROR.LOG"))) << testfiles::ReadText(tree.Path("Z32ERROR.LOG"));
}

}  // namespace
