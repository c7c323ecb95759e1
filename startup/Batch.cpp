#include "startup/Batch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "common/Failure.h"
#include "common/Files.h"
#include "console/Con.h"
#include "platform/platform.h"
#include "startup/ArgumentChecks.h"
#include "startup/DescriptionList.h"
#include "startup/Main.h"
#include "startup/Upload.h"

namespace modStartup {

namespace {

struct Totals {
    std::size_t uploaded = 0, duplicates = 0, alreadyThere = 0, failed = 0;
};

// One file of the batch, as a run naming it alone would do it; a failure of
// its own work is logged and the batch goes on. A turn of the run lock that
// never came ends the batch: the next file would wait the same.
Ending UploadOne(const BatchRequest& batch, const std::string& file, std::uint64_t plannedBefore,
                 BatchShared* shared) {
    UploadRequest request = batch.Base;
    request.PlannedBefore = plannedBefore;
    try {
        if (auto refused = CheckBatchFile(request, file)) {
            refused->exitStatus = 1;
            return *refused;
        }
        return Upload(request, shared);
    } catch (const TurnNotTaken&) {
        throw;
    } catch (const std::exception& failure) {
        return ErrorPath(failure.what());
    } catch (...) {
        return ErrorPath("Unknown failure");
    }
}

// What the uploads of these files will ask the record file: the names they
// are stored under and, for "/NODUPES", their sizes. A file renamed or
// grown meanwhile is asked about by a scan of its own.
BatchShared SharedBy(const UploadRequest& base, const std::vector<std::string>& files) {
    std::vector<std::string> names;
    std::vector<std::int32_t> sizes;
    for (const std::string& file : files) {
        names.push_back(modCommonFunctions::StoredFileName(file));
        std::uint64_t size = 0;
        if (base.SkipDuplicates && plat::GetFileSize(file, size))
            sizes.push_back(static_cast<std::int32_t>(
                std::min<std::uint64_t>(size, std::numeric_limits<std::int32_t>::max())));  // as the entry holds it
    }
    BatchShared shared;
    shared.entries = modZolt::NewEntryIndex(names, sizes);
    return shared;
}

void Count(Totals& totals, FileOutcome outcome) {
    switch (outcome) {
        case FileOutcome::Uploaded: ++totals.uploaded; break;
        case FileOutcome::Duplicate: ++totals.duplicates; break;
        case FileOutcome::AlreadyThere: ++totals.alreadyThere; break;
        case FileOutcome::Failed: ++totals.failed; break;
    }
}

std::string Counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string TotalsLine(const Totals& totals, bool keepExisting, bool dryRun) {
    std::string line = std::to_string(totals.uploaded) + (dryRun ? " would be uploaded, " : " uploaded, ") +
                       Counted(totals.duplicates, "duplicate skipped", "duplicates skipped") + ", ";
    if (keepExisting) line += std::to_string(totals.alreadyThere) + " already in the database, ";
    return line + std::to_string(totals.failed) + " failed.";
}

// Which names of the list a file of the batch had: a flag per name of the
// list (each listed once), however many files match.
void NoteTried(std::vector<bool>& listedSeen, const DescriptionList* list, const std::string& name) {
    if (!list) return;
    if (const ListedDescription* listed = ListedFor(*list, name))
        listedSeen[static_cast<std::size_t>(listed - list->entries.data())] = true;
}

// The names of the list that no file of the batch matched: each is said,
// and logged, so that a file missing from the upload folder is noticed.
void ReportListedButMissing(const BatchRequest& batch, const std::vector<bool>& listedSeen) {
    if (!batch.Base.List) return;
    const DescriptionList& list = *batch.Base.List;
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        if (listedSeen[i]) continue;
        const ListedDescription& listed = list.entries[i];
        Con::ConPrint(listed.name + ": Listed in " + batch.ListPath + ", but not found.");
        LogFailure(Step::ReadList, batch.ListPath + " line " + std::to_string(listed.line) + ": " + listed.name +
                                       " is listed, but no file of the upload has that name");
    }
}

}  // namespace

Ending UploadBatch(const BatchRequest& batch) {
    const auto isTheList = [&](const std::string& file) {
        return !batch.ListPath.empty() && plat::IsSameFile(file, batch.ListPath);
    };
    const MatchedFiles& first = batch.First;
    if (first.matching == 1 && !isTheList(first.files.front())) return UploadOne(batch, first.files.front(), 0, nullptr);

    const DescriptionList* list = batch.Base.List.get();
    std::vector<bool> listedSeen(list ? list->entries.size() : 0, false);
    Totals totals;
    std::string stoppedAfter;
    std::uint64_t notTried = 0;
    bool stopped = false;
    for (MatchedFiles part = first; !part.files.empty() && !stopped;
         part = NextMatchingFiles(batch.Pattern, part.files.back(), kFilesAtATime)) {
        // The list itself is never one of the files.
        std::vector<std::string> files;
        for (const std::string& file : part.files) {
            if (isTheList(file)) {
                Con::ConPrint(plat::ToUpper(modCommonFunctions::GetFileName(file)) +
                              ": The description list; not uploaded.");
                --part.matching;
            } else {
                files.push_back(file);
            }
        }
        BatchShared shared = SharedBy(batch.Base, files);
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (Con::ConStopRequested()) {
                stopped = true;
                notTried = part.matching - i;
                break;
            }
            const Ending done = UploadOne(batch, files[i], totals.uploaded, &shared);
            Count(totals, done.outcome);
            const std::string name = modCommonFunctions::GetFileName(files[i]);
            NoteTried(listedSeen, list, name);
            stoppedAfter = plat::ToUpper(name);
            Con::ConPrint(stoppedAfter + ": " + done.lastLine);
        }
    }
    if (!stopped) ReportListedButMissing(batch, listedSeen);
    std::string last = TotalsLine(totals, batch.Base.KeepExisting, batch.Base.DryRun);
    if (stopped)
        last = (stoppedAfter.empty() ? std::string("Stopped by Ctrl+C before the first file: ")
                                     : "Stopped by Ctrl+C after " + stoppedAfter + ": ") +
               last + " " + std::to_string(notTried) + " not tried.";
    if (batch.Base.DryRun) last += " Nothing was written.";
    Ending ending{last};
    ending.exitStatus = totals.failed == 0 && !stopped ? 0 : 3;
    return ending;
}

}  // namespace modStartup
