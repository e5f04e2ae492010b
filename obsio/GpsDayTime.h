// Calendar times of an observation file's first day and seconds of week.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// The calendar (display) time of a GPS day number (days since 1980-01-06)
// and a whole second of week. The day and the second may straddle a week
// change; the week follows the second. A negative second counts as 0.
std::tm CalendarOfGpsDay(int day, int secondOfWeek);
// The calendar time that many seconds (0 or more) after that day and
// second: any span, across any number of week changes.
std::tm CalendarAfter(int day, int secondOfWeek, int64_t elapsedS);
// "%Y.%m.%d %H:%M:%S".
std::string FormatCalendarTime(const std::tm& t);
