// The fault seam under platform.h, for tests only.
//
// Each backend makes its system calls through one table of rows: the call's
// name ("pwrite", "WriteFile"), its operation class (write) and the call
// itself (platform/posix/calls.h, platform/win32/calls.h). In a test build
// (TRINDLE_FAULT_SEAM: the unit tests and trindle_probe) every row asks this
// seam first whether the use at hand is to fail, and the clock, the zone and
// the waits ask it whether a test has set them (platform/seam/hooks.h); the
// shipped program is built without it and calls the system directly.
//
// A fault names rows by call name or by operation class, so that one fault
// table runs in both builds; it fails the Nth matching use (from 1), once or
// from then on, optionally only on files whose path contains a given text,
// with the error the system would give: errno on POSIX, the Win32 error code
// on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace plat::seam {

// What a call does for the backend. Both backends use the same classes, so
// a fault that names a class means the same operation in either build.
enum class Op : std::uint8_t {
    Open,      // opening a file for its contents
    Read,      // reading bytes of an open file
    Write,     // writing bytes of an open file
    Size,      // the length of an open file
    Truncate,  // setting the length of an open file
    Stat,      // questions about a named file: attributes, size, identity
    List,      // listing a directory
    Copy,      // the copy of a whole file
    Delete,    // deleting a file
    Rename,    // renaming a file over another name
    Chdir,     // changing the current directory or drive
    Lock,      // the run lock
    Close,     // closing a handle
    Console,   // the console or terminal and the standard handles
    Clock,     // the local date and time
    Zone,      // the time zone
    Resolve,   // the name the system resolves a name to: a Windows path text
               // found on a POSIX file system, a short name's long form on Windows
    Flush,     // making the bytes written to an open file durable
};

enum class Fault : std::uint8_t {
    DiskFull,          // ENOSPC / ERROR_DISK_FULL
    AccessDenied,      // EACCES / ERROR_ACCESS_DENIED
    SharingViolation,  // EBUSY / ERROR_SHARING_VIOLATION: another program holds the file
    LockViolation,     // EAGAIN / ERROR_LOCK_VIOLATION: a byte range is locked
    IoError,           // EIO / ERROR_IO_DEVICE
    // A write that stores only the first half of its bytes and reports
    // that much; the next write to the same file then finds the disk full.
    // Calls that cannot write part fail with DiskFull instead.
    ShortWrite,
    // The process ends at that use, before the call is made, without any
    // clean-up of its own: killed (SIGKILL; on Windows TerminateProcess
    // with status 9), as a power cut or a task manager ends a run. What it
    // made so far stays as it was, for the next run to find.
    Kill,
    // No failure: the use waits, before the call, until the file named by
    // TRINDLE_PAUSE (a path of this system) exists, and then the call is
    // made. When it starts waiting it creates that name with ".paused"
    // added, so that a test knows the run is there and can play another
    // program at that moment. Waits two minutes at most.
    Pause,
};

struct FaultSpec {
    // Row names or operation class names ("open", "write", ...), any mix; a
    // use counts when its row matches any of them.
    std::vector<std::string> calls;
    // Only uses on a file whose path contains this text, without regard to
    // ASCII case and with "\" and "/" alike; a call on a handle is judged by
    // the path the handle was opened with. Empty: every use.
    std::string pathContains;
    // The matching use that fails, from 1; 0 fails none and only counts.
    std::uint32_t nth = 1;
    // Every matching use from the nth on fails, not the nth alone.
    bool sticky = false;
    Fault fault = Fault::IoError;
};

// One row of a backend's table of system calls.
struct Row {
    const char* name;
    Op op;
};

// This backend's table.
std::span<const Row> Rows();

using FaultId = std::size_t;
inline constexpr FaultId kNotInstalled = static_cast<FaultId>(-1);

// Adds a fault next to those already installed (the first that fires at a
// use decides its error). kNotInstalled when a name is neither a row of this
// backend nor a class.
FaultId Install(const FaultSpec& wanted);
// Removes every fault; every count starts again from 0.
void ClearAll();
// The uses that matched the fault so far, and how many of them failed.
std::uint64_t Uses(FaultId id);
std::uint64_t Hits(FaultId id);

// The system's own code of the last failure on this thread: errno on POSIX,
// GetLastError() on Windows.
std::uint32_t LastErrorCode();
// The code this backend gives a fault (ShortWrite: that of the full disk).
std::uint32_t ErrorCodeOf(Fault fault);

// The text form, as TRINDLE_FAULTS holds it: faults separated by ";", each
//   calls[@path text]:N[+]:fault
// with calls separated by ",", "+" after N for sticky, and the fault one of
// disk-full, access-denied, sharing-violation, lock-violation, io-error,
// short-write, kill, pause. Example: "write@FDB\UPLOADS.BIN:2:disk-full;lock:1+:io-error";
// "rename:3:kill" ends the process at the third rename.
// False, with the reason, when the text is not of that form or names an
// unknown call.
bool ParseFaults(const std::string& text, std::vector<FaultSpec>& faults, std::string& error);

// The local clock and the zone as a test sets them, in place of the
// system's (nullptr gives the system's back).
using ClockSource = LocalTime (*)();
using ZoneSource = TimeZoneInfo (*)();
void SetClock(ClockSource clock, ZoneSource zone);
ClockSource Clock();
ZoneSource Zone();

// The waits of platform.h (WaitMs) as a test sets them: 0 gives the
// program's own length back. TRINDLE_WAITS sets them in a test program,
// as "busy=MS;lock=MS" (either part may be left out).
void SetWaitMs(Wait which, std::uint32_t ms);
std::uint32_t WaitMsSet(Wait which);
bool ParseWaits(const std::string& text, std::uint32_t& busyMs, std::uint32_t& lockMs, std::string& error);

const char* NameOf(Op op);
const char* NameOf(Fault fault);

}  // namespace plat::seam
