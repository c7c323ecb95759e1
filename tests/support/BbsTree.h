// A small Zolt BBS in a temporary directory, written byte by byte at the
// host's own offsets (independently of the program's record types), for
// tests that run the real program against it.
//
// Layout under the root R, which is also the main directory:
//   R\SYSPATHS.CFG R\MAIN.CFG R\DATABASE.CFG R\Z32DATA.DAT
//   R\DATA\  USERFILE.DAT USERFILE.IDX NET.1 DBSEQ.DAT STATKOBB.DAT (queues)
//   R\FDB\   the databases' record and description files
//   R\FILES\ R\FILES2\  the databases' file directories
//   R\IN\    files to upload
// Paths are written rooted and without a drive ("\tmp\tr1a2b3\DATA"), which
// both builds understand.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace bbs {

using testfiles::Bytes;

struct User {
    std::string name1, name2, handle;
};

struct Database {
    std::string name;      // stored in the 8-character field as given (padding kept)
    std::string filePath;  // host path text, stored in the 32-character field
    std::int16_t uploaderNameMode = 0;
    std::int16_t queueMode = 0;
};

struct Tree {
    testfiles::TempDir root;
    std::filesystem::path Path(const std::string& relative = "") const;
    // "\tmp\tr1a2b3" or "\tmp\tr1a2b3\DATA": the form the program is given.
    std::string Host(const std::string& relative = "") const;
};

// Record images, every field at its offset; unused bytes get a recognisable
// pattern so that a test sees whether they survive.
Bytes SysPathsRecord(const std::string& mainPath, const std::string& dataPath, const std::string& databasePath);
Bytes UserRecord(const User& user);
Bytes UserIndexRecord(const std::string& handle, std::int16_t userNo);
Bytes DatabaseRecord(const Database& db);
Bytes Pattern(std::size_t size, std::uint8_t seed);

// The default sysop, a second user, two databases (UPLOADS: FILES, name
// mode 0, SPOOL.NET; NEWFILES: FILES2, name mode 1, VALIDATE.0), NET.1 with
// systemid=1234, DBSEQ.DAT 41, STATKOBB.DAT with counters 10 and 20, a
// patterned Z32DATA.DAT and MAIN.CFG, and IN\NEWFILE.ZIP.
std::vector<User> DefaultUsers();
std::vector<Database> DefaultDatabases(const Tree& tree);
void WriteDefaultTree(const Tree& tree);
void WriteUsers(const Tree& tree, const std::vector<User>& users);
void WriteDatabases(const Tree& tree, const std::vector<Database>& databases);

// An older entry of a database's record file: a recognisable pattern in
// every byte except the stored name and the mark.
Bytes FileEntryRecord(const std::string& fileName, std::int16_t superseded, std::uint8_t seed);
Bytes Join(const std::vector<Bytes>& parts);

// The error log lines of a directory, each without its time stamp (the 24
// characters "Ddd yyyy-mm-dd hh:nn:ss ") and without its CR LF.
std::vector<std::string> LogLines(const std::filesystem::path& dir);

// Every file below a directory (relative name to bytes; a directory maps to
// "<dir>"), to show that a run changed nothing it should not.
std::map<std::string, Bytes> Snapshot(const std::filesystem::path& dir);

// Record n (from 1) of a record file, or all of it.
Bytes RecordAt(const std::filesystem::path& file, std::size_t length, std::size_t n);

}  // namespace bbs
