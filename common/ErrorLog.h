// The host's shared error log and the appending text writer under it.
#pragma once

#include <string>

namespace modCommonFunctions {

// Appends one line to the log; control bytes other than TAB in the
// description are written as <XX>, so that one message is always one line.
// A log that cannot be written is answered false, never thrown, and the
// line goes to standard error with the reason the log could not take it.
bool LogError(const std::string& procedure, const std::string& version, const std::string& module,
              const std::string& description, const std::string& logFile);

// From now on in this process, a line LogError would append is printed on
// standard output instead, after "Would log: ", and the log is not touched:
// the dry run ("/TEST") writes nothing, and still shows what it met.
void PrintLogLinesInstead();

// Appends text (and CR LF unless noNewLine) at the file's end; throws
// FileError when it cannot.
void WriteToFile(const std::string& path, const std::string& text, bool noNewLine);

}  // namespace modCommonFunctions
