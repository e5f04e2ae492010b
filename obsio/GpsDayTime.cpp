#include "obsio/GpsDayTime.h"

#include "core/GnssTime.h"
#include "platform/Text.h"

std::tm CalendarOfGpsDay(int day, int secondOfWeek) {
    if (secondOfWeek < 0) secondOfWeek = 0;
    int k = 0;
    // A day counted on Saturday with a second already in the next week's
    // Sunday, or the reverse.
    if (day % 7 == 6 && secondOfWeek < kSecondsPerDay) k = 1;
    if (day % 7 == 0 && secondOfWeek >= 6 * kSecondsPerDay) k = -1;
    std::tm t{};
    GpsToCalendar((day + k) / 7, secondOfWeek, t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    return t;
}

std::string FormatCalendarTime(const std::tm& t) {
    return platform::Format("%04d.%02d.%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                            t.tm_min, t.tm_sec);
}
