#include "api/ConvTime.h"

#include <cmath>
#include <cstdlib>

namespace obsmill {

namespace {
constexpr int kMjdGpsEpoch = 44244;   // 1980-01-06
constexpr int kMjd1901 = 15385;       // 1901-01-01
constexpr int kCumDays[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int kCumDaysLeap[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

// Days since 1901-01-01 split into the year and the day of that year.
void YearAndDay(int week, double sow, int& year, int& dayOfYear) {
    const int days = static_cast<int>(week * 7.0 + sow / 86400.0 + kMjdGpsEpoch) - kMjd1901;
    const int c = days / 1461;
    const int r = days - 1461 * c;
    const int y = r / 365 - r / 1460;
    year = 1901 + 4 * c + y;
    dayOfYear = r - 365 * y + 1;
}
}  // namespace

CalendarTime GpsTimeToCalendar(int week, double sow) {
    CalendarTime ct;
    int doy = 0;
    YearAndDay(week, sow, ct.year, doy);
    const int* table = (ct.year % 4 == 0) ? kCumDaysLeap : kCumDays;
    int m = static_cast<int>(doy * 0.032);
    if (m > 11) m = 11;
    ct.month = (doy > table[m + 1]) ? m + 2 : m + 1;
    if (ct.month > 12) ct.month = 12;
    ct.day = doy - table[ct.month - 1];
    const long s = static_cast<long>(sow);
    ct.hour = static_cast<int>((s % 86400) / 3600);
    ct.minute = static_cast<int>((s % 86400 - 3600L * ct.hour) / 60);
    ct.second = sow - 86400.0 * double(s / 86400) - 3600.0 * ct.hour - 60.0 * ct.minute;
    return ct;
}

int GpsTimeToYear(int week, double sow) {
    int year = 0, doy = 0;
    YearAndDay(week, sow, year, doy);
    return year;
}

bool IsWholeMillisecond(double t) {
    return std::fabs(t - std::trunc(t * 1000.0 + 0.1) / 1000.0) <= 5e-6;
}

double RoundHalfAway(double x) { return std::trunc(x > 0.0 ? x + 0.5 : x - 0.5); }

void ResolveGpsWeek(NavTimeContext& context, int week, double sow) {
    int resolved;
    if (context.dataWeek > 0) {
        // The candidate of the same 10-bit week nearest to the data's own week.
        resolved = week % 1024;
        while (resolved + 512 < context.dataWeek) resolved += 1024;
    } else {
        const int year = GpsTimeToCalendar(week, sow).year;
        if (year >= 1999)
            resolved = (year >= 2019 || week >= 1924) ? week : week + 1024;
        else
            resolved = (week < 901) ? week + 2048 : week + 1024;
    }
    context.currentWeek = resolved;
    if (resolved < context.lowestWeek) context.lowestWeek = resolved;
}

}  // namespace obsmill
