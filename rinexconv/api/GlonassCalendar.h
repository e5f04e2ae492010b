// Calendar date of GLONASS time given as a day number within a four-year
// interval (the first year of each interval is a leap year).
#pragma once

#include "api/ConvTime.h"

namespace obsmill {

// secondsOfDay: seconds since the start of the day; dayNumber: NT, 1-1461
// within the interval; fourTimesN4: four times the interval number N4, so
// the interval starts in 1992 + fourTimesN4. Hour, minute and second are
// whole numbers. Day numbers outside 1-1461 give the nearest valid day.
CalendarTime GlonassDayToCalendar(double secondsOfDay, int dayNumber, int fourTimesN4);

}  // namespace obsmill
