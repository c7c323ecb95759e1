// FILE_ID.DIZ from a ZIP archive (PKWARE's APPNOTE layout): the end record
// from the file's tail, the central directory from there, then the one
// member's local header and data. Nothing else of the archive is read.
//
// The archive is a stranger's upload. Every size and offset is checked
// against the file before it is used, and every read has a bound: the tail
// (65,577 bytes), a window of the central directory (64 KiB plus one
// entry), and the member (128 KiB compressed, 64 KiB inflated). What the
// reader does not take, it ignores as if there were no FILE_ID.DIZ:
// encrypted members, archives too large for 32-bit offsets, spanned
// archives, methods other than stored and deflate, a bad CRC. ZIP64 extra
// fields are read wherever a header asks for them, since writers use them
// for small members too (one read from a pipe). What contradicts itself
// is damaged.
#include <algorithm>
#include <optional>
#include <string>

#define ZLIB_CONST
#include <zlib.h>

#include "archive/ArchiveFile.h"

namespace archive {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;         // "PK\5\6"
constexpr std::uint32_t kDirectorySignature = 0x02014b50;   // "PK\1\2"
constexpr std::uint32_t kLocalSignature = 0x04034b50;       // "PK\3\4"
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;  // "PK\6\7"
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;      // "PK\6\6"
// The first part of a spanned archive starts with this marker.
constexpr std::uint32_t kSpannedSignature = 0x08074b50;  // "PK\7\8"

namespace EndRecord {
constexpr std::size_t Disk = 4, DirectoryDisk = 6, EntriesHere = 8, Entries = 10, DirectorySize = 12,
                      DirectoryOffset = 16, CommentLength = 20, Size = 22;
constexpr std::size_t MaxCommentLength = 0xFFFF;
}  // namespace EndRecord

// The ZIP64 end record locator lies right before the end record; it gives
// the ZIP64 end record's offset at 8.
constexpr std::size_t kZip64LocatorSize = 20;

namespace Zip64EndRecord {
constexpr std::size_t Disk = 16, DirectoryDisk = 20, EntriesHere = 24, Entries = 32, DirectorySize = 40,
                      DirectoryOffset = 48, Size = 56;
}  // namespace Zip64EndRecord

namespace DirectoryEntry {
constexpr std::size_t Flags = 8, Method = 10, Crc = 16, CompressedSize = 20, Size = 24, NameLength = 28,
                      ExtraLength = 30, CommentLength = 32, DiskStart = 34, LocalOffset = 42, Name = 46;
}  // namespace DirectoryEntry

namespace LocalHeader {
constexpr std::size_t Flags = 6, Method = 8, CompressedSize = 18, Size = 22, NameLength = 26, ExtraLength = 28,
                      Name = 30;
}  // namespace LocalHeader

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;  // sizes follow the data, not in the header
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint32_t kZip64Size = 0xFFFFFFFF;
constexpr std::uint16_t kZip64Count = 0xFFFF;

// Deflate never makes data much larger (5 bytes per 64 KiB stored block,
// one bit in eight with fixed codes); a member twice the largest DIZ
// compressed is not one this reader needs to take.
constexpr std::uint32_t kMaxCompressedSize = 2 * kMaxDizSize;
// Text deflates to a third or so and a DIZ to about half; 100 to 1 is what
// common zip-bomb guards allow and still leaves room for a DIZ padded with
// spaces. The inflated size is held to the declared one in any case.
constexpr std::uint32_t kMaxRatio = 100;
// Enough for the central directory of an ordinary archive, or a local
// header and a DIZ, in one read.
constexpr std::size_t kReadAhead = 64 * 1024;

constexpr char kDizName[] = "FILE_ID.DIZ";
constexpr std::size_t kDizNameLength = sizeof kDizName - 1;

std::uint16_t Get16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t Get32(const std::string& bytes, std::size_t at) {
    return Get16(bytes, at) | static_cast<std::uint32_t>(Get16(bytes, at + 2)) << 16;
}

std::string Number(std::uint64_t n) { return std::to_string(n); }

// A signature as it reads in a hex dump of the file: "50 4B 01 02".
std::string Hex(std::uint32_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 4; ++i, value >>= 8) {
        if (i) text += ' ';
        text += kDigits[value >> 4 & 0xF];
        text += kDigits[value & 0xF];
    }
    return text;
}

// How a member's name matches FILE_ID.DIZ in the archive's root: leading
// "./" and "/" (and a "\" without a drive) are the root as every archiver
// extracts them; what is left must be the name itself, so a name in a
// subdirectory never matches. The exact upper-case name is preferred
// over another letter case, as unzip does.
enum class DizName { No, OtherCase, Exact };

DizName RootDizName(const std::string& bytes, std::size_t at, std::size_t length) {
    std::size_t start = at, end = at + length;
    for (;;) {
        if (end - start >= 2 && bytes[start] == '.' && (bytes[start + 1] == '/' || bytes[start + 1] == '\\')) {
            start += 2;
        } else if (end - start >= 1 && (bytes[start] == '/' || bytes[start] == '\\')) {
            start += 1;
        } else {
            break;
        }
    }
    if (end - start != kDizNameLength) return DizName::No;
    bool exact = true;
    for (std::size_t i = 0; i < kDizNameLength; ++i) {
        char c = bytes[start + i];
        if (c != kDizName[i]) exact = false;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != kDizName[i]) return DizName::No;
    }
    return exact ? DizName::Exact : DizName::OtherCase;
}

// The last end record signature whose comment fits in the file. Bytes after
// the comment are allowed: transfer protocols pad files to whole blocks.
std::optional<std::size_t> FindEndRecord(const std::string& tail) {
    if (tail.size() < EndRecord::Size) return std::nullopt;
    for (std::size_t at = tail.size() - EndRecord::Size + 1; at-- > 0;) {
        if (Get32(tail, at) == kEndSignature &&
            Get16(tail, at + EndRecord::CommentLength) <= tail.size() - at - EndRecord::Size)
            return at;
    }
    return std::nullopt;
}

struct Member {
    std::uint16_t flags = 0, method = 0;
    std::uint32_t crc = 0, diskStart = 0;
    std::uint64_t compressedSize = 0, size = 0, localOffset = 0;
    bool zip64Unread = false;  // a header asked for a ZIP64 field that is not there
};

constexpr std::uint16_t kZip64ExtraId = 0x0001;

std::uint64_t Get64(const std::string& bytes, std::size_t at) {
    return Get32(bytes, at) | std::uint64_t{Get32(bytes, at + 4)} << 32;
}

// The ZIP64 extra field among the extra fields at [at, at + length): the
// 64-bit values, in their fixed order, of the fields whose 32-bit value
// is the marker. False when it is asked for and missing or short.
bool ReadZip64Extra(const std::string& bytes, std::size_t at, std::size_t length, std::uint64_t* size,
                    std::uint64_t* compressedSize, std::uint64_t* offset, std::uint32_t* disk) {
    for (std::size_t field = at; field + 4 <= at + length;) {
        const std::uint16_t id = Get16(bytes, field), dataLength = Get16(bytes, field + 2);
        if (field + 4 + dataLength > at + length) break;
        if (id == kZip64ExtraId) {
            std::size_t value = field + 4;
            const std::size_t end = value + dataLength;
            for (std::uint64_t* wanted : {size, compressedSize, offset}) {
                if (!wanted) continue;
                if (end - value < 8) return false;
                *wanted = Get64(bytes, value);
                value += 8;
            }
            if (disk) {
                if (end - value < 4) return false;
                *disk = Get32(bytes, value);
            }
            return true;
        }
        field += 4 + dataLength;
    }
    return !size && !compressedSize && !offset && !disk;
}

// The directory entry at `at`, its whole name and extra fields in `bytes`.
Member MemberAt(const std::string& bytes, std::size_t at) {
    Member m;
    m.flags = Get16(bytes, at + DirectoryEntry::Flags);
    m.method = Get16(bytes, at + DirectoryEntry::Method);
    m.crc = Get32(bytes, at + DirectoryEntry::Crc);
    m.compressedSize = Get32(bytes, at + DirectoryEntry::CompressedSize);
    m.size = Get32(bytes, at + DirectoryEntry::Size);
    m.diskStart = Get16(bytes, at + DirectoryEntry::DiskStart);
    m.localOffset = Get32(bytes, at + DirectoryEntry::LocalOffset);
    const std::size_t extra = at + DirectoryEntry::Name + Get16(bytes, at + DirectoryEntry::NameLength);
    m.zip64Unread = !ReadZip64Extra(bytes, extra, Get16(bytes, at + DirectoryEntry::ExtraLength),
                                    m.size == kZip64Size ? &m.size : nullptr,
                                    m.compressedSize == kZip64Size ? &m.compressedSize : nullptr,
                                    m.localOffset == kZip64Size ? &m.localOffset : nullptr,
                                    m.diskStart == kZip64Count ? &m.diskStart : nullptr);
    return m;
}

// Raw deflate into exactly `size` bytes; one byte more of room tells a
// stream that would go on from one that ends where it should.
bool Inflate(const char* data, std::size_t compressedSize, std::uint32_t size, std::string& out,
             std::string& note) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        note = "zlib cannot start inflating";
        return false;
    }
    out.assign(static_cast<std::size_t>(size) + 1, '\0');
    z.next_in = reinterpret_cast<const Bytef*>(data);
    z.avail_in = static_cast<uInt>(compressedSize);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    const std::uint64_t produced = z.total_out;
    const std::string message = z.msg ? z.msg : "";
    inflateEnd(&z);
    if (rc == Z_STREAM_END && produced == size) {
        out.resize(size);
        return true;
    }
    if (produced > size) {
        note = "FILE_ID.DIZ inflates to more than the " + Number(size) + " bytes its directory entry gives";
    } else if (rc == Z_STREAM_END) {
        note = "FILE_ID.DIZ inflates to " + Number(produced) + " bytes, not the " + Number(size) +
               " its directory entry gives";
    } else if (rc == Z_DATA_ERROR) {
        note = "FILE_ID.DIZ does not inflate: " + (message.empty() ? "invalid data" : message);
    } else if (rc == Z_MEM_ERROR) {
        note = "out of memory inflating FILE_ID.DIZ";
    } else {
        note = "the deflated data of FILE_ID.DIZ ends early";
    }
    return false;
}

// The member's data, checked; its local header and data lie before the
// central directory at `membersEnd`.
DizResult ReadMember(const ArchiveFile& file, FileWindow& window, const Member& m, std::uint64_t membersEnd) {
    if (m.flags & kFlagEncrypted) return NoDiz("FILE_ID.DIZ is encrypted");
    if (m.zip64Unread) return Damaged("directory entry of FILE_ID.DIZ asks for a ZIP64 field it does not hold");
    if (m.diskStart != 0) return NoDiz("FILE_ID.DIZ is on another disk of a spanned archive");
    if (m.method != kMethodStored && m.method != kMethodDeflate)
        return NoDiz("FILE_ID.DIZ is compressed with method " + Number(m.method) + ", not stored or deflated");
    if (m.size > kMaxDizSize) return NoDiz("FILE_ID.DIZ is over 64 KiB (" + Number(m.size) + " bytes)");
    if (m.method == kMethodStored && m.compressedSize != m.size)
        return Damaged("stored FILE_ID.DIZ has " + Number(m.compressedSize) + " bytes of data for a size of " +
                       Number(m.size));
    if (m.method == kMethodDeflate && m.compressedSize > kMaxCompressedSize)
        return NoDiz("FILE_ID.DIZ is " + Number(m.compressedSize) + " bytes deflated, over " +
                     Number(kMaxCompressedSize));
    if (m.method == kMethodDeflate && static_cast<std::uint64_t>(m.size) > std::uint64_t{kMaxRatio} * m.compressedSize)
        return NoDiz("FILE_ID.DIZ inflates more than " + Number(kMaxRatio) + " to 1 (" + Number(m.compressedSize) +
                     " to " + Number(m.size) + " bytes)");

    std::string note;
    if (m.localOffset > membersEnd || membersEnd - m.localOffset < LocalHeader::Name)
        return Damaged("local header of FILE_ID.DIZ at " + Number(m.localOffset) +
                       " lies past the members, which end at " + Number(membersEnd));
    if (!CoverRange(file, window, m.localOffset, LocalHeader::Name, membersEnd, kReadAhead, note))
        return Damaged(note);
    std::size_t at = static_cast<std::size_t>(m.localOffset - window.start);
    if (Get32(window.bytes, at) != kLocalSignature)
        return Damaged("no local header of FILE_ID.DIZ at " + Number(m.localOffset));
    const std::uint16_t localFlags = Get16(window.bytes, at + LocalHeader::Flags);
    const std::uint16_t localMethod = Get16(window.bytes, at + LocalHeader::Method);
    std::uint64_t localCompressedSize = Get32(window.bytes, at + LocalHeader::CompressedSize);
    std::uint64_t localSize = Get32(window.bytes, at + LocalHeader::Size);
    const std::uint16_t localNameLength = Get16(window.bytes, at + LocalHeader::NameLength);
    const std::uint16_t localExtraLength = Get16(window.bytes, at + LocalHeader::ExtraLength);
    const std::uint64_t dataStart = m.localOffset + std::uint64_t{LocalHeader::Name} + localNameLength + localExtraLength;
    if (localFlags & kFlagEncrypted) return NoDiz("FILE_ID.DIZ is encrypted");
    if (localMethod != m.method)
        return Damaged("local header of FILE_ID.DIZ gives method " + Number(localMethod) +
                       ", its directory entry " + Number(m.method));
    // With a data descriptor the sizes follow the data, and the header's
    // are not looked at. Without one, a ZIP64 field holds them where the
    // header gives the marker, whatever else the flags say.
    if (!(localFlags & kFlagDataDescriptor)) {
        if (localCompressedSize == kZip64Size || localSize == kZip64Size) {
            if (dataStart > membersEnd) return Damaged("local header of FILE_ID.DIZ runs past the members");
            if (!CoverRange(file, window, m.localOffset, static_cast<std::size_t>(dataStart - m.localOffset),
                            membersEnd, kReadAhead, note))
                return Damaged(note);
            at = static_cast<std::size_t>(m.localOffset - window.start);
            const bool sizeMarked = localSize == kZip64Size, compressedMarked = localCompressedSize == kZip64Size;
            if (!ReadZip64Extra(window.bytes, at + LocalHeader::Name + localNameLength, localExtraLength,
                                sizeMarked ? &localSize : nullptr, compressedMarked ? &localCompressedSize : nullptr,
                                nullptr, nullptr))
                return Damaged("local header of FILE_ID.DIZ asks for a ZIP64 field it does not hold");
        }
        if (localCompressedSize != m.compressedSize || localSize != m.size)
            return Damaged("local header of FILE_ID.DIZ gives other sizes than its directory entry");
    }
    if (dataStart > membersEnd || membersEnd - dataStart < m.compressedSize)
        return Damaged("data of FILE_ID.DIZ at " + Number(dataStart) + " runs past the members, which end at " +
                       Number(membersEnd));
    if (!CoverRange(file, window, dataStart, static_cast<std::size_t>(m.compressedSize), membersEnd, 0, note))
        return Damaged(note);
    const char* data = window.bytes.data() + (dataStart - window.start);

    std::string bytes;
    if (m.method == kMethodStored) {
        bytes.assign(data, static_cast<std::size_t>(m.compressedSize));
    } else if (!Inflate(data, static_cast<std::size_t>(m.compressedSize), static_cast<std::uint32_t>(m.size), bytes,
                        note)) {
        return Damaged(note);
    }
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    if (crc != m.crc) return NoDiz("FILE_ID.DIZ fails its CRC check");
    return Found(std::move(bytes));
}

// Without an end record, the file is a ZIP cut short only when it starts
// as one.
std::optional<DizResult> WithoutEndRecord(const ArchiveFile& file, const FileWindow& tail) {
    if (file.length < 4) return std::nullopt;
    std::string head, note;
    if (tail.start == 0) {
        head = tail.bytes.substr(0, 4);
    } else if (!ReadExactly(file, 0, 4, head, note)) {
        return Damaged(note);
    }
    const std::uint32_t signature = Get32(head, 0);
    if (signature == kLocalSignature || signature == kEndSignature)
        return Damaged("no end of central directory record: the archive is cut short");
    if (signature == kSpannedSignature) return NoDiz("the first part of a spanned archive");
    return std::nullopt;
}

}  // namespace

std::optional<DizResult> ReadZipDiz(const ArchiveFile& file) {
    // The end record, its comment, and the ZIP64 locator before it.
    const std::uint64_t tailSize = std::min<std::uint64_t>(
        file.length, kZip64LocatorSize + EndRecord::Size + EndRecord::MaxCommentLength);
    FileWindow window;
    window.start = file.length - tailSize;
    std::string note;
    if (!ReadExactly(file, window.start, static_cast<std::size_t>(tailSize), window.bytes, note))
        return Damaged(note);
    const std::optional<std::size_t> found = FindEndRecord(window.bytes);
    if (!found) return WithoutEndRecord(file, window);

    const std::string& tail = window.bytes;
    const std::size_t at = *found;
    const std::uint64_t endRecordOffset = window.start + at;
    std::uint32_t disk = Get16(tail, at + EndRecord::Disk);
    std::uint32_t directoryDisk = Get16(tail, at + EndRecord::DirectoryDisk);
    std::uint64_t entriesHere = Get16(tail, at + EndRecord::EntriesHere);
    std::uint64_t entries = Get16(tail, at + EndRecord::Entries);
    std::uint64_t directorySize = Get32(tail, at + EndRecord::DirectorySize);
    std::uint64_t directoryOffset = Get32(tail, at + EndRecord::DirectoryOffset);

    // Where a field holds its ZIP64 marker, the ZIP64 end record, which the
    // locator right before this one points at, holds the value.
    bool zip64EndRecord = false;
    if (endRecordOffset >= kZip64LocatorSize) {
        std::string locator;
        if (at >= kZip64LocatorSize) {
            locator = tail.substr(at - kZip64LocatorSize, kZip64LocatorSize);
        } else if (!ReadExactly(file, endRecordOffset - kZip64LocatorSize, kZip64LocatorSize, locator, note)) {
            return Damaged(note);
        }
        zip64EndRecord = Get32(locator, 0) == kZip64LocatorSignature;
        const bool marked = disk == kZip64Count || directoryDisk == kZip64Count || entriesHere == kZip64Count ||
                            entries == kZip64Count || directorySize == kZip64Size || directoryOffset == kZip64Size;
        if (zip64EndRecord && marked) {
            const std::uint64_t recordOffset = Get64(locator, 8);
            std::string record;
            if (recordOffset > endRecordOffset - kZip64LocatorSize ||
                endRecordOffset - kZip64LocatorSize - recordOffset < Zip64EndRecord::Size ||
                !ReadExactly(file, recordOffset, Zip64EndRecord::Size, record, note) ||
                Get32(record, 0) != kZip64EndSignature)
                return Damaged("no ZIP64 end record at " + Number(recordOffset) + ", where its locator puts it");
            if (disk == kZip64Count) disk = Get32(record, Zip64EndRecord::Disk);
            if (directoryDisk == kZip64Count) directoryDisk = Get32(record, Zip64EndRecord::DirectoryDisk);
            if (entriesHere == kZip64Count) entriesHere = Get64(record, Zip64EndRecord::EntriesHere);
            if (entries == kZip64Count) entries = Get64(record, Zip64EndRecord::Entries);
            if (directorySize == kZip64Size) directorySize = Get64(record, Zip64EndRecord::DirectorySize);
            if (directoryOffset == kZip64Size) directoryOffset = Get64(record, Zip64EndRecord::DirectoryOffset);
        }
    }
    if (disk == kZip64Count || directoryDisk == kZip64Count || entriesHere == kZip64Count ||
        entries == kZip64Count || directorySize == kZip64Size || directoryOffset == kZip64Size)
        return NoDiz("a ZIP64 archive without its ZIP64 end record");
    if (disk != 0 || directoryDisk != 0 || entriesHere != entries) return NoDiz("a part of a spanned archive");

    // Where the directory ends: right before the end record, or before the
    // ZIP64 end record and its locator.
    if (directoryOffset > endRecordOffset || directorySize > endRecordOffset - directoryOffset)
        return Damaged("central directory (" + Number(directorySize) + " bytes at " + Number(directoryOffset) +
                       ") runs past the end record at " + Number(endRecordOffset));
    const std::uint64_t directoryEnd = directoryOffset + directorySize;

    // A self-extracting archive whose stub was put in front without its
    // offsets being corrected: the directory is not where the end record
    // says, but as many bytes later as the stub is long, right before the
    // end record. Every offset then moves by that much, as unzip takes it.
    std::uint64_t shift = 0;
    if (entries > 0) {
        if (!CoverRange(file, window, directoryOffset, 4, endRecordOffset, kReadAhead, note)) return Damaged(note);
        const std::uint32_t there = Get32(window.bytes, static_cast<std::size_t>(directoryOffset - window.start));
        if (there != kDirectorySignature) {
            const std::uint64_t before = zip64EndRecord ? 0 : endRecordOffset - directorySize;
            std::uint32_t later = 0;
            if (before > directoryOffset && directorySize >= 4 &&
                CoverRange(file, window, before, 4, endRecordOffset, kReadAhead, note))
                later = Get32(window.bytes, static_cast<std::size_t>(before - window.start));
            if (later != kDirectorySignature)
                return Damaged("the end record at " + Number(endRecordOffset) + " puts the central directory at " +
                               Number(directoryOffset) + ", which holds no directory entry (signature " +
                               Hex(there) + "), nor does the place right before the end record");
            shift = before - directoryOffset;
        }
    }
    const std::uint64_t directoryStart = directoryOffset + shift, directoryStop = directoryEnd + shift;

    std::optional<Member> candidate;
    std::uint64_t offset = directoryStart;
    for (std::uint64_t n = 1; n <= entries; ++n) {
        const std::string where = "central directory entry " + Number(n) + " of " + Number(entries);
        if (directoryStop - offset < DirectoryEntry::Name) return Damaged(where + " runs past the directory's end");
        if (!CoverRange(file, window, offset, DirectoryEntry::Name, directoryStop, kReadAhead, note))
            return Damaged(note);
        std::size_t entry = static_cast<std::size_t>(offset - window.start);
        if (Get32(window.bytes, entry) != kDirectorySignature)
            return Damaged(where + " has no signature at " + Number(offset) + " (found " +
                           Hex(Get32(window.bytes, entry)) + ")");
        const std::uint16_t nameLength = Get16(window.bytes, entry + DirectoryEntry::NameLength);
        const std::uint16_t extraLength = Get16(window.bytes, entry + DirectoryEntry::ExtraLength);
        const std::uint64_t entrySize = DirectoryEntry::Name + std::uint64_t{nameLength} + extraLength +
                                        Get16(window.bytes, entry + DirectoryEntry::CommentLength);
        if (directoryStop - offset < DirectoryEntry::Name + std::uint64_t{nameLength})
            return Damaged(where + " runs past the directory's end");
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(DirectoryEntry::Name + std::uint64_t{nameLength} + extraLength, directoryStop - offset));
        if (!CoverRange(file, window, offset, wanted, directoryStop, kReadAhead, note)) return Damaged(note);
        entry = static_cast<std::size_t>(offset - window.start);
        const DizName name = RootDizName(window.bytes, entry + DirectoryEntry::Name, nameLength);
        if (name != DizName::No) {
            // Its extra fields as far as the directory holds them.
            std::string whole = window.bytes.substr(entry, wanted);
            const std::size_t held = wanted - DirectoryEntry::Name - nameLength;
            whole[DirectoryEntry::ExtraLength] = static_cast<char>(held & 0xFF);
            whole[DirectoryEntry::ExtraLength + 1] = static_cast<char>(held >> 8 & 0xFF);
            Member m = MemberAt(whole, 0);
            m.localOffset += shift;
            if (name == DizName::Exact) return ReadMember(file, window, m, directoryStart);
            if (!candidate) candidate = m;
        }
        offset += entrySize;
        // Past the directory's end only when this was the last entry.
        if (offset > directoryStop) offset = directoryStop;
    }
    if (candidate) return ReadMember(file, window, *candidate, directoryStart);
    return NoDiz("no FILE_ID.DIZ in the archive's root");
}

}  // namespace archive
