// Windows path texts on a POSIX file system: the POSIX backend's names
// (platform/posix/names.cpp), for its files.
//
// The program speaks in Windows paths everywhere; only the POSIX backend
// turns them into file system paths, right before the system call. Drives
// are found where Windows programs on this machine find them (Wine's
// dosdevices), and names are looked up the way a Windows file system
// answers them: exactly first, then without regard to ASCII case.
#pragma once

#include <string>

namespace plat::posix {

// The POSIX path for a Windows path text. Existing components are replaced
// by their names on disk; the first missing one and everything after it stay
// as given, so a new file is created with the case the caller wrote.
// False, with errno set, when the drive does not exist on this machine.
bool ToNativePath(const std::string& path, std::string& native);

// The run has just created, or removed, the file at the POSIX path
// `native`: what is known of its directory's names follows.
void NoteCreated(const std::string& native);
void NoteRemoved(const std::string& native);
// Forgets every listing: the current directory has changed.
void ForgetListings();

// "*" any run of characters, "?" exactly one; ASCII case ignored. A pattern
// ending in ".*" also matches a name without a dot, as "*.*" does on Windows.
bool MatchesWildcard(const std::string& pattern, const std::string& name);

}  // namespace plat::posix
