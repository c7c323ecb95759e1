#include "startup/Upload.h"

#include <limits>
#include <stdexcept>

#include "common/DateTime.h"
#include "common/Files.h"
#include "common/Text.h"
#include "host/Counters.h"
#include "host/Failure.h"
#include "host/FileDatabase.h"
#include "host/HostPaths.h"
#include "host/NetSettings.h"
#include "platform/platform.h"
#include "startup/UploadText.h"

namespace modStartup {

namespace {

using namespace modCommonFunctions;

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

// A file that already lies where it belongs is registered as it is: copying
// it onto itself would fail, and a move would then delete the only copy.
void PutFileInPlace(const UploadRequest& request, const std::string& target) {
    if (plat::IsSameFile(request.UploadFile, target)) return;
    try {
        if (request.MoveFile)
            MoveFiles(request.UploadFile, target);
        else
            CopyFiles(request.UploadFile, target);
    } catch (const FileError&) {
        throw FileError("The file could not be copied to " + target);
    }
}

// The counters are advanced only in statistics that could be read: zeros
// written back over unreadable statistics would wipe out every figure.
void CountUpload(const ZoltTypes::SysPathsCfg& paths) {
    auto stats = OrLogged({"GetStatKobbDat", "modZolt"}, [&] { return modZolt::ReadStatKobbDat(paths); });
    if (!stats) return;
    ZoltTypes::SetUploadCount1(*stats, CheckedIncrement(ZoltTypes::UploadCount1(*stats), "upload counter 1"));
    ZoltTypes::SetUploadCount2(*stats, CheckedIncrement(ZoltTypes::UploadCount2(*stats), "upload counter 2"));
    OrLogged({"PutStatKobbDat", "modZolt"}, [&] { modZolt::WriteStatKobbDat(paths, *stats); });
}

// Trindle runs on one BBS take turns from the marking of older entries to
// the statistics write: each of those steps reads a length, a number or a
// count and writes later, and two runs interleaved there would share a
// record position, a sequence number or a text offset, or lose a count.
// The BBS itself takes no part; a run that cannot get its turn in time goes
// on as runs always did, so an upload is never refused for it.
constexpr std::uint32_t kRunLockWaitMs = 60000;

// The turn lasts as long as this holder: it ends before the success line
// is printed, or on the way to the error path.
struct RunTurn {
    plat::RunLock lock;
    explicit RunTurn(const std::string& dataDir) : lock(plat::AcquireRunLock(dataDir, kRunLockWaitMs)) {
        if (lock.timedOut)
            LogFailure({"Main", "modStartup"}, "Waited 60 seconds for another Trindle run on " + dataDir +
                                                   " to finish; the upload goes on without the run lock");
        else if (!lock.held)
            LogFailure({"Main", "modStartup"}, "The run lock on " + dataDir + " could not be taken (" +
                                                   plat::LastErrorText() + "); the upload goes on without it");
    }
    ~RunTurn() { plat::ReleaseRunLock(lock); }
    RunTurn(const RunTurn&) = delete;
    RunTurn& operator=(const RunTurn&) = delete;
};

}  // namespace

Ending Upload(const UploadRequest& request) {
    const ZoltTypes::SysPathsCfg& paths = request.SysPaths;
    const RunTurn turn(modZolt::DataDir(paths));
    const std::string fileName = GetFileName(request.UploadFile);
    const std::string recordFile = modZolt::RecordFilePath(paths, request.DatabaseName);
    const std::string descriptionFile = modZolt::DescriptionFilePath(paths, request.DatabaseName);

    modZolt::MarkSupersededEntries(recordFile, fileName);

    const std::string entryText = UploadText::EntryText(request.Description);

    const std::string systemId =
        OrLogged({"GetNetEntry", "modZolt"}, [&] { return modZolt::GetNetEntry(paths, 1, "systemid"); })
            .value_or("");

    const std::int32_t textOffset = CheckedIncrement(GetFileSize(descriptionFile), "description file offset");

    ZoltTypes::FileEntry entry = ZoltTypes::NewFileEntry();
    ZoltTypes::SetUploaderNumber(entry, request.UserNumber);
    ZoltTypes::SetUploadedBy(entry, UploaderName(request));
    ZoltTypes::SetSystemId(entry, systemId.empty() ? "0" : systemId);
    ZoltTypes::SetUploadUnixTime(
        entry, modDateFunctions::GetUnixTime(UploadText::OffsetNumber(modDateFunctions::GetUtcOffset())));
    ZoltTypes::SetSeqNumber(
        entry, OrLogged({"GetSeqNum", "modZolt"}, [&] { return modZolt::TakeNextSeqNum(paths); }).value_or(0));
    ZoltTypes::SetShortDescription(entry, request.Description);
    ZoltTypes::SetSuperseded(entry, 0);
    ZoltTypes::SetUploadDate(entry, UploadText::UploadDateText(modDateFunctions::Now()) + " " +
                                        modDateFunctions::GetUtcOffset());
    ZoltTypes::SetFileSize(entry, GetFileSize(request.UploadFile));
    ZoltTypes::SetFileName(entry, fileName);
    ZoltTypes::SetDbName(entry, ZoltTypes::Name(request.CurrentDatabase));
    ZoltTypes::SetTextOffset(entry, textOffset);
    ZoltTypes::SetTextLength(entry, static_cast<std::int32_t>(entryText.size()));

    PutFileInPlace(request, TrimSpaces(ZoltTypes::FilePath(request.CurrentDatabase)) + "\\" + fileName);

    modZolt::AppendFileEntry(recordFile, entry);
    modZolt::AppendEntryText(descriptionFile, entryText);
    modZolt::QueueFileEntry(modZolt::QueueFilePath(paths, ZoltTypes::QueueMode(request.CurrentDatabase)), entry,
                            entryText);

    CountUpload(paths);
    return {"File successfully uploaded."};
}

}  // namespace modStartup
