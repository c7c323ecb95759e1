#include "BbsTree.h"

#include <filesystem>

namespace bbs {

namespace fs = std::filesystem;
using testfiles::PutInt16;
using testfiles::PutInt32;
using testfiles::PutText;

fs::path Tree::Path(const std::string& relative) const {
    fs::path p = root.path();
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

std::string Tree::Host(const std::string& relative) const {
    std::string s = root.path().string();
    for (char& c : s)
        if (c == '/') c = '\\';
    if (s.size() > 1 && s[1] == ':') s.erase(0, 2);  // rooted, on the current drive
    return relative.empty() ? s : s + "\\" + relative;
}

Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

Bytes SysPathsRecord(const std::string& mainPath, const std::string& dataPath, const std::string& databasePath) {
    Bytes r(400);
    for (std::size_t field = 0; field < 10; ++field) PutText(r, field * 40, 40, "\\UNUSED" + std::to_string(field));
    PutText(r, 0, 40, mainPath);
    PutText(r, 80, 40, dataPath);
    PutText(r, 280, 40, databasePath);
    return r;
}

Bytes UserRecord(const User& user) {
    Bytes r = Pattern(1048, 0x31);
    PutText(r, 0, 40, user.name1);
    PutText(r, 40, 40, user.name2);
    return r;
}

Bytes UserIndexRecord(const std::string& handle, std::int16_t userNo) {
    Bytes r(82);
    PutText(r, 0, 40, "FIRST FIELD " + handle);
    PutText(r, 40, 40, handle);
    PutInt16(r, 80, userNo);
    return r;
}

Bytes DatabaseRecord(const Database& db) {
    Bytes r = Pattern(131, 0x41);
    PutText(r, 0, 8, db.name);
    PutText(r, 8, 32, db.filePath);
    PutInt16(r, 89, db.uploaderNameMode);
    PutInt16(r, 97, db.queueMode);
    return r;
}

std::vector<User> DefaultUsers() {
    return {{"Sysop Sam", "Samuel Sysop", "SysOp"}, {"Jane Doe", "Jane D.", "jane"}};
}

std::vector<Database> DefaultDatabases(const Tree& tree) {
    return {{"UPLOADS", tree.Host("FILES"), 0, 0}, {"NEWFILES", tree.Host("FILES2"), 1, 1}};
}

void WriteUsers(const Tree& tree, const std::vector<User>& users) {
    Bytes records, index;
    for (std::size_t i = 0; i < users.size(); ++i) {
        const Bytes r = UserRecord(users[i]);
        records.insert(records.end(), r.begin(), r.end());
        const Bytes x = UserIndexRecord(users[i].handle, static_cast<std::int16_t>(i + 1));
        index.insert(index.end(), x.begin(), x.end());
    }
    testfiles::WriteFile(tree.Path("DATA\\USERFILE.DAT"), records);
    testfiles::WriteFile(tree.Path("DATA\\USERFILE.IDX"), index);
}

void WriteDatabases(const Tree& tree, const std::vector<Database>& databases) {
    Bytes all;
    for (const Database& db : databases) {
        const Bytes r = DatabaseRecord(db);
        all.insert(all.end(), r.begin(), r.end());
    }
    testfiles::WriteFile(tree.Path("DATABASE.CFG"), all);
}

void WriteDefaultTree(const Tree& tree) {
    for (const char* dir : {"DATA", "FDB", "FILES", "FILES2", "IN"}) fs::create_directories(tree.Path(dir));
    testfiles::WriteFile(tree.Path("SYSPATHS.CFG"), SysPathsRecord(tree.Host(), tree.Host("DATA"), tree.Host("FDB")));
    testfiles::WriteFile(tree.Path("MAIN.CFG"), Pattern(372, 0x51));
    testfiles::WriteFile(tree.Path("Z32DATA.DAT"), Pattern(261, 0x61));
    WriteUsers(tree, DefaultUsers());
    WriteDatabases(tree, DefaultDatabases(tree));
    testfiles::WriteFile(tree.Path("DATA\\NET.1"), std::string("name=Test BBS\r\nsystemid=1234\r\n"));
    Bytes seq(4);
    PutInt32(seq, 0, 41);
    testfiles::WriteFile(tree.Path("DATA\\DBSEQ.DAT"), seq);
    Bytes stats = Pattern(88, 0x71);
    PutInt32(stats, 52, 10);
    PutInt32(stats, 56, 20);
    testfiles::WriteFile(tree.Path("DATA\\STATKOBB.DAT"), stats);
    testfiles::WriteFile(tree.Path("IN\\NEWFILE.ZIP"), std::string("PK\x03\x04 new file contents\n", 24));
}

Bytes FileEntryRecord(const std::string& fileName, std::int16_t superseded, std::uint8_t seed) {
    Bytes r = Pattern(582, seed);
    PutText(r, 382, 12, fileName);
    PutInt16(r, 332, superseded);
    return r;
}

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<std::string> LogLines(const fs::path& dir) {
    std::vector<std::string> lines;
    if (!testfiles::Exists(dir / "Z32ERROR.LOG")) return lines;
    const std::string log = testfiles::ReadText(dir / "Z32ERROR.LOG");
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find("\r\n", start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        lines.push_back(line.size() >= 24 ? line.substr(24) : line);
        start = end + 2;
    }
    return lines;
}

std::map<std::string, Bytes> Snapshot(const fs::path& dir) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).generic_string();
        if (entry.is_directory()) files[name] = Bytes{'<', 'd', 'i', 'r', '>'};
        else files[name] = testfiles::ReadFile(entry.path());
    }
    return files;
}

Bytes RecordAt(const fs::path& file, std::size_t length, std::size_t n) {
    const Bytes all = testfiles::ReadFile(file);
    return testfiles::Slice(all, (n - 1) * length, length);
}

}  // namespace bbs
