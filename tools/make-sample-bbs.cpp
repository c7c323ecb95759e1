// trindle-sample-bbs DIR: writes a small, fresh Zolt BBS into DIR, for
// trying Trindle out (scripts/sample-upload.sh) and for looking at real
// host files. A developer tool; never shipped.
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
// ("\tmp\trs1234"), which the Linux build and the Windows build under Wine
// both read; DIR must be short, since SYSPATHS.CFG holds 40 characters per
// path and DATABASE.CFG 32. Empty path and version fields hold spaces, as
// the host stores an empty text; the bytes of fields that Trindle does not
// interpret stay zero, so the same DIR always gives the same files.
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "BbsWriter.h"

namespace {

namespace fs = std::filesystem;

void MakeSample(const fs::path& dir) {
    if (fs::exists(dir) && !fs::is_empty(dir)) throw std::runtime_error(dir.string() + " is not empty");
    const std::string root = bbs::HostPathOf(dir);
    bbs::Contents c;
    c.patterned = false;
    c.users = {{"SysOp", "Sam Sysop", "SysOp"}, {"Jane", "Jane Doe", "Jane"}};
    c.databases = {{"UPLOADS", root + "\\FILES", 0, 0}, {"NEWFILES", root + "\\FILES2", 1, 1}};
    c.net1 = "name=Trindle Sample BBS\r\nsystemid=4711\r\n";
    c.lastSeqNum = 100;
    const std::string sample = "A sample file for the Trindle sample BBS.\r\nUpload it with trindle.\r\n";
    c.files = {{"IN\\SAMPLE.TXT", bbs::Bytes(sample.begin(), sample.end())}};
    bbs::WriteBbs(dir, c);

    std::printf("Sample BBS written to %s (host path %s)\n", dir.string().c_str(), root.c_str());
    std::printf("Users: 1 SysOp, 2 Jane. Databases: UPLOADS (SPOOL.NET), NEWFILES (VALIDATE.0).\n");
    std::printf("Try, in that directory: trindle /FILE=IN\\SAMPLE.TXT /DB=UPLOADS /DESC=A sample /FROM=SysOp\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "/?" || std::string(argv[1]) == "--help") {
        std::fprintf(stderr, "Usage: trindle-sample-bbs DIR   (DIR missing or empty, short path)\n");
        return 1;
    }
    try {
        MakeSample(argv[1]);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "trindle-sample-bbs: %s\n", failure.what());
        return 1;
    }
    return 0;
}
