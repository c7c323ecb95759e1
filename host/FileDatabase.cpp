#include "host/FileDatabase.h"

#include <vector>

#include "common/Text.h"
#include "host/RecordFile.h"

namespace modZolt {

using ZoltTypes::FileEntry;
namespace cf = modCommonFunctions;
namespace L = ZoltTypes::FileEntryLayout;

namespace {

char AsciiUpper(unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

// Whether a stored name can equal the wanted one once upper-cased, judged in
// place, without building a string: on a large database this is most of the
// scan's work. Upper-casing a single-byte text keeps its length, and turns an
// ASCII character into its ASCII capital or into a byte above 127 (a Turkish
// code page's dotted capital I), never into another ASCII character; so a
// name of another length, or two ASCII bytes that differ even as capitals,
// rule a match out. Whatever passes gets the exact comparison.
bool MayMatch(ZoltTypes::ConstByteSpan entry, const std::string& wanted) {
    std::size_t first = L::FileName.offset, last = L::FileName.offset + L::FileName.width;
    while (first < last && entry[first] == ' ') ++first;
    while (last > first && entry[last - 1] == ' ') --last;
    if (last - first != wanted.size()) return false;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const unsigned char stored = entry[first + i], want = static_cast<unsigned char>(wanted[i]);
        if (stored < 128 && want < 128 && AsciiUpper(stored) != AsciiUpper(want)) return false;
    }
    return true;
}

}  // namespace

// One pass over the record file in large blocks. Only the Superseded field
// of a matching entry is written, so a change another program makes to the
// rest of that entry meanwhile is not undone.
void MarkSupersededEntries(const HostFile& file, const std::string& fileName, std::uint64_t count) {
    MarkEntries(file, FindSupersededEntries(file, fileName, count));
}

std::vector<std::uint64_t> FindSupersededEntries(const HostFile& file, const std::string& fileName,
                                                 std::uint64_t count) {
    const std::string wanted = plat::ToUpper(fileName);
    // A million entries pass through here per upload: the name is compared
    // in place first, as it rules out nearly every entry. The two halves of
    // a large file are read side by side, each finding its own.
    std::vector<std::uint64_t> found[2];
    const std::uint64_t half = count / 2;
    const auto findMatches = [&](const HostFile&, std::uint64_t first, ZoltTypes::ConstByteSpan entries) {
        std::vector<std::uint64_t>& mine = found[first > half ? 1 : 0];
        for (std::size_t at = 0; at < entries.size(); at += FileEntry::kLength) {
            const ZoltTypes::ConstByteSpan entry = entries.subspan(at, FileEntry::kLength);
            if (!MayMatch(entry, wanted)) continue;
            if (ZoltTypes::GetInt16(entry, L::Superseded) == 1) continue;  // nothing would change
            if (plat::ToUpper(cf::TrimSpaces(ZoltTypes::GetText(entry, L::FileName))) != wanted) continue;
            mine.push_back(first + at / FileEntry::kLength);
        }
    };
    ScanBlocksInTwo(file, plat::OpenMode::Read, FileEntry::kLength, count, findMatches);
    found[0].insert(found[0].end(), found[1].begin(), found[1].end());
    return found[0];
}

std::vector<NamedEntry> CurrentEntriesOfSize(const HostFile& file, std::int32_t size, std::uint64_t from,
                                             std::uint64_t count, std::size_t limit) {
    std::vector<NamedEntry> found;
    ScanBlocksFrom(file, FileEntry::kLength, from, count, [&](std::uint64_t first, ZoltTypes::ConstByteSpan entries) {
        for (std::size_t at = 0; at < entries.size() && found.size() < limit; at += FileEntry::kLength) {
            const ZoltTypes::ConstByteSpan entry = entries.subspan(at, FileEntry::kLength);
            if (ZoltTypes::GetInt32(entry, L::FileSize) != size) continue;
            if (ZoltTypes::GetInt16(entry, L::Superseded) == 1) continue;
            found.push_back({first + at / FileEntry::kLength, cf::TrimSpaces(ZoltTypes::GetText(entry, L::FileName))});
        }
        return found.size() < limit;
    });
    return found;
}

void MarkEntries(const HostFile& file, const std::vector<std::uint64_t>& records) {
    std::uint8_t marked[2];
    ZoltTypes::PutInt16(marked, 0, 1);
    for (const std::uint64_t n : records) WriteBytesAt(file, (n - 1) * FileEntry::kLength + L::Superseded.offset + 1, marked);
}

std::uint64_t AppendFileEntry(const HostFile& file, const FileEntry& entry) {
    const std::uint64_t n = RecordCount(file, FileEntry::kLength) + 1;
    WriteRecord(file, n, entry);
    return n;
}

std::uint64_t AppendEntryText(const HostFile& file, const std::string& text) {
    try {
        const std::uint64_t position = FileLength(file) + 1;
        WriteBytesAt(file, position, ZoltTypes::ConstByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        return position;
    } catch (const FileError&) {
        // The run reports it in these words.
        throw FileError("The description could not be written to " + file.path());
    }
}

// Entry and text go out together in one write at the file's end: the text
// lands right behind its entry, as a reader of the queue expects. A reader
// takes the queue entry by entry, back to back, so a write that fails half
// way (a full disk) is cut off again: a torn entry would shift every entry
// queued after it.
void QueueFileEntry(const HostFile& file, const FileEntry& entry, const std::string& text) {
    std::vector<std::uint8_t> bytes(entry.bytes.begin(), entry.bytes.end());
    bytes.insert(bytes.end(), text.begin(), text.end());
    const std::uint64_t end = FileLength(file);
    try {
        WriteBytesAt(file, end + 1, bytes);
    } catch (const FileError&) {
        plat::SetFileLength(file.handle(), end);
        throw;
    }
}

}  // namespace modZolt
