#include "startup/Upload.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include "common/DateTime.h"
#include "common/Failure.h"
#include "common/Files.h"
#include "common/Text.h"
#include "host/Counters.h"
#include "host/FileDatabase.h"
#include "host/HostPaths.h"
#include "host/NetSettings.h"
#include "host/RecordFile.h"
#include "platform/platform.h"
#include "startup/UploadText.h"

namespace modStartup {

namespace {

using namespace modCommonFunctions;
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

// ------------------------------------------------------------ prepare
//
// Everything that can fail without a byte of the BBS changing runs before
// the commit: the source is opened and copied, every file the commit writes
// is opened. A failure here leaves the BBS as it was.

// A host file the commit writes, open from the prepare on. A file that the
// run created and that is still empty when the run ends is removed again,
// so a run that fails leaves no new file behind.
struct CommitFile {
    HostFile file;
    bool created = false;

    CommitFile() = default;
    CommitFile(HostFile opened, bool wasCreated) : file(std::move(opened)), created(wasCreated) {}
    CommitFile(CommitFile&&) = default;
    ~CommitFile() {
        if (!file.isOpen()) return;
        // Never a throw from here: a length that cannot be read keeps the file.
        std::uint64_t length = 0;
        const bool empty = plat::FileLength(file.handle(), length) && length == 0;
        const std::string path = file.path();
        file.Close();
        if (created && empty) plat::RemoveFile(path);
    }
};

CommitFile OpenForCommit(const std::string& path, plat::OpenMode mode = plat::OpenMode::ReadWrite) {
    const bool existed = FileExists(path);
    try {
        return CommitFile(modZolt::OpenHostFile(path, mode), !existed);
    } catch (const FileError&) {
        // An open can fail after it created the file (what it opened was no
        // file to use after all): that new, empty file goes again too.
        std::uint64_t size = 0;
        if (!existed && plat::GetFileSize(path, size) && size == 0) plat::RemoveFile(path);
        throw;
    }
}

// The copy of the upload beside its target, under a name that says whose it
// is: the target's name, ".~trindle-", the process and a random tag. While
// the run lives it holds a lock on the copy, which tells a later run that
// the copy is not a leftover. Until it is renamed into place, the copy is
// removed when the run ends.
constexpr const char* kTempMark = ".~trindle-";

struct TempCopy {
    std::string path;
    HostFile file;
    std::uint64_t bytes = 0;
    bool placed = false;

    TempCopy() = default;
    // A moved-from copy owns no file: its destructor must not remove the
    // one that moved on.
    TempCopy(TempCopy&& other) noexcept { *this = std::move(other); }
    TempCopy& operator=(TempCopy&& other) noexcept {
        file = std::move(other.file);
        path = std::move(other.path);
        other.path.clear();
        bytes = other.bytes;
        placed = other.placed;
        return *this;
    }
    ~TempCopy() {
        file.Close();
        if (!path.empty() && !placed) plat::RemoveFile(path);
    }
};

std::string OwnerTag() {
    std::random_device random;
    return std::to_string(plat::ProcessId()) + "-" + std::to_string(random() % 0x10000);
}

// Creates the copy's file and takes its lock. Called during a turn of the
// run lock: a later run looks for leftovers only during its own turn, so it
// never finds a copy in the moment between its creation and its lock.
TempCopy CreateBesideTarget(const std::string& target) {
    TempCopy copy;
    for (int attempt = 0;; ++attempt) {
        const std::string name = target + kTempMark + OwnerTag() + ".tmp";
        const plat::Handle h = plat::OpenFile(name, plat::OpenMode::CreateNew);
        if (h != plat::kInvalidHandle) {
            copy.path = name;
            copy.file = HostFile(h, name);
            break;
        }
        if (attempt == 8) throw SystemFileError(name);  // not a name clash: a real failure
    }
    if (!plat::TryLockExclusive(copy.file.handle())) throw SystemFileError(copy.path);
    return copy;
}

void CopyInto(const HostFile& source, TempCopy& copy) {
    constexpr std::size_t kBlock = 1 << 20;
    // Not cleared first: clearing a megabyte costs a small upload more than
    // the copy itself, and every byte written out was read in first.
    const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(kBlock);
    for (;;) {
        std::size_t got = 0;
        if (!plat::ReadAt(source.handle(), copy.bytes, block.get(), kBlock, got))
            throw SystemFileError(source.path());
        if (got == 0) break;
        if (!plat::WriteAt(copy.file.handle(), copy.bytes, block.get(), got)) throw SystemFileError(copy.path);
        copy.bytes += got;
    }
    if (!plat::CopyModificationTime(source.handle(), copy.file.handle())) throw SystemFileError(copy.path);
}

// The files of the BBS itself are never uploaded, and never replaced by an
// upload: a database whose directory is a data directory would otherwise
// let an upload named like a host file overwrite it.
void RefuseHostFiles(const UploadRequest& request, const std::string& target) {
    const ZoltTypes::SysPathsCfg& paths = request.SysPaths;
    const std::string mainDir = modZolt::MainDir(paths), dataDir = modZolt::DataDir(paths);
    const std::vector<std::string> hostFiles = {
        mainDir + "\\" + modZolt::kSysPathsFile,
        mainDir + "\\" + modZolt::kSysPathsBackup,
        modZolt::MainCfgPath(paths),
        modZolt::DatabaseCfgPath(paths),
        modZolt::ToolVersionsPath(paths),
        mainDir + "\\" + ErrorLogFile,
        ErrorLogFile,
        modZolt::UserFilePath(paths),
        modZolt::UserIndexPath(paths),
        modZolt::SeqNumPath(paths),
        modZolt::StatsPath(paths),
        modZolt::NetSettingsPath(paths, 1),
        modZolt::QueueFilePath(paths, 0),
        modZolt::QueueFilePath(paths, 1),
        modZolt::RunLockPath(paths),
        modZolt::RecordFilePath(paths, request.DatabaseName),
        modZolt::DescriptionFilePath(paths, request.DatabaseName),
    };
    plat::FileId source, existingTarget;
    const bool sourceKnown = plat::IdentifyFile(request.SourceFile, source);
    const bool targetKnown = plat::IdentifyFile(target, existingTarget);
    for (const std::string& hostFile : hostFiles) {
        const bool sameName = plat::ToUpper(target) == plat::ToUpper(hostFile);
        plat::FileId host;
        const bool sameFile = (sourceKnown || targetKnown) && plat::IdentifyFile(hostFile, host) &&
                              ((sourceKnown && host == source) || (targetKnown && host == existingTarget));
        if (sameName || sameFile)
            throw Refusal(request.SourceFile + " is not uploaded: it or its target " + target +
                          " is the BBS's own file " + hostFile);
    }
}

// A name in 8.3 form may be the short name of another file in the database
// directory: Windows would open that file for it, and the upload would
// replace a file of another name. Before anything is written.
void RefuseShortNameOfAnother(const UploadRequest& request, const std::string& directory,
                              const std::string& fileName) {
    const std::string resolved = plat::ResolvedName(directory + "\\", fileName);
    if (plat::ToUpper(resolved) == fileName) return;
    throw Refusal(request.SourceFile + " is not uploaded: in " + directory + " the name " + fileName +
                  " is the short name of " + resolved);
}

// ------------------------------------------------------------ commit

// The turn of this run among Trindle runs on the BBS, held from the first
// write of the commit to its last: each step reads a length, a number or a
// count and writes later, and two runs interleaved there would share a
// record position, a sequence number or a text offset, or lose a count.
struct RunTurn {
    plat::RunLock lock;
    explicit RunTurn(const std::string& lockFile)
        : lock(plat::AcquireRunLock(lockFile, plat::WaitMs(plat::Wait::RunLock))) {
        // Not the system's no: another run kept its turn past the wait,
        // and Trindle will not upload beside it.
        if (lock.timedOut)
            throw Refusal("Waited " + std::to_string(plat::WaitMs(plat::Wait::RunLock) / 1000) +
                          " seconds for another Trindle run to finish (" + lockFile + "); nothing was uploaded");
        if (!lock.held) throw SystemFileError(lockFile);
    }
    ~RunTurn() { plat::ReleaseRunLock(lock); }
    RunTurn(const RunTurn&) = delete;
    RunTurn& operator=(const RunTurn&) = delete;
};

// What a killed run left beside its target: a copy that was never renamed
// into place is removed; an older file set aside that is no longer needed
// is removed, or put back when its name is empty. A file whose owner still
// holds its lock belongs to a live run and stays.
void RemoveLeftovers(const std::string& directory) {
    std::vector<std::string> names;
    if (!plat::ListMatchingNames(directory + "\\*" + kTempMark + "*", names)) return;
    for (const std::string& name : names) {
        const std::string path = directory + "\\" + name;
        {
            const plat::Handle h = plat::OpenFile(path, plat::OpenMode::ReadWrite);
            if (h == plat::kInvalidHandle) continue;
            const bool ownerGone = plat::TryLockExclusive(h);
            plat::CloseHandle(h);
            if (!ownerGone) continue;
        }
        const std::size_t mark = name.rfind(kTempMark);
        const std::string target = directory + "\\" + name.substr(0, mark);
        const bool setAside = name.size() > 4 && plat::ToUpper(name.substr(name.size() - 4)) == ".OLD";
        if (setAside && !FileExists(target)) {
            plat::RenameReplacing(path, target);
        } else {
            plat::ClearReadOnly(path);  // an older file set aside keeps its attributes
            plat::RemoveFile(path);
        }
    }
}

// Clean-up after a stored upload: a file that could not be removed is
// logged, with the system's words and its name, and the upload stands.
void LogIfNotRemoved(bool removed, const char* what, const std::string& path) {
    if (!removed)
        LogFailure(Step::Run, std::string("The file was uploaded, but ") + what +
                                  " could not be removed: " + SystemFileError(path).what());
}

// The copy renamed over the target: the name is replaced, so nothing is
// ever written through a link, a directory or a FIFO there. An existing
// file of the name is set aside first and put back when the entry cannot
// be stored, so a failed upload never destroys the file it would replace.
struct PlacedFile {
    std::string target, setAside;
    bool kept = false;

    PlacedFile(TempCopy& copy, const std::string& targetPath) : target(targetPath) {
        copy.file.Close();  // Windows renames no file that is open
        if (FileExists(target)) {
            setAside = target + kTempMark + OwnerTag() + ".old";
            if (!plat::RenameReplacing(target, setAside)) throw SystemFileError(target);
        }
        if (!plat::RenameReplacing(copy.path, target)) {
            const FileError failure = SystemFileError(target);
            if (!setAside.empty()) plat::RenameReplacing(setAside, target);
            throw failure;
        }
        copy.placed = true;
    }
    // The entry is stored: the older file is no longer needed, read-only or
    // not (a read-only file of the name is replaced like any other; set
    // aside, it keeps its attributes until then, in case it goes back).
    // One that stays is left for the next run to remove (RemoveLeftovers).
    void Keep() {
        kept = true;
        if (setAside.empty()) return;
        plat::ClearReadOnly(setAside);
        LogIfNotRemoved(plat::RemoveFile(setAside), "the older file it replaced", setAside);
    }
    ~PlacedFile() {
        if (kept) return;
        if (setAside.empty())
            plat::RemoveFile(target);
        else
            plat::RenameReplacing(setAside, target);
    }
    PlacedFile(const PlacedFile&) = delete;
    PlacedFile& operator=(const PlacedFile&) = delete;
};

// Cuts off what this run appended, all of it or the part a full disk let
// through, unless the file has grown past it: bytes another program wrote
// behind ours are not ours to cut.
void CutBack(const HostFile& file, std::uint64_t length, std::uint64_t ourEnd) {
    std::uint64_t now = 0;
    if (plat::FileLength(file.handle(), now) && now > length && now <= ourEnd)
        plat::SetFileLength(file.handle(), length);
}

// The counters are advanced only in statistics that could be read: zeros
// written back over unreadable statistics would wipe out every figure.
void CountUpload(const HostFile& statsFile) {
    auto stats = OrLogged(Step::ReadStatistics, [&] { return modZolt::ReadStatistics(statsFile); });
    if (!stats) return;
    ZoltTypes::SetUploadCount1(*stats, CheckedIncrement(ZoltTypes::UploadCount1(*stats), "upload counter 1"));
    ZoltTypes::SetUploadCount2(*stats, CheckedIncrement(ZoltTypes::UploadCount2(*stats), "upload counter 2"));
    OrLogged(Step::WriteStatistics, [&] { modZolt::WriteStatistics(statsFile, *stats); });
}

}  // namespace

Ending Upload(const UploadRequest& request) {
    const ZoltTypes::SysPathsCfg& paths = request.SysPaths;
    const std::string& fileName = request.StoredName;
    const std::string directory = TrimSpaces(ZoltTypes::FilePath(request.CurrentDatabase));
    const std::string target = directory + "\\" + fileName;
    RefuseShortNameOfAnother(request, directory, fileName);

    // --- prepare
    HostFile source = modZolt::OpenHostFile(request.SourceFile, plat::OpenMode::Read);
    if (!source.isOpen()) throw FileError("File not found (" + request.SourceFile + ")");

    const std::string entryText = UploadText::EntryText(request.Description);
    const std::string systemId =
        OrLogged<IfHeld::End>(Step::ReadSystemId, [&] { return modZolt::GetNetEntry(paths, 1, "systemid"); })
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
    ZoltTypes::SetFileName(entry, fileName);
    ZoltTypes::SetDbName(entry, ZoltTypes::Name(request.CurrentDatabase));
    ZoltTypes::SetTextLength(entry, static_cast<std::int32_t>(entryText.size()));

    CommitFile recordFile = OpenForCommit(modZolt::RecordFilePath(paths, request.DatabaseName));
    CommitFile descriptionFile = OpenForCommit(modZolt::DescriptionFilePath(paths, request.DatabaseName));
    CommitFile queueFile =
        OpenForCommit(modZolt::QueueFilePath(paths, ZoltTypes::QueueMode(request.CurrentDatabase)));
    // The sequence number and the statistics keep their fallbacks: a file
    // that cannot be used is logged, and the upload goes on without it.
    std::optional<CommitFile> seqFile =
        OrLogged(Step::TakeSequenceNumber, [&] { return OpenForCommit(modZolt::SeqNumPath(paths)); });
    std::optional<CommitFile> statsFile = OrLogged(Step::ReadStatistics, [&] {
        // Statistics that can be read but not written are counted, and
        // their write is what fails.
        try {
            return OpenForCommit(modZolt::StatsPath(paths));
        } catch (const FileError& failure) {
            // A file another program held past the wait is not tried again.
            if (failure.busy) throw;
            return OpenForCommit(modZolt::StatsPath(paths), plat::OpenMode::Read);
        }
    });
    if (statsFile && !statsFile->file.isOpen()) statsFile.reset();  // vanished meanwhile
    RefuseHostFiles(request, target);

    // A file that already lies where it belongs is registered as it is:
    // there is nothing to copy, and a move would delete the only copy.
    const bool inPlace = plat::IsSameFile(request.SourceFile, target);
    TempCopy copy;
    if (inPlace) {
        copy.bytes = modZolt::FileLength(source);
    } else {
        {
            const RunTurn turn(modZolt::RunLockPath(paths));
            copy = CreateBesideTarget(target);
        }
        CopyInto(source, copy);  // outside the turn: a large file takes its time
    }
    source.Close();
    ZoltTypes::SetFileSize(entry, Capped(copy.bytes));
    CheckedIncrement(Capped(modZolt::FileLength(descriptionFile.file)), "description file offset");

    // --- commit: each step only after the one before it succeeded
    const RunTurn turn(modZolt::RunLockPath(paths));
    RemoveLeftovers(directory);
    std::optional<PlacedFile> placed;
    if (!inPlace) placed.emplace(copy, target);

    // A sequence number at its limit is one more reason to go on with 0.
    const std::int32_t seqNumber =
        seqFile ? OrLogged<IfHeld::GoOn, std::overflow_error>(
                      Step::TakeSequenceNumber, [&] { return modZolt::TakeNextSeqNum(seqFile->file); })
                      .value_or(0)
                : 0;
    ZoltTypes::SetSeqNumber(entry, seqNumber);

    // The text goes first, so no entry ever points at text that is not
    // there; the entry is the point of no return.
    const std::uint64_t textEnd = modZolt::FileLength(descriptionFile.file);
    const std::uint64_t recordEnd = modZolt::FileLength(recordFile.file);
    std::uint64_t entryNumber = 0;
    try {
        const std::uint64_t textOffset = modZolt::AppendEntryText(descriptionFile.file, entryText);
        ZoltTypes::SetTextOffset(entry, Capped(textOffset));
        entryNumber = modZolt::AppendFileEntry(recordFile.file, entry);
    } catch (...) {
        CutBack(recordFile.file, recordEnd, recordEnd + ZoltTypes::FileEntry::kLength);
        CutBack(descriptionFile.file, textEnd, textEnd + entryText.size());
        throw;
    }
    if (placed) placed->Keep();

    modZolt::MarkSupersededEntries(recordFile.file, fileName, entryNumber - 1);
    modZolt::QueueFileEntry(queueFile.file, entry, entryText);
    if (statsFile) CountUpload(statsFile->file);

    // The name only, never the contents: the file stays whole for any other
    // name it has, and a source that cannot be removed stays as it was.
    if (request.MoveFile && !inPlace)
        LogIfNotRemoved(plat::RemoveFile(request.SourceFile), "its source", request.SourceFile);
    return {"File successfully uploaded."};
}

}  // namespace modStartup
