#include "startup/Batch.h"

#include <cstddef>
#include <exception>
#include <set>
#include <string>

#include "common/Failure.h"
#include "common/Files.h"
#include "console/Con.h"
#include "platform/platform.h"
#include "startup/ArgumentChecks.h"
#include "startup/DescriptionList.h"
#include "startup/Upload.h"

namespace modStartup {

namespace {

struct Totals {
    std::size_t uploaded = 0, duplicates = 0, alreadyThere = 0, failed = 0;
};

// One file of the batch, as a run naming it alone would do it; a failure of
// its own work is logged and the batch goes on. A turn of the run lock that
// never came ends the batch: the next file would wait the same.
Ending UploadOne(const BatchRequest& batch, const std::string& file, std::uint64_t plannedBefore) {
    UploadRequest request = batch.Base;
    request.PlannedBefore = plannedBefore;
    try {
        if (auto refused = CheckBatchFile(request, file)) {
            refused->exitStatus = 1;
            return *refused;
        }
        return Upload(request);
    } catch (const TurnNotTaken&) {
        throw;
    } catch (const std::exception& failure) {
        LogFailure(Step::Run, failure.what());
    } catch (...) {
        LogFailure(Step::Run, "Unknown failure");
    }
    Ending failed{"An error has occurred."};
    failed.exitStatus = 2;
    return failed;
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

// The names of the list that no file of the batch matched: each is said,
// and logged, so that a file missing from the upload folder is noticed.
void ReportListedButMissing(const BatchRequest& batch, const std::set<std::string>& uploadedKeys) {
    if (!batch.Base.List) return;
    for (const ListedDescription& listed : batch.Base.List->entries) {
        if (uploadedKeys.count(listed.key)) continue;
        Con::ConPrint(listed.name + ": Listed in " + batch.ListPath + ", but not found.");
        LogFailure(Step::ReadList, batch.ListPath + " line " + std::to_string(listed.line) + ": " + listed.name +
                                       " is listed, but no file of the upload has that name");
    }
}

}  // namespace

Ending UploadBatch(const BatchRequest& batch) {
    // The list itself is never one of the files.
    std::vector<std::string> files;
    std::vector<std::string> listItself;
    for (const std::string& file : batch.Files)
        (!batch.ListPath.empty() && plat::IsSameFile(file, batch.ListPath) ? listItself : files).push_back(file);
    if (files.size() == 1 && listItself.empty()) return UploadOne(batch, files.front(), 0);

    for (const std::string& file : listItself)
        Con::ConPrint(plat::ToUpper(modCommonFunctions::GetFileName(file)) + ": The description list; not uploaded.");
    Totals totals;
    std::size_t tried = 0;
    std::string stoppedAfter;
    std::set<std::string> keys;
    for (const std::string& file : files) {
        if (Con::ConStopRequested()) break;
        const Ending done = UploadOne(batch, file, totals.uploaded);
        ++tried;
        Count(totals, done.outcome);
        const std::string name = plat::ToUpper(modCommonFunctions::GetFileName(file));
        keys.insert(name);
        Con::ConPrint(name + ": " + done.lastLine);
        stoppedAfter = name;
    }
    if (tried == files.size()) ReportListedButMissing(batch, keys);
    std::string last = TotalsLine(totals, batch.Base.KeepExisting, batch.Base.DryRun);
    if (tried < files.size())
        last = (stoppedAfter.empty() ? std::string("Stopped by Ctrl+C before the first file: ")
                                     : "Stopped by Ctrl+C after " + stoppedAfter + ": ") +
               last + " " + std::to_string(files.size() - tried) + " not tried.";
    if (batch.Base.DryRun) last += " Nothing was written.";
    Ending ending{last};
    ending.exitStatus = totals.failed == 0 && tried == files.size() ? 0 : 3;
    return ending;
}

}  // namespace modStartup
