// What the archive formats share: the open file, bounded reads of it, and
// the list of format readers ReadDiz asks in turn. A new format is a new
// source file with one reader, added to the list in Diz.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "archive/Diz.h"
#include "platform/platform.h"

namespace archive {

struct ArchiveFile {
    plat::Handle handle = plat::kInvalidHandle;
    std::uint64_t length = 0;
};

// Bytes [start, start + bytes.size()) of the file, as last read.
struct FileWindow {
    std::uint64_t start = 0;
    std::string bytes;
};

// Makes [offset, offset + size) of the file available in `window`, reading
// only when it is not there already. A read takes at least `readAhead`
// bytes, but never any at or past `limit`, so that neighbouring small
// structures cost one read. False, with `note` set, when the range reaches
// past `limit` or the read fails.
bool CoverRange(const ArchiveFile& file, FileWindow& window, std::uint64_t offset, std::size_t size,
                std::uint64_t limit, std::size_t readAhead, std::string& note);

// Reads exactly `size` bytes at `offset` into `bytes`.
bool ReadExactly(const ArchiveFile& file, std::uint64_t offset, std::size_t size, std::string& bytes,
                 std::string& note);

// A result with its status and note.
DizResult Found(std::string bytes);
DizResult NoDiz(std::string note);
DizResult Damaged(std::string note);

// Each reader answers nothing when the file is not of its format, so that
// the next one may try.
using DizReader = std::optional<DizResult> (*)(const ArchiveFile& file);

std::optional<DizResult> ReadZipDiz(const ArchiveFile& file);

}  // namespace archive
