// The clock and the zone from the C library; TZ is respected.
#include <ctime>

#include "platform/platform.h"
#ifdef TRINDLE_FAULT_SEAM
#include "platform/fault_seam.h"  // tests set the clock
#endif
#include "platform/posix/posix_calls.h"

namespace plat {

namespace sys = posix::sys;

LocalTime GetLocalTime() {
#ifdef TRINDLE_FAULT_SEAM
    if (const seam::ClockSource clock = seam::Clock()) return clock();
#endif
    timespec now{};
    sys::ClockGettime(CLOCK_REALTIME, &now);
    tm local{};
    sys::LocaltimeR(&now.tv_sec, &local);
    LocalTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.dayOfWeek = local.tm_wday;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return t;
}

TimeZoneInfo GetTimeZoneInformation() {
#ifdef TRINDLE_FAULT_SEAM
    if (const seam::ZoneSource zone = seam::Zone()) return zone();
#endif
    tzset();
    const std::time_t now = sys::Time(nullptr);
    tm local{};
    TimeZoneInfo info;
    if (now == static_cast<std::time_t>(-1) || !sys::LocaltimeZone(&now, &local)) return info;

    // Biases count minutes west of UTC (UTC = local + bias). The standard
    // bias comes from the zone's standard offset; the part of today's offset
    // that differs from it goes into the bias of the period in force, so the
    // sum is always today's offset.
    const auto inForce = static_cast<std::int32_t>(-(local.tm_gmtoff / 60));
    const auto standard = static_cast<std::int32_t>(timezone / 60);
    if (!daylight) {
        info.id = kTimeZoneIdUnknown;
        info.bias = inForce;
    } else if (local.tm_isdst > 0) {
        info.id = kTimeZoneIdDaylight;
        info.bias = standard;
        info.daylightBias = inForce - standard;
    } else {
        info.id = kTimeZoneIdStandard;
        info.bias = standard;
        info.standardBias = inForce - standard;
    }
    return info;
}

}  // namespace plat
