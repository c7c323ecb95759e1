#include "common/DateTime.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace modDateFunctions {

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's
// days_from_civil), independent of any locale's way of writing dates.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool IsPlausible(const plat::LocalTime& t) {
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour >= 0 && t.hour <= 23 &&
           t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 60 && t.millisecond >= 0 &&
           t.millisecond <= 999;
}

std::string TwoDigits(long value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%02ld", value);
    return buffer;
}

}  // namespace

plat::LocalTime Now() { return plat::GetLocalTime(); }

std::string GetUtcOffset() {
    const plat::TimeZoneInfo zone = plat::GetTimeZoneInformation();
    long offset = 0;  // minutes; UTC = local time + offset
    switch (zone.id) {
        case plat::kTimeZoneIdUnknown: offset = zone.bias; break;
        case plat::kTimeZoneIdStandard: offset = static_cast<long>(zone.bias) + zone.standardBias; break;
        case plat::kTimeZoneIdDaylight: offset = static_cast<long>(zone.bias) + zone.daylightBias; break;
        default: return std::string();
    }
    std::string sign = "-";
    if (offset <= 0) {
        sign = "+";
        offset = -offset;
    }
    return sign + TwoDigits(offset / 60) + TwoDigits(offset % 60);
}

std::int32_t GetUnixTime(std::int32_t offset) { return UnixTimeOf(Now(), offset); }

std::int32_t UnixTimeOf(const plat::LocalTime& t, std::int32_t offset) {
    if (!IsPlausible(t)) return 0;

    std::int64_t timeOfDay = t.hour * 3600 + t.minute * 60 + t.second;
    // To the nearest second; an exact half goes to the even neighbour.
    if (t.millisecond > 500 || (t.millisecond == 500 && timeOfDay % 2 != 0)) ++timeOfDay;

    const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(offset));
    std::int64_t offsetSeconds = (magnitude / 100) * 3600 + (magnitude % 100) * 60;
    if (offset < 0) offsetSeconds = -offsetSeconds;

    const std::int64_t result = DaysFromCivil(t.year, t.month, t.day) * 86400 + timeOfDay - offsetSeconds;
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
    if (result >= kLimit) return static_cast<std::int32_t>(kLimit);
    if (result <= -kLimit) return static_cast<std::int32_t>(-kLimit);
    return static_cast<std::int32_t>(result);
}

std::string FormatLogTime(const plat::LocalTime& t) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    int weekday = t.dayOfWeek;
    if (weekday < 0 || weekday > 6) {
        // 1970-01-01 was a Thursday.
        const std::int64_t days = DaysFromCivil(t.year, t.month, t.day);
        weekday = static_cast<int>(((days % 7) + 7 + 4) % 7);
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s %04d-%02d-%02d %02d:%02d:%02d", kDays[weekday], t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return buffer;
}

}  // namespace modDateFunctions
