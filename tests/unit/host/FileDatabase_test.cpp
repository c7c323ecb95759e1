// A file database's record file, description file and the queue files.
#include <gtest/gtest.h>

#include "common/Program.h"
#include "host/FileDatabase.h"
#include "host/HostPaths.h"
#include "host/RecordFile.h"
#include "Fixture.h"

namespace {

using hosttest::Concat;
using hosttest::HostDirTest;
using hosttest::Patterned;
using testfiles::Bytes;

constexpr std::size_t L = 582;

Bytes Entry(const std::string& fileName, std::int16_t superseded, unsigned seed) {
    Bytes e = Patterned(L, seed);
    testfiles::PutText(e, 382, 12, fileName);
    testfiles::PutInt16(e, 332, superseded);
    return e;
}

Bytes Marked(Bytes entry) {
    testfiles::PutInt16(entry, 332, 1);
    return entry;
}

class FileDatabase : public HostDirTest {
protected:
    std::string RecordFile() const { return modZolt::RecordFilePath(paths, "UPLOADS"); }
    // The upload opens its files before the commit and keeps them open.
    static modZolt::HostFile Opened(const std::string& path) {
        return modZolt::OpenHostFile(path, plat::OpenMode::ReadWrite);
    }
    void Mark(const std::string& name) {
        const modZolt::HostFile f = Opened(RecordFile());
        modZolt::MarkSupersededEntries(f, name, modZolt::RecordCount(f, L));
    }
};

TEST_F(FileDatabase, MarksEveryEntryOfTheSameNameAndNothingElse) {
    const Bytes zip = Entry("GAME.ZIP", 0, 1), lower = Entry(" game.zip", 0, 2), arj = Entry("GAME.ARJ", 0, 3),
                done = Entry("GAME.ZIP", 1, 4), odd = Entry("GAME.ZIP", -7, 5), longName = Entry("VERYLONGNAME", 0, 6);
    const Bytes tail = Patterned(36, 7);
    testfiles::WriteFile(File("UPLOADS.DAT"), Concat({zip, lower, arj, done, odd, longName, tail}));

    Mark("GAME.ZIP");
    Mark("VERYLONGNAME.ZIP");  // never matches a 12-character name

    EXPECT_EQ(testfiles::ReadFile(File("UPLOADS.DAT")),
              Concat({Marked(zip), Marked(lower), arj, done, Marked(odd), longName, tail}));
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(FileDatabase, MarksAcrossScanBlocks) {
    const std::size_t count = 1000;  // several scan blocks
    std::vector<Bytes> entries;
    for (std::size_t n = 1; n <= count; ++n)
        entries.push_back(Entry(n == 1 || n == 451 || n == count ? "NEW.ZIP" : "OLD.ZIP", 0, unsigned(n)));
    Bytes file;
    for (const Bytes& e : entries) file.insert(file.end(), e.begin(), e.end());
    testfiles::WriteFile(File("UPLOADS.DAT"), file);

    Mark("NEW.ZIP");

    for (std::size_t n : {std::size_t{1}, std::size_t{451}, count})
        testfiles::PutInt16(file, (n - 1) * L + 332, 1);
    EXPECT_EQ(testfiles::ReadFile(File("UPLOADS.DAT")), file);
}

TEST_F(FileDatabase, MarksInBothHalvesOfAFileLargeEnoughToScanInTwo) {
    const std::size_t count = modZolt::kSplitScanFromBytes / L + 2;
    const std::size_t half = count / 2;
    const Bytes other = Entry("OLD.ZIP", 0, 1);
    Bytes file;
    file.reserve(count * L);
    for (std::size_t n = 1; n <= count; ++n) file.insert(file.end(), other.begin(), other.end());
    const std::vector<std::size_t> matches{1, half, half + 1, count};
    for (std::size_t n : matches) testfiles::PutText(file, (n - 1) * L + 382, 12, "new.zip");
    testfiles::WriteFile(File("UPLOADS.DAT"), file);

    Mark("NEW.ZIP");

    for (std::size_t n : matches) testfiles::PutInt16(file, (n - 1) * L + 332, 1);
    EXPECT_TRUE(testfiles::ReadFile(File("UPLOADS.DAT")) == file);
}

TEST_F(FileDatabase, AppendGoesAfterTheLastCompleteEntry) {
    const Bytes first = Entry("A.ZIP", 0, 1), second = Entry("B.ZIP", 0, 2);
    testfiles::WriteFile(File("UPLOADS.DAT"), Concat({first, second, Patterned(36, 3)}));
    ZoltTypes::FileEntry entry = ZoltTypes::NewFileEntry();
    ZoltTypes::SetFileName(entry, "C.ZIP");

    Mark("C.ZIP");
    modZolt::AppendFileEntry(Opened(RecordFile()), entry);

    EXPECT_EQ(testfiles::ReadFile(File("UPLOADS.DAT")), Concat({first, second, hosttest::BytesOf(entry)}));
}

TEST_F(FileDatabase, MissingRecordFileIsCreated) {
    Mark("C.ZIP");
    EXPECT_EQ(testfiles::ReadFile(File("UPLOADS.DAT")), Bytes{});
    EXPECT_TRUE(testfiles::Exists(File("UPLOADS.DAT")));
    const ZoltTypes::FileEntry entry = ZoltTypes::NewFileEntry();
    modZolt::AppendFileEntry(Opened(RecordFile()), entry);
    EXPECT_EQ(testfiles::ReadFile(File("UPLOADS.DAT")), hosttest::BytesOf(entry));
}

TEST_F(FileDatabase, DescriptionTextIsAppendedAlone) {
    const std::string bin = modZolt::DescriptionFilePath(paths, "UPLOADS");
    EXPECT_EQ(modZolt::AppendEntryText(Opened(bin), "first"), 1u);
    EXPECT_EQ(testfiles::ReadText(File("UPLOADS.BIN")), "first");
    testfiles::WriteFile(File("UPLOADS.BIN"), Patterned(100, 1));
    const std::string text = "NO DESCRIPTION [TRINDLE]\r\n\r\nPosted by Trindle v" + ProgramVersion + "\r\n";
    EXPECT_EQ(modZolt::AppendEntryText(Opened(bin), text), 101u) << "the position of its first byte";
    EXPECT_EQ(testfiles::ReadFile(File("UPLOADS.BIN")), Concat({Patterned(100, 1), Bytes(text.begin(), text.end())}));
}

// The run reports a description that could not be written in these words.
TEST_F(FileDatabase, DescriptionThatCannotBeWrittenThrows) {
    const std::string bin = dir / "UPLOADS.BIN";
    testfiles::WriteFile(File("UPLOADS.BIN"), std::string("older"));
    const modZolt::HostFile readOnly = modZolt::OpenHostFile(bin, plat::OpenMode::Read);
    try {
        modZolt::AppendEntryText(readOnly, "text");
        ADD_FAILURE() << "no failure";
    } catch (const FileError& failure) {
        EXPECT_EQ(std::string(failure.what()), "The description could not be written to " + bin);
    }
}

TEST_F(FileDatabase, QueueAppendsEntryAndText) {
    const Bytes existing = Concat({Entry("OLD.ZIP", 0, 1), Patterned(100, 2)});
    testfiles::WriteFile(File("SPOOL.NET"), existing);
    ZoltTypes::FileEntry entry = ZoltTypes::NewFileEntry();
    ZoltTypes::SetFileName(entry, "NEW.ZIP");
    const std::string text(59, 't');

    modZolt::QueueFileEntry(Opened(modZolt::QueueFilePath(paths, 2)), entry, text);
    modZolt::QueueFileEntry(Opened(modZolt::QueueFilePath(paths, 1)), entry, "");

    EXPECT_EQ(testfiles::ReadFile(File("SPOOL.NET")),
              Concat({existing, hosttest::BytesOf(entry), Bytes(text.begin(), text.end())}));
    EXPECT_EQ(testfiles::ReadFile(File("VALIDATE.0")), hosttest::BytesOf(entry));
}

TEST_F(FileDatabase, FailuresReachTheCaller) {
    testfiles::WriteFile(File("UPLOADS.DAT"), Entry("A.ZIP", 0, 1));
    testfiles::WriteFile(File("SPOOL.NET"), std::string("older"));
    const ZoltTypes::FileEntry entry = ZoltTypes::NewFileEntry();
    // Open for reading only, so that every write fails.
    const modZolt::HostFile records = modZolt::OpenHostFile(RecordFile(), plat::OpenMode::Read);
    const modZolt::HostFile queue = modZolt::OpenHostFile(dir / "SPOOL.NET", plat::OpenMode::Read);
    EXPECT_THROW(modZolt::MarkSupersededEntries(records, "A.ZIP", 1), FileError);
    EXPECT_THROW(modZolt::AppendFileEntry(records, entry), FileError);
    EXPECT_THROW(modZolt::QueueFileEntry(queue, entry, "x"), FileError);
    EXPECT_EQ(testfiles::ReadText(File("SPOOL.NET")), "older") << "a failed queue write leaves nothing behind";
    EXPECT_TRUE(LogLines().empty()) << "Main logs these, not the operations";
}

}  // namespace
