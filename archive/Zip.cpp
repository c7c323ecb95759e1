// FILE_ID.DIZ from a ZIP archive (PKWARE's APPNOTE layout): the end record
// from the file's tail, the central directory from there, then the one
// member's local header and data. Nothing else of the archive is read.
//
// The archive is a stranger's upload. Every size and offset is checked
// against the file before it is used, and every read has a bound: the tail
// (65,577 bytes), a window of the central directory (64 KiB plus one
// entry), and the member (128 KiB compressed, 64 KiB inflated). What the
// reader does not take, it ignores as if there were no FILE_ID.DIZ:
// encrypted members, ZIP64, spanned archives, methods other than stored and
// deflate, a bad CRC. What contradicts itself is damaged.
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
// The first part of a spanned archive starts with this marker.
constexpr std::uint32_t kSpannedSignature = 0x08074b50;  // "PK\7\8"

namespace EndRecord {
constexpr std::size_t Disk = 4, DirectoryDisk = 6, EntriesHere = 8, Entries = 10, DirectorySize = 12,
                      DirectoryOffset = 16, CommentLength = 20, Size = 22;
constexpr std::size_t MaxCommentLength = 0xFFFF;
}  // namespace EndRecord

// The ZIP64 end record locator lies right before the end record.
constexpr std::size_t kZip64LocatorSize = 20;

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

// A name with a "/" or "\" is longer than the name itself, so matching the
// whole name is also what keeps subdirectories out.
bool IsDizName(const std::string& bytes, std::size_t at, std::size_t length) {
    if (length != kDizNameLength) return false;
    for (std::size_t i = 0; i < length; ++i) {
        char c = bytes[at + i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != kDizName[i]) return false;
    }
    return true;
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
    std::uint16_t flags = 0, method = 0, diskStart = 0;
    std::uint32_t crc = 0, compressedSize = 0, size = 0, localOffset = 0;
};

Member MemberAt(const std::string& bytes, std::size_t at) {
    Member m;
    m.flags = Get16(bytes, at + DirectoryEntry::Flags);
    m.method = Get16(bytes, at + DirectoryEntry::Method);
    m.crc = Get32(bytes, at + DirectoryEntry::Crc);
    m.compressedSize = Get32(bytes, at + DirectoryEntry::CompressedSize);
    m.size = Get32(bytes, at + DirectoryEntry::Size);
    m.diskStart = Get16(bytes, at + DirectoryEntry::DiskStart);
    m.localOffset = Get32(bytes, at + DirectoryEntry::LocalOffset);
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
    if (m.compressedSize == kZip64Size || m.size == kZip64Size || m.localOffset == kZip64Size ||
        m.diskStart == kZip64Count)
        return NoDiz("FILE_ID.DIZ has ZIP64 sizes");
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
    const std::uint32_t localCompressedSize = Get32(window.bytes, at + LocalHeader::CompressedSize);
    const std::uint32_t localSize = Get32(window.bytes, at + LocalHeader::Size);
    const std::uint64_t dataStart = m.localOffset + std::uint64_t{LocalHeader::Name} +
                                    Get16(window.bytes, at + LocalHeader::NameLength) +
                                    Get16(window.bytes, at + LocalHeader::ExtraLength);
    if (localFlags & kFlagEncrypted) return NoDiz("FILE_ID.DIZ is encrypted");
    if (localMethod != m.method)
        return Damaged("local header of FILE_ID.DIZ gives method " + Number(localMethod) +
                       ", its directory entry " + Number(m.method));
    if (!(localFlags & kFlagDataDescriptor)) {
        if (localCompressedSize == kZip64Size || localSize == kZip64Size)
            return NoDiz("FILE_ID.DIZ has ZIP64 sizes");
        if (localCompressedSize != m.compressedSize || localSize != m.size)
            return Damaged("local header of FILE_ID.DIZ gives other sizes than its directory entry");
    }
    if (dataStart > membersEnd || membersEnd - dataStart < m.compressedSize)
        return Damaged("data of FILE_ID.DIZ at " + Number(dataStart) + " runs past the members, which end at " +
                       Number(membersEnd));
    if (!CoverRange(file, window, dataStart, m.compressedSize, membersEnd, 0, note)) return Damaged(note);
    const char* data = window.bytes.data() + (dataStart - window.start);

    std::string bytes;
    if (m.method == kMethodStored) {
        bytes.assign(data, m.compressedSize);
    } else if (!Inflate(data, m.compressedSize, m.size, bytes, note)) {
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
    const std::uint16_t disk = Get16(tail, at + EndRecord::Disk);
    const std::uint16_t directoryDisk = Get16(tail, at + EndRecord::DirectoryDisk);
    const std::uint16_t entriesHere = Get16(tail, at + EndRecord::EntriesHere);
    const std::uint16_t entries = Get16(tail, at + EndRecord::Entries);
    const std::uint32_t directorySize = Get32(tail, at + EndRecord::DirectorySize);
    const std::uint32_t directoryOffset = Get32(tail, at + EndRecord::DirectoryOffset);

    if (endRecordOffset >= kZip64LocatorSize) {
        std::string locator;
        if (at >= kZip64LocatorSize) {
            locator = tail.substr(at - kZip64LocatorSize, 4);
        } else if (!ReadExactly(file, endRecordOffset - kZip64LocatorSize, 4, locator, note)) {
            return Damaged(note);
        }
        if (Get32(locator, 0) == kZip64LocatorSignature) return NoDiz("a ZIP64 archive");
    }
    if (disk == kZip64Count || directoryDisk == kZip64Count || entriesHere == kZip64Count ||
        entries == kZip64Count || directorySize == kZip64Size || directoryOffset == kZip64Size)
        return NoDiz("a ZIP64 archive");
    if (disk != 0 || directoryDisk != 0 || entriesHere != entries) return NoDiz("a part of a spanned archive");

    const std::uint64_t directoryEnd = std::uint64_t{directoryOffset} + directorySize;
    if (directoryEnd > endRecordOffset)
        return Damaged("central directory (" + Number(directorySize) + " bytes at " + Number(directoryOffset) +
                       ") runs past the end record at " + Number(endRecordOffset));

    std::uint64_t offset = directoryOffset;
    for (std::uint32_t n = 1; n <= entries; ++n) {
        const std::string where = "central directory entry " + Number(n) + " of " + Number(entries);
        if (directoryEnd - offset < DirectoryEntry::Name) return Damaged(where + " runs past the directory's end");
        if (!CoverRange(file, window, offset, DirectoryEntry::Name, directoryEnd, kReadAhead, note))
            return Damaged(note);
        std::size_t entry = static_cast<std::size_t>(offset - window.start);
        if (Get32(window.bytes, entry) != kDirectorySignature)
            return Damaged(where + " has no signature at " + Number(offset));
        const std::uint16_t nameLength = Get16(window.bytes, entry + DirectoryEntry::NameLength);
        const std::uint64_t entrySize = DirectoryEntry::Name + std::uint64_t{nameLength} +
                                        Get16(window.bytes, entry + DirectoryEntry::ExtraLength) +
                                        Get16(window.bytes, entry + DirectoryEntry::CommentLength);
        if (directoryEnd - offset < DirectoryEntry::Name + std::uint64_t{nameLength})
            return Damaged(where + " runs past the directory's end");
        if (!CoverRange(file, window, offset, DirectoryEntry::Name + nameLength, directoryEnd, kReadAhead, note))
            return Damaged(note);
        entry = static_cast<std::size_t>(offset - window.start);
        if (IsDizName(window.bytes, entry + DirectoryEntry::Name, nameLength))
            return ReadMember(file, window, MemberAt(window.bytes, entry), directoryOffset);
        offset += entrySize;
        // Past the directory's end only when this was the last entry.
        if (offset > directoryEnd) offset = directoryEnd;
    }
    return NoDiz("no FILE_ID.DIZ in the archive's root");
}

}  // namespace archive
