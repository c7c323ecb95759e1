#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "TableCases.h"
#include "common/DateTime.h"
#include "platform/fault_seam.h"

using namespace modDateFunctions;

namespace {

// The injected clock and zone: plain functions reading what the test set.
plat::LocalTime g_now;
plat::TimeZoneInfo g_zone;
plat::LocalTime FixedClock() { return g_now; }
plat::TimeZoneInfo FixedZone() { return g_zone; }

struct InjectedClock {
    InjectedClock() { plat::seam::SetClock(FixedClock, FixedZone); }
    ~InjectedClock() { plat::seam::SetClock(nullptr, nullptr); }
};

plat::LocalTime At(int year, int month, int day, int hour, int minute, int second, int ms = 0, int dow = 0) {
    plat::LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.dayOfWeek = dow;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.millisecond = ms;
    return t;
}

struct UtcOffsetCase {
    const char* name;
    int id;
    std::int32_t bias, standardBias, daylightBias;
    std::string expected;
};

const UtcOffsetCase kUtcOffsetCases[] = {
    {"UnknownNoBias", plat::kTimeZoneIdUnknown, 0, 0, 0, "+0000"},
    {"UnknownNoPeriodInForceBiasAlone", plat::kTimeZoneIdUnknown, 0, 30, -60, "+0000"},
    {"StandardNoBias", plat::kTimeZoneIdStandard, 0, 0, -60, "+0000"},
    {"StandardMinus0500", plat::kTimeZoneIdStandard, 300, 0, -60, "-0500"},
    {"DaylightMinus0400", plat::kTimeZoneIdDaylight, 300, 0, -60, "-0400"},
    {"StandardPlus0100", plat::kTimeZoneIdStandard, -60, 0, -60, "+0100"},
    {"DaylightPlus0200", plat::kTimeZoneIdDaylight, -60, 0, -60, "+0200"},
    {"UnknownPlus0530", plat::kTimeZoneIdUnknown, -330, 0, 0, "+0530"},
    {"StandardMinus0330", plat::kTimeZoneIdStandard, 210, 0, -60, "-0330"},
    {"DaylightBiasPositiveMinus0100", plat::kTimeZoneIdDaylight, 0, 0, 60, "-0100"},
    {"StandardPlus1400", plat::kTimeZoneIdStandard, -840, 0, 0, "+1400"},
    {"InvalidZoneNoOffset", plat::kTimeZoneIdInvalid, 300, 0, -60, ""},
};

class UtcOffset : public ::testing::TestWithParam<UtcOffsetCase> {};

TEST_P(UtcOffset, FromTheZoneRecord) {
    const UtcOffsetCase& c = GetParam();
    InjectedClock injected;
    g_zone = {c.id, c.bias, c.standardBias, c.daylightBias};
    EXPECT_EQ(GetUtcOffset(), c.expected) << "id " << c.id << " bias " << c.bias;
}

INSTANTIATE_TEST_SUITE_P(CommonDate, UtcOffset, ::testing::ValuesIn(kUtcOffsetCases), tablecases::ByName{});

struct UnixTimeCase {
    const char* name;
    plat::LocalTime now;
    std::int32_t offset, expected;
};

const UnixTimeCase kUnixTimeCases[] = {
    {"LocalTimeFiveHoursBehindUtc", At(2013, 6, 28, 18, 48, 18), -500, 1372463298},  // 23:48:18 UTC
    {"EpochAtPlus0100", At(1970, 1, 1, 0, 0, 0), 100, -3600},
    {"EpochAtUtc", At(1970, 1, 1, 0, 0, 0), 0, 0},
    {"EpochAtPlus0530", At(1970, 1, 1, 0, 0, 0), 530, -(5 * 3600 + 30 * 60)},
    {"EpochAtMinus0330", At(1970, 1, 1, 0, 0, 0), -330, 3 * 3600 + 30 * 60},
    {"LeapDay", At(2000, 2, 29, 12, 0, 0), 0, 951825600},
    {"DayCountAfterFebruary", At(2013, 3, 1, 0, 0, 0), 0, 1362096000},
    {"SecondBeforeEpoch", At(1969, 12, 31, 23, 59, 59), 0, -1},
    // the time of day is rounded, an exact half to the even second
    {"Below499msRoundsDown", At(1970, 1, 1, 0, 0, 10, 499), 0, 10},
    {"HalfToEvenDown", At(1970, 1, 1, 0, 0, 10, 500), 0, 10},
    {"HalfToEvenUp", At(1970, 1, 1, 0, 0, 11, 500), 0, 12},
    {"Above501msRoundsUp", At(1970, 1, 1, 0, 0, 10, 501), 0, 11},
    {"LastMillisecondOfTheDayRoundsUp", At(1970, 1, 1, 23, 59, 59, 999), 0, 86400},
    // the 32-bit range, the low end one short of the type's minimum
    {"OneBelowInt32Max", At(2038, 1, 19, 3, 14, 6), 0, 2147483646},
    {"Int32Max", At(2038, 1, 19, 3, 14, 7), 0, 2147483647},
    {"PastInt32MaxStaysAtMax", At(2038, 1, 19, 3, 14, 8), 0, 2147483647},
    {"PastInt32MaxByTheOffset", At(2038, 1, 18, 22, 14, 8), -500, 2147483647},
    {"Year2100StaysAtMax", At(2100, 1, 1, 0, 0, 0), 0, 2147483647},
    {"OneAboveInt32Min", At(1901, 12, 13, 20, 45, 53), 0, -2147483647},
    {"Int32MinStaysOneShort", At(1901, 12, 13, 20, 45, 52), 0, -2147483647},
    {"Year1800StaysAtTheLowEnd", At(1800, 1, 1, 0, 0, 0), 0, -2147483647},
    // a clock that could not be read
    {"UnreadableClock", plat::LocalTime{}, 0, 0},
};

class UnixTime : public ::testing::TestWithParam<UnixTimeCase> {};

TEST_P(UnixTime, FromTheLocalClock) {
    const UnixTimeCase& c = GetParam();
    InjectedClock injected;
    g_now = c.now;
    EXPECT_EQ(GetUnixTime(c.offset), c.expected)
        << c.now.year << "-" << c.now.month << "-" << c.now.day << " " << c.now.hour << ":" << c.now.minute << ":"
        << c.now.second << "." << c.now.millisecond << " at " << c.offset;
}

INSTANTIATE_TEST_SUITE_P(CommonDate, UnixTime, ::testing::ValuesIn(kUnixTimeCases), tablecases::ByName{});

struct LogTimeCase {
    const char* name;
    plat::LocalTime t;
    std::string expected;
};

const LogTimeCase kLogTimeCases[] = {
    {"Friday", At(2013, 6, 28, 14, 5, 9, 0, 5), "Fri 2013-06-28 14:05:09"},
    {"SundayMidnight", At(2013, 6, 30, 0, 0, 0, 0, 0), "Sun 2013-06-30 00:00:00"},
    {"SaturdayMillisecondsDropped", At(1999, 12, 31, 23, 59, 59, 999, 6), "Sat 1999-12-31 23:59:59"},
    {"MondaySingleDigits", At(2024, 2, 5, 7, 8, 9, 0, 1), "Mon 2024-02-05 07:08:09"},
};

class LogTime : public ::testing::TestWithParam<LogTimeCase> {};

TEST_P(LogTime, Formats) { EXPECT_EQ(FormatLogTime(GetParam().t), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(CommonDate, LogTime, ::testing::ValuesIn(kLogTimeCases), tablecases::ByName{});

// The system's own clock and zone, in whatever zone the test runs.
TEST(CommonDate, RealClockAgreesWithUtc) {
    const std::string offset = GetUtcOffset();
    ASSERT_EQ(offset.size(), 5u) << '"' << offset << '"';
    ASSERT_TRUE(offset[0] == '+' || offset[0] == '-');
    const std::int32_t number = std::stoi(offset);
    const std::time_t before = std::time(nullptr);
    const std::int32_t unixTime = GetUnixTime(number);
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(unixTime, before - 1);
    EXPECT_LE(unixTime, after + 1);
}

// Runs of their own set TZ before the process starts (Wine reads it only
// then) and say what offset that zone has now.
TEST(CommonDate, RealZoneFromTz) {
    const char* expected = std::getenv("TRINDLE_EXPECT_UTC_OFFSET");
    if (!expected) GTEST_SKIP() << "no zone given for this run";
    EXPECT_EQ(GetUtcOffset(), expected) << "TZ=" << (std::getenv("TZ") ? std::getenv("TZ") : "");
}

#ifndef _WIN32
// The POSIX backend derives the zone record from the C library's local time;
// the offset must come out as the zone's offset now, daylight saving or not.
struct PosixZoneCase {
    const char* name;
    const char* zone;
};

const PosixZoneCase kPosixZoneCases[] = {
    {"UTC", "UTC"},
    {"EtcGMTPlus5", "Etc/GMT+5"},
    {"AsiaKolkata", "Asia/Kolkata"},
    {"AmericaStJohns", "America/St_Johns"},
    {"AmericaNewYork", "America/New_York"},
    {"EuropeBerlin", "Europe/Berlin"},
    {"AustraliaSydney", "Australia/Sydney"},
    {"AustraliaLordHowe", "Australia/Lord_Howe"},
};

class PosixZone : public ::testing::TestWithParam<PosixZoneCase> {};

TEST_P(PosixZone, FollowsTz) {
    const char* zone = GetParam().zone;
    std::optional<std::string> savedTz;
    if (const char* tz = std::getenv("TZ")) savedTz = tz;
    setenv("TZ", zone, 1);
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const long east = local.tm_gmtoff / 60;
    char expected[32];
    std::snprintf(expected, sizeof expected, "%c%02ld%02ld", east >= 0 ? '+' : '-', std::labs(east) / 60,
                  std::labs(east) % 60);
    EXPECT_EQ(GetUtcOffset(), expected) << zone;
    const plat::TimeZoneInfo info = plat::GetTimeZoneInformation();
    EXPECT_EQ(info.id == plat::kTimeZoneIdDaylight, local.tm_isdst > 0) << zone;
    if (savedTz)
        setenv("TZ", savedTz->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

INSTANTIATE_TEST_SUITE_P(CommonDate, PosixZone, ::testing::ValuesIn(kPosixZoneCases), tablecases::ByName{});
#endif

}  // namespace
