// The index a batch keeps of the record file must answer exactly what a
// scan of the whole file answers at that moment, whatever others did to the
// file since it was last brought up to date.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "host/EntryIndex.h"
#include "host/FileDatabase.h"
#include "host/HostPaths.h"
#include "host/RecordFile.h"
#include "Fixture.h"

namespace entryindextest {

using hosttest::HostDirTest;
using hosttest::Patterned;
using testfiles::Bytes;

constexpr std::size_t L = 582;

Bytes Entry(const std::string& fileName, std::int32_t size, std::int16_t superseded, unsigned seed) {
    Bytes e = Patterned(L, seed);
    testfiles::PutText(e, 382, 12, fileName);
    testfiles::PutInt32(e, 378, size);
    testfiles::PutInt16(e, 332, superseded);
    return e;
}

Bytes Joined(const std::vector<Bytes>& entries) {
    Bytes file;
    for (const Bytes& e : entries) file.insert(file.end(), e.begin(), e.end());
    return file;
}

const std::vector<std::string> kNames{"GAME.ZIP", "NEW.ZIP", "ÄRGER.ZIP"};
const std::vector<std::int32_t> kSizes{1000, 2000};

// The first entries of every case: names in either letter case and with
// spaces before them, marked and current, of the sizes asked about and not.
std::vector<Bytes> Before() {
    return {Entry("GAME.ZIP", 1000, 0, 1),  Entry(" game.zip", 2000, 0, 2), Entry("OTHER.ZIP", 1000, 0, 3),
            Entry("GAME.ZIP", 1000, 1, 4),  Entry("NEW.ZIP", 3000, 0, 5),   Entry("ÄRGER.ZIP", 2000, 0, 6),
            Entry("OTHER2.ZIP", 2000, 1, 7)};
}

struct Change {
    const char* name;
    // What others do to the record file between two updates of the index.
    std::function<void(const std::filesystem::path& file, std::vector<Bytes>& entries)> apply;
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

void Write(const std::filesystem::path& file, const std::vector<Bytes>& entries) {
    testfiles::WriteFile(file, Joined(entries));
}

void SetMark(const std::filesystem::path& file, std::vector<Bytes>& entries, std::size_t n, std::int16_t mark) {
    testfiles::PutInt16(entries[n - 1], 332, mark);
    Write(file, entries);
}

const Change kChanges[] = {
    {"Nothing", [](auto&, auto&) {}},
    {"Appended",
     [](auto& file, auto& entries) {
         entries.push_back(Entry("NEW.ZIP", 2000, 0, 20));
         entries.push_back(Entry("game.ZIP", 5, 0, 21));
         entries.push_back(Entry("ZZZ.ZIP", 1000, 0, 22));
         Write(file, entries);
     }},
    {"AppendedWithAPartialRecordAfter",
     [](auto& file, auto& entries) {
         entries.push_back(Entry("NEW.ZIP", 1000, 0, 20));
         Bytes bytes = Joined(entries);
         const Bytes partial = Patterned(100, 9);
         bytes.insert(bytes.end(), partial.begin(), partial.end());
         testfiles::WriteFile(file, bytes);
     }},
    {"MarkedByAnother", [](auto& file, auto& entries) { SetMark(file, entries, 1, 1); }},
    // A crashed commit undone puts the old mark back.
    {"UnmarkedByAnUndo", [](auto& file, auto& entries) { SetMark(file, entries, 4, 0); }},
    {"RenamedInPlace",
     [](auto& file, auto& entries) {
         testfiles::PutText(entries[0], 382, 12, "RENAMED.ZIP");
         Write(file, entries);
     }},
    // The packer drops the marked entries and closes up the gaps.
    {"Packed",
     [](auto& file, auto& entries) {
         std::vector<Bytes> kept;
         for (const Bytes& e : entries)
             if (!(e[332] == 1 && e[333] == 0)) kept.push_back(e);
         entries = kept;
         Write(file, entries);
     }},
    // Packed, and as many appended again: as long as before, but the last
    // record indexed is another upload now.
    {"PackedAndRefilled",
     [](auto& file, auto& entries) {
         entries.erase(entries.begin(), entries.begin() + 2);
         entries.push_back(Entry("GAME.ZIP", 2000, 0, 30));
         entries.push_back(Entry("OTHER.ZIP", 7, 0, 31));
         Write(file, entries);
     }},
    // Another file put in the record file's place, the same length.
    {"Replaced",
     [](auto& file, auto& entries) {
         for (std::size_t i = 0; i < entries.size(); ++i)
             entries[i] = Entry(i % 2 ? "NEW.ZIP" : "OTHER.ZIP", 2000, 0, unsigned(40 + i));
         const std::filesystem::path aside = file.string() + ".NEW";
         Write(aside, entries);
         std::filesystem::rename(aside, file);
     }},
    {"Emptied", [](auto& file, auto& entries) {
         entries.clear();
         Write(file, entries);
     }},
};

class EntryIndexTable : public HostDirTest, public ::testing::WithParamInterface<Change> {
protected:
    std::string RecordFile() const { return modZolt::RecordFilePath(paths, "UPLOADS"); }

    // The index's answers against the full scans', for every name and size
    // asked about.
    void ExpectTheScansAnswers(modZolt::EntryIndex& index, const std::string& when) {
        const modZolt::HostFile file = modZolt::OpenHostFile(RecordFile(), plat::OpenMode::Read);
        const std::uint64_t count = modZolt::RecordCount(file, L);
        modZolt::UpdateEntryIndex(index, file, count);
        for (const std::string& name : kNames)
            EXPECT_EQ(modZolt::IndexedEntriesToMark(index, file, name, count),
                      modZolt::FindSupersededEntries(file, name, count))
                << when << ", " << name;
        for (const std::int32_t size : kSizes) {
            const auto indexed = modZolt::IndexedEntriesOfSize(index, file, size, count);
            ASSERT_TRUE(indexed) << when << ", size " << size;
            const auto scanned = modZolt::CurrentEntriesOfSize(file, size, 1, count, SIZE_MAX);
            ASSERT_EQ(indexed->size(), scanned.size()) << when << ", size " << size;
            for (std::size_t i = 0; i < scanned.size(); ++i) {
                EXPECT_EQ((*indexed)[i].record, scanned[i].record) << when << ", size " << size;
                EXPECT_EQ((*indexed)[i].fileName, scanned[i].fileName) << when << ", size " << size;
            }
        }
    }
};

TEST_P(EntryIndexTable, AnswersAsAScanOfTheWholeFile) {
    std::vector<Bytes> entries = Before();
    Write(File("UPLOADS.DAT"), entries);
    modZolt::EntryIndex index = modZolt::NewEntryIndex(kNames, kSizes);
    ExpectTheScansAnswers(index, "first");
    GetParam().apply(File("UPLOADS.DAT"), entries);
    ExpectTheScansAnswers(index, GetParam().name);
    // Once more, from the state the change left behind.
    entries.push_back(Entry("GAME.ZIP", 1000, 0, 50));
    Write(File("UPLOADS.DAT"), entries);
    ExpectTheScansAnswers(index, std::string(GetParam().name) + ", then one appended");
}

INSTANTIATE_TEST_SUITE_P(Host, EntryIndexTable, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

class EntryIndex : public HostDirTest {};

// Others only append to the file between the batch's uploads: the index
// reads what they appended and nothing before it.
TEST_F(EntryIndex, ReadsOnlyWhatWasAppended) {
    std::vector<Bytes> entries = Before();
    Write(File("UPLOADS.DAT"), entries);
    modZolt::EntryIndex index = modZolt::NewEntryIndex(kNames, kSizes);
    const std::string path = modZolt::RecordFilePath(paths, "UPLOADS");
    {
        const modZolt::HostFile file = modZolt::OpenHostFile(path, plat::OpenMode::Read);
        modZolt::UpdateEntryIndex(index, file, modZolt::RecordCount(file, L));
    }
    // Renamed where it lies, as no upload ever does: unseen, since only the
    // records past the indexed ones are read again.
    testfiles::PutText(entries[2], 382, 12, "NEW.ZIP");
    entries.push_back(Entry("NEW.ZIP", 1000, 0, 60));
    Write(File("UPLOADS.DAT"), entries);
    const modZolt::HostFile file = modZolt::OpenHostFile(path, plat::OpenMode::Read);
    modZolt::UpdateEntryIndex(index, file, entries.size());
    EXPECT_EQ(modZolt::IndexedEntriesToMark(index, file, "NEW.ZIP", entries.size()),
              (std::vector<std::uint64_t>{5, 8}));
    EXPECT_EQ(modZolt::IndexedEntriesToMark(index, file, "UNASKED.ZIP", entries.size()), std::nullopt);
}

// More entries of one size than the index keeps: the size is looked up by
// scans of its own, a bounded number at a time, the pages joining up.
TEST_F(EntryIndex, ACrowdedSizeIsLeftToScansOfItsOwn) {
    std::vector<Bytes> entries;
    for (unsigned n = 1; n <= modZolt::kMaxEntriesOfASize + 10; ++n)
        entries.push_back(Entry("F" + std::to_string(n) + ".ZIP", 1000, n % 7 == 0 ? 1 : 0, n));
    entries.push_back(Entry("LAST.ZIP", 2000, 0, 999));
    Write(File("UPLOADS.DAT"), entries);
    const modZolt::HostFile file =
        modZolt::OpenHostFile(modZolt::RecordFilePath(paths, "UPLOADS"), plat::OpenMode::Read);
    const std::uint64_t count = entries.size();
    modZolt::EntryIndex index = modZolt::NewEntryIndex(kNames, kSizes);
    modZolt::UpdateEntryIndex(index, file, count);
    EXPECT_EQ(modZolt::IndexedEntriesOfSize(index, file, 1000, count), std::nullopt);
    ASSERT_TRUE(modZolt::IndexedEntriesOfSize(index, file, 2000, count));
    EXPECT_EQ(modZolt::IndexedEntriesOfSize(index, file, 2000, count)->size(), 1u);

    const auto all = modZolt::CurrentEntriesOfSize(file, 1000, 1, count, SIZE_MAX);
    std::vector<std::uint64_t> paged;
    for (std::uint64_t from = 1;;) {
        const auto page = modZolt::CurrentEntriesOfSize(file, 1000, from, count, 16);
        for (const auto& e : page) paged.push_back(e.record);
        if (page.size() < 16) break;
        from = page.back().record + 1;
    }
    ASSERT_EQ(paged.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(paged[i], all[i].record);
}

// A file large enough to be scanned in two halves side by side: what each
// half finds is kept in record order.
TEST_F(EntryIndex, FindsInBothHalvesInRecordOrder) {
    const std::size_t count = modZolt::kSplitScanFromBytes / L + 2;
    const std::size_t half = count / 2;
    const Bytes other = Entry("OLD.ZIP", 5, 0, 1);
    Bytes bytes;
    bytes.reserve(count * L);
    for (std::size_t n = 1; n <= count; ++n) bytes.insert(bytes.end(), other.begin(), other.end());
    const std::vector<std::uint64_t> matches{1, half, half + 1, count};
    for (const std::uint64_t n : matches) {
        testfiles::PutText(bytes, (n - 1) * L + 382, 12, "new.zip");
        testfiles::PutInt32(bytes, (n - 1) * L + 378, 2000);
        // Each its own upload, as the index tells them apart.
        testfiles::PutInt32(bytes, (n - 1) * L + 252, static_cast<std::int32_t>(n));
    }
    testfiles::WriteFile(File("UPLOADS.DAT"), bytes);
    const modZolt::HostFile file =
        modZolt::OpenHostFile(modZolt::RecordFilePath(paths, "UPLOADS"), plat::OpenMode::Read);
    modZolt::EntryIndex index = modZolt::NewEntryIndex(kNames, kSizes);
    modZolt::UpdateEntryIndex(index, file, count);
    EXPECT_EQ(modZolt::IndexedEntriesToMark(index, file, "NEW.ZIP", count), matches);
    const auto sized = modZolt::IndexedEntriesOfSize(index, file, 2000, count);
    ASSERT_TRUE(sized);
    ASSERT_EQ(sized->size(), matches.size());
    for (std::size_t i = 0; i < matches.size(); ++i) EXPECT_EQ((*sized)[i].record, matches[i]);
}

}  // namespace entryindextest
