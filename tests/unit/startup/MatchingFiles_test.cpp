// A batch's files, a bounded number at a time: the parts join up into the
// one order a single listing gives, whatever the part's size.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "startup/ArgumentChecks.h"

namespace matchingfiles_test {

// Every file the pattern matches, the parts of `limit` files joined.
std::vector<std::string> InParts(const std::string& pattern, std::size_t limit, std::vector<std::uint64_t>& counts) {
    std::vector<std::string> all;
    for (MatchedFiles part = modStartup::NextMatchingFiles(pattern, "", limit); !part.files.empty();
         part = modStartup::NextMatchingFiles(pattern, part.files.back(), limit)) {
        EXPECT_LE(part.files.size(), limit);
        counts.push_back(part.matching);
        all.insert(all.end(), part.files.begin(), part.files.end());
    }
    return all;
}

TEST(MatchingFiles, PartsJoinUpInUploadOrder) {
    testfiles::TempDir dir;
    // Letter case does not change the order; a folder is never a match.
    for (const char* name : {"d.zip", "B.ZIP", "a.zip", "C.ZIP", "E.TXT", "F.ZIP", "g.ZIP"})
        testfiles::WriteFile(dir.path() / name, std::string(name));
    std::filesystem::create_directory(dir.path() / "H.ZIP");
    const std::string pattern = dir / "*.zip";
    const std::vector<std::string> expected{dir / "a.zip", dir / "B.ZIP", dir / "C.ZIP",
                                            dir / "d.zip", dir / "F.ZIP", dir / "g.ZIP"};
    for (const std::size_t limit : {1u, 2u, 4u, 6u, 100u}) {
        std::vector<std::uint64_t> counts;
        EXPECT_EQ(InParts(pattern, limit, counts), expected) << "parts of " << limit;
        // What is left to do, counted afresh with each part.
        std::vector<std::uint64_t> left;
        for (std::size_t done = 0; done < expected.size(); done += limit) left.push_back(expected.size() - done);
        EXPECT_EQ(counts, left) << "parts of " << limit;
    }
}

TEST(MatchingFiles, NothingOrNoFolder) {
    testfiles::TempDir dir;
    EXPECT_TRUE(modStartup::NextMatchingFiles(dir / "*.ZIP", "", 10).files.empty());
    EXPECT_EQ(modStartup::NextMatchingFiles(dir / "NOFOLDER\\*.ZIP", "", 10).matching, 0u);
}

}  // namespace matchingfiles_test
