// The writes of an upload into a file database: its record file (NAME.DAT),
// its description file (NAME.BIN) and the queue. Failures throw FileError
// (host/Failure.h).
#pragma once

#include <string>

#include "host/Records.h"

namespace modZolt {

// Sets Superseded to 1 in every entry whose FileName, trimmed and in upper
// case, equals fileName (the uploaded name without directory, upper case,
// not cut to 12). Only the 2-byte field of a changed entry is written, so
// the rest of each entry stays exactly as the file holds it. A missing
// record file is created empty.
void MarkSupersededEntries(const std::string& recordFile, const std::string& fileName);
// Writes the entry as the record after the last complete one (a partial
// last record is overwritten).
void AppendFileEntry(const std::string& recordFile, const ZoltTypes::FileEntry& entry);
// Appends the text alone, no line end.
void AppendEntryText(const std::string& descriptionFile, const std::string& text);
// Appends the 582 bytes of the entry and then its text to the queue file.
void QueueFileEntry(const std::string& queueFile, const ZoltTypes::FileEntry& entry, const std::string& text);

}  // namespace modZolt
