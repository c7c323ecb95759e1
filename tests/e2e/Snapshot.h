// What a run left in a BBS tree, for every end-to-end test alike: a
// snapshot of the tree taken before and after the run, the tree as the
// configuration load leaves it, the differences between two snapshots in
// a line per file, and the host files read back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>

#include "BbsTree.h"

namespace e2e {

using Bytes = bbs::Bytes;
// Relative "/"-separated name to what is there.
using Files = std::map<std::string, Bytes>;

// The length of an entry of a record file (FDB\<db>.DAT) and of the queue.
constexpr std::size_t kEntrySize = 582;

// Every name below a directory as what it is, never followed: a file as its
// bytes (one past 16 MiB as "<N bytes>" alone), a directory as "<dir>", a
// symbolic link as "<link to TARGET>", a FIFO as "<fifo>", anything else as
// "<other>".
Files Snapshot(const std::filesystem::path& dir);

// The files without the names given (a file a run writes that the test
// looks at on its own, such as the error log).
Files Without(Files files, std::initializer_list<const char*> names);

// Z32DATA.DAT as the version stamp leaves it: at least 261 bytes (a missing
// file counts as none), bytes 246 to 260 the version, space-padded.
Bytes Stamped(Bytes z32data);

// The files as every run that loaded the configuration leaves them when
// nothing else happened: SYSPATHS.BAK the first 400 bytes of SYSPATHS.CFG
// (zero-padded), Z32DATA.DAT stamped.
Files AfterLoad(Files files);

// Blanks the clock fields of the entry at `entryAt`, UploadUnixTime and
// UploadDate, which differ from run to run.
void MaskClock(Bytes& bytes, std::size_t entryAt);

// A tree's files as the trees of two runs can be compared: without the
// error log (compared on its own), the clock fields of the UPLOADS entries
// stored and queued masked, the tree's own directory written as "<root>".
Files Comparable(const bbs::Tree& tree);

// What differs between two snapshots, one line per file, the first
// differing byte shown: empty when nothing does. Compared as
// EXPECT_EQ(Differences(got, want), ""), a failure reads shorter than two
// whole trees.
std::string Differences(const Files& got, const Files& want);

// Entry n (from 1) of a database's record file, and its last 582 bytes
// (none when it holds fewer): the entry a run appended.
Bytes EntryAt(const bbs::Tree& tree, const std::string& db, std::size_t n);
Bytes LastEntry(const bbs::Tree& tree, const std::string& db = "UPLOADS");

// The start of an error log line after its time stamp: "Trindle vVERSION
// <module procedure> - ".
std::string LogHead(const std::string& moduleProcedure);

}  // namespace e2e
