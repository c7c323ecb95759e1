// The clock and the zone as Windows keeps them.
#include "platform/platform.h"
#ifdef TRINDLE_FAULT_SEAM
#include "platform/fault_seam.h"  // tests set the clock
#endif
#include "platform/win32/win32_calls.h"

namespace plat {

LocalTime GetLocalTime() {
#ifdef TRINDLE_FAULT_SEAM
    if (const seam::ClockSource clock = seam::Clock()) return clock();
#endif
    SYSTEMTIME st{};
    ::GetLocalTime(&st);
    LocalTime t;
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
#ifdef TRINDLE_FAULT_SEAM
    if (const seam::ZoneSource zone = seam::Zone()) return zone();
#endif
    TIME_ZONE_INFORMATION tz{};
    const DWORD id = win32::sys::GetTimeZoneInformation(&tz);
    TimeZoneInfo info;
    info.id = id == TIME_ZONE_ID_INVALID ? kTimeZoneIdInvalid : static_cast<int>(id);
    info.bias = tz.Bias;
    info.standardBias = tz.StandardBias;
    info.daylightBias = tz.DaylightBias;
    return info;
}

}  // namespace plat
