/*
 * Decides whether an upload would take or overwrite one of the BBS's own files. Names are judged
 * by spelling only after trailing dots and spaces are dropped and the name is upper-cased.
 * Directories and existing files are judged by file identity, so another spelling, a relative path
 * or a link still matches. RefuseBbsFiles first tries the name rule for a target in a BBS
 * directory, then compares the source and the existing target against every BBS file present now.
 * RefuseShortNameOfAnother compares the name Windows resolves against the name given.
 */
#include "host/BbsFiles.h"

#include <algorithm>
#include <vector>

#include "common/Failure.h"
#include "host/Databases.h"
#include "host/HostPaths.h"

namespace modZolt {

namespace {

// Empty text is false, so a name of just "NET." or "VALIDATE." is no numbered file.
bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// rfind from position 0 matches only at the start: StartsWith("NET.12", "NET.") is true,
// StartsWith("X.NET.12", "NET.") is false.
bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// Windows drops a name's trailing dots and spaces: "USERFILE.DAT." is
// USERFILE.DAT there.
std::string WithoutTrailingDotsAndSpaces(std::string name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    return name;
}

// The identity is read once, when the list is built, and is what RefuseBbsFiles compares against.
struct BbsFile {
    std::string path;
    plat::FileId id;
};

// Every BBS file that exists now, with its identity.
std::vector<BbsFile> ExistingBbsFiles(const ZoltTypes::SysPathsCfg& paths, const std::vector<std::string>& databases) {
    const std::string mainDir = MainDir(paths), dataDir = DataDir(paths);
    // The system paths file, its backup and the error log are listed both in the main directory
    // and by bare name, so either copy counts. Names that do not exist are dropped further down.
    std::vector<std::string> candidates = {
        mainDir + "\\" + kSysPathsFile, mainDir + "\\" + kSysPathsBackup, kSysPathsFile, kSysPathsBackup,
        MainCfgPath(paths), DatabaseCfgPath(paths), ToolVersionsPath(paths), mainDir + "\\" + ErrorLogFile,
        ErrorLogFile, SeqNumPath(paths), StatsPath(paths), QueueFilePath(paths, 0), RunLockPath(paths),
        JournalPath(paths),
    };
    for (const std::string& database : databases) {
        candidates.push_back(RecordFilePath(paths, database));
        candidates.push_back(DescriptionFilePath(paths, database));
    }
    // The numbered and the user files, whatever their number or extension,
    // from one listing. A listed name is a path only when it is one name: a
    // POSIX name may hold what Windows reads as separators.
    std::vector<std::string> names;
    // A failed listing throws rather than giving a shorter list, since a user or numbered file
    // left out would never be compared by identity.
    if (!plat::ListMatchingNames(dataDir + "\\*.*", names)) throw SystemFileError(dataDir);
    for (const std::string& name : names) {
        const std::string upper = plat::ToUpper(name);
        // The prefix test only narrows the list. IsBbsFileName still needs digits after NET. and
        // VALIDATE., so "NET.BAK" is dropped while "USERFILE.OLD" stays.
        const bool numberedOrUsers =
            upper.rfind("NET.", 0) == 0 || upper.rfind("VALIDATE.", 0) == 0 || upper.rfind("USERFILE.", 0) == 0;
        if (numberedOrUsers && name.find_first_of("\\/:") == std::string::npos && IsBbsFileName(name, databases))
            candidates.push_back(dataDir + "\\" + name);
    }
    std::vector<BbsFile> files;
    for (const std::string& path : candidates) {
        BbsFile file{path, {}};
        // A candidate whose identity cannot be read, such as a missing file, is left out of the
        // result.
        if (plat::IdentifyFile(path, file.id)) files.push_back(std::move(file));
    }
    return files;
}

// A directory that cannot be identified is never a BBS directory.
bool IsBbsDirectory(const ZoltTypes::SysPathsCfg& paths, const std::string& directory) {
    plat::FileId id;
    if (!plat::IdentifyFile(directory, id)) return false;
    for (const std::string& bbsDirectory : {MainDir(paths), DataDir(paths), DatabaseDir(paths)}) {
        plat::FileId bbs;
        if (plat::IdentifyFile(bbsDirectory, bbs) && bbs == id) return true;
    }
    return false;
}

}  // namespace

bool IsBbsFileName(const std::string& name, const std::vector<std::string>& databases) {
    // For example, "userfile.dat. " becomes "USERFILE.DAT", which matches the USERFILE. prefix.
    const std::string upper = plat::ToUpper(WithoutTrailingDotsAndSpaces(name));
    for (const char* fixed : {kSysPathsFile, kSysPathsBackup, "MAIN.CFG", "DATABASE.CFG", "Z32DATA.DAT",
                              "Z32ERROR.LOG", "DBSEQ.DAT", "STATKOBB.DAT", "SPOOL.NET", "TRINDLE.LCK", "TRINDLE.JNL"})
        if (upper == fixed) return true;
    if (StartsWith(upper, "USERFILE.")) return true;
    // substr(4) is the text after "NET.": "NET.7" matches, while "NET.7A" does not.
    if (StartsWith(upper, "NET.") && AllDigits(upper.substr(4))) return true;
    if (StartsWith(upper, "VALIDATE.") && AllDigits(upper.substr(9))) return true;
    // Database names must already be upper case, since they are compared with the upper-cased
    // name.
    for (const std::string& database : databases)
        if (upper == database + ".DAT" || upper == database + ".BIN") return true;
    return false;
}

void RefuseBbsFiles(const ZoltTypes::SysPathsCfg& paths, const std::string& source, const std::string& directory,
                    const std::string& name) {
    const std::string target = directory + "\\" + name;
    const std::vector<std::string> databases = DatabaseNames(paths);
    // This test needs no file on disk, so a BBS name in a BBS directory is refused even before the
    // BBS creates that file.
    if (IsBbsDirectory(paths, directory) && IsBbsFileName(name, databases))
        throw Refusal(source + " is not uploaded: its target " + target + " is the BBS's own file name in " +
                      directory);
    plat::FileId sourceId, existingTarget;
    const bool sourceKnown = plat::IdentifyFile(source, sourceId);
    const bool targetKnown = plat::IdentifyFile(target, existingTarget);
    // When neither the source nor the target exists, neither can be a BBS file, so the directory
    // listing is skipped.
    if (!sourceKnown && !targetKnown) return;
    // The list is built afresh on each call, so the check sees the files as they are now.
    for (const BbsFile& file : ExistingBbsFiles(paths, databases))
        if ((sourceKnown && file.id == sourceId) || (targetKnown && file.id == existingTarget))
            throw Refusal(source + " is not uploaded: it or its target " + target + " is the BBS's own file " +
                          file.path);
}

void RefuseShortNameOfAnother(const std::string& source, const std::string& directory,
                              const std::string& fileName) {
    const std::string resolved = plat::ResolvedName(directory + "\\", fileName);
    // A name that resolves to itself, upper-cased, refers to no other file. Otherwise the message
    // names the file Windows would open.
    if (plat::ToUpper(resolved) == fileName) return;
    throw Refusal(source + " is not uploaded: in " + directory + " the name " + fileName +
                  " is the short name of " + resolved);
}

}  // namespace modZolt
