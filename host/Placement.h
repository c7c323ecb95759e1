// The uploaded file's way into the database directory: its copy, written
// outside the run lock under a name of Trindle's own; the copy renamed over
// the target under the lock, an existing file of the name set aside until
// the commit is complete; and the sweep of what runs that are gone left
// there.
//
// Trindle's own names are of one short, fixed form that no target's length
// changes: "~T", six letters or digits, and ".TMP" for a copy or ".OLD" for
// an older file set aside ("~T4K9Z0Q.TMP"). An upload of a name in that
// form is refused, so the sweep, which removes names of exactly that form
// and nothing else, never takes an upload for a leftover.
#pragma once

#include <cstdint>
#include <string>

#include "host/RecordFile.h"

namespace modZolt {

// Whether `name` (one component) is in the form of Trindle's own names,
// in any letter case, as a directory listing gives it.
bool IsTrindleName(const std::string& name);

// Whether `name` is one the run must not upload under: Trindle's own
// names, and the temporary names the system's unnamed files and removals
// take (plat::kUnnamedMark, plat::RemovalAsideName).
bool IsReservedName(const std::string& name);

// The copy of the upload in the target's directory. Where the system
// offers it, a file with no name until it is placed: a run that ends in
// any way before leaves nothing. Else a named file of Trindle's form; while
// the run lives it holds a lock on it, which tells a later run that the
// copy is not a leftover, and until it is placed it is removed when the
// run ends.
struct TempCopy {
    std::string path;  // empty while an unnamed copy has no name
    HostFile file;
    plat::FileId id;
    std::uint64_t bytes = 0;
    bool made = false;
    bool unnamed = false;
    bool placed = false;

    TempCopy() = default;
    // A moved-from copy owns no file: its destructor must not remove the
    // one that moved on.
    TempCopy(TempCopy&& other) noexcept { *this = std::move(other); }
    TempCopy& operator=(TempCopy&& other) noexcept;
    ~TempCopy();
};

// How the copy is made: unnamed where the system can, else named; or
// named whatever the system offers (what tests of the named form ask).
enum class CopyForm { UnnamedIfPossible, Named };

// Creates the copy's file in `directory`; a named one takes its lock.
// Called during a turn of the run lock: a later run looks for leftovers
// only during its own turn, so it never finds a copy in the moment between
// its creation and its lock.
TempCopy CreateCopyIn(const std::string& directory, CopyForm form = CopyForm::UnnamedIfPossible);

// Copies the whole source into the copy, with its last-write time, and
// flushes it: on disk before it takes the target's name.
void CopyInto(const HostFile& source, TempCopy& copy);

// A name in `directory` for the older file at the target, free now. During
// the run's turn.
std::string SetAsideName(const std::string& directory);

// The copy renamed over the target (an unnamed copy given the target's
// name): the name is replaced, so nothing is ever written through a link,
// a directory or a FIFO there. An existing file of the name is first
// renamed to `setAside`, and the answer is true.
// Throws FileError; the commit's journal undoes what was done.
bool PlaceCopy(TempCopy& copy, const std::string& target, const std::string& setAside);

// The commit is complete: the older file set aside is no longer needed,
// read-only or not (a read-only file of the name is replaced like any
// other; set aside, it keeps its attributes until then, in case it goes
// back). One that cannot be removed is logged, and the next run's sweep
// removes it.
void RemoveSetAside(const std::string& setAside);

// What runs that are gone left in `directory`, during this run's turn and
// after any crashed commit was undone: a copy whose lock no run holds, and
// an older file set aside (one exists outside a commit only when its run
// is gone). Only names of Trindle's form, each a regular file removed by
// its identity: what another program puts at the name meanwhile stays.
void RemoveLeftovers(const std::string& directory);

// Clean-up after a stored upload: a file that could not be removed is
// logged, with the system's words and its name, and the upload stands.
void LogIfNotRemoved(bool removed, const char* what, const std::string& path);

}  // namespace modZolt
