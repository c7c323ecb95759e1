// The host-record readers on any file contents: every host file is written
// by other programs, may be cut short or damaged, and is read as it is.
// The first byte picks the file, the rest is its contents; then every
// accessor that reads it runs against a small BBS in a temporary directory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "common/modCommonFunctions.h"
#include "host/modZolt.h"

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
        // The accessors log into the current directory.
        if (chdir(name) != 0) std::abort();
        static const std::string made = name;
        std::atexit([] { std::filesystem::remove_all(made); });
        return made;
    }();
    return dir;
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
    std::int16_t status = 0;
    if (file == "SYSPATHS.CFG") {
        // A fuzzed file names fuzzed directories: only the reader runs.
        (void)modZolt::GetSysPathsCfg(status);
        unlink((Dir() + "/SYSPATHS.BAK").c_str());
    } else if (file == "USERFILE.IDX" || file == "USERFILE.DAT") {
        const std::int32_t found = modZolt::FindHandle(paths, "SysOp", status);
        const std::int32_t count = modZolt::GetUserCount(paths);
        if (count < 0) std::abort();
        (void)modZolt::GetUser(paths, found, status);
        (void)modZolt::GetUser(paths, count + 1, status);
    } else if (file == "DATABASE.CFG") {
        const std::int32_t number = modZolt::FindDatabaseNo(paths, "uploads", status);
        (void)modZolt::GetDatabaseCfg(paths, number, status);
    } else if (file == "UPLOADS.DAT") {
        // Marking rewrites only the mark of a matching entry.
        modZolt::MarkSupersededEntries(modZolt::RecordFilePath(paths, "UPLOADS"), "NEWFILE.ZIP");
        std::ifstream in(Dir() + "/UPLOADS.DAT", std::ios::binary);
        const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (after.size() != bytes.size()) std::abort();
        for (std::size_t i = 0; i < after.size(); ++i) {
            const std::size_t inEntry = i % ZoltTypes::FileEntry::kLength;
            if (inEntry != 332 && inEntry != 333 && after[i] != bytes[i]) std::abort();
        }
    } else if (file == "NET.1") {
        (void)modZolt::GetNetEntry(paths, 1, "systemid", status);
    } else if (file == "DBSEQ.DAT") {
        const std::int32_t next = modZolt::GetSeqNum(paths, status);
        if (next > 3999999) std::abort();
    } else if (file == "STATKOBB.DAT") {
        ZoltTypes::SystemStats stats = modZolt::GetStatKobbDat(paths, status);
        if (status == 0) (void)modZolt::PutStatKobbDat(paths, stats);
    }
    return 0;
}
