// What the backends ask the fault seam besides their rows: the clock, the
// zone and the waits a test has set, and the seam's start. In the shipped
// program (no TRINDLE_FAULT_SEAM) each hook is an empty inline answer, so a
// backend reads the same in both builds and the shipped code has no trace
// of the seam.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace plat::hook {

#ifdef TRINDLE_FAULT_SEAM
// Installs the faults of TRINDLE_FAULTS and the waits of TRINDLE_WAITS: the
// seam's part of RememberArguments.
void LoadFromEnvironment();
// The local time or the zone a test has set in place of the system's; false
// when it has set none.
bool ClockSet(LocalTime& now);
bool ZoneSet(TimeZoneInfo& zone);
// The length a test has set for a wait; 0 when it has set none.
std::uint32_t WaitMsSet(Wait which);
#else
inline void LoadFromEnvironment() {}
inline bool ClockSet(LocalTime&) { return false; }
inline bool ZoneSet(TimeZoneInfo&) { return false; }
inline std::uint32_t WaitMsSet(Wait) { return 0; }
#endif

}  // namespace plat::hook
