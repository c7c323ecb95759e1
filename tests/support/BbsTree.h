// A small Zolt BBS in a temporary directory for tests that run the real
// program against it, and the looks a test takes at it afterwards.
//
// Layout under the root R (see BbsWriter.h): R\DATA, R\FDB, R\IN, and the
// file directories R\FILES (UPLOADS) and R\FILES2 (NEWFILES).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "BbsWriter.h"
#include "TestFiles.h"

namespace bbs {

struct Tree {
    testfiles::TempDir root;
    std::filesystem::path Path(const std::string& relative = "") const;
    // "\tmp\tr1a2b3" or "\tmp\tr1a2b3\DATA": the form the program is given.
    std::string Host(const std::string& relative = "") const;
};

// The default sysop, a second user, two databases (UPLOADS: FILES, name
// mode 0, SPOOL.NET; NEWFILES: FILES2, name mode 1, VALIDATE.0), NET.1 with
// systemid=1234, DBSEQ.DAT 41, STATKOBB.DAT with counters 10 and 20, a
// patterned Z32DATA.DAT and MAIN.CFG, and IN\NEWFILE.ZIP.
std::vector<User> DefaultUsers();
std::vector<Database> DefaultDatabases(const Tree& tree);
void WriteDefaultTree(const Tree& tree);
void WriteUsers(const Tree& tree, const std::vector<User>& users);
void WriteDatabases(const Tree& tree, const std::vector<Database>& databases);

// The error log lines of a directory, each without its time stamp (the 24
// characters "Ddd yyyy-mm-dd hh:nn:ss ") and without its CR LF.
std::vector<std::string> LogLines(const std::filesystem::path& dir);

// Record n (from 1) of a record file.
Bytes RecordAt(const std::filesystem::path& file, std::size_t length, std::size_t n);

}  // namespace bbs
