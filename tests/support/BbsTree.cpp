/*
 * Builds the default Zolt tree the end-to-end tests run against and reads back its error log and
 * records. A Tree gives each relative path in two forms: a local filesystem path, and the
 * backslash host form passed to the program. WriteDefaultTree gathers users, databases, counters
 * and the input file into one Contents and hands it to WriteBbs.
 */
#include "BbsTree.h"

#include <filesystem>

namespace bbs {

namespace fs = std::filesystem;

fs::path Tree::Path(const std::string& relative) const { return Below(root.path(), relative); }

std::string Tree::Host(const std::string& relative) const {
    const std::string host = HostPathOf(root.path());
    // An empty relative path gives the root alone, without a trailing backslash.
    return relative.empty() ? host : host + "\\" + relative;
}

std::vector<User> DefaultUsers() {
    return {{"Sysop Sam", "Samuel Sysop", "SysOp"}, {"Jane Doe", "Jane D.", "jane"}};
}

std::vector<Database> DefaultDatabases(const Tree& tree) {
    // The databases hold host paths, so they must be built from the same tree they are written
    // into.
    return {{"UPLOADS", tree.Host("FILES"), 0, 0}, {"NEWFILES", tree.Host("FILES2"), 1, 1}};
}

void WriteUsers(const Tree& tree, const std::vector<User>& users) {
    testfiles::WriteFile(tree.Path("DATA\\USERFILE.DAT"), UserFile(users));
    testfiles::WriteFile(tree.Path("DATA\\USERFILE.IDX"), UserIndexFile(users));
}

void WriteDatabases(const Tree& tree, const std::vector<Database>& databases) {
    testfiles::WriteFile(tree.Path("DATABASE.CFG"), DatabaseFile(databases));
}

void WriteDefaultTree(const Tree& tree) {
    Contents c;
    c.users = DefaultUsers();
    c.databases = DefaultDatabases(tree);
    c.net1 = "name=Test BBS\r\nsystemid=1234\r\n";
    // The lister tests expect the first upload to get sequence number 42, one past this.
    c.lastSeqNum = 41;
    c.uploadCount1 = 10;
    c.uploadCount2 = 20;
    // The explicit length fixes the file at 24 bytes, the FileSize the listings expect.
    const std::string zip("PK\x03\x04 new file contents\n", 24);
    c.files = {{"IN\\NEWFILE.ZIP", Bytes(zip.begin(), zip.end())}};
    WriteBbs(tree.root.path(), c);
}

std::vector<std::string> LogLines(const fs::path& dir) {
    std::vector<std::string> lines;
    if (!testfiles::Exists(dir / "Z32ERROR.LOG")) return lines;
    const std::string log = testfiles::ReadText(dir / "Z32ERROR.LOG");
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find("\r\n", start);
        // A last line without CR LF runs to the end of the log. A trailing CR LF adds no empty
        // line, because start then reaches the size.
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        // Lines shorter than the 24-character time stamp are kept whole.
        lines.push_back(line.size() >= 24 ? line.substr(24) : line);
        start = end + 2;
    }
    return lines;
}

Bytes RecordAt(const fs::path& file, std::size_t length, std::size_t n) {
    const Bytes all = testfiles::ReadFile(file);
    // Records are numbered from 1, so with length 582, n = 2 starts at byte 582.
    return testfiles::Slice(all, (n - 1) * length, length);
}

}  // namespace bbs
