#include "obsio/GpsDayTime.h"

#include "core/GnssTime.h"
#include "platform/Text.h"

namespace {

// The GPS week of a day number and a second of week that may straddle a
// week change: a day counted on Saturday with a second already in the next
// week's Sunday, or the reverse.
int WeekOfDay(int day, int secondOfWeek) {
    int k = 0;
    if (day % 7 == 6 && secondOfWeek < kSecondsPerDay) k = 1;
    if (day % 7 == 0 && secondOfWeek >= 6 * kSecondsPerDay) k = -1;
    return (day + k) / 7;
}

}  // namespace

std::tm CalendarOfGpsDay(int day, int secondOfWeek) { return CalendarAfter(day, secondOfWeek, 0); }

std::tm CalendarAfter(int day, int secondOfWeek, int64_t elapsedS) {
    if (secondOfWeek < 0) secondOfWeek = 0;
    if (elapsedS < 0) elapsedS = 0;
    const int64_t seconds = secondOfWeek + elapsedS;
    const int week = WeekOfDay(day, secondOfWeek) + static_cast<int>(seconds / kSecondsPerWeek);
    std::tm t{};
    GpsToCalendar(week, static_cast<int>(seconds % kSecondsPerWeek), t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    return t;
}

std::string FormatCalendarTime(const std::tm& t) {
    return platform::Format("%04d.%02d.%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                            t.tm_min, t.tm_sec);
}
