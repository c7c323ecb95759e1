// The seam between Trindle and the operating system.
//
// Everything above this header is written once, in Windows terms: paths are
// Windows path texts ("C:\BBS\DATA\USERFILE.DAT", "\BBS", "FILES\NEW.ZIP"),
// bytes are ANSI bytes, console modes are Win32 console mode bits. The Win32
// backend hands these straight to kernel32/user32; the POSIX backend
// translates them at the system-call boundary and nowhere else.
//
// Every call reports failure by its result; the text of the most recent
// failure on this thread is available from LastErrorText(). Nothing here
// throws and nothing here logs. In test builds any system call below can be
// made to fail on purpose (platform/fault_seam.h).
//
// Each section below (process, console, files, names, time, lock) is one
// file in each backend, named after it: platform/win32/files.cpp,
// platform/posix/files.cpp, ... What both backends do alike is in
// platform/shared/.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {

// A process-wide handle: a HANDLE on Windows, a file descriptor on POSIX.
using Handle = std::intptr_t;
inline constexpr Handle kInvalidHandle = -1;

// ---------------------------------------------------------------- process

// The system's own description of the last failure of a plat:: call.
std::string LastErrorText();

// POSIX builds need argv to rebuild the raw argument text; Windows ignores it
// and asks GetCommandLineW instead. The first call a program makes: a test
// build installs the faults of TRINDLE_FAULTS here, before anything runs.
void RememberArguments(int argc, char** argv);

// Everything after the program's own name, exactly as typed (Windows) or
// argv[1..] joined by single spaces (POSIX). Windows hands it over as
// Unicode and it is converted to the ANSI code page exactly: a character the
// code page lacks becomes "?", never a look-alike ("best fit" would turn a
// fullwidth solidus into "/" and an Omega into "O").
std::string RawArgumentText();
// Whether RawArgumentText put "?" for a character the code page lacks: a "?"
// there may then be no wildcard the user typed.
bool ArgumentCharactersLost();

[[noreturn]] void ExitProcess(std::uint32_t code);

// This process's number, to make names that say whose they are.
std::uint32_t ProcessId();

// ---------------------------------------------------------------- console

enum class StdStream { Input, Output, Error };
Handle GetStdHandle(StdStream which);

// Win32 console mode bits. Input: 1 processed (signals), 2 line, 4 echo.
// Output: 1 processed, 2 wrap at end of line. On POSIX they map onto the
// terminal's termios flags (ISIG, ICANON, ECHO; OPOST) and only those flags
// are read or changed.
bool GetConsoleMode(Handle h, std::uint32_t& mode);
bool SetConsoleMode(Handle h, std::uint32_t mode);

bool GetConsoleTextAttribute(Handle h, std::uint16_t& attribute);
bool SetConsoleTextAttribute(Handle h, std::uint16_t attribute);

// The handler answers every control event (Ctrl+C, Ctrl+Break, close, ...);
// returning true means handled, so the run is not interrupted.
using CtrlHandler = bool (*)(std::uint32_t eventType);
bool InstallCtrlHandler(CtrlHandler handler);

// Discards typed-ahead input; false when the handle is no console/terminal.
bool FlushConsoleInput(Handle h);

// Hides the first top-level window of this thread that has a system menu.
void HideOwnConsoleWindow();

// One write of all the bytes; the count the system reports (0 on failure).
std::uint32_t WriteHandle(Handle h, const std::string& bytes);

// ---------------------------------------------------------------- files

enum class OpenMode {
    Read,       // read only; fails when the file is missing
    // Read only; fails when the file is missing; other programs may rename,
    // replace or delete the file meanwhile (Windows: delete sharing), and
    // the handle goes on reading the file it opened: an upload's source,
    // which an FTP server may store anew while it is copied.
    ReadAllowingRename,
    Write,      // write only; created when missing, never truncated
    ReadWrite,  // read and write; created when missing, never truncated
    Truncate,   // write only; created when missing, cut to length 0
    CreateNew,  // read and write; fails when the name exists, even as a link
    // Read and write; created when missing, never truncated; a link at the
    // name is refused, never followed, nor is a file created where one
    // points: the run's own files (the run lock's file, the journal).
    ReadWriteNoLink,
};

// Opens shared for reading and writing by other processes; never locks.
// Only a regular file on a disk opens: a directory, a device (CON, NUL,
// /dev/zero), a pipe or a socket is refused at once, so that nothing ever
// waits on one or reads from it without end. A file another program holds
// (a sharing or lock violation) is waited for, up to kBusyWaitMs.
Handle OpenFile(const std::string& path, OpenMode mode);

// How long a file that another program holds is waited for, on every open,
// copy, rename and delete, before the call fails: virus scanners, backups
// and the BBS's own nodes hold files for moments every day.
inline constexpr std::uint32_t kBusyWaitMs = 10000;
// How long a run waits for another Trindle run's turn (AcquireRunLock).
inline constexpr std::uint32_t kRunLockWaitMs = 60000;

// The waits of the program, each as long as above. A test build may make
// them shorter (platform/fault_seam.h), so that its runs reach the end of a
// wait without spending it.
enum class Wait { Busy, RunLock };
std::uint32_t WaitMs(Wait which);
// Whether the last failed call failed because another program held the
// file (after the wait ran out).
bool LastFailureWasBusy();

// Closes any handle of this header: a file's, a standard stream's.
bool CloseHandle(Handle h);

// A second handle on the file that h is open on, with a position of its
// own, so that another thread can read and write the file through it while
// this one uses h: a handle serves one thread at a time. `mode` is the mode
// h was opened with. kInvalidHandle when the system refuses.
Handle SecondHandle(Handle h, OpenMode mode);

// Reads up to size bytes at offset; got is what the file had (0 at the end).
bool ReadAt(Handle h, std::uint64_t offset, void* buffer, std::size_t size,
            std::size_t& got);
// Writes all size bytes at offset, extending the file as needed.
bool WriteAt(Handle h, std::uint64_t offset, const void* data, std::size_t size);
bool FileLength(Handle h, std::uint64_t& length);
// Cuts the file to `length` bytes (or extends it with zeros).
bool SetFileLength(Handle h, std::uint64_t length);
// Gives `to` the last-write time of `from`, as a copy of a whole file keeps
// it: BBS file lists show a file's own date, not the day it was uploaded.
bool CopyModificationTime(Handle from, Handle to);

// Win32 attribute bits: 0x01 read-only, 0x02 hidden, 0x04 system,
// 0x10 directory, 0x20 archive.
inline constexpr std::uint32_t kAttrReadOnly = 0x01;
inline constexpr std::uint32_t kAttrHidden = 0x02;
inline constexpr std::uint32_t kAttrSystem = 0x04;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;
bool PathAttributes(const std::string& path, std::uint32_t& attributes);

// The first name (without directory) of a non-directory entry matching a
// pattern with "*" and "?" in its last component; false when none matches.
bool FirstMatchingName(const std::string& pattern, std::string& name);

bool GetFileSize(const std::string& path, std::uint64_t& size);

// Whole-file copy; an existing target is replaced.
bool CopyWholeFile(const std::string& source, const std::string& target);
// Removes the name; the file's contents are never touched, so a file with
// other names (links) stays whole under them.
bool RemoveFile(const std::string& path);
// Gives a file a new name, replacing whatever had that name: the name
// changes, nothing is written through a link there.
bool RenameReplacing(const std::string& from, const std::string& to);
//
// Both act on what lies at the name itself: a symbolic link (a reparse
// point) is removed or renamed as itself, never the file it points to.
// Where the system can reach only the file behind a link (Wine opens what a
// Unix symlink points to), a link at `path` or `from` is refused, with an
// error that says so. A removal the system reports as done while the name
// still holds the file (Wine in an immutable directory) is a failure.

// Makes the bytes written to the file so far durable: once this returns
// they survive a crash of the machine (fdatasync; FlushFileBuffers).
bool FlushFile(Handle h);

// A new file in `directory`, open for reading and writing, that takes no
// name there until PlaceUnnamed gives it one: a run killed before that
// leaves nothing behind. Linux: O_TMPFILE. Windows: a file under a
// temporary name (kUnnamedMark, the process and a count) that the
// system deletes when its handle closes, however the process ends, until
// PlaceUnnamed renames it through the handle and keeps it. kInvalidHandle
// where the system or its file system cannot (LastErrorText says why): the
// caller then makes a named copy instead.
Handle CreateUnnamedIn(const std::string& directory);
// The mark of the temporary names CreateUnnamedIn gives on Windows.
inline constexpr const char* kUnnamedMark = ".~trindle-unnamed-";
// Removes what CreateUnnamedIn left in `directory` when its run was killed
// in the instant between creating its file and marking it for deletion:
// an empty file of exactly its temporary name that no process holds open.
// Nothing is ever waited for; nothing to do where files are truly unnamed.
void RemoveUnnamedLeftovers(const std::string& directory);
// Gives the file of CreateUnnamedIn the name `targetPath`, in the same
// directory, keeping it once its handle closes. Fails, changing nothing,
// when the name exists (in any letter case, as a link too).
bool PlaceUnnamed(Handle h, const std::string& targetPath);

// What lies at a name, without following a link at its last component.
// Other: a FIFO, a device, a socket, or a name the system cannot tell
// about (the error stays for LastErrorText); None only when nothing is
// there. Under Wine a Unix symlink counts as a link, but one that points
// nowhere looks like nothing at all: Wine shows it to no call. Nothing is
// created where it points by OpenMode::CreateNew or ReadWriteNoLink.
enum class NameKind { None, File, Directory, Link, Other };
NameKind KindAt(const std::string& path);

// The names (without directory) of the non-directory entries matching a
// pattern with "*" and "?" in its last component, in byte order.
bool ListMatchingNames(const std::string& pattern, std::vector<std::string>& names);
// The same names handed to `visit` one at a time, in no order, holding none:
// for a folder of any size.
bool VisitMatchingNames(const std::string& pattern, const std::function<void(const std::string& name)>& visit);

// Which file a path names: the volume and the file's number on it.
struct FileId {
    std::uint64_t volume = 0, file = 0;
    bool operator==(const FileId&) const = default;
};
// False when the path names nothing that exists.
bool IdentifyFile(const std::string& path, FileId& id);
// The identity of the file an open handle holds, whatever its name is now.
bool IdentifyHandle(Handle h, FileId& id);
// True when both paths name one existing file.
bool IsSameFile(const std::string& a, const std::string& b);

// Removes the regular file at `path` only when it is, by identity,
// `expected`, and never what a link there points to; false, removing
// nothing, when the name holds anything else (ERROR_FILE_NOT_FOUND /
// ENOENT when it holds another file or none), is read-only, or the removal
// fails. POSIX: the name is first renamed aside, to RemovalAsideName(path)
// in the same directory; the file there is checked and unlinked, or
// renamed back when it is not the expected one (a run killed in between
// leaves it under the aside name, for the next run to put back). Windows:
// the file is opened without following a link, checked and deleted through
// that handle. A removal the system reports as done while the name still
// holds the file is a failure.
bool RemoveIfSameFile(const std::string& path, const FileId& expected);
// The name RemoveIfSameFile sets a file aside under, in `path`'s directory:
// "~trindle-rm-" and this process's number. The same on every system.
std::string RemovalAsideName(const std::string& path);

// The drive letter of a path ("C:\BBS" gives 'C'), 0 when it has none. The
// same text answers it on every system.
inline char DriveLetterOf(const std::string& path) {
    if (path.size() < 2 || path[1] != ':') return 0;
    const char c = path[0];
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return c;
    return 0;
}
bool ChangeDrive(char letter);
// Where the system looks for a drive letter, for a message that tells a sysop
// what to set up: POSIX, the link "<prefix>/dosdevices/x:" that stands for
// the drive; Windows, empty (the system's own drive mapping).
std::string DriveMapping(char letter);
bool ChangeDirectory(const std::string& path);

// Takes an existing file's protection against being replaced or removed:
// its read-only, hidden and system attributes go (POSIX: the owner's write
// bit is set, which stands for the read-only attribute there). Replacing a
// file means replacing it even when it is read-only.
bool ClearReadOnly(const std::string& path);

// ---------------------------------------------------------------- names
//
// Names as the system resolves them. Windows reads path texts in its ANSI
// code page, where a double-byte code page (932, 936, 949, 950) makes some
// bytes lead bytes of two-byte characters whose second byte may be "" or
// any ASCII letter; it drops trailing dots and spaces, finds a file by its
// 8.3 short name and opens devices by name. On POSIX every byte is a
// character of its own and a name is exactly its bytes.

// Which byte values start a two-byte character.
struct LeadBytes {
    bool lead[256] = {};
    bool operator[](unsigned char byte) const { return lead[byte]; }
};
// Of the system's ANSI code page; none on POSIX.
const LeadBytes& AnsiLeadBytes();
// Of a given code page, for tests: 932 is built in, so the double-byte
// rules run in both builds; other code pages are asked of Windows (none on
// POSIX).
LeadBytes LeadBytesOf(unsigned codePage);
// The length of the character at `at`: 2 for a lead byte with a byte after
// it, else 1 (a lead byte that ends the text stands alone).
inline std::size_t CharLength(const std::string& text, std::size_t at, const LeadBytes& lead) {
    return lead[static_cast<unsigned char>(text[at])] && at + 1 < text.size() ? 2 : 1;
}

// A DOS device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, CONIN$,
// CONOUT$), in any case, also with an extension or with trailing dots and
// spaces: Windows opens the device for it in any directory. Never on POSIX.
bool IsDeviceName(const std::string& name);

// The name (one component) that `name` in `directory` resolves to: Windows
// drops trailing dots and spaces and takes an existing file's 8.3 short name
// for the file's long name; POSIX leaves the name as it is. `directory` is
// the path's text before the name, with its separator ("IN\", "Z:", "").
std::string ResolvedName(const std::string& directory, const std::string& name);

// ANSI code page case conversion (ASCII only on POSIX).
std::string ToUpper(const std::string& text);
std::string ToLower(const std::string& text);

// ---------------------------------------------------------------- time

struct LocalTime {
    int year = 0, month = 0, dayOfWeek = 0, day = 0;  // dayOfWeek 0 = Sunday
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};
LocalTime GetLocalTime();

inline constexpr int kTimeZoneIdInvalid = -1;
inline constexpr int kTimeZoneIdUnknown = 0;
inline constexpr int kTimeZoneIdStandard = 1;
inline constexpr int kTimeZoneIdDaylight = 2;
struct TimeZoneInfo {
    int id = kTimeZoneIdInvalid;  // what GetTimeZoneInformation returned
    std::int32_t bias = 0, standardBias = 0, daylightBias = 0;  // minutes
};
TimeZoneInfo GetTimeZoneInformation();

// ---------------------------------------------------------------- lock

// An exclusive lock on the first byte of an open file, taken at once or not
// at all, that other processes see on this machine and across a network
// share (a byte-range lock: LockFileEx, an open-file-description record
// lock on Linux), and that Wine and native programs see alike. Closing the
// handle drops it; a holder that dies drops it.
bool TryLockExclusive(Handle h);
// Whether the last TryLockExclusive failed because another holds the lock,
// rather than for a failure of its own.
bool LockIsHeldElsewhere();

// The lock Trindle runs take turns by: TryLockExclusive on a lock file,
// which is created when missing and never deleted (its existence means
// nothing). Acquire waits at most timeoutMs; when the lock is not held,
// timedOut tells a wait that ran out from a failure (LastErrorText). A
// holder that dies leaves the lock free for the next.
struct RunLock {
    Handle handle = kInvalidHandle;
    bool held = false;
    bool timedOut = false;
};
RunLock AcquireRunLock(const std::string& lockFile, std::uint32_t timeoutMs);
void ReleaseRunLock(RunLock& lock);

}  // namespace plat
