#include "startup/Batch.h"

#include <cstddef>
#include <exception>
#include <string>

#include "common/Failure.h"
#include "common/Files.h"
#include "console/Con.h"
#include "platform/platform.h"
#include "startup/ArgumentChecks.h"
#include "startup/Upload.h"

namespace modStartup {

namespace {

enum class Outcome { Uploaded, Failed };

struct FileDone {
    Outcome outcome;
    std::string line;  // the file's own last line
};

struct Totals {
    std::size_t uploaded = 0, failed = 0;
};

// One file of the batch, as a run naming it alone would do it; a failure of
// its own work is logged and the batch goes on. A turn of the run lock that
// never came ends the batch: the next file would wait the same.
FileDone UploadOne(const BatchRequest& batch, const std::string& file) {
    UploadRequest request = batch.Base;
    try {
        if (const auto refused = CheckBatchFile(request, file)) return {Outcome::Failed, refused->lastLine};
        const Ending ending = Upload(request);
        return {Outcome::Uploaded, ending.lastLine};
    } catch (const TurnNotTaken&) {
        throw;
    } catch (const std::exception& failure) {
        LogFailure(Step::Run, failure.what());
        return {Outcome::Failed, "An error has occurred."};
    } catch (...) {
        LogFailure(Step::Run, "Unknown failure");
        return {Outcome::Failed, "An error has occurred."};
    }
}

std::string Counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

Ending UploadBatch(const BatchRequest& batch) {
    if (batch.Files.size() == 1) {
        const FileDone done = UploadOne(batch, batch.Files.front());
        return {done.line};
    }
    Totals totals;
    std::size_t tried = 0;
    std::string stoppedAfter;
    for (const std::string& file : batch.Files) {
        if (Con::ConStopRequested()) break;
        const FileDone done = UploadOne(batch, file);
        ++tried;
        (done.outcome == Outcome::Uploaded ? totals.uploaded : totals.failed) += 1;
        const std::string name = plat::ToUpper(modCommonFunctions::GetFileName(file));
        Con::ConPrint(name + ": " + done.line);
        stoppedAfter = name;
    }
    std::string last = std::to_string(totals.uploaded) + " uploaded, " +
                       Counted(0, "duplicate skipped", "duplicates skipped") + ", " +
                       std::to_string(totals.failed) + " failed.";
    if (tried < batch.Files.size())
        last = (stoppedAfter.empty() ? std::string("Stopped by Ctrl+C before the first file: ")
                                     : "Stopped by Ctrl+C after " + stoppedAfter + ": ") +
               last + " " + std::to_string(batch.Files.size() - tried) + " not tried.";
    Ending ending{last};
    ending.exitStatus = totals.failed == 0 && tried == batch.Files.size() ? 0 : 3;
    return ending;
}

}  // namespace modStartup
