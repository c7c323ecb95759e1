// trindle-sample-bbs DIR: writes a small, fresh Zolt BBS into DIR, so that a
// sysop can try Trindle before pointing it at a live BBS, and look at real
// host files. Shipped beside trindle and trindle-list in both packages;
// scripts/sample-upload.sh writes its sample BBS with it.
//
// DIR must be missing or empty. It becomes the main directory:
//   DIR\SYSPATHS.CFG DIR\MAIN.CFG DIR\DATABASE.CFG DIR\Z32DATA.DAT
//   DIR\DATA\   USERFILE.DAT USERFILE.IDX NET.1 DBSEQ.DAT STATKOBB.DAT
//   DIR\FDB\    the databases' record and description files (none yet)
//   DIR\FILES\  DIR\FILES2\  the file directories of UPLOADS and NEWFILES
//   DIR\IN\     SAMPLE.TXT, a file to upload
// Users: 1 "SysOp" (the sysop), 2 "Jane". Databases: UPLOADS (uploader
// shown by Name1, queued to SPOOL.NET), NEWFILES (uploader shown by Name2,
// queued to VALIDATE.0). Paths are stored rooted and without a drive
// ("\tmp\trs1234"), which the Linux build and the Windows build both read
// from the main directory, on its drive. DIR must be short: DATABASE.CFG
// holds 32 characters per path, and the longest one is DIR\FILES2; and
// without spaces, which the BBS drops from its paths. Any other DIR is
// refused before anything is written. Empty path and version fields
// hold spaces, as the host stores an empty text; the bytes of fields that
// Trindle does not interpret stay zero, so the same DIR always gives the
// same files.
//
// Last, it prints the commands of a first upload and of a look at it, as
// typed in the shell of its build: sh on Linux, with "/" separating the
// path (both separate there) and single quotes where the shell would split
// or expand; cmd on Windows. The programs are named by their bare names
// when a search of PATH finds the trindle beside this tool (or none is
// beside it, as in a build tree), else by their full paths: a ZIP unpacked
// into a directory off the PATH and run from there still gives commands
// that work after the "cd".
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "BbsWriter.h"

namespace {

namespace fs = std::filesystem;

// The longest path the sample stores is DIR\FILES2, in a 32-character field.
constexpr const char* kLongestBelow = "\\FILES2";
constexpr std::size_t kFilePathField = 32;
constexpr std::size_t kLongestDir = kFilePathField - std::char_traits<char>::length(kLongestBelow);

#ifdef _WIN32
constexpr const char* kExe = ".exe";
constexpr char kPathListSeparator = ';';
#else
constexpr const char* kExe = "";
constexpr char kPathListSeparator = ':';
#endif

bool PlainForShell(std::string_view text, std::string_view extra) {
    for (char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           extra.find(c) != std::string_view::npos;
        if (!plain) return false;
    }
    return !text.empty();
}

// A word as the build's shell takes it back unchanged.
std::string Quoted(const std::string& text) {
#ifdef _WIN32
    // cmd: a path cannot hold a double quote.
    return PlainForShell(text, "\\:._-") ? text : "\"" + text + "\"";
#else
    if (PlainForShell(text, "/._-+,:@=")) return text;
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
#endif
}

// This program's own directory; empty when it cannot be told.
fs::path OwnDirectory() {
    std::error_code ec;
#ifdef _WIN32
    const char* self = _pgmptr;  // the C runtime's full path of the program
    if (self == nullptr || *self == '\0') return {};
    const fs::path program = self;
#else
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
#endif
    return program.parent_path();
}

// Where the hint names the programs from: empty for their bare names, when a
// search of PATH finds the trindle beside this tool, or when none is beside
// it; else this tool's directory.
fs::path ProgramsDirectory() {
    const fs::path own = OwnDirectory();
    const std::string trindle = std::string("trindle") + kExe;
    std::error_code ec;
    if (own.empty() || !fs::is_regular_file(own / trindle, ec)) return {};
    const char* searchPath = std::getenv("PATH");
    const std::string entries = searchPath ? searchPath : "";
    for (std::size_t start = 0; start <= entries.size();) {
        std::size_t end = entries.find(kPathListSeparator, start);
        if (end == std::string::npos) end = entries.size();
        const std::string entry = entries.substr(start, end - start);
        start = end + 1;
        if (entry.empty() || !fs::is_regular_file(fs::path(entry) / trindle, ec)) continue;
        if (fs::equivalent(fs::path(entry) / trindle, own / trindle, ec)) return {};
        break;  // another trindle comes first
    }
    return fs::absolute(own, ec);
}

std::string Command(const fs::path& directory, const std::string& name) {
    return directory.empty() ? name : Quoted((directory / name).string());
}

void MakeSample(const fs::path& dir) {
    const std::string root = bbs::HostPathOf(dir);
    if (root.size() > kLongestDir)
        throw std::runtime_error(root + " is " + std::to_string(root.size()) + " characters long; at most " +
                                 std::to_string(kLongestDir) + " fit, since DATABASE.CFG holds " +
                                 std::to_string(kFilePathField) + " characters per path (DIR" + kLongestBelow +
                                 "): choose a shorter directory");
    if (root.find(' ') != std::string::npos)
        throw std::runtime_error(root + " holds a space, which the BBS drops from its paths: choose a directory "
                                        "without spaces");
    std::error_code ec;
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) throw std::runtime_error(dir.string() + " is not a directory");
    if (fs::exists(dir, ec) && !fs::is_empty(dir)) throw std::runtime_error(dir.string() + " is not empty");
    bbs::Contents c;
    c.patterned = false;
    c.users = {{"SysOp", "Sam Sysop", "SysOp"}, {"Jane", "Jane Doe", "Jane"}};
    c.databases = {{"UPLOADS", root + "\\FILES", 0, 0}, {"NEWFILES", root + "\\FILES2", 1, 1}};
    c.net1 = "name=Trindle Sample BBS\r\nsystemid=4711\r\n";
    c.lastSeqNum = 100;
    const std::string sample = "A sample file for the Trindle sample BBS.\r\nUpload it with trindle.\r\n";
    c.files = {{"IN\\SAMPLE.TXT", bbs::Bytes(sample.begin(), sample.end())}};
    bbs::WriteBbs(dir, c);

    fs::path absolute = fs::absolute(dir).lexically_normal();
    if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
    const std::string where = absolute.string();
#ifdef _WIN32
    const std::string change = "cd /d " + Quoted(where);
    const std::string upload = " /FILE=IN\\SAMPLE.TXT /DB=UPLOADS /DESC=A sample /FROM=SysOp";
#else
    const std::string change = "cd " + Quoted(where);
    const std::string upload = " /FILE=IN/SAMPLE.TXT /DB=UPLOADS '/DESC=A sample' /FROM=SysOp";
#endif
    std::printf("Sample BBS written to %s (host path %s).\n", where.c_str(), root.c_str());
    std::printf("Users: 1 SysOp, 2 Jane. Databases: UPLOADS (SPOOL.NET), NEWFILES (VALIDATE.0).\n");
    const fs::path programs = ProgramsDirectory();
    std::printf("Upload its sample file:\n  %s\n  %s%s\n", change.c_str(), Command(programs, "trindle").c_str(),
                upload.c_str());
    std::printf("Then show the new entry:\n  %s /DB=UPLOADS /LAST=1\n", Command(programs, "trindle-list").c_str());
}

std::string Usage() {
    return "Usage: trindle-sample-bbs DIR\n"
           "Writes a small Zolt BBS into DIR to try trindle and trindle-list on, and\n"
           "prints the commands of a first upload. DIR must be missing or empty, with a\n"
           "full path (without a drive) of at most " + std::to_string(kLongestDir) + " characters and no spaces: the BBS\n"
           "keeps its paths in fields of " + std::to_string(kFilePathField) + " characters and drops spaces.\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && (first == "/?" || first == "--help")) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    if (argc != 2 || first.empty()) {
        std::fputs(Usage().c_str(), stderr);
        return 1;
    }
    try {
        MakeSample(first);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "trindle-sample-bbs: %s\n", failure.what());
        return 1;
    }
    return 0;
}
