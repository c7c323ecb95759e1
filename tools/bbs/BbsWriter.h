// The one writer of Zolt BBS trees, for the tests, the sample BBS and the
// benchmarks. It writes byte by byte at the host's own offsets, apart from
// the program's record types, so that a test never checks the program's
// layouts with themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "RecordBytes.h"

namespace bbs {

struct User {
    std::string name1, name2, handle;
};

struct Database {
    std::string name;      // stored in the 8-character field as given (padding kept)
    std::string filePath;  // host path text, stored in the 32-character field
    std::int16_t uploaderNameMode = 0;
    std::int16_t queueMode = 0;
};

// What goes into a tree. The root is also the main directory:
//   ROOT\SYSPATHS.CFG ROOT\MAIN.CFG ROOT\DATABASE.CFG ROOT\Z32DATA.DAT
//   ROOT\DATA\  USERFILE.DAT USERFILE.IDX NET.1 DBSEQ.DAT STATKOBB.DAT
//   ROOT\FDB\   the databases' record and description files
//   ROOT\IN\    files to upload; each database directory below the root
struct Contents {
    std::vector<User> users;
    std::vector<Database> databases;
    std::string net1;
    std::int32_t lastSeqNum = 0;
    std::int32_t uploadCount1 = 0, uploadCount2 = 0;
    // The bytes Trindle does not interpret: a recognisable pattern, so that
    // a test sees whether they survive; else blanks as the host writes them.
    bool patterned = true;
    std::vector<std::pair<std::string, Bytes>> files;  // relative name ("IN\X.ZIP"), bytes
};

// A directory as the host files store it: "/tmp/tr1a2b3" gives
// "\tmp\tr1a2b3", rooted and without a drive, which both builds read (Wine's
// current drive maps "/").
std::string HostPathOf(const std::filesystem::path& dir);
// A relative name with "\" separators below a directory.
std::filesystem::path Below(const std::filesystem::path& root, const std::string& relative);

// Writes the tree; a path too long for its field is refused before anything
// is written (a cut path would name another directory).
void WriteBbs(const std::filesystem::path& root, const Contents& contents);

// Record images, every field at its offset.
Bytes SysPathsRecord(const std::string& mainPath, const std::string& dataPath, const std::string& databasePath,
                     bool patterned = true);
Bytes UserRecord(const User& user, bool patterned = true);
Bytes UserIndexRecord(const std::string& handle, std::int16_t userNo, bool patterned = true);
Bytes DatabaseRecord(const Database& db, bool patterned = true);
Bytes Pattern(std::size_t size, std::uint8_t seed);
// Whole files: USERFILE.DAT, USERFILE.IDX (user n has record n) and
// DATABASE.CFG.
Bytes UserFile(const std::vector<User>& users, bool patterned = true);
Bytes UserIndexFile(const std::vector<User>& users, bool patterned = true);
Bytes DatabaseFile(const std::vector<Database>& databases, bool patterned = true);

// An older entry of a database's record file: a recognisable pattern in
// every byte except the stored name and the mark.
Bytes FileEntryRecord(const std::string& fileName, std::int16_t superseded, std::uint8_t seed);
Bytes Join(const std::vector<Bytes>& parts);

}  // namespace bbs
