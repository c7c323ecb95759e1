// The local clock and the offset from UTC, as the host's files record them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace modDateFunctions {

plat::LocalTime Now();

// "-0500", "+0530", "+0000"; "" when the zone cannot be read.
std::string GetUtcOffset();
// Seconds since 1970-01-01 00:00:00 UTC for the local clock now, given the
// offset as the signed number +-HHMM; kept within +-2147483647.
std::int32_t GetUnixTime(std::int32_t offset);
// The same for a local time already read (its milliseconds rounded as
// GetUnixTime rounds them).
std::int32_t UnixTimeOf(const plat::LocalTime& t, std::int32_t offset);

// "Fri 2013-06-28 14:05:09" for log lines.
std::string FormatLogTime(const plat::LocalTime& t);

}  // namespace modDateFunctions
