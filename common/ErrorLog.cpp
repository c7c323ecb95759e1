// The host's shared error log and the byte-wise appends that also store an
// entry's description text.
#include "common/Program.h"
#include "common/modCommonFunctions.h"
#include "common/modDateFunctions.h"
#include "platform/platform.h"

namespace modCommonFunctions {

bool LogError(const std::string& procedure, const std::string& version, const std::string& module,
              const std::string& description, const std::string& logFile) {
    const std::string line = modDateFunctions::FormatLogTime(modDateFunctions::Now()) + " " +
                             TrimSpaces(ProgramName) + " v" + version + "  " + TrimSpaces(module) + " " +
                             TrimSpaces(procedure) + " - " + TrimSpaces(description);
    return WriteToFile(TrimSpaces(logFile), line, false);
}

bool WriteToFile(const std::string& path, const std::string& text, bool noNewLine) {
    const plat::Handle file = plat::OpenFile(TrimSpaces(path), plat::OpenMode::Write);
    if (file == plat::kInvalidHandle) return false;
    const std::string bytes = noNewLine ? text : text + "\r\n";
    // The end is read right before the one write, so that a line lands after
    // whatever another program appended a moment earlier.
    std::uint64_t end = 0;
    const bool written = plat::FileLength(file, end) && plat::WriteAt(file, end, bytes.data(), bytes.size());
    plat::CloseHandle(file);
    return written;
}

}  // namespace modCommonFunctions
