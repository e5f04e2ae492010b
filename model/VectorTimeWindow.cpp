// The processing settings' window of the day, turned into the walk's window
// over seconds of week on the day of the start file's middle epoch.
#include <algorithm>

#include "core/GnssTime.h"
#include "model/LineEndFile.h"
#include "model/Vector.h"

namespace {

constexpr int kWeekS = 604800;
constexpr int kDayS = 86400;
constexpr int kHalfWeekS = 302400;

// GPS seconds since 1980-01-06 of a file's (day number, second of week):
// the day picks the week, corrected when the second lies on the other side
// of a week boundary from the day.
int64_t GpsSecondsOf(int day, int secondOfWeek) {
    int k = 0;
    if (day % 7 == 6 && secondOfWeek < kDayS) k = 1;
    else if (day % 7 == 0 && secondOfWeek >= 6 * kDayS) k = -1;
    const int64_t week = (day + k) / 7;
    return week * kWeekS + std::max(secondOfWeek, 0);
}

}  // namespace

void CVector::ApplyTimeWindow(const ProcessingTimeWindow& window) {
    const LineEndFile* file = GetStartFile();
    if (!window.on || !file) {
        SetWindowFilter(false, 0, 0);
        return;
    }
    const int day = file->GetFirstDay();
    const int first = file->GetFirstSecond(), last = file->GetLastSecond();
    const int64_t t0 = GpsSecondsOf(day, first);
    const int64_t t1 = GpsSecondsOf(first - last > kHalfWeekS ? day + 1 : day, last);
    const int64_t mid = t0 + (t1 - t0) / 2;
    int year = 0, month = 0, dayOfMonth = 0, hour = 0, minute = 0, second = 0;
    GpsToCalendar(static_cast<int>(mid / kWeekS), static_cast<int>(mid % kWeekS), year, month, dayOfMonth, hour,
                  minute, second);
    const auto secondsOfWeekAt = [&](int secondOfDay) {
        int week = 0, seconds = 0;
        DisplayCalendarToGpsTime(week, seconds, year, month, dayOfMonth, secondOfDay / 3600, secondOfDay / 60 % 60,
                                 secondOfDay % 60);
        return seconds;
    };
    SetWindowFilter(true, secondsOfWeekAt(window.startSecondOfDay), secondsOfWeekAt(window.endSecondOfDay));
}

