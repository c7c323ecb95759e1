// The commit journal, DataPath\TRINDLE.JNL, beside the run lock: what
// undoes every change an upload's commit makes, written and flushed under
// the run lock before the first change and invalidated (cut to length 0)
// when the commit is complete, which is the commit point. A run that takes
// the lock and finds a valid journal undoes the crashed commit before
// anything else; a journal that fails its checksum was torn while it was
// written, before anything changed, and undoes nothing.
//
// What it holds: the target's name and the name its older file is set aside
// under, the copy's identity; for the record, description and queue files
// their identity, their length before the commit and their end after it;
// the entries the commit marks as superseded with their old bytes. What is
// undone is only what the crashed run did: a file that grew past the run's
// end was appended to by another program, and is not cut; a file that is
// no longer the one at its name is left alone; a sequence number once taken
// stays used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/RecordFile.h"
#include "host/Records.h"
#include "platform/platform.h"

namespace modZolt {

// A file the commit appends to.
struct AppendedFile {
    std::string path;
    plat::FileId id;
    std::uint64_t length = 0;  // before the commit
    std::uint64_t end = 0;     // length and what the commit appends
};

// An older entry the commit marks as superseded, and the bytes of its mark
// before.
struct EntryMark {
    std::uint64_t record = 0;  // from 1
    std::uint8_t old[2] = {};
    bool operator==(const EntryMark& other) const = default;
};

struct CommitJournal {
    // The copy is renamed to `target`; an existing file there is first set
    // aside as `setAside`. Both empty when the upload is registered where it
    // lies.
    std::string target, setAside;
    plat::FileId copy;
    AppendedFile records, texts, queue;
    std::vector<EntryMark> marks;
};

// The journal's bytes: a fixed header with its length and checksum, then
// the fields.
std::vector<std::uint8_t> EncodeJournal(const CommitJournal& journal);
// None for an empty, torn or foreign journal.
std::optional<CommitJournal> DecodeJournal(const std::vector<std::uint8_t>& bytes);

// Undoes what the journal's commit did, part by part, each part only when
// it is still what the commit left. Never throws; false when a part could
// not be undone (the journal then stays for the next run).
bool UndoCommit(const CommitJournal& journal);

// The journal file, opened under the run lock. Throws FileError.
HostFile OpenJournal(const std::string& path);
// Writes the journal and flushes it. Throws FileError; a journal cut short
// fails its checksum.
void WriteJournal(const HostFile& file, const CommitJournal& journal);
// The commit point. Throws FileError.
void InvalidateJournal(const HostFile& file);

// What a crashed commit left, undone: the journal read, its commit undone,
// the journal invalidated. The text of the log line that says so, or none
// when there was no valid journal. Throws FileError when the journal cannot
// be read or invalidated, or its commit cannot be undone: the run then
// changes nothing, and the next one tries again.
std::optional<std::string> RecoverCrashedCommit(const HostFile& file);

// A commit in progress: its journal written; undone when it ends without
// Complete, as a crash would be by the next run.
class CommitInProgress {
public:
    CommitInProgress(const HostFile& file, CommitJournal journal);
    ~CommitInProgress();
    CommitInProgress(const CommitInProgress&) = delete;
    CommitInProgress& operator=(const CommitInProgress&) = delete;
    const CommitJournal& journal() const { return journal_; }
    // The commit point: the journal invalidated. Throws FileError, and the
    // commit is then undone.
    void Complete();

private:
    const HostFile& file_;
    CommitJournal journal_;
    bool complete_ = false;
};

}  // namespace modZolt
