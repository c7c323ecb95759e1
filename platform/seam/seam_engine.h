// The backends' side of the fault seam: each row of a backend's table asks
// here, at every use, whether that use fails. Only the test builds compile
// this (TRINDLE_FAULT_SEAM).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fault_seam.h"

namespace plat::seam::engine {

// A handle as the seam keys it: a descriptor, a DIR*, a HANDLE.
using Key = std::intptr_t;

// Counts one use of row `row` (an index into Rows()) on the named files
// (none, one or two) and answers the fault it meets, if any.
std::optional<Fault> Decide(std::size_t row, std::string_view path = {}, std::string_view otherPath = {});
// The same for a use on an open handle, judged by the path it was opened
// with. A write to a handle whose last write was cut short finds the disk
// full, whatever is installed.
std::optional<Fault> DecideOnHandle(std::size_t row, Key handle);

// The path behind each open handle, for the path filter.
void RememberHandle(Key handle, std::string_view path);
void ForgetHandle(Key handle);
// A handle opened on the file behind another: it shares that handle's path.
void RememberSecondHandle(Key handle, Key original);
// After a short write: the next write to the handle finds the disk full.
void MarkDiskFull(Key handle);

// Installs the faults of TRINDLE_FAULTS, and from then on reports each fault
// that fires on standard error, so that a test sees that its fault was met.
// A text that cannot be read ends the process with status 2.
void LoadFromEnvironment();

// ---------------------------------------------------------------- backend
// Each backend supplies these (besides Rows, LastErrorCode and ErrorCodeOf).

// Sets errno / the Win32 last error for the fault.
void SetSystemError(Fault fault);
// Writes a line to standard error, not through the table.
void WriteReport(const std::string& line);
[[noreturn]] void EndProcess(int status);
// Ends the process at once, as a kill from outside does: no handler, no
// flush, no exit code of its own choosing.
[[noreturn]] void KillProcess();

}  // namespace plat::seam::engine
