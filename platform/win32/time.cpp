// The clock and the zone as Windows keeps them.
#include "platform/platform.h"
#include "platform/seam/hooks.h"  // tests set the clock
#include "platform/win32/calls.h"

namespace plat {

LocalTime GetLocalTime() {
    LocalTime t;
    if (hook::ClockSet(t)) return t;
    // A clock the seam failed has read nothing: all zero.
    SYSTEMTIME st{};
    win32::sys::GetLocalTime(&st);
    t.year = st.wYear;
    t.month = st.wMonth;
    t.dayOfWeek = st.wDayOfWeek;
    t.day = st.wDay;
    t.hour = st.wHour;
    t.minute = st.wMinute;
    t.second = st.wSecond;
    t.millisecond = st.wMilliseconds;
    return t;
}

TimeZoneInfo GetTimeZoneInformation() {
    TimeZoneInfo info;
    if (hook::ZoneSet(info)) return info;
    TIME_ZONE_INFORMATION tz{};
    const DWORD id = win32::sys::GetTimeZoneInformation(&tz);
    info.id = id == TIME_ZONE_ID_INVALID ? kTimeZoneIdInvalid : static_cast<int>(id);
    info.bias = tz.Bias;
    info.standardBias = tz.StandardBias;
    info.daylightBias = tz.DaylightBias;
    return info;
}

}  // namespace plat
