#include "BbsWriter.h"

#include <stdexcept>

namespace bbs {

namespace fs = std::filesystem;

namespace {

const std::string& Fitting(const std::string& path, std::size_t width, const char* field) {
    if (path.size() > width)
        throw std::runtime_error(path + " is too long for " + field + " (" + std::to_string(width) +
                                 " characters): choose a shorter directory");
    return path;
}

Bytes Blank(std::size_t size, std::uint8_t seed, bool patterned) {
    return patterned ? Pattern(size, seed) : Bytes(size, 0);
}

}  // namespace

std::string HostPathOf(const fs::path& dir) {
    std::string text = fs::absolute(dir).lexically_normal().string();
    for (char& c : text)
        if (c == '/') c = '\\';
    if (text.size() > 1 && text[1] == ':') text.erase(0, 2);  // rooted, on the current drive
    while (text.size() > 1 && text.back() == '\\') text.pop_back();
    return text;
}

fs::path Below(const fs::path& root, const std::string& relative) {
    fs::path p = root;
    std::string part;
    for (char c : relative + "\\") {
        if (c == '\\' || c == '/') {
            if (!part.empty()) p /= part;
            part.clear();
        } else {
            part += c;
        }
    }
    return p;
}

Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

Bytes SysPathsRecord(const std::string& mainPath, const std::string& dataPath, const std::string& databasePath,
                     bool patterned) {
    Bytes r(400);
    for (std::size_t field = 0; field < 10; ++field)
        PutText(r, field * 40, 40, patterned ? "\\UNUSED" + std::to_string(field) : "");
    PutText(r, 0, 40, mainPath);
    PutText(r, 80, 40, dataPath);
    PutText(r, 280, 40, databasePath);
    return r;
}

Bytes UserRecord(const User& user, bool patterned) {
    Bytes r = Blank(1048, 0x31, patterned);
    PutText(r, 0, 40, user.name1);
    PutText(r, 40, 40, user.name2);
    return r;
}

Bytes UserIndexRecord(const std::string& handle, std::int16_t userNo, bool patterned) {
    Bytes r(82);
    if (patterned) PutText(r, 0, 40, "FIRST FIELD " + handle);
    PutText(r, 40, 40, handle);
    PutInt16(r, 80, userNo);
    return r;
}

Bytes DatabaseRecord(const Database& db, bool patterned) {
    Bytes r = Blank(131, 0x41, patterned);
    PutText(r, 0, 8, db.name);
    PutText(r, 8, 32, db.filePath);
    PutInt16(r, 89, db.uploaderNameMode);
    PutInt16(r, 97, db.queueMode);
    return r;
}

Bytes FileEntryRecord(const std::string& fileName, std::int16_t superseded, std::uint8_t seed) {
    Bytes r = Pattern(582, seed);
    PutText(r, 382, 12, fileName);
    PutInt16(r, 332, superseded);
    return r;
}

Bytes UserFile(const std::vector<User>& users, bool patterned) {
    Bytes all;
    for (const User& u : users) {
        const Bytes r = UserRecord(u, patterned);
        all.insert(all.end(), r.begin(), r.end());
    }
    return all;
}

Bytes UserIndexFile(const std::vector<User>& users, bool patterned) {
    Bytes all;
    for (std::size_t i = 0; i < users.size(); ++i) {
        const Bytes r = UserIndexRecord(users[i].handle, static_cast<std::int16_t>(i + 1), patterned);
        all.insert(all.end(), r.begin(), r.end());
    }
    return all;
}

Bytes DatabaseFile(const std::vector<Database>& databases, bool patterned) {
    Bytes all;
    for (const Database& db : databases) {
        const Bytes r = DatabaseRecord(db, patterned);
        all.insert(all.end(), r.begin(), r.end());
    }
    return all;
}

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

void WriteBbs(const fs::path& root, const Contents& c) {
    const std::string host = HostPathOf(root);
    const Bytes sysPaths = SysPathsRecord(Fitting(host, 40, "MainPath"), Fitting(host + "\\DATA", 40, "DataPath"),
                                          Fitting(host + "\\FDB", 40, "DatabasePath"), c.patterned);
    for (const Database& db : c.databases) Fitting(db.filePath, 32, "a database's FilePath");

    for (const char* dir : {"DATA", "FDB", "IN"}) fs::create_directories(root / dir);
    for (const Database& db : c.databases)
        if (db.filePath.rfind(host + "\\", 0) == 0) fs::create_directories(Below(root, db.filePath.substr(host.size())));

    WriteFile(root / "SYSPATHS.CFG", sysPaths);
    WriteFile(root / "MAIN.CFG", Blank(372, 0x51, c.patterned));
    Bytes versions = Pattern(261, 0x61);
    if (!c.patterned) versions.assign(261, ' ');
    WriteFile(root / "Z32DATA.DAT", versions);
    WriteFile(root / "DATABASE.CFG", DatabaseFile(c.databases, c.patterned));
    WriteFile(root / "DATA" / "USERFILE.DAT", UserFile(c.users, c.patterned));
    WriteFile(root / "DATA" / "USERFILE.IDX", UserIndexFile(c.users, c.patterned));
    WriteFile(root / "DATA" / "NET.1", c.net1);
    Bytes seq(4);
    PutInt32(seq, 0, c.lastSeqNum);
    WriteFile(root / "DATA" / "DBSEQ.DAT", seq);
    Bytes stats = Blank(88, 0x71, c.patterned);
    PutInt32(stats, 52, c.uploadCount1);
    PutInt32(stats, 56, c.uploadCount2);
    WriteFile(root / "DATA" / "STATKOBB.DAT", stats);
    for (const auto& [name, bytes] : c.files) WriteFile(Below(root, name), bytes);
}

}  // namespace bbs
