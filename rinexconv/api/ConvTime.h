// Time helpers shared by the conversion drivers, decoders and writers.
#pragma once

#include <cstdint>

namespace obsmill {

// Week context of one conversion, handed to the decoders.
struct NavTimeContext {
    int32_t lowestWeek = 100000;   // smallest resolved week seen
    int32_t currentWeek = 0;       // last resolved week
    int32_t gpsUtcOffsetS = 18;
    double seconds = 0.0;
    // Full GPS week of the data itself (frame headers); 0 while unknown.
    // Truncated weeks are resolved against it instead of a fixed era.
    int32_t dataWeek = 0;
};

struct CalendarTime {
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0.0;
};

// GPS time without leap seconds to a calendar date; valid 1901-2099.
CalendarTime GpsTimeToCalendar(int week, double secondsOfWeek);
int GpsTimeToYear(int week, double secondsOfWeek);
// True when t lies within 5 us of a whole millisecond.
bool IsWholeMillisecond(double t);
// Rounds half away from zero (the converter's rounding everywhere).
double RoundHalfAway(double x);
// Resolves a possibly truncated week and records it in the context.
void ResolveGpsWeek(NavTimeContext& context, int week, double secondsOfWeek);

}  // namespace obsmill
