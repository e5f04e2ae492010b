// GPS time (week and seconds from 1980-01-06 00:00:00), the display time
// system the user picks per project (GPS, UTC or local), calendar
// conversions and the small time texts of lists, reports and dialogs.
#pragma once

#include <optional>
#include <string>

inline constexpr int kSecondsPerWeek = 604800;
inline constexpr int kSecondsPerDay = 86400;

// Display time system modes.
inline constexpr int kTimeSystemGps = 0;
inline constexpr int kTimeSystemUtc = 1;
inline constexpr int kTimeSystemLocal = 2;

struct DisplayTimeSystem {
    int mode = kTimeSystemGps;
    int zone = 800;         // hundredths of an hour: 800 = +8 h, -550 = -5.5 h
    int leapSeconds = 18;   // GPS - UTC
};

// Process-wide; the document sets it when a project is applied.
void SetTimeSystem(int mode, int zone, int leapSeconds);
DisplayTimeSystem GetTimeSystem();

// Shift a GPS time into the display time system and back, in place. The
// seconds always end in [0, 604800), whatever the sign of the zone.
void GpsToDisplayTime(int& week, int& seconds);
void DisplayToGpsTime(int& week, int& seconds);

// Whole days from 1980-01-06 to a date written yyyymmdd or yymmdd (yy below
// 80 is 20yy). Values below 1 come back unchanged. A day past the month's
// end carries into the next month. An impossible date (month outside 1-12,
// day outside 1-31, year before 1970) gives no value: readers skip the record.
std::optional<int> DateToGpsDay(int date);

// Calendar (GPS time, no display shift) to week and seconds. False, outputs
// untouched, for an impossible date.
bool CalendarToGpsTime(int& week, double& seconds, int year, int month, int day, int hour,
                       int minute, double second);

// As CalendarToGpsTime with whole seconds, the calendar read as display time.
bool DisplayCalendarToGpsTime(int& week, int& seconds, int year, int month, int day, int hour,
                              int minute, int second);

// GPS week/seconds to the calendar in display time.
void GpsToCalendar(int week, int seconds, int& year, int& month, int& day, int& hour,
                   int& minute, int& second);

// "yyyy-mm-dd" and "hh:mm:ss.sss" in display time; milliseconds truncated.
void FormatGpsDateTime(int week, double seconds, std::string& dateText, std::string& timeText);

// One epoch with its calendar fields, in GPS time.
struct GpsDateTime {
    int year = 1980;
    int month = 1;
    int day = 6;
    int hour = 0;
    int minute = 0;
    double totalSeconds = 0.0;  // week * 604800 + seconds of week
    double second = 0.0;        // seconds of the minute, with the fraction

    void SetGpsTime(int week, double secondsOfWeek);
    // The date becomes 1988-01-06; the clock comes from x modulo one day.
    void SetSecondsOfDay(double x);
    // The clock from x modulo one day; the date stays.
    void SetClock(double x);
    // By the time display form: 1 seconds of week, 2 seconds of day,
    // otherwise hours:minutes:seconds.
    std::string Format(int timeForm) const;
};

std::string FormatDuration(int seconds);       // "hh:mm:ss"
std::string FormatClockTime(double seconds);   // "h:mm" of the day
// Time zones in hours: "5:30" is 5.5, "-5:30" is -5.5, and the texts of
// FormatHours read back through ParseHours to the same minute.
std::string FormatHours(double hours);
double ParseHours(const std::string& text);

bool IsValidCalendarTime(int month, int day, int hour, int minute, int second);
