#include "startup/Upload.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

#include "common/DateTime.h"
#include "common/Failure.h"
#include "common/Text.h"
#include "host/BbsFiles.h"
#include "host/CommitFiles.h"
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
    ZoltTypes::SetUploadUnixTime(
        entry, modDateFunctions::GetUnixTime(UploadText::OffsetNumber(modDateFunctions::GetUtcOffset())));
    ZoltTypes::SetShortDescription(entry, request.ShortDescription);
    ZoltTypes::SetSuperseded(entry, 0);
    ZoltTypes::SetUploadDate(entry, UploadText::UploadDateText(modDateFunctions::Now()) + " " +
                                        modDateFunctions::GetUtcOffset());
    ZoltTypes::SetFileName(entry, request.StoredName);
    ZoltTypes::SetDbName(entry, ZoltTypes::Name(request.CurrentDatabase));
    ZoltTypes::SetTextLength(entry, static_cast<std::int32_t>(entryText.size()));
    return entry;
}

// Every host file the commit writes, open. The sequence number and the
// statistics keep their fallbacks: a file that cannot be used is logged,
// and the upload goes on without it.
struct CommitFiles {
    CommitFile records, texts, queue;
    std::optional<CommitFile> sequence, statistics;
};

CommitFiles OpenCommitFiles(const UploadRequest& request) {
    const ZoltTypes::SysPathsCfg& paths = request.SysPaths;
    CommitFiles files;
    files.records = modZolt::OpenForCommit(modZolt::RecordFilePath(paths, request.DatabaseName));
    files.texts = modZolt::OpenForCommit(modZolt::DescriptionFilePath(paths, request.DatabaseName));
    files.queue =
        modZolt::OpenForCommit(modZolt::QueueFilePath(paths, ZoltTypes::QueueMode(request.CurrentDatabase)));
    files.sequence =
        OrLogged(Step::TakeSequenceNumber, [&] { return modZolt::OpenForCommit(modZolt::SeqNumPath(paths)); });
    files.statistics = OrLogged(Step::ReadStatistics, [&] {
        // Statistics that can be read but not written are counted, and
        // their write is what fails.
        try {
            return modZolt::OpenForCommit(modZolt::StatsPath(paths));
        } catch (const FileError& failure) {
            // A file another program held past the wait is not tried again.
            if (failure.busy) throw;
            return modZolt::OpenForCommit(modZolt::StatsPath(paths), plat::OpenMode::Read);
        }
    });
    if (files.statistics && !files.statistics->file.isOpen()) files.statistics.reset();  // vanished meanwhile
    return files;
}

// A sequence number at its limit is one more reason to go on with 0.
std::int32_t TakeSequenceNumber(const std::optional<CommitFile>& sequence) {
    if (!sequence) return 0;
    return OrLogged<IfHeld::GoOn, std::overflow_error>(
               Step::TakeSequenceNumber, [&] { return modZolt::TakeNextSeqNum(sequence->file); })
        .value_or(0);
}

// The text goes first, so no entry ever points at text that is not there;
// the entry is the point of no return. A failure of either takes back what
// this run appended. Answers the entry's record number.
std::uint64_t StoreEntry(const CommitFiles& files, ZoltTypes::FileEntry& entry, const std::string& entryText) {
    const std::uint64_t textEnd = modZolt::FileLength(files.texts.file);
    const std::uint64_t recordEnd = modZolt::FileLength(files.records.file);
    try {
        const std::uint64_t textOffset = modZolt::AppendEntryText(files.texts.file, entryText);
        ZoltTypes::SetTextOffset(entry, Capped(textOffset));
        return modZolt::AppendFileEntry(files.records.file, entry);
    } catch (...) {
        modZolt::CutBack(files.records.file, recordEnd, recordEnd + ZoltTypes::FileEntry::kLength);
        modZolt::CutBack(files.texts.file, textEnd, textEnd + entryText.size());
        throw;
    }
}

// The counters are advanced only in statistics that could be read: zeros
// written back over unreadable statistics would wipe out every figure.
void CountUpload(const std::optional<CommitFile>& statistics) {
    if (!statistics) return;
    auto stats = OrLogged(Step::ReadStatistics, [&] { return modZolt::ReadStatistics(statistics->file); });
    if (!stats) return;
    ZoltTypes::SetUploadCount1(*stats, CheckedIncrement(ZoltTypes::UploadCount1(*stats), "upload counter 1"));
    ZoltTypes::SetUploadCount2(*stats, CheckedIncrement(ZoltTypes::UploadCount2(*stats), "upload counter 2"));
    OrLogged(Step::WriteStatistics, [&] { modZolt::WriteStatistics(statistics->file, *stats); });
}

}  // namespace

// Prepare: everything that can fail without a byte of the BBS changing runs
// first (the source opened and copied beside its target, every file the
// commit writes opened), so a failure there leaves the BBS as it was.
// Commit: under the run lock, each step only after the one before it
// succeeded.
Ending Upload(const UploadRequest& request) {
    const ZoltTypes::SysPathsCfg& paths = request.SysPaths;
    const std::string& fileName = request.StoredName;
    const std::string directory = TrimSpaces(ZoltTypes::FilePath(request.CurrentDatabase));
    const std::string target = directory + "\\" + fileName;
    modZolt::RefuseShortNameOfAnother(request.SourceFile, directory, fileName);

    // --- prepare
    HostFile source = modZolt::OpenHostFile(request.SourceFile, plat::OpenMode::Read);
    if (!source.isOpen()) throw FileError("File not found (" + request.SourceFile + ")");
    const std::string entryText = UploadText::EntryText(request.Description);
    ZoltTypes::FileEntry entry = NewEntry(request, entryText);
    const CommitFiles files = OpenCommitFiles(request);
    modZolt::RefuseBbsFiles(paths, request.DatabaseName, request.SourceFile, target);

    // A file that already lies where it belongs is registered as it is:
    // there is nothing to copy, and a move would delete the only copy.
    const bool inPlace = plat::IsSameFile(request.SourceFile, target);
    modZolt::TempCopy copy;
    if (inPlace) {
        copy.bytes = modZolt::FileLength(source);
    } else {
        {
            const modZolt::RunTurn turn(modZolt::RunLockPath(paths));
            copy = modZolt::CreateBesideTarget(target);
        }
        modZolt::CopyInto(source, copy);  // outside the turn: a large file takes its time
    }
    source.Close();
    ZoltTypes::SetFileSize(entry, Capped(copy.bytes));
    CheckedIncrement(Capped(modZolt::FileLength(files.texts.file)), "description file offset");

    // --- commit
    const modZolt::RunTurn turn(modZolt::RunLockPath(paths));
    modZolt::RemoveLeftovers(directory);
    std::optional<modZolt::PlacedFile> placed;
    if (!inPlace) placed.emplace(copy, target);
    ZoltTypes::SetSeqNumber(entry, TakeSequenceNumber(files.sequence));
    const std::uint64_t entryNumber = StoreEntry(files, entry, entryText);
    if (placed) placed->Keep();
    modZolt::MarkSupersededEntries(files.records.file, fileName, entryNumber - 1);
    modZolt::QueueFileEntry(files.queue.file, entry, entryText);
    CountUpload(files.statistics);

    // The name only, never the contents: the file stays whole for any other
    // name it has, and a source that cannot be removed stays as it was.
    if (request.MoveFile && !inPlace)
        modZolt::LogIfNotRemoved(plat::RemoveFile(request.SourceFile), "its source", request.SourceFile);
    return {"File successfully uploaded."};
}

}  // namespace modStartup
