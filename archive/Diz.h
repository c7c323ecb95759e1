// FILE_ID.DIZ: the description an archive carries of itself, written by the
// file's author in the PC's code page.
//
// ReadDiz looks into an uploaded file without reading it whole: the archive
// may be a stranger's and of any size, so it reads the end of the file, the
// directory, and the one member, each bounded. It never throws and never
// logs; what went wrong comes back as a short note.
//
// DizDescription then makes description text of the bytes. The two are kept
// apart so that the text rules do not depend on where the bytes came from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace archive {

// The largest FILE_ID.DIZ taken, uncompressed. The convention is ten lines
// of 45 characters; anything far past that is not a description.
inline constexpr std::uint32_t kMaxDizSize = 64 * 1024;

enum class DizStatus {
    // `bytes` holds the member exactly as stored (it may be empty).
    Found,
    // No usable FILE_ID.DIZ: the file is no archive, has none in its root,
    // or has one that is ignored (too large, encrypted, a bad CRC, ...).
    // `note` says which; it is for tests and tracing, not for the log.
    None,
    // The archive is damaged or cannot be read. `note` says why, as one
    // line for the error log.
    Damaged,
};

struct DizResult {
    DizStatus status = DizStatus::None;
    std::string bytes;
    // One line without control bytes, and never any text taken from the
    // archive, so that it can go into a log line as it is.
    std::string note;
};

// The FILE_ID.DIZ in the root of the archive at `path` (a path text as
// everywhere else). The name is matched without regard to case, after any
// leading "./" and "/" (the root, as archivers extract it); the exact
// upper-case name wins over another case; a FILE_ID.DIZ in a subdirectory
// does not count. Archive formats known: ZIP.
DizResult ReadDiz(const std::string& path);

struct DizText {
    // Every line ends CR LF; empty when the bytes hold no description.
    std::string text;
    // The first line of `text` without its CR LF (empty when text is).
    std::string firstLine;
};

// Description text of DIZ bytes. The text ends at the first Ctrl-Z (0x1A,
// the DOS end of file). The bytes stay as stored (code page bytes, 0x80
// and up, are characters); lines may end CR, LF, CR LF or CR CR LF and end
// CR LF afterwards; trailing spaces go from each line; leading and
// trailing empty lines go; every other control byte except TAB (0x00-0x1F,
// 0x7F) goes, so that a DIZ can neither forge lines nor drive a terminal.
// Bytes that hold nothing but blanks and TABs are no description.
// Nothing is replaced in the text ("$date" stays "$date").
DizText DizDescription(std::string_view bytes);

}  // namespace archive
