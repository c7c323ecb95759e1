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
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/ZoltTypes.h"

namespace {

namespace fs = std::filesystem;
using namespace ZoltTypes;

struct SampleUser {
    std::string name1, name2, handle;
};

struct SampleDatabase {
    std::string name, directory;
    std::int16_t uploaderNameMode, queueMode;
};

const SampleUser kUsers[] = {
    {"SysOp", "Sam Sysop", "SysOp"},
    {"Jane", "Jane Doe", "Jane"},
};

const SampleDatabase kDatabases[] = {
    {"UPLOADS", "FILES", 0, 0},
    {"NEWFILES", "FILES2", 1, 1},
};

constexpr std::int32_t kLastSeqNum = 100;

// "/tmp/trs1234" as the host stores it: "\tmp\trs1234".
std::string HostPath(const fs::path& dir) {
    std::string text = fs::absolute(dir).lexically_normal().string();
    for (char& c : text)
        if (c == '/') c = '\\';
    if (text.size() > 1 && text[1] == ':') text.erase(0, 2);  // rooted on the current drive
    while (text.size() > 1 && text.back() == '\\') text.pop_back();
    return text;
}

// A path cut to fit its field would name another directory.
std::string Fitting(const std::string& path, std::size_t width, const char* field) {
    if (path.size() > width)
        throw std::runtime_error(path + " is too long for " + field + " (" + std::to_string(width) +
                                 " characters): choose a shorter directory");
    return path;
}

template <class Record>
void Append(std::vector<std::uint8_t>& file, const Record& record) {
    file.insert(file.end(), record.bytes.begin(), record.bytes.end());
}

template <class Record>
std::vector<std::uint8_t> Bytes(const Record& record) {
    return {record.bytes.begin(), record.bytes.end()};
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

void Write(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

SysPathsCfg SysPaths(const std::string& root) {
    SysPathsCfg r;
    for (std::size_t field = 0; field < 10; ++field) PutText(r.bytes, field * 40, 40, "");
    SetMainPath(r, Fitting(root, SysPathsLayout::MainPath.width, "MainPath"));
    SetDataPath(r, Fitting(root + "\\DATA", SysPathsLayout::DataPath.width, "DataPath"));
    SetDatabasePath(r, Fitting(root + "\\FDB", SysPathsLayout::DatabasePath.width, "DatabasePath"));
    return r;
}

std::vector<std::uint8_t> Databases(const std::string& root) {
    std::vector<std::uint8_t> file;
    for (const SampleDatabase& db : kDatabases) {
        DatabaseCfg r;
        PutText(r.bytes, DatabaseLayout::Name, db.name);
        PutText(r.bytes, DatabaseLayout::FilePath,
                Fitting(root + "\\" + db.directory, DatabaseLayout::FilePath.width, "a database's FilePath"));
        PutInt16(r.bytes, DatabaseLayout::UploaderNameMode, db.uploaderNameMode);
        PutInt16(r.bytes, DatabaseLayout::QueueMode, db.queueMode);
        Append(file, r);
    }
    return file;
}

void WriteUsers(const fs::path& data) {
    std::vector<std::uint8_t> users, index;
    std::int16_t number = 0;
    for (const SampleUser& u : kUsers) {
        UserRec r;
        PutText(r.bytes, UserLayout::Name1, u.name1);
        PutText(r.bytes, UserLayout::Name2, u.name2);
        Append(users, r);
        UserIdxRec x;
        PutText(x.bytes, UserIdxLayout::Handle, u.handle);
        PutInt16(x.bytes, UserIdxLayout::UserNo, ++number);
        Append(index, x);
    }
    Write(data / "USERFILE.DAT", users);
    Write(data / "USERFILE.IDX", index);
}

ToolVersions EmptyToolVersions() {
    ToolVersions r;
    PutText(r.bytes, 0, ToolVersionsLayout::FirstSlot, "");
    for (int k = 1; k <= ToolVersionsLayout::SlotCount; ++k) SetVersionSlot(r, k, "");
    return r;
}

void MakeSample(const fs::path& dir) {
    if (fs::exists(dir) && !fs::is_empty(dir)) throw std::runtime_error(dir.string() + " is not empty");
    const std::string root = HostPath(dir);
    // Checked before anything is written: a refused directory stays as it was.
    const SysPathsCfg paths = SysPaths(root);
    const std::vector<std::uint8_t> databases = Databases(root);

    for (const char* sub : {"DATA", "FDB", "FILES", "FILES2", "IN"}) fs::create_directories(dir / sub);
    Write(dir / "SYSPATHS.CFG", Bytes(paths));
    Write(dir / "MAIN.CFG", Bytes(MainCfg{}));
    Write(dir / "DATABASE.CFG", databases);
    Write(dir / "Z32DATA.DAT", Bytes(EmptyToolVersions()));

    const fs::path data = dir / "DATA";
    WriteUsers(data);
    Write(data / "NET.1", Bytes(std::string("name=Trindle Sample BBS\r\nsystemid=4711\r\n")));
    SeqNumRec seq;
    PutInt32(seq.bytes, SeqNumLayout::LastSeqNum, kLastSeqNum);
    Write(data / "DBSEQ.DAT", Bytes(seq));
    Write(data / "STATKOBB.DAT", Bytes(SystemStats{}));

    Write(dir / "IN" / "SAMPLE.TXT",
          Bytes(std::string("A sample file for the Trindle sample BBS.\r\nUpload it with trindle.\r\n")));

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
