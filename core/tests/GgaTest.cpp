#include "core/Gga.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr double kDegToRad = 3.141592653589793 / 180;

std::string WithChecksum(const std::string& body) {
    unsigned x = 0;
    for (unsigned char c : body) x ^= c;
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", x);
    return "$" + body + "*" + hex + "\r\n";
}

struct GgaCase {
    int week;
    double sow, latDeg, lonDeg, height;
    int quality, satellites;
    double hdop;
    const char* body;  // between '$' and '*'
};

const GgaCase kCases[] = {
    {2138, 432000 + 3723.5 + 18, 31.5, 121.25, 12.3456, 1, 9, 0.9,
     "GPGGA,010203.50,3130.0000000,N,12115.0000000,E,1,09,0.9,12.346,M,00.000,M,00,0000"},
    // 10 s of week less 18 leap seconds: last GPS day of the week before
    {2000, 10.0, 0.0, 0.0, -5.0, 8, 12, 1.0,
     "GPGGA,235952.00,000.0000000,S,000.0000000,W,4,12,1.0,-5.000,M,00.000,M,00,0000"},
    {2200, 18.0, -33.8688, -151.2093, 1234.5678, 6, 5, 2.5,
     "GPGGA,000000.00,3352.1280000,S,15112.5580000,W,6,05,2.5,1234.568,M,00.000,M,00,0000"},
    {2300, 2 * 86400 + 45296.789 + 18, 5.5, 5.75, 0.0, 3, 17, 0.7,
     "GPGGA,123456.79,530.0000000,N,545.0000000,E,4,17,0.7,0.000,M,00.000,M,00,0000"},
    {1562, 6 * 86400 + 83220 + 18, 45.0 + 1.0 / 60, 10.5, 300.0, 2, 7, 1.4,
     "GPGGA,230700.00,4501.0000000,N,1030.0000000,E,2,07,1.4,300.000,M,00.000,M,00,0000"},
    // a time and angles just short of a full minute carry into the next one
    {2138, 86400 + 18 - 0.004, 30.0 + 59.999999999 / 60, 120.999999999999, 8.0, 1, 8, 1.0,
     "GPGGA,000000.00,3100.0000000,N,12100.0000000,E,1,08,1.0,8.000,M,00.000,M,00,0000"},
    {2138, 3 * 86400 + 3599.996 + 18, 1.0, 2.0, 8.0, 1, 8, 1.0,
     "GPGGA,010000.00,100.0000000,N,200.0000000,E,1,08,1.0,8.000,M,00.000,M,00,0000"},
};

class Gga : public ::testing::TestWithParam<GgaCase> {};

TEST_P(Gga, SentenceIsByteExact) {
    const GgaCase& c = GetParam();
    EXPECT_EQ(FormatGga(c.week, c.sow, c.latDeg * kDegToRad, c.lonDeg * kDegToRad, c.height, c.quality,
                        c.satellites, c.hdop),
              WithChecksum(c.body));
}

INSTANTIATE_TEST_SUITE_P(PositionsAndQualities, Gga, ::testing::ValuesIn(kCases));

TEST(GgaParts, CoordinateAndChecksum) {
    EXPECT_EQ(FormatGgaCoordinate(31.5), "3130.0000000");
    EXPECT_EQ(FormatGgaCoordinate(5.5), "530.0000000");
    EXPECT_EQ(FormatGgaCoordinate(179.999), "17959.9400000");
    EXPECT_EQ(FormatGgaCoordinate(44.9999999999999), "4500.0000000");
    std::string s = "$GPGGA,1*";
    AppendNmeaChecksum(s);
    EXPECT_EQ(s, "$GPGGA,1*" + WithChecksum("GPGGA,1").substr(9, 2));
}

}  // namespace
