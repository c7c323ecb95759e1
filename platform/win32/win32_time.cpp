// The clock and the zone as Windows keeps them.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/platform.h"

namespace plat {

LocalTime GetLocalTime() {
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
    TIME_ZONE_INFORMATION tz{};
    const DWORD id = ::GetTimeZoneInformation(&tz);
    TimeZoneInfo info;
    info.id = id == TIME_ZONE_ID_INVALID ? kTimeZoneIdInvalid : static_cast<int>(id);
    info.bias = tz.Bias;
    info.standardBias = tz.StandardBias;
    info.daylightBias = tz.DaylightBias;
    return info;
}

}  // namespace plat
