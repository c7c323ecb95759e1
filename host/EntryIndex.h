// The entries of a record file that a batch of uploads asks about, found in
// one pass and then kept up to date by reading only the records appended
// since. An upload scans the whole record file for the entries its name
// supersedes; a million entries make that scan most of its cost, and a
// batch of a thousand files would pay it a thousand times.
//
// The index holds record numbers only, never what the records said: each
// answer reads its few records again, so a mark another program set or
// undid meanwhile is seen as it is now. Failures throw FileError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/FileDatabase.h"
#include "host/RecordFile.h"
#include "host/Records.h"
#include "platform/platform.h"

namespace modZolt {

struct EntryIndex {
    // The entries of each name asked about (in upper case, as an upload
    // compares names) and of each size, marked superseded or not, in record
    // order.
    std::unordered_map<std::string, std::vector<std::uint64_t>> byName;
    std::unordered_map<std::int32_t, std::vector<std::uint64_t>> bySize;
    // Sizes with more entries than an index keeps (kMaxEntriesOfASize):
    // their entries are looked up by a scan of their own, a bounded number
    // at a time, so that memory stays flat however large the file grows.
    std::unordered_set<std::int32_t> crowdedSizes;
    // What the lists cover: records 1 to `indexed` of the file `file`. The
    // last of them, as far as it tells one upload from another, tells a file
    // appended to from one rewritten in place (the BBS's packer closing up
    // the gaps): a rewritten file is indexed again from its first record.
    plat::FileId file{};
    std::uint64_t indexed = 0;
    ZoltTypes::FileEntry last{};
};

inline constexpr std::size_t kMaxEntriesOfASize = 256;

// An index of these names (as the uploads store them) and sizes that
// covers nothing yet.
EntryIndex NewEntryIndex(const std::vector<std::string>& names, const std::vector<std::int32_t>& sizes);

// Brings the index up to the file's first `count` records (RecordCount):
// the records past the ones it covers, or every record again when the
// file is another one, shorter, or rewritten.
void UpdateEntryIndex(EntryIndex& index, const HostFile& recordFile, std::uint64_t count);

// What FindSupersededEntries answers for `fileName`, from an index brought
// up to `count`: nothing when the index was not built for the name.
std::optional<std::vector<std::uint64_t>> IndexedEntriesToMark(const EntryIndex& index, const HostFile& recordFile,
                                                              const std::string& fileName, std::uint64_t count);

// What CurrentEntriesOfSize answers for `size`, from an index brought up to
// `count`: nothing when the index was not built for the size or the size
// is crowded.
std::optional<std::vector<NamedEntry>> IndexedEntriesOfSize(const EntryIndex& index, const HostFile& recordFile,
                                                           std::int32_t size, std::uint64_t count);

// Whether the index, as last brought up to date, holds no entry at all of
// the name, or of the size: a name or size it was built for (and, for a
// size, not crowded). An upload can then leave its search to the commit's
// turn, where the record file is read anyway.
bool KnowsNoEntryNamed(const EntryIndex& index, const std::string& fileName);
bool KnowsNoEntryOfSize(const EntryIndex& index, std::int32_t size);

}  // namespace modZolt
