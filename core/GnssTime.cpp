#include "core/GnssTime.h"

#include <atomic>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/Text.h"

namespace {

// Written on the user-interface thread, read by workers: atomics keep the
// reads well defined without a lock.
std::atomic<int> g_mode{kTimeSystemGps};
std::atomic<int> g_zone{800};
std::atomic<int> g_leapSeconds{18};

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil); a day past the month's end simply counts on.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

const int64_t kGpsOriginDays = DaysFromCivil(1980, 1, 6);

void DateFromGpsDays(int64_t gpsDays, int& year, int& month, int& day) {
    CivilFromDays(kGpsOriginDays + gpsDays, year, month, day);
}

int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Display time minus GPS time, seconds.
int64_t DisplayShiftSeconds() {
    const int mode = g_mode.load(std::memory_order_relaxed);
    if (mode != kTimeSystemUtc && mode != kTimeSystemLocal) return 0;
    int64_t shift = -int64_t{g_leapSeconds.load(std::memory_order_relaxed)};
    // zone/100 hours = zone * 36 seconds, exactly
    if (mode == kTimeSystemLocal) shift += int64_t{g_zone.load(std::memory_order_relaxed)} * 36;
    return shift;
}

void ShiftInWeek(int& week, int& seconds, int64_t shift) {
    const int64_t total = int64_t{week} * kSecondsPerWeek + seconds + shift;
    const int64_t w = FloorDiv(total, kSecondsPerWeek);
    week = static_cast<int>(w);
    seconds = static_cast<int>(total - w * kSecondsPerWeek);
}

// Whether a decimal number can be read at the start, as by "%lf".
bool StartsWithNumber(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    auto digitAt = [&](size_t k) { return k < s.size() && std::isdigit(static_cast<unsigned char>(s[k])); };
    if (digitAt(i) || (i < s.size() && s[i] == '.' && digitAt(i + 1))) return true;
    auto wordAt = [&](const char* w) {
        for (size_t k = 0; w[k]; ++k)
            if (i + k >= s.size() || std::tolower(static_cast<unsigned char>(s[i + k])) != w[k]) return false;
        return true;
    };
    return wordAt("inf") || wordAt("nan");
}

void ClockFromSeconds(double x, int& hour, int& minute, double& second) {
    const int64_t whole = static_cast<int64_t>(std::trunc(x));
    const int64_t n = whole / kSecondsPerDay;
    const int64_t r = whole % kSecondsPerDay;
    hour = static_cast<int>(r / 3600);
    minute = static_cast<int>((r - hour * 3600) / 60);
    second = x - static_cast<double>(n) * kSecondsPerDay - hour * 3600.0 - minute * 60.0;
}

}  // namespace

void SetTimeSystem(int mode, int zone, int leapSeconds) {
    g_mode.store(mode, std::memory_order_relaxed);
    g_zone.store(zone, std::memory_order_relaxed);
    g_leapSeconds.store(leapSeconds, std::memory_order_relaxed);
}

DisplayTimeSystem GetTimeSystem() {
    return {g_mode.load(std::memory_order_relaxed), g_zone.load(std::memory_order_relaxed),
            g_leapSeconds.load(std::memory_order_relaxed)};
}

void GpsToDisplayTime(int& week, int& seconds) { ShiftInWeek(week, seconds, DisplayShiftSeconds()); }

void DisplayToGpsTime(int& week, int& seconds) { ShiftInWeek(week, seconds, -DisplayShiftSeconds()); }

std::optional<int> DateToGpsDay(int date) {
    if (date < 1) return date;
    // One entry per thread: file readers call this on workers and on the UI
    // thread, and argument and result must always belong together.
    struct Cache {
        int date = INT_MIN;
        int days = 0;
    };
    thread_local Cache cache;
    if (date == cache.date) return cache.days;

    int64_t v = date;
    int64_t year = v / 10000;
    if (year < 80) {
        year += 2000;
        v += 20000000;
    } else if (year < 100) {
        year += 1900;
        v += 19000000;
    }
    const int month = static_cast<int>((v - year * 10000) / 100);
    const int day = static_cast<int>(v % 100);
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;

    int64_t days = DaysFromCivil(year, month, 1) + (day - 1) - kGpsOriginDays;
    // Before the GPS origin the count is one day closer to zero (1980-01-05
    // is day 0), as stored projects and files were made with.
    if (days < 0) ++days;
    if (days > INT_MAX) return std::nullopt;
    cache = {date, static_cast<int>(days)};
    return cache.days;
}

bool CalendarToGpsTime(int& week, double& seconds, int year, int month, int day, int hour,
                       int minute, double second) {
    // Checked before packing into yyyymmdd, where day 101 of month 0 would
    // pass for the 1st of January.
    if (year < 0 || year > 200000 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    const std::optional<int> days = DateToGpsDay(year * 10000 + month * 100 + day);
    if (!days) return false;
    week = *days / 7;
    seconds = minute * 60 + hour * 3600 + (*days % 7) * double{kSecondsPerDay} + second;
    return true;
}

bool DisplayCalendarToGpsTime(int& week, int& seconds, int year, int month, int day, int hour,
                              int minute, int second) {
    int w = 0;
    double s = 0;
    if (!CalendarToGpsTime(w, s, year, month, day, hour, minute, second)) return false;
    int whole = static_cast<int>(s);
    DisplayToGpsTime(w, whole);
    week = w;
    seconds = whole;
    return true;
}

void GpsToCalendar(int week, int seconds, int& year, int& month, int& day, int& hour, int& minute,
                   int& second) {
    GpsToDisplayTime(week, seconds);
    const int64_t total = int64_t{week} * kSecondsPerWeek + seconds;
    DateFromGpsDays(FloorDiv(total, kSecondsPerDay), year, month, day);
    const int r = seconds % kSecondsPerDay;
    hour = r / 3600;
    minute = (r % 3600) / 60;
    second = r % 60;
}

void FormatGpsDateTime(int week, double seconds, std::string& dateText, std::string& timeText) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const double whole = std::trunc(seconds);
    GpsToCalendar(week, static_cast<int>(whole), year, month, day, hour, minute, second);
    const double ms = std::trunc(seconds * 1000 - whole * 1000);
    dateText = platform::Format("%04d-%02d-%02d", year, month, day);
    timeText = platform::Format("%02d:%02d:%06.3f", hour, minute, second + ms / 1000);
}

void GpsDateTime::SetGpsTime(int week, double secondsOfWeek) {
    totalSeconds = double{kSecondsPerWeek} * week + secondsOfWeek;
    ClockFromSeconds(secondsOfWeek, hour, minute, second);
    const int64_t n = static_cast<int64_t>(std::trunc(secondsOfWeek)) / kSecondsPerDay;
    DateFromGpsDays(int64_t{week} * 7 + n, year, month, day);
}

void GpsDateTime::SetSecondsOfDay(double x) {
    year = 1988;
    month = 1;
    day = 6;
    SetClock(x);
}

void GpsDateTime::SetClock(double x) {
    totalSeconds = x;
    ClockFromSeconds(x, hour, minute, second);
}

std::string GpsDateTime::Format(int timeForm) const {
    if (timeForm == 1)
        return platform::Format("% 9.2f", totalSeconds - std::trunc(totalSeconds / kSecondsPerWeek) * kSecondsPerWeek);
    if (timeForm == 2)
        return platform::Format("% 9.2f", totalSeconds - std::trunc(totalSeconds / kSecondsPerDay) * kSecondsPerDay);
    if (second >= 0) return platform::Format("% 2d:%02d:%05.2f", hour, minute, second);
    return platform::Format("% 2d:%02d      ", hour, minute);
}

std::string FormatDuration(int seconds) {
    return platform::Format("%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

std::string FormatClockTime(double seconds) {
    const int64_t s = static_cast<int64_t>(std::trunc(seconds));
    return platform::Format("%d:%02d", static_cast<int>((s / 3600) % 24), static_cast<int>((s / 60) % 60));
}

std::string FormatHours(double hours) {
    const double magnitude = std::fabs(hours);
    const double whole = std::trunc(magnitude);
    // The small allowance keeps 5:20 (5.3333...) from printing as 5:19.
    const int minutes = static_cast<int>(std::trunc((magnitude - whole) * 60 + 1e-9));
    return platform::Format("%s%d:%02d", hours < 0 ? "-" : "", static_cast<int>(whole), minutes);
}

double ParseHours(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return platform::TextToDouble(text);
    const std::string_view head = std::string_view(text).substr(0, colon);
    if (!StartsWithNumber(head)) return 0.0;
    const double hours = platform::TextToDouble(head);
    const double minutes = platform::TextToDouble(std::string_view(text).substr(colon + 1));
    // The sign of "-5:30" belongs to the minutes as well.
    return std::signbit(hours) ? hours - minutes / 60 : hours + minutes / 60;
}

bool IsValidCalendarTime(int month, int day, int hour, int minute, int second) {
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 && hour <= 23 &&
           minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}
