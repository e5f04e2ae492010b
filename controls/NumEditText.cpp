/*
 * Converts numbers to the text of a value kind and back, and decides which typed characters that
 * text may take. FormatValue and ParseValue choose a helper by kind, with angles and slopes held
 * in radians. TextAfterEditing sends text through ParseValue and then FormatValue, so a change to
 * one notation must be made on both sides. Nothing is kept between calls.
 */
#include "controls/NumEditText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace numedit {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kEps = 1e-7;

// The result is cut to 127 characters if the format produces more.
std::string Printf(const char* format, auto... args) {
    char text[128];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Holds a magnitude only: SplitDms drops the sign, so each formatter must take it from the
// original value.
struct Dms {
    int degrees;
    int minutes;
    double seconds;
};

// Splits |radians| into degrees, minutes and seconds; the small nudges keep
// a value that is a hair below a whole minute from showing one less.
Dms SplitDms(double radians) {
    const double g = std::fabs(radians) * 180.0 / kPi;
    const int d = static_cast<int>(g + kEps);
    double m1 = (g - d) * 60.0;
    // The nudge can lift d just above g: 29.99999995 degrees gives d = 30 and a remainder of
    // -0.000003 minutes, which must not go on as negative.
    if (m1 < 0) m1 = 0;
    const int m = static_cast<int>(m1 + kEps);
    double s = (m1 - m) * 60.0;
    if (std::fabs(s) < kEps) s = 0;
    return {d, m, s};
}

std::string FormatSignedDms(double value, int decimals) {
    const Dms p = SplitDms(value);
    // The first pass builds the real format: 5 decimals give "%d:%d:%8.5f". The width pads short
    // seconds with a space, which ParseAngle's sscanf skips when reading back.
    const std::string format =
        Printf(value < 0 ? "-%%d:%%d:%%%d.%df" : "%%d:%%d:%%%d.%df", decimals + 3, decimals);
    return Printf(format.c_str(), p.degrees, p.minutes, p.seconds);
}

// The sign becomes the letter, and ParseAngle negates on W or S to restore it.
std::string FormatHemisphere(double value, bool latitude) {
    const Dms p = SplitDms(value);
    const char* format = latitude ? (value < 0 ? "%02d:%02d:%08.5fS" : "%02d:%02d:%08.5fN")
                                  : (value < 0 ? "%03d:%02d:%08.5fW" : "%03d:%02d:%08.5fE");
    return Printf(format, p.degrees, p.minutes, p.seconds);
}

std::string FormatBearing(double value) {
    // Negative angles move up by one full turn, so -90 degrees shows as 270.
    if (value < 0) value += 2 * kPi;
    const Dms p = SplitDms(value);
    return Printf("%d:%02d:%.f\"", p.degrees, p.minutes, p.seconds);
}

std::string FormatChainage(double value) {
    // Whole thousands go before the plus and the rest after it, without zero padding: 1234.5 gives
    // "1+234.500" and 1005 gives "1+5.000".
    const int km = static_cast<int>(value + 0.005) / 1000;
    return Printf("%d+%.3f", km, value - 1000.0 * km);
}

// Takes an angle and prints the reciprocal of its tangent: a tangent of 0.5 gives "1:2.000" or
// "2.000:1", depending on the format. A zero tangent has no reciprocal and prints as "0".
std::string FormatSlope(double value, const char* format) {
    const double t = std::tan(value);
    return t == 0 ? "0" : Printf(format, 1.0 / t);
}

// Reads two notations into radians: fields parted by colons, or a packed number with minutes and
// seconds as decimal digits. Empty or unreadable text gives 0.
double ParseAngle(const std::string& text) {
    if (text.empty() || text == "?") return 0;
    double d = 0, m = 0, s = 0;
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
        // The sign is taken from the text because "-0:30:00" would lose it once the degrees are
        // read as the integer 0.
        const bool negative = text[0] == '-';
        const std::string body = negative ? text.substr(1) : text;
        int di = 0;
        if (std::sscanf(body.c_str(), "%d", &di) != 1) return 0;
        const size_t first = body.find(':');
        const std::string rest = body.substr(first + 1);
        int mi = 0;
        // Minutes outside 0 to 59 are dropped together with the seconds, so "12:75:30" reads as 12
        // degrees.
        if (std::sscanf(rest.c_str(), "%d", &mi) == 1 && mi >= 0 && mi <= 59) {
            m = mi;
            const size_t second = rest.find(':');
            double si = 0;
            if (second != std::string::npos &&
                std::sscanf(rest.c_str() + second + 1, "%lf", &si) == 1 && si > 0)
                s = si;
        }
        d = di;
        if (negative) d = -d, m = -m, s = -s;
    } else {
        double x = 0;
        if (std::sscanf(text.c_str(), "%lf", &x) != 1) return 0;
        const double a = std::fabs(x);
        d = std::floor(a);
        // 12.3045 means 12 degrees, 30 minutes, 45 seconds: 0.3045 * 100 floors to 30, then 3045 -
        // 3000 leaves 45. The nudge lets a product such as 28.9999999999 still floor to 29.
        m = std::floor((a - d) * 100.0 + kEps);
        s = (a - d) * 10000.0 - 100.0 * m;
        if (x < 0) d = -d, m = -m, s = -s;
    }
    double degrees = d + m / 60.0 + s / 3600.0;
    if (text.find_first_of("WwSs") != std::string::npos) degrees = -degrees;
    return degrees * kPi / 180.0;
}

double ParseChainage(const std::string& text) {
    const size_t plus = text.find('+');
    int k = 0;
    double m = 0;
    // Both parts must be read, so "1e+3" fails the pattern and falls through to strtod as 1000; a
    // leading plus is just a sign.
    if (plus != std::string::npos && plus != 0 &&
        std::sscanf(text.c_str(), "%d+%lf", &k, &m) == 2)
        return 1000.0 * k + m;
    return std::strtod(text.c_str(), nullptr);
}

// a:b as a/b (0 when b is 0); a number without ":" as itself. `ok` tells
// whether anything was read.
double ParseRatio(const std::string& text, bool& ok) {
    ok = true;
    if (text.find(':') == std::string::npos) return ParseChainage(text);
    double a = 0, b = 0;
    if (std::sscanf(text.c_str(), "%lf", &a) != 1) {
        ok = false;
        return 0;
    }
    // An unreadable right side leaves b at 0, and the result is then 0 with ok still true.
    std::sscanf(text.c_str() + text.find(':') + 1, "%lf", &b);
    return b == 0 ? 0 : a / b;
}

double ParsePercent(const std::string& text) {
    // Only a percent sign causes the division: "5%" is 0.05, but a bare "5" stays 5.
    if (text.find('%') == std::string::npos) return std::strtod(text.c_str(), nullptr);
    double p = 0;
    std::sscanf(text.c_str(), "%lf", &p);
    return p / 100.0;
}

}  // namespace

std::string FormatValue(int kind, double value) {
    switch (kind) {
        case kAngle5: return FormatSignedDms(value, 5);
        case kAngle6: return FormatSignedDms(value, 6);
        case kAngle13: return FormatSignedDms(value, 13);
        case kChainage: return FormatChainage(value);
        case kSlopeOneToN: return FormatSlope(value, "1:%.3f");
        case kSlopeNToOne: return FormatSlope(value, "%.3f:1");
        case kPercent: return Printf("%.3f%%", value * 100.0);
        case kDecimal3: return Printf("%.03f", value);
        // The cast cuts towards zero, so 2.9 becomes "2".
        case kInteger: return Printf("%d", static_cast<int>(value));
        case kBearing: return FormatBearing(value);
        case kDecimal1: return Printf("%.1f", value);
        case kLatitude: return FormatHemisphere(value, true);
        case kLongitude: return FormatHemisphere(value, false);
        case kDecimal10: return Printf("%.10f", value);
        case kDecimal22: return Printf("%.22f", value);
        case kDecimal4: return Printf("%.04f", value);
        default: return Printf("%.6f", value);
    }
}

double ParseValue(int kind, const std::string& text) {
    switch (kind) {
        case kAngle5:
        case kAngle6:
        case kAngle13:
        case kBearing:
        case kLatitude:
        case kLongitude: return ParseAngle(text);
        case kChainage: return ParseChainage(text);
        case kSlopeOneToN: {
            bool ok = false;
            return std::atan(ParseRatio(text, ok));
        }
        case kSlopeNToOne: {
            bool ok = false;
            const double r = ParseRatio(text, ok);
            if (!ok) return 0;
            const double t = std::atan(r);
            // The ratio is the reciprocal of the slope, so the complement is taken: "2:1" gives
            // atan(2), about 1.107, and then about 0.464, the same angle as "1:2" in the other
            // kind.
            return t > 0 ? kPi / 2 - t : -(t + kPi / 2);
        }
        case kPercent: return ParsePercent(text);
        default: return std::strtod(text.c_str(), nullptr);
    }
}

// Judges ch against the text as it stands before the keystroke; caret must lie within that text.
bool AcceptsChar(int kind, const std::string& text, int caret, int selStart, int selEnd, char ch) {
    if (kind == kFreeText) return true;
    if (ch == '\b' || (ch >= '0' && ch <= '9')) return true;
    const int length = static_cast<int>(text.size());
    const bool replacesAll = selStart == 0 && selEnd == length;
    if (ch == '-') {
        // A minus straight after the exponent letter is its sign, as in "1e-5"; elsewhere it must
        // come first or replace the whole text.
        if (caret > 0 && (text[caret - 1] == 'e' || text[caret - 1] == 'E')) return true;
        if (caret != 0) return replacesAll;
        if (text.empty() || text[0] != '-') return true;
        return replacesAll;
    }
    if (ch == '.') {
        if (text.find('.') != std::string::npos) return false;
        if (text.empty()) return true;
        // A point is refused after the exponent letter, since exponents are whole numbers.
        return text.substr(0, caret).find_first_of("eE") == std::string::npos;
    }
    if (ch == 'e' || ch == 'E') {
        if (caret == 0 || (caret == 1 && text[0] == '-')) return false;
        return text.find_first_of("eE") == std::string::npos;
    }
    // Other letters are refused, while signs the notations need, such as ':', '+' and '%', pass.
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) return false;
    return true;
}

std::string TextAfterEditing(int kind, const std::string& text) {
    if (text.empty()) return "?";
    // These markers and free text must stay as they are, because parsing would replace them with a
    // number.
    if (text == "?" || text == "<计算>" || text == "<Calcd>" || kind == kFreeText) return text;
    const double value = ParseValue(kind, text);
    if ((kind == kLatitude && std::fabs(value) > 2 * kPi) ||
        (kind == kLongitude && std::fabs(value) > kPi))
        return "?";
    // Formatting the parsed value gives one uniform notation: "12.3045" under kAngle5 becomes
    // "12:30:45.00000".
    return FormatValue(kind, value);
}

}  // namespace numedit
