// The uploaded file's way into the database directory: its copy beside the
// target, written outside the run lock; the copy renamed over the target
// under it, with an existing file of the name set aside until the entry is
// stored; and the sweep of what killed runs left there.
#pragma once

#include <cstdint>
#include <string>

#include "host/RecordFile.h"

namespace modZolt {

// The mark in the names of the run's own files beside the target.
inline constexpr const char* kTempMark = ".~trindle-";

// The copy of the upload beside its target, under a name that says whose it
// is: the target's name, ".~trindle-", the process and a random tag. While
// the run lives it holds a lock on the copy, which tells a later run that
// the copy is not a leftover. Until it is renamed into place, the copy is
// removed when the run ends.
struct TempCopy {
    std::string path;
    HostFile file;
    std::uint64_t bytes = 0;
    bool placed = false;

    TempCopy() = default;
    // A moved-from copy owns no file: its destructor must not remove the
    // one that moved on.
    TempCopy(TempCopy&& other) noexcept { *this = std::move(other); }
    TempCopy& operator=(TempCopy&& other) noexcept;
    ~TempCopy();
};

// Creates the copy's file and takes its lock. Called during a turn of the
// run lock: a later run looks for leftovers only during its own turn, so it
// never finds a copy in the moment between its creation and its lock.
TempCopy CreateBesideTarget(const std::string& target);

// Copies the whole source into the copy, with its last-write time.
void CopyInto(const HostFile& source, TempCopy& copy);

// What a killed run left beside its target: a copy that was never renamed
// into place is removed; an older file set aside that is no longer needed
// is removed, or put back when its name is empty. A file whose owner still
// holds its lock belongs to a live run and stays. During the run's turn.
void RemoveLeftovers(const std::string& directory);

// Clean-up after a stored upload: a file that could not be removed is
// logged, with the system's words and its name, and the upload stands.
void LogIfNotRemoved(bool removed, const char* what, const std::string& path);

// The copy renamed over the target: the name is replaced, so nothing is
// ever written through a link, a directory or a FIFO there. An existing
// file of the name is set aside first and put back when the entry cannot
// be stored, so a failed upload never destroys the file it would replace.
struct PlacedFile {
    std::string target, setAside;
    bool kept = false;

    PlacedFile(TempCopy& copy, const std::string& targetPath);
    // The entry is stored: the older file is no longer needed.
    void Keep();
    ~PlacedFile();
    PlacedFile(const PlacedFile&) = delete;
    PlacedFile& operator=(const PlacedFile&) = delete;
};

}  // namespace modZolt
