// Calendar times of an observation file's first day and seconds of week.
#pragma once

#include <ctime>
#include <string>

// The calendar (display) time of a GPS day number (days since 1980-01-06)
// and a whole second of week. The day and the second may straddle a week
// change; the week follows the second. A negative second counts as 0.
std::tm CalendarOfGpsDay(int day, int secondOfWeek);
// "%Y.%m.%d %H:%M:%S".
std::string FormatCalendarTime(const std::tm& t);
