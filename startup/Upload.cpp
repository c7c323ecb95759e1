#include "startup/Upload.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/DateTime.h"
#include "common/Failure.h"
#include "common/Text.h"
#include "host/BbsFiles.h"
#include "host/CommitFiles.h"
#include "host/CommitJournal.h"
#include "host/Counters.h"
#include "host/FileDatabase.h"
#include "host/HostPaths.h"
#include "host/NetSettings.h"
#include "host/Placement.h"
#include "host/RecordFile.h"
#include "host/RunTurn.h"
#include "platform/platform.h"
#include "startup/UploadText.h"

namespace modStartup {

namespace {

using namespace modCommonFunctions;
using modZolt::CommitFile;
using modZolt::HostFile;

std::string UploaderName(const UploadRequest& request) {
    switch (ZoltTypes::UploaderNameMode(request.CurrentDatabase)) {
        case 1: return TrimSpaces(ZoltTypes::Name2(request.CurrentUser));
        case 2: return "Anonymous";
        default: return TrimSpaces(ZoltTypes::Name1(request.CurrentUser));
    }
}

std::int32_t CheckedIncrement(std::int32_t value, const char* what) {
    if (value == std::numeric_limits<std::int32_t>::max()) throw std::overflow_error(std::string("Overflow: ") + what);
    return value + 1;
}

// Lengths as the host's int32 fields hold them: the largest that fits.
std::int32_t Capped(std::uint64_t length) {
    return static_cast<std::int32_t>(std::min<std::uint64_t>(length, std::numeric_limits<std::int32_t>::max()));
}

// The new entry, all but its size, sequence number and text offset, which
// the copy and the commit give it.
ZoltTypes::FileEntry NewEntry(const UploadRequest& request, const std::string& entryText) {
    const std::string systemId =
        OrLogged<IfHeld::End>(Step::ReadSystemId, [&] { return modZolt::GetNetEntry(request.SysPaths, 1, "systemid"); })
            .value_or("");

    ZoltTypes::FileEntry entry = ZoltTypes::NewFileEntry();
    ZoltTypes::SetUploaderNumber(entry, request.UserNumber);
    ZoltTypes::SetUploadedBy(entry, UploaderName(request));
    ZoltTypes::SetSystemId(entry, systemId.empty() ? "0" : systemId);
    // One reading of the clock and the zone for both of the entry's times,
    // to the whole second, so that the two always name the same moment.
    plat::LocalTime now = modDateFunctions::Now();
    now.millisecond = 0;
    const std::string utcOffset = modDateFunctions::GetUtcOffset();
    ZoltTypes::SetUploadUnixTime(entry, modDateFunctions::UnixTimeOf(now, UploadText::OffsetNumber(utcOffset)));
    ZoltTypes::SetShortDescription(entry, request.ShortDescription);
    ZoltTypes::SetSuperseded(entry, 0);
    ZoltTypes::SetUploadDate(entry, UploadText::UploadDateText(now) + " " + utcOffset);
    ZoltTypes::SetFileName(entry, request.StoredName);
    ZoltTypes::SetDbName(entry, ZoltTypes::Name(request.CurrentDatabase));
    ZoltTypes::SetTextLength(entry, static_cast<std::int32_t>(entryText.size()));
    return entry;
}

// How the commit opens the files whose failure the upload goes on after:
// the prepare found out, and logged what it could not use.
struct CommitPlan {
    bool sequence = false;
    std::optional<plat::OpenMode> statistics;
    // Why statistics opened only for reading could not be opened for
    // writing: the system's own reason, which their write then reports.
    std::string statisticsNotWritable;
};

// The prepare's check of every host file the commit writes. The sequence
// number and the statistics keep their fallbacks: a file that cannot be
// used is logged, and the upload goes on without it.
CommitPlan CheckCommitFiles(const UploadRequest& request) {
    const ZoltTypes::SysPathsCfg& paths = request.SysPaths;
    modZolt::CheckOpenable(modZolt::RecordFilePath(paths, request.DatabaseName));
    modZolt::CheckOpenable(modZolt::DescriptionFilePath(paths, request.DatabaseName));
    modZolt::CheckOpenable(modZolt::QueueFilePath(paths, ZoltTypes::QueueMode(request.CurrentDatabase)));
    CommitPlan plan;
    plan.sequence = OrLogged(Step::TakeSequenceNumber, [&] { modZolt::CheckOpenable(modZolt::SeqNumPath(paths)); });
    plan.statistics = OrLogged(Step::ReadStatistics, [&] {
        // Statistics that can be read but not written are counted, and
        // their write is what fails.
        try {
            modZolt::CheckOpenable(modZolt::StatsPath(paths));
            return plat::OpenMode::ReadWrite;
        } catch (const FileError& failure) {
            // A file another program held past the wait is not tried again.
            if (failure.busy) throw;
            modZolt::CheckOpenable(modZolt::StatsPath(paths), plat::OpenMode::Read);
            plan.statisticsNotWritable = failure.what();
            return plat::OpenMode::Read;
        }
    });
    return plan;
}

// Every host file the commit writes, open, in the commit's turn of the run
// lock. A sequence or statistics file that fails now is logged as in the
// prepare, and the upload goes on without it.
struct CommitFiles {
    CommitFile records, texts, queue;
    std::optional<CommitFile> sequence, statistics;
};

CommitFiles OpenCommitFiles(const UploadRequest& request, const CommitPlan& plan) {
    const ZoltTypes::SysPathsCfg& paths = request.SysPaths;
    CommitFiles files;
    files.records = modZolt::OpenForCommit(modZolt::RecordFilePath(paths, request.DatabaseName));
    files.texts = modZolt::OpenForCommit(modZolt::DescriptionFilePath(paths, request.DatabaseName));
    files.queue =
        modZolt::OpenForCommit(modZolt::QueueFilePath(paths, ZoltTypes::QueueMode(request.CurrentDatabase)));
    if (plan.sequence)
        files.sequence =
            OrLogged(Step::TakeSequenceNumber, [&] { return modZolt::OpenForCommit(modZolt::SeqNumPath(paths)); });
    if (plan.statistics)
        files.statistics = OrLogged(Step::ReadStatistics, [&] {
            return modZolt::OpenForCommit(modZolt::StatsPath(paths), *plan.statistics);
        });
    if (files.statistics && !files.statistics->file.isOpen()) files.statistics.reset();  // vanished meanwhile
    // The description file's next offset must fit the entry's field.
    CheckedIncrement(Capped(modZolt::FileLength(files.texts.file)), "description file offset");
    return files;
}

// Whatever depends on what lies at a name, checked right before the names
// are used: in the prepare, so nothing is copied for nothing, and again in
// the commit's turn, as the names may have changed during the copy.
void RefuseWhatLiesAtTheNames(const UploadRequest& request, const std::string& directory) {
    if (modZolt::IsReservedName(request.StoredName))
        throw Refusal(request.SourceFile + " is not uploaded: " + request.StoredName +
                      " has the form of Trindle's own temporary names (~T, six letters or digits, .TMP or .OLD; or "
                      "beginning ~trindle- or .~trindle-)");
    modZolt::RefuseShortNameOfAnother(request.SourceFile, directory, request.StoredName);
    modZolt::RefuseBbsFiles(request.SysPaths, request.SourceFile, directory, request.StoredName);
}

// The upload's source, open for reading. Other programs may rename or
// replace it meanwhile (an FTP server storing the name anew): the handle
// goes on reading the file it opened.
HostFile OpenSource(const UploadRequest& request) {
    HostFile source = modZolt::OpenHostFile(request.SourceFile, plat::OpenMode::ReadAllowingRename);
    if (!source.isOpen()) throw FileError("File not found (" + request.SourceFile + ")");
    return source;
}

// Whether two open files hold the same bytes, read a block at a time.
bool SameBytes(const HostFile& a, const HostFile& b) {
    const std::uint64_t length = modZolt::FileLength(a);
    if (modZolt::FileLength(b) != length) return false;
    constexpr std::size_t kBlock = 1 << 16;
    std::vector<std::uint8_t> blockA(kBlock), blockB(kBlock);
    for (std::uint64_t at = 0; at < length;) {
        std::size_t gotA = 0, gotB = 0;
        if (!plat::ReadAt(a.handle(), at, blockA.data(), kBlock, gotA)) throw SystemFileError(a.path());
        if (!plat::ReadAt(b.handle(), at, blockB.data(), kBlock, gotB)) throw SystemFileError(b.path());
        if (gotA == 0 || gotA != gotB || !std::equal(blockA.begin(), blockA.begin() + gotA, blockB.begin()))
            return false;
        at += gotA;
    }
    return true;
}

Ending Skipped(std::string line, FileOutcome outcome) {
    Ending ending{std::move(line)};
    ending.outcome = outcome;
    return ending;
}

Ending AlreadyThere() { return Skipped("Already in the database; not uploaded.", FileOutcome::AlreadyThere); }

Ending Duplicate(const std::string& original) {
    return Skipped("Duplicate of " + original + "; not uploaded.", FileOutcome::Duplicate);
}

// The record file's entries now, and a batch's index brought up to them:
// what the answers below read from.
std::uint64_t CountEntries(const HostFile& recordFile, BatchShared* batch) {
    const std::uint64_t count = modZolt::RecordCount(recordFile, ZoltTypes::FileEntry::kLength);
    if (batch) modZolt::UpdateEntryIndex(batch->entries, recordFile, count);
    return count;
}

// The entries an upload of the name marks superseded, among the first
// `count` (CountEntries): from the batch's index when it has one for the
// name, else from a scan of the file.
std::vector<std::uint64_t> EntriesToMark(const HostFile& records, const std::string& storedName, std::uint64_t count,
                                         BatchShared* batch) {
    if (batch)
        if (auto indexed = modZolt::IndexedEntriesToMark(batch->entries, records, storedName, count)) return *indexed;
    return modZolt::FindSupersededEntries(records, storedName, count);
}

// Whether a current entry's file holds the source's bytes: the entry's
// name, if one does.
std::optional<std::string> DuplicateOf(const HostFile& records, const HostFile& source, const std::string& directory,
                                       std::uint64_t count, BatchShared* batch) {
    const std::int32_t size = Capped(modZolt::FileLength(source));
    const auto holdsTheSameBytes = [&](const modZolt::NamedEntry& entry) {
        if (entry.fileName.empty()) return false;
        const HostFile stored = modZolt::OpenHostFile(directory + "\\" + entry.fileName, plat::OpenMode::Read);
        return stored.isOpen() && SameBytes(source, stored);
    };
    if (batch) {
        if (auto indexed = modZolt::IndexedEntriesOfSize(batch->entries, records, size, count)) {
            for (const modZolt::NamedEntry& entry : *indexed)
                if (holdsTheSameBytes(entry)) return entry.fileName;
            return std::nullopt;
        }
    }
    // A bounded number at a time: a size a great many entries share would
    // otherwise hold them all at once.
    constexpr std::size_t kAtATime = 256;
    for (std::uint64_t from = 1;;) {
        const std::vector<modZolt::NamedEntry> entries =
            modZolt::CurrentEntriesOfSize(records, size, from, count, kAtATime);
        for (const modZolt::NamedEntry& entry : entries)
            if (holdsTheSameBytes(entry)) return entry.fileName;
        if (entries.size() < kAtATime) return std::nullopt;
        from = entries.back().record + 1;
    }
}

// "/NOREPLACE" and "/NODUPES": a file the database already has, by its name
// or by its bytes, is not uploaded. Only the files of current entries of
// the same size are read, so a file of a new size costs the scan alone.
std::optional<Ending> KnownToTheDatabase(const UploadRequest& request, const std::string& directory,
                                         BatchShared* batch) {
    const HostFile records = modZolt::OpenHostFile(
        modZolt::RecordFilePath(request.SysPaths, request.DatabaseName), plat::OpenMode::Read);
    const std::uint64_t count = CountEntries(records, batch);
    if (request.KeepExisting && !EntriesToMark(records, request.StoredName, count, batch).empty())
        return AlreadyThere();
    if (!request.SkipDuplicates) return std::nullopt;
    if (const auto original = DuplicateOf(records, OpenSource(request), directory, count, batch))
        return Duplicate(*original);
    return std::nullopt;
}

const char* const kNothingWritten = "Nothing was written.";

// What a dry run says of a file that would be stored: the entry number it
// would get, its size and short description as the entry would hold them,
// and the entries it would mark as superseded.
// What a dry run cannot find in the database, where nothing was stored:
// the earlier files of the batch that would have been, by name or by bytes.
std::optional<Ending> KnownToTheBatch(const UploadRequest& request, std::uint64_t size, const BatchShared& batch) {
    const std::string name = plat::ToUpper(request.StoredName);
    for (const BatchShared::PlannedFile& planned : batch.planned) {
        if (request.KeepExisting && plat::ToUpper(planned.entryName) == name) return AlreadyThere();
        if (!request.SkipDuplicates || planned.size != size || planned.entryName.empty()) continue;
        const HostFile earlier = modZolt::OpenHostFile(planned.source, plat::OpenMode::Read);
        if (earlier.isOpen() && SameBytes(OpenSource(request), earlier)) return Duplicate(planned.entryName);
    }
    return std::nullopt;
}

Ending PlanUpload(const UploadRequest& request, std::uint64_t size, BatchShared* batch) {
    const HostFile records = modZolt::OpenHostFile(
        modZolt::RecordFilePath(request.SysPaths, request.DatabaseName), plat::OpenMode::Read);
    const std::uint64_t count = CountEntries(records, batch);
    const std::vector<std::uint64_t> superseded = EntriesToMark(records, request.StoredName, count, batch);
    const ZoltTypes::FileEntry entry = NewEntry(request, UploadText::EntryText(request.Description));
    std::string line = "Would be entry " + std::to_string(count + 1 + request.PlannedBefore) + ": " +
                       std::to_string(size) + " bytes, \"" +
                       TrimSpaces(ZoltTypes::GetText(entry.bytes, ZoltTypes::FileEntryLayout::ShortDescription)) + "\"";
    if (!superseded.empty()) {
        line += superseded.size() == 1 ? ", superseding entry " : ", superseding entries ";
        for (std::size_t i = 0; i < superseded.size(); ++i)
            line += (i == 0 ? "" : ", ") + std::to_string(superseded[i]);
    }
    if (batch && (request.KeepExisting || request.SkipDuplicates))
        batch->planned.push_back(
            {size, request.SourceFile, TrimSpaces(ZoltTypes::GetText(entry.bytes, ZoltTypes::FileEntryLayout::FileName))});
    Ending planned{line + ". " + kNothingWritten};
    planned.outcome = FileOutcome::Uploaded;
    return planned;
}

// A sequence number at its limit is one more reason to go on with 0.
std::int32_t TakeSequenceNumber(const std::optional<CommitFile>& sequence) {
    if (!sequence) return 0;
    return OrLogged<IfHeld::GoOn, std::overflow_error>(
               Step::TakeSequenceNumber, [&] { return modZolt::TakeNextSeqNum(sequence->file); })
        .value_or(0);
}

// What undoes the commit, noted before its first change: the files it
// appends to as they are now, the entries it marks as they are now, the
// copy and the names it renames.
modZolt::CommitJournal NoteCommit(const CommitFiles& files, const modZolt::TempCopy& copy,
                                  const std::string& target, const std::string& directory,
                                  const std::vector<std::uint64_t>& superseded, std::size_t textLength) {
    modZolt::CommitJournal journal;
    const auto note = [](const CommitFile& commitFile, std::uint64_t appended) {
        modZolt::AppendedFile file;
        file.path = commitFile.file.path();
        if (!plat::IdentifyFile(file.path, file.id)) throw SystemFileError(file.path);
        file.length = modZolt::FileLength(commitFile.file);
        file.end = file.length + appended;
        return file;
    };
    constexpr std::size_t kEntry = ZoltTypes::FileEntry::kLength;
    journal.records = note(files.records, kEntry);
    // The entry goes after the last whole record, over a partial one.
    journal.records.end = journal.records.length / kEntry * kEntry + kEntry;
    journal.texts = note(files.texts, textLength);
    journal.queue = note(files.queue, kEntry + textLength);
    for (const std::uint64_t n : superseded) {
        ZoltTypes::FileEntry older;
        modZolt::ReadRecord(files.records.file, n, older);
        modZolt::EntryMark mark;
        mark.record = n;
        mark.old[0] = older.bytes[ZoltTypes::FileEntryLayout::Superseded.offset];
        mark.old[1] = older.bytes[ZoltTypes::FileEntryLayout::Superseded.offset + 1];
        journal.marks.push_back(mark);
    }
    if (copy.made) {
        journal.target = target;
        journal.setAside = modZolt::SetAsideName(directory);
        journal.copy = copy.id;
    }
    return journal;
}

// The text goes first, so no entry ever points at text that is not there.
void StoreEntry(const CommitFiles& files, ZoltTypes::FileEntry& entry, const std::string& entryText) {
    const std::uint64_t textOffset = modZolt::AppendEntryText(files.texts.file, entryText);
    ZoltTypes::SetTextOffset(entry, Capped(textOffset));
    if (!plat::FlushFile(files.texts.file.handle())) throw SystemFileError(files.texts.file.path());
    modZolt::AppendFileEntry(files.records.file, entry);
}

// The counters are advanced only in statistics that could be read: zeros
// written back over unreadable statistics would wipe out every figure.
void CountUpload(const std::optional<CommitFile>& statistics, const std::string& notWritable) {
    if (!statistics) return;
    auto stats = OrLogged(Step::ReadStatistics, [&] { return modZolt::ReadStatistics(statistics->file); });
    if (!stats) return;
    ZoltTypes::SetUploadCount1(*stats, CheckedIncrement(ZoltTypes::UploadCount1(*stats), "upload counter 1"));
    ZoltTypes::SetUploadCount2(*stats, CheckedIncrement(ZoltTypes::UploadCount2(*stats), "upload counter 2"));
    // Written through a handle opened for reading, the write would fail
    // with a text that names the handle, not the reason: the reason the
    // file could not be opened for writing is the one a sysop can act on.
    if (!notWritable.empty()) {
        LogFailure(Step::WriteStatistics, notWritable);
        return;
    }
    OrLogged(Step::WriteStatistics, [&] { modZolt::WriteStatistics(statistics->file, *stats); });
}

}  // namespace

// Prepare: everything that can fail without a byte of the BBS changing runs
// first (the source checked, every file the commit writes checked, the
// source copied beside its target), so a failure there leaves the BBS as
// it was. Commit: under the run lock, a crashed commit undone first, then
// each step only after the one before it succeeded, all of them undone by
// the journal unless all succeed.
Ending Upload(const UploadRequest& request, BatchShared* batch) {
    const ZoltTypes::SysPathsCfg& paths = request.SysPaths;
    const std::string directory = TrimSpaces(ZoltTypes::FilePath(request.CurrentDatabase));
    const std::string target = directory + "\\" + request.StoredName;

    // --- prepare
    RefuseWhatLiesAtTheNames(request, directory);
    const std::uint64_t size = modZolt::FileLength(OpenSource(request));  // there and readable, before anything else
    // In a batch, a name and a size of which the database had no entry when
    // last read are looked for again only in the commit's turn, where the
    // record file is read anyway: a new file then costs nothing more.
    const bool knownInTheTurn =
        batch && !request.DryRun &&
        (!request.KeepExisting || modZolt::KnowsNoEntryNamed(batch->entries, request.StoredName)) &&
        (!request.SkipDuplicates || modZolt::KnowsNoEntryOfSize(batch->entries, Capped(size)));
    if ((request.KeepExisting || request.SkipDuplicates) && !knownInTheTurn)
        if (auto known = KnownToTheDatabase(request, directory, batch)) return *known;
    // The dry run ends here: nothing below is without a write.
    if (request.DryRun) {
        if (batch)
            if (auto known = KnownToTheBatch(request, size, *batch)) return *known;
        return PlanUpload(request, size, batch);
    }
    const std::string entryText = UploadText::EntryText(request.Description);
    ZoltTypes::FileEntry entry = NewEntry(request, entryText);
    const CommitPlan plan = CheckCommitFiles(request);

    // A file that already lies where it belongs is registered as it is:
    // there is nothing to copy, and a move would delete the only copy.
    const bool inPlace = plat::IsSameFile(request.SourceFile, target);
    modZolt::TempCopy copy;
    if (!inPlace) {
        const modZolt::RunTurn turn(modZolt::RunLockPath(paths));
        copy = modZolt::CreateCopyIn(directory);
    }
    // Opened again only now, after the turn's wait: what lies at the name
    // then is what is uploaded, and the source is held for the copy alone.
    HostFile source = OpenSource(request);
    plat::FileId copied;  // what /MOVE removes, and nothing else
    if (!plat::IdentifyHandle(source.handle(), copied)) throw SystemFileError(request.SourceFile);
    if (inPlace)
        copy.bytes = modZolt::FileLength(source);
    else
        modZolt::CopyInto(source, copy);  // outside the turn: a large file takes its time
    source.Close();
    ZoltTypes::SetFileSize(entry, Capped(copy.bytes));

    // --- commit: a crashed one undone first; then each step only after the
    // one before it succeeded, all of them undone unless all succeed
    const modZolt::RunTurn turn(modZolt::RunLockPath(paths));
    const HostFile journalFile = modZolt::OpenJournal(modZolt::JournalPath(paths));
    if (const auto undone = modZolt::RecoverCrashedCommit(journalFile)) LogFailure(Step::UndoCrashedUpload, *undone);
    const CommitFiles files = OpenCommitFiles(request, plan);
    RefuseWhatLiesAtTheNames(request, directory);
    if (!batch || !batch->leftoversSwept) modZolt::RemoveLeftovers(directory);
    if (batch) batch->leftoversSwept = true;
    const std::uint64_t count = CountEntries(files.records.file, batch);
    const std::vector<std::uint64_t> superseded = EntriesToMark(files.records.file, request.StoredName, count, batch);
    // Checked again in the turn: another run may have stored the name since.
    if (request.KeepExisting && !superseded.empty()) return AlreadyThere();
    if (knownInTheTurn && request.SkipDuplicates) {
        // What the copy holds is what would be stored.
        const HostFile inPlaceSource = inPlace ? OpenSource(request) : HostFile();
        if (const auto original =
                DuplicateOf(files.records.file, inPlace ? inPlaceSource : copy.file, directory, count, batch))
            return Duplicate(*original);
    }
    modZolt::CommitInProgress commit(
        journalFile, NoteCommit(files, copy, target, directory, superseded, entryText.size()));
    const bool setAside = !inPlace && modZolt::PlaceCopy(copy, target, commit.journal().setAside);
    ZoltTypes::SetSeqNumber(entry, TakeSequenceNumber(files.sequence));
    StoreEntry(files, entry, entryText);
    modZolt::MarkEntries(files.records.file, superseded);
    modZolt::QueueFileEntry(files.queue.file, entry, entryText);
    commit.Complete();

    if (setAside) modZolt::RemoveSetAside(commit.journal().setAside);
    CountUpload(files.statistics, plan.statisticsNotWritable);

    // The name only, never the contents: the file stays whole for any other
    // name it has, and a source that cannot be removed stays as it was.
    if (request.MoveFile && !inPlace)
        modZolt::LogIfNotRemoved(plat::KindAt(request.SourceFile) == plat::NameKind::Link
                                     ? plat::RemoveFile(request.SourceFile)  // the link itself
                                     : plat::RemoveIfSameFile(request.SourceFile, copied),
                                 "its source", request.SourceFile);
    Ending uploaded{"File successfully uploaded."};
    uploaded.outcome = FileOutcome::Uploaded;
    return uploaded;
}

}  // namespace modStartup
