// The upload transaction: older entries of the name marked, the new entry
// built, the file put in place, the entry stored and queued, the upload
// counted. Steps run in a fixed order and nothing is rolled back: a failure
// leaves the steps before it done.
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "common/Program.h"
#include "common/modCommonFunctions.h"
#include "common/modDateFunctions.h"
#include "host/modZolt.h"
#include "platform/platform.h"
#include "startup/ProgramState.h"
#include "startup/RunSteps.h"
#include "startup/UploadText.h"
#include "startup/modStartup.h"

namespace RunSteps {

namespace {

using namespace modCommonFunctions;
using namespace modStartup;
using modTrindle::SysPaths;

std::string UploaderName() {
    switch (ZoltTypes::UploaderNameMode(CurrentDatabase)) {
        case 1: return TrimSpaces(ZoltTypes::Name2(CurrentUser));
        case 2: return "Anonymous";
        default: return TrimSpaces(ZoltTypes::Name1(CurrentUser));
    }
}

std::int32_t CheckedIncrement(std::int32_t value, const char* what) {
    if (value == std::numeric_limits<std::int32_t>::max()) throw std::overflow_error(std::string("Overflow: ") + what);
    return value + 1;
}

// A file that already lies where it belongs is registered as it is: copying
// it onto itself would fail, and a move would then delete the only copy.
void PutFileInPlace(const std::string& target) {
    if (plat::IsSameFile(UploadFile, target)) return;
    const bool copied = MoveFile ? MoveFiles(UploadFile, target) : CopyFiles(UploadFile, target, false);
    if (!copied) throw std::runtime_error("The file could not be copied to " + target);
}

// The counters are advanced only in statistics that could be read: zeros
// written back over unreadable statistics would wipe out every figure.
void CountUpload() {
    std::int16_t status = 0;
    ZoltTypes::SystemStats stats = modZolt::GetStatKobbDat(SysPaths, status);
    if (status != 0) return;
    ZoltTypes::SetUploadCount1(stats, CheckedIncrement(ZoltTypes::UploadCount1(stats), "upload counter 1"));
    ZoltTypes::SetUploadCount2(stats, CheckedIncrement(ZoltTypes::UploadCount2(stats), "upload counter 2"));
    modZolt::PutStatKobbDat(SysPaths, stats);
}

// Trindle runs on one BBS take turns from the marking of older entries to
// the statistics write: each of those steps reads a length, a number or a
// count and writes later, and two runs interleaved there would share a
// record position, a sequence number or a text offset, or lose a count.
// The BBS itself takes no part; a run that cannot get its turn in time goes
// on as runs always did, so an upload is never refused for it.
constexpr std::uint32_t kRunLockWaitMs = 60000;

plat::RunLock TakeRunLock() {
#ifdef TRINDLE_NO_RUN_LOCK
    return {};
#else
    const std::string dataDir = modZolt::DataDir(SysPaths);
    plat::RunLock lock = plat::AcquireRunLock(dataDir, kRunLockWaitMs);
    if (lock.timedOut)
        LogError("Main", ProgramVersion, "modStartup",
                 "Waited 60 seconds for another Trindle run on " + dataDir +
                     " to finish; the upload goes on without the run lock",
                 ErrorLogFile);
    else if (!lock.held)
        LogError("Main", ProgramVersion, "modStartup",
                 "The run lock on " + dataDir + " could not be taken (" + plat::LastErrorText() +
                     "); the upload goes on without it",
                 ErrorLogFile);
    return lock;
#endif
}

}  // namespace

void Upload() {
    // Released before the success line, or on the way to the error path.
    struct Turn {
        plat::RunLock lock = TakeRunLock();
        ~Turn() { plat::ReleaseRunLock(lock); }
    } turn;
    const std::string fileName = GetFileName(UploadFile);
    const std::string recordFile = modZolt::RecordFilePath(SysPaths, DatabaseName);
    const std::string descriptionFile = modZolt::DescriptionFilePath(SysPaths, DatabaseName);

    modZolt::MarkSupersededEntries(recordFile, fileName);

    const std::string entryText = UploadText::EntryText(Description);

    std::int16_t status = 0;
    std::string systemId = modZolt::GetNetEntry(SysPaths, 1, "systemid", status);
    if (systemId.empty()) systemId = "0";

    const std::int32_t textOffset = CheckedIncrement(GetFileSize(descriptionFile), "description file offset");

    ZoltTypes::FileEntry entry = ZoltTypes::NewFileEntry();
    ZoltTypes::SetUploaderNumber(entry, UserNumber);
    ZoltTypes::SetUploadedBy(entry, UploaderName());
    ZoltTypes::SetSystemId(entry, systemId);
    ZoltTypes::SetUploadUnixTime(entry,
                                 modDateFunctions::GetUnixTime(UploadText::OffsetNumber(modDateFunctions::GetUtcOffset())));
    ZoltTypes::SetSeqNumber(entry, modZolt::GetSeqNum(SysPaths, status));
    ZoltTypes::SetShortDescription(entry, Description);
    ZoltTypes::SetSuperseded(entry, 0);
    ZoltTypes::SetUploadDate(entry, UploadText::UploadDateText(modDateFunctions::Now()) + " " +
                                        modDateFunctions::GetUtcOffset());
    ZoltTypes::SetFileSize(entry, GetFileSize(UploadFile));
    ZoltTypes::SetFileName(entry, fileName);
    ZoltTypes::SetDbName(entry, ZoltTypes::Name(CurrentDatabase));
    ZoltTypes::SetTextOffset(entry, textOffset);
    ZoltTypes::SetTextLength(entry, static_cast<std::int32_t>(entryText.size()));

    PutFileInPlace(TrimSpaces(ZoltTypes::FilePath(CurrentDatabase)) + "\\" + fileName);

    modZolt::AppendFileEntry(recordFile, entry);
    // An entry whose text is missing points at someone else's bytes later.
    if (!modZolt::AppendEntryText(descriptionFile, entryText))
        throw std::runtime_error("The description could not be written to " + descriptionFile);
    modZolt::QueueFileEntry(modZolt::QueueFilePath(SysPaths, ZoltTypes::QueueMode(CurrentDatabase)), entry, entryText);

    CountUpload();
    plat::ReleaseRunLock(turn.lock);
    EndRun("File successfully uploaded.");
}

}  // namespace RunSteps
