// The host's shared error log and the byte-wise appends that also store an
// entry's description text.
#include "common/ErrorLog.h"

#include "common/DateTime.h"
#include "common/Failure.h"
#include "common/Program.h"
#include "common/Text.h"
#include "platform/platform.h"

namespace modCommonFunctions {

namespace {

// A control byte other than TAB as <XX>: a message is always one line of
// the log, however a file name or a system text in it was made, and an
// escape sequence in it cannot drive the terminal of whoever reads the log.
std::string Escaped(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7F) {
            out += '<';
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
            out += '>';
        } else {
            out += c;
        }
    }
    return out;
}

bool g_printLogLines = false;

}  // namespace

void PrintLogLinesInstead() { g_printLogLines = true; }

bool LogError(const std::string& procedure, const std::string& version, const std::string& module,
              const std::string& description, const std::string& logFile) {
    const std::string line = modDateFunctions::FormatLogTime(modDateFunctions::Now()) + " " +
                             TrimSpaces(ProgramName) + " v" + version + "  " + TrimSpaces(module) + " " +
                             TrimSpaces(procedure) + " - " + Escaped(TrimSpaces(description));
    if (g_printLogLines) {
        plat::WriteHandle(plat::GetStdHandle(plat::StdStream::Output), "Would log: " + line + "\r\n");
        return true;
    }
    try {
        WriteToFile(TrimSpaces(logFile), line, false);
        return true;
    } catch (const FileError& failure) {
        // The sysop is told to read the log; when it cannot be written (a
        // main directory the account may not write, a full disk), the line
        // and the reason go to standard error instead, so that no failure
        // leaves nothing to read. Standard output, which callers parse,
        // stays as it is.
        plat::WriteHandle(plat::GetStdHandle(plat::StdStream::Error),
                          TrimSpaces(ProgramName) + " could not write its error log: " + failure.what() +
                              "\r\nThe line it was to log:\r\n" + line + "\r\n");
        return false;
    }
}

void WriteToFile(const std::string& path, const std::string& text, bool noNewLine) {
    const std::string p = TrimSpaces(path);
    const plat::Handle file = plat::OpenFile(p, plat::OpenMode::Write);
    if (file == plat::kInvalidHandle) throw SystemFileError(p);
    const std::string bytes = noNewLine ? text : text + "\r\n";
    // The end is read right before the one write, so that a line lands after
    // whatever another program appended a moment earlier.
    std::uint64_t end = 0;
    const bool written = plat::FileLength(file, end) && plat::WriteAt(file, end, bytes.data(), bytes.size());
    if (!written) {
        const FileError failure = SystemFileError(p);
        plat::CloseHandle(file);
        throw failure;
    }
    plat::CloseHandle(file);
}

}  // namespace modCommonFunctions
