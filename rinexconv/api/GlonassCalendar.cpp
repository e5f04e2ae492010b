#include "api/GlonassCalendar.h"

#include <cmath>

namespace obsmill {

namespace {
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kDaysInInterval = 366 + 3 * 365;
}  // namespace

CalendarTime GlonassDayToCalendar(double secondsOfDay, int dayNumber, int fourTimesN4) {
    CalendarTime t;
    int day = dayNumber < 1 ? 1 : (dayNumber > kDaysInInterval ? kDaysInInterval : dayNumber);
    t.year = 1992 + fourTimesN4;
    for (int k = 0; k < 3; ++k) {
        const int yearLength = k == 0 ? 366 : 365;
        if (day <= yearLength) break;
        day -= yearLength;
        ++t.year;
    }
    const bool leap = t.year % 4 == 0;
    t.month = 1;
    for (int m = 0; m < 12; ++m) {
        const int length = kMonthDays[m] + (m == 1 && leap ? 1 : 0);
        if (day <= length || m == 11) break;
        day -= length;
        ++t.month;
    }
    t.day = day;
    const double s = std::isfinite(secondsOfDay) && secondsOfDay > 0.0 ? secondsOfDay : 0.0;
    const long whole = static_cast<long>(s) % 86400;
    t.hour = int(whole / 3600);
    t.minute = int(whole % 3600 / 60);
    t.second = double(whole % 60);
    return t;
}

}  // namespace obsmill
