// trindle-list: shows the entries of a Zolt file database in readable form,
// to check what an upload wrote.
//
//   trindle-list /DB=x [/LAST=n] [/FILE=x] [/BRIEF]
//   trindle-list /?
//
// Run in the BBS's main directory, as trindle is: SYSPATHS.CFG there names
// the main directory (DATABASE.CFG, where the database must be listed) and
// the database directory (x.DAT, the entries; x.BIN, their texts).
//
//   /DB=x    the database to list; required
//   /LAST=n  only the last n entries (of those that /FILE selects)
//   /FILE=x  only the entries of file name x (a directory is dropped,
//            letter case ignored)
//   /BRIEF   one line per entry: record number, file name, size, upload
//            date, current or SUPERSEDED, short description
//   /?       the help text
//
// Output, one line each, CR LF line ends: a header naming the database and
// its two files; per entry its record number, a SUPERSEDED or current mark,
// every named field (text fields trimmed of spaces, UploadUnixTime also as
// a UTC date and time), and the description text, the bytes TextOffset to
// TextOffset + TextLength - 1 of x.BIN, each line after a "    | " margin,
// with a note when the text is missing or runs past the end of x.BIN; then
// a summary line. Control bytes in fields and texts are shown as <XX>.
//
// It only reads: every file is opened read-only through the record-file
// layer, never through the accessors that log, so nothing of the BBS is
// written and nothing goes to Z32ERROR.LOG (not even SYSPATHS.BAK, which
// trindle rewrites on every run). Memory stays bounded however large the
// files: entries are read in blocks, texts in pieces.
//
// Exit status: 0 listed (also when there are no entries), 1 usage error,
// 2 SYSPATHS.CFG, the main directory or the database not found, or a file
// that cannot be read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "common/Program.h"
#include "common/CmdArg.h"
#include "common/Failure.h"
#include "common/Files.h"
#include "common/Text.h"
#include "host/RecordFile.h"
#include "host/Records.h"
#include "host/HostPaths.h"
#include "platform/platform.h"
#include "tools/ListText.h"

namespace TrindleList {

namespace {

namespace cf = modCommonFunctions;
using namespace ZoltTypes;
using modZolt::HostFile;

constexpr int kListed = 0;
constexpr int kUsageError = 1;
constexpr int kNotFound = 2;

const char* const kHelpLines[] = {
    "Usage: trindle-list /DB=x [/LAST=n] [/FILE=x] [/BRIEF]",
    "Run it in the Zolt main directory, where SYSPATHS.CFG is, as Trindle.",
    "",
    "/DB=x - Database name to list (no extension); required",
    "/LAST=n - Only the last n entries (of those that /FILE selects)",
    "/FILE=x - Only the entries of file name x (letter case ignored)",
    "/BRIEF - One line per entry: number, file name, size, upload date, current",
    "         or SUPERSEDED, short description",
    "/? - Help",
    "",
    "Each entry shows every named field of its record, the upload time also as",
    "a UTC date and time, a SUPERSEDED mark when a newer upload of the same",
    "file name has replaced it, and its description text from the database's",
    ".BIN file, with a note when the text is missing or runs past the end of",
    "that file. A summary line ends the list. Control characters are shown as",
    "<XX> (their hexadecimal code).",
    "",
    "Nothing is written: no file of the BBS changes, and nothing goes to",
    "Z32ERROR.LOG.",
    "",
    "Exit status: 0 when the entries were listed (also when there are none),",
    "1 for a usage error (no /DB, a bad /LAST or /FILE), 2 when SYSPATHS.CFG,",
    "the main directory or the database cannot be found, or a file cannot be",
    "read.",
};

constexpr std::size_t kTextPiece = 64 * 1024;

struct Options {
    std::string database;  // trimmed, upper case
    std::string fileName;  // without directory, upper case; empty: every entry
    std::uint64_t last = 0;  // 0: every entry
    bool brief = false;      // one line per entry, no texts
};

// A selection of entries and what the listing found along the way.
struct Tally {
    std::uint64_t shown = 0;
    std::uint64_t superseded = 0;
    std::uint64_t textProblems = 0;
};

void ShowHelp(Output& out) {
    out.Line("trindle-list v" + ProgramVersion + " - lists the entries of a Zolt file database");
    for (const char* line : kHelpLines) out.Line(line);
}

bool Present(const std::string& arguments, const char* name) {
    return !cf::GetCmdArg(arguments, name, false).empty();
}

std::string Value(const std::string& arguments, const char* name) {
    return cf::TrimSpaces(cf::GetCmdArg(arguments, name, true));
}

// A whole number of 1 or more; a number too large to count is every entry.
bool ParseLast(const std::string& text, std::uint64_t& last) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const std::string digits = text.substr(std::min(text.find_first_not_of('0'), text.size()));
    if (digits.empty()) return false;
    last = digits.size() > 18 ? UINT64_MAX : std::stoull(digits);
    return true;
}

// Empty when the options are usable, else the message for the user.
std::string ReadOptions(const std::string& arguments, Options& options) {
    options.database = plat::ToUpper(Value(arguments, "/DB"));
    if (options.database.empty()) return "No database given: /DB=x is required.";
    if (Present(arguments, "/LAST") && !ParseLast(Value(arguments, "/LAST"), options.last))
        return "/LAST needs a whole number of 1 or more, not \"" + Shown(Value(arguments, "/LAST")) + "\".";
    options.brief = Present(arguments, "/BRIEF");
    if (Present(arguments, "/FILE")) {
        options.fileName = plat::ToUpper(cf::GetFileName(Value(arguments, "/FILE")));
        if (options.fileName.empty()) return "/FILE needs a file name.";
    }
    return "";
}

std::string Plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Field(const char* label, const std::string& value) {
    char padded[32];
    std::snprintf(padded, sizeof padded, "  %-17s", label);
    return padded + value;
}

std::string Text(const std::string& field) { return Shown(cf::TrimSpaces(field)); }

bool IsSuperseded(const FileEntry& e) { return Superseded(e) != 0; }

bool Selected(const Options& options, ConstByteSpan record) {
    return options.fileName.empty() ||
           plat::ToUpper(cf::TrimSpaces(GetText(record, FileEntryLayout::FileName))) == options.fileName;
}

std::uint64_t ReadSome(const HostFile& file, std::uint64_t offset, char* buffer, std::size_t size) {
    std::size_t got = 0;
    if (!plat::ReadAt(file.handle(), offset, buffer, size, got))
        throw SystemFileError(file.path());
    return got;
}

// The entry's text: exactly its TextLength bytes from TextOffset, as far
// as the description file has them. False when any of it is missing.
bool ShowText(Output& out, const FileEntry& e, const HostFile& bin, const std::string& binName) {
    const std::int64_t offset = TextOffset(e);
    const std::int64_t length = TextLength(e);
    if (length == 0) {
        out.Line("  Text             none (TextLength is 0)");
        return true;
    }
    if (!bin.isOpen()) {
        out.Line("  Text             MISSING: " + binName + " does not exist");
        return false;
    }
    if (offset < 1 || length < 0) {
        out.Line("  Text             MISSING: TextOffset and TextLength name no bytes of " + binName);
        return false;
    }
    const std::uint64_t binLength = modZolt::FileLength(bin);
    const std::uint64_t start = static_cast<std::uint64_t>(offset - 1);
    if (start >= binLength) {
        out.Line("  Text             MISSING: " + binName + " ends at byte " + std::to_string(binLength) +
                 ", before the text starts");
        return false;
    }
    const std::uint64_t wanted = static_cast<std::uint64_t>(length);
    const std::uint64_t there = std::min(wanted, binLength - start);
    out.Line("  Text, " + Plural(wanted, "byte", "bytes") + " from byte " + std::to_string(offset) + " of " + binName +
             ":");
    TextLines lines(out);
    std::vector<char> piece(kTextPiece);
    std::uint64_t done = 0;
    while (done < there) {
        const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), there - done));
        const std::uint64_t got = ReadSome(bin, start + done, piece.data(), ask);
        if (got == 0) break;  // the file shrank meanwhile
        lines.Feed(piece.data(), static_cast<std::size_t>(got));
        done += got;
    }
    lines.Finish();
    if (done == wanted) return true;
    out.Line("  Text INCOMPLETE: it runs past the end of " + binName + "; only " + std::to_string(done) + " of " +
             Plural(wanted, "byte is", "bytes are") + " there");
    return false;
}

void ShowEntry(Output& out, std::uint64_t n, std::uint64_t count, const FileEntry& e, const HostFile& bin,
               const std::string& binName, Tally& tally) {
    const bool superseded = IsSuperseded(e);
    out.Line("");
    out.Line("Entry " + std::to_string(n) + " of " + std::to_string(count) +
             (superseded ? " (SUPERSEDED)" : " (current)"));
    out.Line(Field("UploaderNumber", std::to_string(UploaderNumber(e))));
    out.Line(Field("UploadedBy", Text(UploadedBy(e))));
    out.Line(Field("SystemId", Text(SystemId(e))));
    out.Line(Field("UploadUnixTime", std::to_string(UploadUnixTime(e)) + " (" + UtcDateTime(UploadUnixTime(e)) + ")"));
    out.Line(Field("SeqNumber", std::to_string(SeqNumber(e))));
    out.Line(Field("ShortDescription", Text(ShortDescription(e))));
    out.Line(Field("Superseded", std::to_string(Superseded(e)) + (superseded ? " (SUPERSEDED)" : " (current)")));
    out.Line(Field("UploadDate", Text(UploadDate(e))));
    out.Line(Field("FileSize", std::to_string(FileSize(e))));
    out.Line(Field("FileName", Text(FileName(e))));
    out.Line(Field("DbName", Text(DbName(e))));
    out.Line(Field("TextOffset", std::to_string(TextOffset(e))));
    out.Line(Field("TextLength", std::to_string(TextLength(e))));
    if (!ShowText(out, e, bin, binName)) ++tally.textProblems;
    ++tally.shown;
    if (superseded) ++tally.superseded;
}

// The entry on one line, in columns a sysop scans: record number, file
// name, size, upload date, its state, short description.
void ShowBriefEntry(Output& out, std::uint64_t n, const FileEntry& e, Tally& tally) {
    const bool superseded = IsSuperseded(e);
    char head[96];
    std::snprintf(head, sizeof head, "%7llu  %-12s %11lld  ", static_cast<unsigned long long>(n),
                  Text(FileName(e)).c_str(), static_cast<long long>(FileSize(e)));
    char date[64];
    std::snprintf(date, sizeof date, "%-31s  %-10s  ", Text(UploadDate(e)).c_str(),
                  superseded ? "SUPERSEDED" : "current");
    out.Line(std::string(head) + date + Text(ShortDescription(e)));
    ++tally.shown;
    if (superseded) ++tally.superseded;
}

// The system paths as they stand, read-only: no backup is written.
int ReadSysPaths(Output& out, SysPathsCfg& paths) {
    HostFile file = modZolt::OpenHostFile(modZolt::kSysPathsFile, plat::OpenMode::Read);
    const std::uint64_t length = modZolt::FileLength(file);
    if (length == 0) {
        out.Line("Cannot find SYSPATHS.CFG! Run trindle-list in your Zolt main directory.");
        return kNotFound;
    }
    if (length < SysPathsCfg::kLength) {
        out.Line("SYSPATHS.CFG is damaged: it holds " + std::to_string(length) + " bytes, less than one record of " +
                 std::to_string(SysPathsCfg::kLength) + ".");
        return kNotFound;
    }
    modZolt::ReadRecord(file, 1, paths);
    return kListed;
}

// As trindle does: relative directories of the BBS count from its main
// directory.
int EnterMainDirectory(Output& out, const SysPathsCfg& paths) {
    const std::string mainDir = modZolt::MainDir(paths);
    if (!cf::DirExists(mainDir)) {
        out.Line(Shown(mainDir) + " is an invalid directory! Check your path settings in ZoltSet.");
        return kNotFound;
    }
    const char drive = plat::DriveLetterOf(mainDir);
    if ((drive != 0 && !plat::ChangeDrive(drive)) || !plat::ChangeDirectory(mainDir)) {
        out.Line("Cannot change to " + Shown(mainDir) + ": " + plat::LastErrorText());
        return kNotFound;
    }
    return kListed;
}

std::uint64_t FindDatabase(const std::string& cfgPath, const std::string& name) {
    HostFile file = modZolt::OpenHostFile(cfgPath, plat::OpenMode::Read);
    std::uint64_t number = 0;
    modZolt::ScanRecords(file, DatabaseCfg::kLength, modZolt::RecordCount(file, DatabaseCfg::kLength),
                         [&](std::uint64_t n, ConstByteSpan record) {
                             if (plat::ToUpper(cf::TrimSpaces(GetText(record, DatabaseLayout::Name))) != name)
                                 return true;
                             number = n;
                             return false;
                         });
    return number;
}

std::string FileSummary(const HostFile& file, std::uint64_t length, std::uint64_t count, std::size_t recordLength) {
    if (!file.isOpen()) return "does not exist";
    if (recordLength == 0) return Plural(length, "byte", "bytes");
    std::string summary = Plural(count, "entry", "entries");
    const std::uint64_t rest = length - count * recordLength;
    if (rest != 0) summary += " and " + Plural(rest, "byte", "bytes") + " of an incomplete entry, not shown";
    return summary;
}

int List(Output& out, const std::string& arguments) {
    Options options;
    const std::string usage = ReadOptions(arguments, options);
    if (!usage.empty()) {
        out.Line(usage);
        out.Line("");
        ShowHelp(out);
        return kUsageError;
    }

    SysPathsCfg paths;
    if (const int status = ReadSysPaths(out, paths); status != kListed) return status;
    if (const int status = EnterMainDirectory(out, paths); status != kListed) return status;

    const std::string cfgPath = modZolt::DatabaseCfgPath(paths);
    const std::uint64_t number = FindDatabase(cfgPath, options.database);
    if (number == 0) {
        out.Line("Database " + Shown(options.database) + " was not found in " + Shown(cfgPath) + ".");
        return kNotFound;
    }

    const std::string datPath = modZolt::RecordFilePath(paths, options.database);
    const std::string binPath = modZolt::DescriptionFilePath(paths, options.database);
    const std::string datName = options.database + ".DAT";
    const std::string binName = options.database + ".BIN";
    HostFile dat = modZolt::OpenHostFile(datPath, plat::OpenMode::Read);
    HostFile bin = modZolt::OpenHostFile(binPath, plat::OpenMode::Read);
    const std::uint64_t datLength = modZolt::FileLength(dat);
    const std::uint64_t count = modZolt::RecordCount(dat, FileEntry::kLength);

    out.Line("Database " + Shown(options.database) + ", number " + std::to_string(number) + " in " + Shown(cfgPath));
    out.Line("Entries:      " + Shown(datPath) + " (" + FileSummary(dat, datLength, count, FileEntry::kLength) + ")");
    out.Line("Descriptions: " + Shown(binPath) + " (" + FileSummary(bin, modZolt::FileLength(bin), 0, 0) + ")");

    // With /LAST the entries before the last n selected ones are skipped;
    // counting them first keeps memory fixed whatever n is.
    std::uint64_t selected = count;
    if (!options.fileName.empty()) {
        selected = 0;
        modZolt::ScanRecords(dat, FileEntry::kLength, count, [&](std::uint64_t, ConstByteSpan record) {
            if (Selected(options, record)) ++selected;
            return true;
        });
    }
    const std::uint64_t skip = options.last != 0 && selected > options.last ? selected - options.last : 0;
    if (options.brief) {
        out.Line("");
        char heading[160];
        std::snprintf(heading, sizeof heading, "%7s  %-12s %11s  %-31s  %-10s  %s", "Entry", "File name", "Size",
                      "Uploaded", "State", "Description");
        out.Line(heading);
    }

    Tally tally;
    std::uint64_t seen = 0;
    modZolt::ScanRecords(dat, FileEntry::kLength, count, [&](std::uint64_t n, ConstByteSpan record) {
        if (!Selected(options, record) || seen++ < skip) return true;
        FileEntry entry;
        std::copy(record.begin(), record.end(), entry.bytes.begin());
        if (options.brief)
            ShowBriefEntry(out, n, entry, tally);
        else
            ShowEntry(out, n, count, entry, bin, binName, tally);
        return true;
    });

    out.Line("");
    std::string summary = Plural(tally.shown, "entry", "entries") + " shown of " + std::to_string(count) + " in " +
                          Shown(datName) + ": " + std::to_string(tally.shown - tally.superseded) + " current, " +
                          std::to_string(tally.superseded) + " superseded";
    if (!options.fileName.empty()) summary += "; file name " + Shown(options.fileName);
    if (tally.textProblems != 0)
        summary += "; " + Plural(tally.textProblems, "text is", "texts are") + " missing or incomplete";
    out.Line(summary + ".");
    return kListed;
}

int Run(const std::string& arguments) {
    Output out(plat::GetStdHandle(plat::StdStream::Output));
    if (Present(arguments, "/?")) {
        ShowHelp(out);
        return kListed;
    }
    try {
        return List(out, arguments);
    } catch (const std::exception& failure) {
        out.Line("Cannot read the database: " + Shown(failure.what()));
        return kNotFound;
    }
}

}  // namespace

}  // namespace TrindleList

int main(int argc, char** argv) {
    plat::RememberArguments(argc, argv);
    return TrindleList::Run(plat::RawArgumentText());
}
