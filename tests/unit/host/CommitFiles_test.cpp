// The host files a commit opens: a file the run created and left empty goes
// when the run lets go of it, and only that file, never one the BBS put at
// its name meanwhile (a validator that consumed the queue and started a new
// one, another run's database file).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <system_error>

#include "Fixture.h"
#include "host/CommitFiles.h"

namespace {

using hosttest::HostDirTest;
using testfiles::Bytes;
namespace fs = std::filesystem;

struct CommitFileCase {
    const char* name;
    bool existed;            // the file was there before the open
    const char* written;     // what the run wrote into it ("" nothing)
    const char* replacedBy;  // a file renamed over its name while it is open; nullptr: none
    // What is at the name afterwards; none when nothing is.
    std::optional<std::string> left;
};
void PrintTo(const CommitFileCase& c, std::ostream* os) { *os << c.name; }

const CommitFileCase kCommitFileCases[] = {
    {"CreatedAndLeftEmptyGoes", false, "", nullptr, std::nullopt},
    {"CreatedAndWrittenStays", false, "an entry", nullptr, "an entry"},
    {"FoundEmptyStays", true, "", nullptr, ""},
    {"CreatedEmptyThenReplacedKeepsTheReplacement", false, "", "the validator's new queue", "the validator's new queue"},
    {"CreatedEmptyThenReplacedByAnEmptyFileKeepsIt", false, "", "", ""},
};

class CommitFileTable : public HostDirTest, public ::testing::WithParamInterface<CommitFileCase> {};

TEST_P(CommitFileTable, RemovesOnlyTheEmptyFileItCreated) {
    const CommitFileCase& c = GetParam();
    if (c.existed) testfiles::WriteFile(File("SPOOL.NET"), std::string());
    std::optional<std::string> left = c.left;
    {
        modZolt::CommitFile opened = modZolt::OpenForCommit(dir / "SPOOL.NET");
        EXPECT_EQ(opened.created, !c.existed);
        const std::string written = c.written;
        if (!written.empty()) modZolt::WriteBytesAt(opened.file, 1, Bytes(written.begin(), written.end()));
        if (c.replacedBy) {
            testfiles::WriteFile(File("SPOOL.NEW"), std::string(c.replacedBy));
            std::error_code error;
            fs::rename(File("SPOOL.NEW"), File("SPOOL.NET"), error);
#ifdef _WIN32
            // Opened without delete sharing: on Windows nothing replaces the
            // file while a run has it open, so what goes is the run's own.
            EXPECT_TRUE(error) << "replaced while open";
            if (error) left = std::nullopt;
#else
            EXPECT_FALSE(error) << error.message();
#endif
        }
    }
    if (!left) {
        EXPECT_FALSE(testfiles::Exists(File("SPOOL.NET")));
    } else {
        ASSERT_TRUE(testfiles::Exists(File("SPOOL.NET")));
        EXPECT_EQ(testfiles::ReadText(File("SPOOL.NET")), *left);
    }
    EXPECT_FALSE(testfiles::Exists(File("Z32ERROR.LOG")));
}

INSTANTIATE_TEST_SUITE_P(Host, CommitFileTable, ::testing::ValuesIn(kCommitFileCases), tablecases::ByName{});

}  // namespace
