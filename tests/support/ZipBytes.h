// ZIP structures written byte by byte, for the tests and benchmarks that need
// an archive no tool makes: little-endian fields, a stored member's local
// header and directory entry, the end record, and a whole archive of one
// stored member. Whoever includes this links zlib (for the CRC).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

namespace zipbytes {

inline void Put16(std::string& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}
inline void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    Put16(bytes, at, value & 0xFFFF);
    Put16(bytes, at + 2, value >> 16);
}
inline std::uint32_t Get16(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}
inline std::uint32_t Get32(const std::string& bytes, std::size_t at) {
    return Get16(bytes, at) | Get16(bytes, at + 2) << 16;
}

inline std::uint32_t Crc(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// A member stored as it is (method 0): its size is both sizes.
struct Member {
    std::string name;
    std::uint32_t size = 0, crc = 0, offset = 0;  // offset: of its local header
};

inline std::string LocalHeader(const Member& m) {
    std::string h(30, '\0');
    Put32(h, 0, 0x04034b50);
    Put16(h, 4, 20);
    Put32(h, 14, m.crc);
    Put32(h, 18, m.size);
    Put32(h, 22, m.size);
    Put16(h, 26, static_cast<std::uint32_t>(m.name.size()));
    return h + m.name;
}

inline std::string DirectoryEntry(const Member& m) {
    std::string e(46, '\0');
    Put32(e, 0, 0x02014b50);
    Put16(e, 4, 20);
    Put16(e, 6, 20);
    Put32(e, 16, m.crc);
    Put32(e, 20, m.size);
    Put32(e, 24, m.size);
    Put16(e, 28, static_cast<std::uint32_t>(m.name.size()));
    Put32(e, 42, m.offset);
    return e + m.name;
}

inline std::string EndRecord(std::uint32_t members, std::uint32_t directorySize, std::uint32_t directoryOffset) {
    std::string end(22, '\0');
    Put32(end, 0, 0x06054b50);
    Put16(end, 8, members);
    Put16(end, 10, members);
    Put32(end, 12, directorySize);
    Put32(end, 16, directoryOffset);
    return end;
}

// An archive of one member `name` stored with the bytes `data`.
inline std::string StoredArchive(const std::string& name, const std::string& data) {
    const Member m{name, static_cast<std::uint32_t>(data.size()), Crc(data), 0};
    const std::string member = LocalHeader(m) + data, directory = DirectoryEntry(m);
    return member + directory +
           EndRecord(1, static_cast<std::uint32_t>(directory.size()), static_cast<std::uint32_t>(member.size()));
}

// A stored member of an archive the tests build in shapes no tool of ours
// makes: its name as stored (any path form), and optionally its local
// header in ZIP64 form (0xFFFFFFFF for both sizes, the real ones in a ZIP64
// extra field, as a writer streaming from a pipe leaves it; the directory
// entry plain, and no ZIP64 end record).
struct Stored {
    std::string name, data;
    bool zip64Local = false;
};

inline std::string Zip64LocalHeader(const Member& m) {
    std::string h = LocalHeader(m);
    Put16(h, 4, 45);
    Put32(h, 18, 0xFFFFFFFF);
    Put32(h, 22, 0xFFFFFFFF);
    std::string extra(20, '\0');
    Put16(extra, 0, 0x0001);
    Put16(extra, 2, 16);
    Put32(extra, 4, m.size);   // the size...
    Put32(extra, 12, m.size);  // ...and the compressed size, 64 bits each
    Put16(h, 28, static_cast<std::uint32_t>(extra.size()));
    return h + extra;
}

// The archive of `members`, in their order, after `stub` (a self-
// extractor's program). `offsetsCounted`: the offsets count from the
// stub's start, as they should; false leaves them counted from the
// archive's own start, as a stub put in front without adjusting them does.
inline std::string Archive(const std::vector<Stored>& members, const std::string& stub = "",
                           bool offsetsCounted = true) {
    const std::uint32_t base = offsetsCounted ? static_cast<std::uint32_t>(stub.size()) : 0;
    std::string body, directory;
    for (const Stored& s : members) {
        const Member m{s.name, static_cast<std::uint32_t>(s.data.size()), Crc(s.data),
                       base + static_cast<std::uint32_t>(body.size())};
        body += (s.zip64Local ? Zip64LocalHeader(m) : LocalHeader(m)) + s.data;
        directory += DirectoryEntry(m);
    }
    return stub + body + directory +
           EndRecord(static_cast<std::uint32_t>(members.size()), static_cast<std::uint32_t>(directory.size()),
                     base + static_cast<std::uint32_t>(body.size()));
}

}  // namespace zipbytes
