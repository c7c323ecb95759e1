// The clock and the zone from the C library; TZ is respected.
#include <ctime>

#include "platform/platform.h"
#include "platform/posix/calls.h"
#include "platform/seam/hooks.h"  // tests set the clock

namespace plat {

namespace sys = posix::sys;

LocalTime GetLocalTime() {
    LocalTime t;
    if (hook::ClockSet(t)) return t;
    timespec now{};
    sys::ClockGettime(CLOCK_REALTIME, &now);
    tm local{};
    sys::LocaltimeR(&now.tv_sec, &local);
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
    TimeZoneInfo info;
    if (hook::ZoneSet(info)) return info;
    tzset();
    const std::time_t now = sys::Time(nullptr);
    tm local{};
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
