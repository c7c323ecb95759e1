// The writes of an upload into a file database: its record file (NAME.DAT),
// its description file (NAME.BIN) and the queue. Failures throw FileError
// (common/Failure.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/RecordFile.h"
#include "host/Records.h"

namespace modZolt {

// Each takes the file open for the whole transaction (RecordFile.h).

// Sets Superseded to 1 in every entry among the first `count` whose
// FileName, trimmed and in upper case, equals fileName (the uploaded name
// without directory, upper case, not cut to 12). Only the 2-byte field of a
// changed entry is written, so the rest of each entry stays exactly as the
// file holds it. recordFile is open for reading and writing.
void MarkSupersededEntries(const HostFile& recordFile, const std::string& fileName, std::uint64_t count);
// The same in two steps, so that what the marks change can be noted first:
// the record numbers of the entries the marking would change, in order,
// and then the marks written into exactly those entries.
std::vector<std::uint64_t> FindSupersededEntries(const HostFile& recordFile, const std::string& fileName,
                                                 std::uint64_t count);
void MarkEntries(const HostFile& recordFile, const std::vector<std::uint64_t>& records);

// The current entries (not marked superseded) among records `from` to
// `count` whose stored FileSize is `size`, at most `limit` of them: their
// record numbers and file names (trimmed), in record order. The sizes come
// with the scan, so only the files of entries of an equal size are ever
// worth reading; a caller wanting them all goes on from the last one
// answered, so memory stays bounded however many share a size.
struct NamedEntry {
    std::uint64_t record;
    std::string fileName;
};
std::vector<NamedEntry> CurrentEntriesOfSize(const HostFile& recordFile, std::int32_t size, std::uint64_t from,
                                             std::uint64_t count, std::size_t limit);
// Writes the entry as the record after the last complete one (a partial
// last record is overwritten); answers its record number.
std::uint64_t AppendFileEntry(const HostFile& recordFile, const ZoltTypes::FileEntry& entry);
// Appends the text alone, no line end, at the file's end; answers the
// 1-based position of its first byte.
std::uint64_t AppendEntryText(const HostFile& descriptionFile, const std::string& text);
// Appends the 582 bytes of the entry and then its text to the queue file.
void QueueFileEntry(const HostFile& queueFile, const ZoltTypes::FileEntry& entry, const std::string& text);

}  // namespace modZolt
