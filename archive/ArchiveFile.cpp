#include "archive/ArchiveFile.h"

#include <algorithm>

namespace archive {

bool ReadExactly(const ArchiveFile& file, std::uint64_t offset, std::size_t size, std::string& bytes,
                 std::string& note) {
    bytes.resize(size);
    std::size_t got = 0;
    if (!plat::ReadAt(file.handle, offset, bytes.data(), size, got)) {
        note = "read failed: " + plat::LastErrorText();
        return false;
    }
    // The length was taken when the file was opened; a shorter file now is
    // one that is being cut or rewritten under us.
    if (got != size) {
        note = "file ended at " + std::to_string(offset + got) + " while reading " + std::to_string(size) +
               " bytes at " + std::to_string(offset);
        return false;
    }
    return true;
}

bool CoverRange(const ArchiveFile& file, FileWindow& window, std::uint64_t offset, std::size_t size,
                std::uint64_t limit, std::size_t readAhead, std::string& note) {
    if (offset > limit || size > limit - offset) {
        note = "structure at " + std::to_string(offset) + " runs past " + std::to_string(limit);
        return false;
    }
    if (offset >= window.start && offset - window.start <= window.bytes.size() &&
        size <= window.bytes.size() - (offset - window.start))
        return true;
    const std::uint64_t wanted = std::min<std::uint64_t>(limit - offset, std::max(size, readAhead));
    window.start = offset;
    if (!ReadExactly(file, offset, static_cast<std::size_t>(wanted), window.bytes, note)) {
        window.bytes.clear();
        return false;
    }
    return true;
}

DizResult Found(std::string bytes) { return {DizStatus::Found, std::move(bytes), {}}; }
DizResult NoDiz(std::string note) { return {DizStatus::None, {}, std::move(note)}; }
DizResult Damaged(std::string note) {
    // The system's own error texts may end a line or carry one inside.
    for (char& c : note)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return {DizStatus::Damaged, {}, std::move(note)};
}

}  // namespace archive
