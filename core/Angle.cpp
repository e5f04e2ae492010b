#include "core/Angle.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/DisplayForms.h"

namespace {

constexpr size_t kMaxKept = 127;                    // longer texts are cut, not refused
constexpr double kMaxUnits = 9.0e15;                // keeps llround defined
const char* const kPrime = "\xE2\x80\xB2";          // ′ in UTF-8

bool IsPackedForm() {
    int timeForm = 0, angleForm = 0;
    GetDisplayForms(timeForm, angleForm);
    return angleForm == kAnglePackedMinutes;
}

int ClampToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v <= INT_MIN) return INT_MIN;
    if (v >= INT_MAX) return INT_MAX;
    return static_cast<int>(v);
}

// |x| in units of 10^-decimals of `unitsPerRadian`, rounded to the nearest unit.
long long RoundedUnits(double radians, double unitsPerRadian, int decimals) {
    double u = std::fabs(radians) * unitsPerRadian * std::pow(10.0, decimals);
    if (std::isnan(u)) u = 0.0;
    if (u > kMaxUnits) u = kMaxUnits;
    return std::llround(u);
}

struct SecondsSplit {
    long long degrees;
    int minutes;
    double seconds;
};

// Rounds to the shown decimals of a second first, so 59.999995" carries into
// the minutes and degrees instead of printing as 60.
SecondsSplit SplitToSeconds(double radians, int decimals) {
    const long long perSecond = std::llround(std::pow(10.0, decimals));
    const long long u = RoundedUnits(radians, 648000.0 / kPi, decimals);
    const long long perMinute = 60 * perSecond, perDegree = 3600 * perSecond;
    SecondsSplit s;
    s.degrees = u / perDegree;
    s.minutes = static_cast<int>((u % perDegree) / perMinute);
    s.seconds = static_cast<double>(u % perMinute) / static_cast<double>(perSecond);
    return s;
}

struct MinutesSplit {
    long long degrees;
    double minutes;
};

MinutesSplit SplitToMinutes(double radians, int decimals) {
    const long long perMinute = std::llround(std::pow(10.0, decimals));
    const long long u = RoundedUnits(radians, 10800.0 / kPi, decimals);
    return {u / (60 * perMinute),
            static_cast<double>(u % (60 * perMinute)) / static_cast<double>(perMinute)};
}

// Fixed-point text of a non-negative value, zero-padded on the left to
// `width`. Written without printf so that a decimal-comma locale cannot
// change the text.
std::string Fixed(double value, int decimals, int width) {
    char buffer[512];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), '0');
    return text;
}

// Integers only: printf does not localise them.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
    char buffer[128];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return std::string(buffer, static_cast<size_t>(std::clamp(n, 0, int(sizeof buffer) - 1)));
}

// ---- parsing ---------------------------------------------------------------

enum class Mark { None, Degree, Prime, DoublePrime, Unknown };

// The two-byte GBK marks and the UTF-8 marks; `len` receives the byte count.
Mark MarkAt(const unsigned char* p, size_t& len) {
    if (p[0] == 0xA1) {
        len = 2;
        switch (p[1]) {
            case 0xE3: return Mark::Degree;
            case 0xE4: return Mark::Prime;
            case 0xE5: return Mark::DoublePrime;
            default: return Mark::Unknown;              // ends the text
        }
    }
    if (p[0] == 0xC2 && p[1] == 0xB0) { len = 2; return Mark::Degree; }
    if (p[0] == 0xE2 && p[1] == 0x80 && (p[2] == 0xB2 || p[2] == 0xB3)) {
        len = 3;
        return p[2] == 0xB2 ? Mark::Prime : Mark::DoublePrime;
    }
    len = 1;
    return Mark::None;
}

// Reduces a typed angle to digits, '-', '.', ':' and the letters S and W.
// Returns false for a character that has no place in an angle.
bool FilterAngleText(const char* text, bool packed, std::string& kept) {
    kept.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p && kept.size() < kMaxKept) {
        size_t len = 1;
        const Mark mark = MarkAt(p, len);
        if (mark == Mark::Unknown) break;
        if (mark != Mark::None) {
            // Degree and minute marks separate fields like ':' and '\''.
            if (!packed && (mark == Mark::Degree || mark == Mark::Prime)) kept += ':';
            p += len;
            continue;
        }
        const unsigned char c = *p++;
        if (c == '+' || c == 'E' || c == 'e' || c == 'N' || c == 'n' || c == '"' || c == 0xE3)
            continue;
        if (packed && (c == ' ' || c == ':' || c == '\'')) continue;
        if (c == ' ') {
            // A blank after a number separates fields ("114 30 00").
            if (!kept.empty() && std::isdigit(static_cast<unsigned char>(kept.back()))) kept += ':';
        } else if (c == '\'') {
            kept += ':';
        } else if (c == 'S' || c == 's') {
            kept += 'S';
        } else if (c == 'W' || c == 'w') {
            kept += 'W';
        } else if (c == '-' || c == '.' || c == ':' || std::isdigit(c)) {
            kept += static_cast<char>(c);
        } else {
            return false;
        }
    }
    return true;
}

bool ReadPacked(const std::string& kept, DMS& d, bool& minus) {
    double v = 0.0;
    const char* first = kept.c_str();
    if (std::from_chars(first, first + kept.size(), v).ptr == first) return false;
    minus = v < 0;
    if (minus) v = -v;
    // The +1 and +0.1 guards read 11399.99999999 as 114° 0′.
    d.degrees = ClampToInt(std::trunc((v + 1) / 100));
    v -= d.degrees * 100.0;
    d.minutes = ClampToInt(std::trunc(v + 0.1));
    d.seconds = (v - d.minutes) * 60;
    return true;
}

bool ReadColons(const std::string& kept, DMS& d, bool& minus) {
    const char* s = kept.c_str();
    char* end = nullptr;
    const long deg = std::strtol(s, &end, 10);
    if (end == s) return false;
    minus = kept[0] == '-';                         // also for "-0:30"
    d.degrees = static_cast<int>(std::clamp<long>(deg < 0 ? -deg : deg, 0, INT_MAX));
    if (*end != ':') return true;
    s = end + 1;
    const long min = std::strtol(s, &end, 10);
    if (end == s || min < 0 || min > 59) return true;   // minutes 0, no seconds
    d.minutes = static_cast<int>(min);
    if (*end != ':') return true;
    s = end + 1;
    double sec = 0.0;
    const char* last = kept.c_str() + kept.size();
    if (std::from_chars(s, last, sec).ptr != s && sec >= 0 && sec < 60) d.seconds = sec;
    return true;
}

// The common reading of DMS::Parse and the Parse functions; `minus` tells
// whether the number itself was negative.
bool ParseAngle(const char* text, DMS& d, bool& minus) {
    const bool packed = IsPackedForm();
    std::string kept;
    if (!text || !FilterAngleText(text, packed, kept) || kept.empty()) return false;
    d = DMS{};
    minus = false;
    if (!(packed ? ReadPacked(kept, d, minus) : ReadColons(kept, d, minus))) return false;
    d.negative = minus || kept.find_first_of("WS") != std::string::npos;
    return true;
}

bool ContainsEither(const char* text, char upper, char lower) {
    return std::strchr(text, upper) || std::strchr(text, lower);
}

// Reads an angle whose hemisphere letter (W or S) turns it negative.
int ParseSigned(const char* text, char upper, char lower, double& value) {
    DMS d;
    bool minus = false;
    if (!ParseAngle(text, d, minus)) return 0;
    double v = (std::abs(d.degrees) + d.minutes / 60.0 + d.seconds / 3600.0) * kPi / 180;
    if ((minus || ContainsEither(text, upper, lower)) && v > 0) v = -v;
    value = v;
    return 1;
}

// Seconds rounded to `decimals` with the carry into minutes and degrees.
void CarrySeconds(long long& degrees, int& minutes, double& seconds, int decimals) {
    const double scale = std::pow(10.0, decimals);
    seconds = std::round(seconds * scale) / scale;
    if (seconds >= 60) { seconds -= 60; ++minutes; }
    if (minutes >= 60) { minutes -= 60; ++degrees; }
}

}  // namespace

// ---- DMS ---------------------------------------------------------------------

DMS DMS::FromRadians(double radians) {
    const long long u = RoundedUnits(radians, 648000.0 / kPi, 5);   // 1e-5 arc-seconds
    DMS d;
    d.degrees = static_cast<int>(std::min<long long>(u / 360000000LL, INT_MAX));
    d.minutes = static_cast<int>((u % 360000000LL) / 6000000LL);
    d.seconds = static_cast<double>(u % 6000000LL) / 1e5;
    d.negative = radians < 0;
    return d;
}

double DMS::ToRadians() const {
    const double v = (degrees + minutes / 60.0 + seconds / 3600.0) * kPi / 180;
    return negative ? -v : v;
}

int DMS::Parse(const char* text) {
    bool minus = false;
    DMS d;
    if (!ParseAngle(text, d, minus)) return 0;
    *this = d;
    return 1;
}

std::string DMS::Format(int precision) const {
    const int p = std::clamp(precision, 0, 9);
    long long deg = std::abs(static_cast<long long>(degrees));
    if (IsPackedForm()) {
        const int q = precision != 0 ? std::clamp(precision + 2, 0, 11) : 4;
        const double scale = std::pow(10.0, q);
        double m = std::round((minutes + seconds / 60) * scale) / scale;
        if (m >= 60) { m -= 60; ++deg; }
        return Printf("%c%lld", negative ? '-' : ' ', deg) + Fixed(m, q, q + 3);
    }
    int min = minutes;
    double sec = seconds;
    CarrySeconds(deg, min, sec, p);
    return Printf("%s%lld:%02d:", negative ? "-" : "", deg, min) + Fixed(sec, p, p != 0 ? p + 3 : 2);
}

// ---- B_L, LONGITUDE, LATITUDE ------------------------------------------------

void B_L::SetFromPair(double, double second) { m_value = second; }

void B_L::SetDMS(const DMS& d) {
    const double v = (std::abs(d.degrees) + d.minutes / 60.0 + d.seconds / 3600.0) * kPi / 180;
    m_value = d.degrees < 0 ? -v : v;
}

std::string B_L::Format(int precision) const {
    if (IsPackedForm()) {
        if (precision == -2 || precision == -1) {
            const DMS d = DMS::FromRadians(m_value);
            const double shown = d.degrees * 100.0 + (precision == -2 ? d.minutes : 0);
            return Fixed(shown, 0, 5) + kPrime;
        }
        const int decimals = (precision >= 0 && precision <= 4) ? precision + 2 : 7;
        const MinutesSplit s = SplitToMinutes(m_value, decimals);
        return Printf("%3lld", s.degrees) + Fixed(s.minutes, decimals, decimals + 3);
    }
    if (precision == -2 || precision == -1) {
        const SecondsSplit s = SplitToSeconds(m_value, 5);
        return precision == -2 ? Printf("%lld:%d", s.degrees, s.minutes) : Printf("%lld", s.degrees);
    }
    const int decimals = (precision >= 0 && precision <= 4) ? precision : 5;
    const SecondsSplit s = SplitToSeconds(m_value, decimals);
    return Printf("%3lld:%02d:", s.degrees, s.minutes) +
           Fixed(s.seconds, decimals, decimals != 0 ? decimals + 3 : 2);
}

std::string LONGITUDE::Format(int precision) const {
    return B_L::Format(precision) + (m_value > 0 ? 'E' : 'W');
}

double LONGITUDE::Parse(const char* text) {
    double v = 0.0;
    if (!ParseSigned(text, 'W', 'w', v)) return 0.0;
    m_value = v;
    return v;
}

int LONGITUDE::TryParse(const char* text) {
    double v = 0.0;
    if (!ParseSigned(text, 'W', 'w', v)) return 0;
    m_value = v;
    return 1;
}

std::string LATITUDE::Format(int precision) const {
    return B_L::Format(precision) + (m_value > 0 ? 'N' : 'S');
}

double LATITUDE::Parse(const char* text) {
    double v = 0.0;
    if (!ParseSigned(text, 'S', 's', v)) return 0.0;
    m_value = v;
    return v;
}

int LATITUDE::TryParse(const char* text) {
    double v = 0.0;
    if (!ParseSigned(text, 'S', 's', v)) return 0;
    m_value = v;
    return 1;
}

// ---- free texts --------------------------------------------------------------

std::string FormatAngleText(double radians, int mode, int precision) {
    char sign = ' ';
    double x = radians;
    if (mode == 0) {
        x = std::fabs(x);
    } else if (mode == 1) {
        if (x < 0) x += 2 * kPi;
    } else if (x < 0) {
        sign = '-';
        x = -x;
    }
    const int p = std::clamp(precision, 0, 9);
    if (IsPackedForm()) {
        const int q = precision != 0 ? std::clamp(precision + 2, 0, 11) : 4;
        const MinutesSplit s = SplitToMinutes(x, q);
        return Printf("%c% 3lld", sign, s.degrees) + Fixed(s.minutes, q, q + 3);
    }
    const SecondsSplit s = SplitToSeconds(x, p);
    return Printf("%c% 3lld:%02d:", sign, s.degrees, s.minutes) +
           Fixed(s.seconds, p, p != 0 ? p + 3 : 2);
}

void DegMinSecTexts(double radians, bool latitude, std::string& degreesText,
                    std::string& minSecText) {
    const double v = radians * 180 / kPi;
    const SecondsSplit s = SplitToSeconds(radians, 5);
    const char* letter = latitude ? (v >= 0 ? "N" : "S") : (v >= 0 ? "E" : "W");
    degreesText = Printf("%3lld", s.degrees);
    minSecText = Printf("%2d'", s.minutes) + Fixed(s.seconds, 5, 0) + "\"" + letter;
}

void FormatLatLonTexts(double latitude, double longitude, std::string& latitudeText,
                       std::string& longitudeText) {
    LATITUDE lat;
    lat.SetValue(latitude);
    LONGITUDE lon;
    lon.SetValue(longitude);
    latitudeText = lat.Format(5);
    longitudeText = lon.Format(5);
}
