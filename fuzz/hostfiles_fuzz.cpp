// The host-record readers on any file contents: every host file is written
// by other programs, may be cut short or damaged, and is read as it is.
// The first byte picks the file, the rest is its contents; then every
// accessor that reads it runs against a small BBS in a temporary directory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "common/Failure.h"
#include "host/Counters.h"
#include "host/Databases.h"
#include "host/FileDatabase.h"
#include "host/RecordFile.h"
#include "host/HostPaths.h"
#include "host/NetSettings.h"
#include "host/SysPaths.h"
#include "host/Users.h"

namespace {

struct Target {
    const char* file;  // below the temporary directory
};
const Target kTargets[] = {{"SYSPATHS.CFG"}, {"USERFILE.IDX"}, {"USERFILE.DAT"}, {"DATABASE.CFG"},
                           {"UPLOADS.DAT"},  {"NET.1"},        {"DBSEQ.DAT"},    {"STATKOBB.DAT"}};

const std::string& Dir() {
    static const std::string dir = [] {
        char name[] = "/tmp/trfuzzhfXXXXXX";
        if (!mkdtemp(name)) std::abort();
        // The system paths are read from, and logged into, the current
        // directory.
        if (chdir(name) != 0) std::abort();
        static const std::string made = name;
        std::atexit([] { std::filesystem::remove_all(made); });
        return made;
    }();
    return dir;
}

// Runs one accessor. FileError is how an accessor answers a file it cannot
// use; any other exception escapes and is a finding (a record number below
// 1 is the caller's mistake, so none is asked for, as the program asks for
// none).
template <class Work>
void Tolerating(Work&& work) {
    try {
        work();
    } catch (const FileError&) {
    }
}

void Write(const std::string& name, const std::string& bytes) {
    std::ofstream out(Dir() + "/" + name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Every directory of the system paths is the temporary directory.
ZoltTypes::SysPathsCfg Paths() {
    ZoltTypes::SysPathsCfg paths;
    ZoltTypes::SetMainPath(paths, Dir());
    ZoltTypes::SetDataPath(paths, Dir());
    ZoltTypes::SetDatabasePath(paths, Dir());
    return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string file = kTargets[data[0] % (sizeof kTargets / sizeof *kTargets)].file;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const Target& t : kTargets) unlink((Dir() + "/" + t.file).c_str());
    unlink((Dir() + "/Z32ERROR.LOG").c_str());
    Write(file, bytes);

    const ZoltTypes::SysPathsCfg paths = Paths();
    if (file == "SYSPATHS.CFG") {
        // A fuzzed file names fuzzed directories: only the reader runs.
        Tolerating([] {
            ZoltTypes::SysPathsCfg record;
            modZolt::ReadSysPathsCfg(record);
            modZolt::WriteSysPathsBackup(record);
        });
        unlink((Dir() + "/SYSPATHS.BAK").c_str());
    } else if (file == "USERFILE.IDX" || file == "USERFILE.DAT") {
        std::int32_t found = 0;
        Tolerating([&] { found = modZolt::FindHandle(paths, "SysOp"); });
        // With only the index written, the user file is missing: a failure.
        std::int32_t count = 0;
        Tolerating([&] { count = modZolt::GetUserCount(paths); });
        if (count < 0) std::abort();
        if (found >= 1) Tolerating([&] { (void)modZolt::GetUser(paths, found); });
        Tolerating([&] { (void)modZolt::GetUser(paths, count + 1); });
    } else if (file == "DATABASE.CFG") {
        std::int32_t number = 0;
        Tolerating([&] { number = modZolt::FindDatabaseNo(paths, "uploads"); });
        if (number >= 1) Tolerating([&] { (void)modZolt::GetDatabaseCfg(paths, number); });
    } else if (file == "UPLOADS.DAT") {
        // Marking rewrites only the mark of a matching entry.
        {
            const modZolt::HostFile records =
                modZolt::OpenHostFile(modZolt::RecordFilePath(paths, "UPLOADS"), plat::OpenMode::ReadWrite);
            modZolt::MarkSupersededEntries(records, "NEWFILE.ZIP",
                                           modZolt::RecordCount(records, ZoltTypes::FileEntry::kLength));
        }
        std::ifstream in(Dir() + "/UPLOADS.DAT", std::ios::binary);
        const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (after.size() != bytes.size()) std::abort();
        for (std::size_t i = 0; i < after.size(); ++i) {
            const std::size_t inEntry = i % ZoltTypes::FileEntry::kLength;
            if (inEntry != 332 && inEntry != 333 && after[i] != bytes[i]) std::abort();
        }
    } else if (file == "NET.1") {
        (void)modZolt::GetNetEntry(paths, 1, "systemid");
    } else if (file == "DBSEQ.DAT") {
        // Only a stored int32 maximum is refused; the file must stay as it
        // was after that or any failure of the system.
        const auto unchanged = [&] {
            std::ifstream in(Dir() + "/DBSEQ.DAT", std::ios::binary);
            const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (after != bytes) std::abort();
        };
        try {
            const std::int32_t next = modZolt::TakeNextSeqNum(
                modZolt::OpenHostFile(modZolt::SeqNumPath(paths), plat::OpenMode::ReadWrite));
            if (next > 3999999) std::abort();
        } catch (const std::overflow_error&) {
            unchanged();
        } catch (const FileError&) {
            unchanged();
        }
    } else if (file == "STATKOBB.DAT") {
        Tolerating([&] {
            const modZolt::HostFile stats = modZolt::OpenHostFile(modZolt::StatsPath(paths), plat::OpenMode::ReadWrite);
            modZolt::WriteStatistics(stats, modZolt::ReadStatistics(stats));
        });
    }
    return 0;
}
