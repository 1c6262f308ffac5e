#include "wall_time.h"

#include <cstdio>

namespace {

const uint64_t MS_PER_DAY = 86400000;
// 10000-01-01 00:00:00 UTC: the times before it are small enough for the
// signed arithmetic of the local clock, with any offset a time zone has.
const uint64_t FIRST_UNSHOWN_MS = 253402300800000ull;

// What stands for a time that is not shown as one; null for any other.
const char* UnshownTime(uint64_t atMs)
{
    if (atMs == 0) {
        return "-";
    }
    return atMs >= FIRST_UNSHOWN_MS ? "?" : nullptr;
}

struct CivilDate {
    int64_t year;
    unsigned month;
    unsigned day;
};

// The proleptic Gregorian date of a day counted from 1970-01-01, by the
// era arithmetic (400-year cycles of 146097 days) that needs no table.
CivilDate DateOfDay(int64_t days)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.day = static_cast<unsigned>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    date.month = static_cast<unsigned>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}

std::string TwoUnits(uint64_t first, const char* firstUnit, uint64_t second, const char* secondUnit)
{
    char text[48];
    std::snprintf(text, sizeof text, "%llu %s %llu %s", static_cast<unsigned long long>(first), firstUnit,
                  static_cast<unsigned long long>(second), secondUnit);
    return text;
}

}  // namespace

std::string LocalTimeText(uint64_t atMs, const WallClock& clock)
{
    if (const char* unshown = UnshownTime(atMs)) {
        return unshown;
    }
    const int64_t local = static_cast<int64_t>(atMs) + clock.localOffsetMs;
    const int64_t days = (local >= 0 ? local : local - static_cast<int64_t>(MS_PER_DAY) + 1) /
                         static_cast<int64_t>(MS_PER_DAY);
    const int64_t secondOfDay = (local - days * static_cast<int64_t>(MS_PER_DAY)) / 1000;
    char text[40];
    const int written = std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(secondOfDay / 3600),
                                      static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60));
    if (clock.nowMs < atMs || clock.nowMs - atMs < MS_PER_DAY) {
        return std::string(text, static_cast<size_t>(written));
    }
    const CivilDate date = DateOfDay(days);
    char dated[64];
    std::snprintf(dated, sizeof dated, "%04lld-%02u-%02u %s", static_cast<long long>(date.year), date.month,
                  date.day, text);
    return dated;
}

std::string AgeText(uint64_t atMs, const WallClock& clock)
{
    const uint64_t seconds = clock.nowMs > atMs ? (clock.nowMs - atMs) / 1000 : 0;
    if (seconds < 60) {
        return std::to_string(seconds) + " s";
    }
    if (seconds < 3600) {
        return TwoUnits(seconds / 60, "min", seconds % 60, "s");
    }
    if (seconds < 86400) {
        return TwoUnits(seconds / 3600, "h", seconds / 60 % 60, "min");
    }
    return TwoUnits(seconds / 86400, "d", seconds / 3600 % 24, "h");
}

std::string WhenText(uint64_t atMs, const WallClock& clock)
{
    if (const char* unshown = UnshownTime(atMs)) {
        return unshown;
    }
    return LocalTimeText(atMs, clock) + " (" + AgeText(atMs, clock) + " ago)";
}
