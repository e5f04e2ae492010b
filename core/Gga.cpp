#include "core/Gga.h"

#include <cmath>

#include "core/GnssTime.h"
#include "platform/Text.h"

namespace {
constexpr double kPi = 3.141592653589793;
constexpr int kGgaLeapSeconds = 18;
}  // namespace

std::string FormatGgaCoordinate(double degrees) {
    double whole = std::trunc(degrees);
    double minutes = (degrees - whole) * 60;
    // Minutes that round up to 60 in the text belong to the next degree.
    if (platform::Format("%010.7f", std::fabs(minutes)) == "60.0000000") {
        whole += degrees < 0 ? -1 : 1;
        minutes = 0;
    }
    return platform::Format("%i%010.7f", static_cast<int>(whole), minutes);
}

void AppendNmeaChecksum(std::string& sentence) {
    unsigned char sum = 0;
    for (size_t i = 1; i + 1 < sentence.size(); ++i) sum ^= static_cast<unsigned char>(sentence[i]);
    sentence += platform::Format("%02X", sum);
}

std::string FormatGga(int week, double secondsOfWeek, double latitudeRad, double longitudeRad,
                      double heightM, int quality, int satellites, double hdop) {
    const double lat = latitudeRad * 180 / kPi;
    const double lon = longitudeRad * 180 / kPi;
    double s = secondsOfWeek - kGgaLeapSeconds;
    if (s < 0) {
        --week;
        s += kSecondsPerWeek;
    }
    // Rounded to the hundredths the sentence shows, so that a time just
    // before a full minute is written as the next minute, never as 60.00 s.
    s = std::round(s * 100) / 100;
    GpsDateTime t;
    t.SetGpsTime(week, s);
    const std::string time = platform::Format("%02d%02d%05.2f", t.hour, t.minute, t.second);
    if (quality == 3 || quality == 8) quality = 4;
    std::string sentence = platform::Format(
        "$GPGGA,%s,%s,%s,%s,%s,%d,%02d,%0.1f,%0.3f,M,00.000,M,00,0000*", time.c_str(),
        FormatGgaCoordinate(std::fabs(lat)).c_str(), lat > 0 ? "N" : "S",
        FormatGgaCoordinate(std::fabs(lon)).c_str(), lon > 0 ? "E" : "W", quality, satellites, hdop,
        heightM);
    AppendNmeaChecksum(sentence);
    sentence += "\r\n";
    return sentence;
}
