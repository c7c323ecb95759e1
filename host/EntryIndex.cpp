#include "host/EntryIndex.h"

#include <algorithm>
#include <array>

#include "common/Text.h"

namespace modZolt {

using ZoltTypes::FileEntry;
namespace L = ZoltTypes::FileEntryLayout;
namespace cf = modCommonFunctions;

namespace {

// What tells one upload's entry from another's and never changes after
// the upload: the BBS updates other fields of an entry (its mark, its
// counts), but not when it was uploaded, under what name, with which
// sequence number or where its text lies.
bool SameUpload(ZoltTypes::ConstByteSpan a, ZoltTypes::ConstByteSpan b) {
    const auto same = [&](std::size_t offset, std::size_t width) {
        return std::equal(a.begin() + offset, a.begin() + offset + width, b.begin() + offset);
    };
    return same(L::UploadUnixTime.offset, 8) &&  // with SeqNumber right after it
           same(L::UploadDate.offset, L::UploadDate.width) && same(L::FileName.offset, L::FileName.width) &&
           same(L::TextOffset.offset, 4);
}

// The entry's name as an upload compares it: trimmed and in upper case.
// Upper-casing is the code page's, a call into the system per name; a
// name of ASCII bytes alone (nearly every one) is upper-cased byte by byte
// from a table the system filled once, which is the same: no ASCII byte
// begins a double-byte character.
struct NameKeys {
    // -1 for a byte the code page does not upper-case to one ASCII byte.
    std::array<int, 128> upper{};
    NameKeys() {
        for (int c = 0; c < 128; ++c) {
            const std::string one = plat::ToUpper(std::string(1, static_cast<char>(c)));
            upper[c] = one.size() == 1 && static_cast<unsigned char>(one[0]) < 128 ? one[0] : -1;
        }
    }
    // False for a name the table cannot upper-case: the system's own
    // upper-casing answers for it.
    bool Key(ZoltTypes::ConstByteSpan entry, std::string& key) const {
        std::size_t first = L::FileName.offset, last = L::FileName.offset + L::FileName.width;
        while (first < last && entry[first] == ' ') ++first;
        while (last > first && entry[last - 1] == ' ') --last;
        key.assign(reinterpret_cast<const char*>(entry.data()) + first, last - first);
        for (char& c : key) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 128 || upper[byte] < 0) return false;
            c = static_cast<char>(upper[byte]);
        }
        return true;
    }
};

// Filled once: the code page does not change while the run lasts.
const NameKeys& Keys() {
    static const NameKeys keys;
    return keys;
}

void NameKey(ZoltTypes::ConstByteSpan entry, std::string& key) {
    if (!Keys().Key(entry, key)) key = plat::ToUpper(cf::TrimSpaces(ZoltTypes::GetText(entry, L::FileName)));
}

struct Found {
    std::vector<std::pair<std::vector<std::uint64_t>*, std::uint64_t>> named;
    std::vector<std::pair<std::int32_t, std::uint64_t>> sized;
    // How many of each size this part met: past the limit, no more are kept.
    std::unordered_map<std::int32_t, std::size_t> perSize;
};

// Records first to last into the lists, in two halves side by side when
// the whole file is scanned (the halves keep their finds apart, and the
// lists get them in record order).
void IndexRange(EntryIndex& index, const HostFile& file, std::uint64_t first, std::uint64_t last) {
    Keys();  // filled before the helper thread could
    Found parts[2];
    const auto visit = [&](Found& found, std::uint64_t at, ZoltTypes::ConstByteSpan entries) {
        std::string key;
        for (std::size_t offset = 0; offset < entries.size(); offset += FileEntry::kLength) {
            const ZoltTypes::ConstByteSpan entry = entries.subspan(offset, FileEntry::kLength);
            const std::uint64_t n = at + offset / FileEntry::kLength;
            if (!index.bySize.empty()) {
                const std::int32_t size = ZoltTypes::GetInt32(entry, L::FileSize);
                if (index.bySize.count(size) && ++found.perSize[size] <= kMaxEntriesOfASize)
                    found.sized.emplace_back(size, n);
            }
            NameKey(entry, key);
            const auto named = index.byName.find(key);
            if (named != index.byName.end()) found.named.emplace_back(&named->second, n);
        }
    };
    if (first == 1) {
        const std::uint64_t half = last / 2;
        ScanBlocksInTwo(file, plat::OpenMode::Read, FileEntry::kLength, last,
                        [&](const HostFile&, std::uint64_t at, ZoltTypes::ConstByteSpan entries) {
                            visit(parts[at > half ? 1 : 0], at, entries);
                        });
    } else {
        ScanBlocksFrom(file, FileEntry::kLength, first, last, [&](std::uint64_t at, ZoltTypes::ConstByteSpan entries) {
            visit(parts[0], at, entries);
            return true;
        });
    }
    for (Found& found : parts) {
        for (const auto& [list, n] : found.named) list->push_back(n);
        for (const auto& [size, n] : found.sized) {
            if (index.crowdedSizes.count(size)) continue;
            std::vector<std::uint64_t>& list = index.bySize[size];
            if (list.size() == kMaxEntriesOfASize || found.perSize[size] > kMaxEntriesOfASize) {
                index.crowdedSizes.insert(size);
                std::vector<std::uint64_t>().swap(list);
                continue;
            }
            list.push_back(n);
        }
    }
}

void ReadLast(EntryIndex& index, const HostFile& file) {
    if (index.indexed > 0) ReadRecord(file, index.indexed, index.last);
}

}  // namespace

EntryIndex NewEntryIndex(const std::vector<std::string>& names, const std::vector<std::int32_t>& sizes) {
    EntryIndex index;
    for (const std::string& name : names) index.byName[plat::ToUpper(name)];
    for (const std::int32_t size : sizes) index.bySize[size];
    return index;
}

void UpdateEntryIndex(EntryIndex& index, const HostFile& file, std::uint64_t count) {
    plat::FileId id;
    if (file.isOpen() && !plat::IdentifyHandle(file.handle(), id)) throw SystemFileError(file.path());
    bool appendedTo = index.indexed > 0 && id == index.file && count >= index.indexed;
    if (appendedTo) {
        FileEntry now;
        ReadRecord(file, index.indexed, now);
        appendedTo = SameUpload(now.bytes, index.last.bytes);
    }
    if (!appendedTo) {
        for (auto& [name, list] : index.byName) list.clear();
        for (auto& [size, list] : index.bySize) list.clear();
        index.crowdedSizes.clear();
        index.indexed = 0;
    }
    index.file = id;
    if (count <= index.indexed) return;
    IndexRange(index, file, index.indexed + 1, count);
    index.indexed = count;
    ReadLast(index, file);
}

std::optional<std::vector<std::uint64_t>> IndexedEntriesToMark(const EntryIndex& index, const HostFile& file,
                                                              const std::string& fileName, std::uint64_t count) {
    const std::string wanted = plat::ToUpper(fileName);
    const auto named = index.byName.find(wanted);
    if (named == index.byName.end()) return std::nullopt;
    std::vector<std::uint64_t> toMark;
    FileEntry entry;
    std::string key;
    for (const std::uint64_t n : named->second) {
        if (n > count) break;
        ReadRecord(file, n, entry);
        if (ZoltTypes::GetInt16(entry.bytes, L::Superseded) == 1) continue;  // nothing would change
        NameKey(entry.bytes, key);
        if (key != wanted) continue;  // renamed meanwhile
        toMark.push_back(n);
    }
    return toMark;
}

std::optional<std::vector<NamedEntry>> IndexedEntriesOfSize(const EntryIndex& index, const HostFile& file,
                                                           std::int32_t size, std::uint64_t count) {
    const auto sized = index.bySize.find(size);
    if (sized == index.bySize.end() || index.crowdedSizes.count(size)) return std::nullopt;
    std::vector<NamedEntry> current;
    FileEntry entry;
    for (const std::uint64_t n : sized->second) {
        if (n > count) break;
        ReadRecord(file, n, entry);
        if (ZoltTypes::GetInt16(entry.bytes, L::Superseded) == 1) continue;
        if (ZoltTypes::GetInt32(entry.bytes, L::FileSize) != size) continue;
        current.push_back({n, cf::TrimSpaces(ZoltTypes::GetText(entry.bytes, L::FileName))});
    }
    return current;
}

bool KnowsNoEntryNamed(const EntryIndex& index, const std::string& fileName) {
    const auto named = index.byName.find(plat::ToUpper(fileName));
    return named != index.byName.end() && named->second.empty();
}

bool KnowsNoEntryOfSize(const EntryIndex& index, std::int32_t size) {
    const auto sized = index.bySize.find(size);
    return sized != index.bySize.end() && sized->second.empty() && !index.crowdedSizes.count(size);
}

}  // namespace modZolt
