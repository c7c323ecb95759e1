// The descriptions a sysop keeps for many files at once, in a list beside
// them, read for an upload of several files in one run: each file takes its
// description from the list.
//
// Two forms of list are kept on BBSes:
//
// - DESCRIPT.ION: one line per file, "name description". A name holding
//   spaces is in double quotes ("my file.zip" A description). What follows a
//   Ctrl-D (0x04) on a line is other tools' data, not the description.
// - FILES.BBS: a file's name at the start of a line and its description
//   after white space; a line that begins with white space continues the
//   description of the entry above, one more line of it, after an optional
//   "|" or "+" (the white space, the one mark and the white space after it
//   are not part of the text). Lines that begin with ";" or "-", and lines
//   whose first word is three or more of one punctuation character
//   ("=====", "*** New ***"), are comments and separators; like empty lines
//   and lines of nothing but white space they end the entry above, and
//   belong to no file, as do continuation lines with no entry above them.
//
// In both forms lines end in LF or CR LF (CRs right before the LF are the
// line end too), a last line without an end counts, a Ctrl-Z (0x1A) ends the
// list, and a Ctrl-D ends a line's text. Description lines lose the white
// space (spaces and TABs) at both ends; empty lines at the start and the end
// of a description go, those inside stay.
//
// Which form a list is in: its file name says, DESCRIPT.ION or FILES.BBS in
// any letter case. Any other name: the first line that bears a mark of one
// form decides. DESCRIPT.ION's marks are a line beginning with a double
// quote and a Ctrl-D on a line; FILES.BBS's are a line beginning with white
// space and holding more, and a line beginning with ";". A list without any
// mark is read as DESCRIPT.ION: a list of one-line entries reads the same
// in both forms.
//
// A line that cannot be taken is a problem, reported with its number, and
// skipped; the rest of the list is read:
// - it holds a control byte: below 0x20 but TAB (a CR not at the line's end
//   too), or DEL (0x7F);
// - it is longer than kMaxListLine bytes;
// - its name has an unclosed quote, a closing quote with more right after
//   it, or is empty;
// - its name could take the upload outside the folder of the listed files,
//   or is no name a file can have: it holds "\" or "/" (never the second
//   byte of a double-byte character), ":" (a drive, a stream), or one of
//   * ? " < > |, or is only dots and spaces (".", "..");
// - its name is listed before, in any letter case: the first entry counts;
// - in DESCRIPT.ION form, it begins with white space and holds more (no
//   name at its start).
// A FILES.BBS entry skipped so takes its continuation lines with it. A
// description that would grow past kMaxListLine bytes keeps the lines that
// fit; the first line left out is a problem.
//
// The whole list is refused when it is a folder or no regular file
// (Refusal), cannot be opened or read (FileError, the system's words), or
// is binary: of its first kBinarySurveyLines lines, more than
// kFewBinaryLines hold a control byte, or more than half of those that hold
// anything do (Refusal).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace modStartup {

// A line, and a whole description, is at most this long: an entry's text
// holds no more.
inline constexpr std::size_t kMaxListLine = 30000;
// The binary rule's window and its few lines (see above).
inline constexpr std::uint64_t kBinarySurveyLines = 100;
inline constexpr std::uint64_t kFewBinaryLines = 4;
// The list is read this much at a time.
inline constexpr std::size_t kListBlockSize = 64 * 1024;

enum class ListForm { DescriptIon, FilesBbs };

struct ListedDescription {
    // As written; `key` is it in upper case (plat::ToUpper), for the lookup.
    std::string name;
    std::string key;
    // The line it is listed on, from 1.
    std::uint64_t line = 0;
    // The description's lines joined by CR LF, without a CR LF at the end;
    // empty when the list gives the file none (the upload then takes its
    // description from elsewhere).
    std::string text;
    // The first of those lines: the short description.
    std::string firstLine;
};

struct ListProblem {
    std::uint64_t line = 0;  // from 1
    std::string reason;      // one sentence
};

struct DescriptionList {
    ListForm form = ListForm::DescriptIon;
    // In the order of the list.
    std::vector<ListedDescription> entries;
    // In the order of their lines.
    std::vector<ListProblem> problems;
    // The positions in `entries`, sorted by key: ListedFor's index.
    std::vector<std::size_t> byKey;
};

// Reads the list at `path` (a path text as everywhere else). `lead` tells
// which bytes begin a double-byte character in the names.
DescriptionList ReadDescriptionList(const std::string& path, const plat::LeadBytes& lead = plat::AnsiLeadBytes());

// The description listed for a file name, letter case ignored as Windows
// ignores it; nullptr when the list has none.
const ListedDescription* ListedFor(const DescriptionList& list, const std::string& fileName);

}  // namespace modStartup
