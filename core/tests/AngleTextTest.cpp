// Angle texts in both display forms: parsing typed angles and formatting.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/Angle.h"
#include "core/DisplayForms.h"

namespace {

constexpr double kDeg = kPi / 180;
constexpr int kColons = 0, kPacked = kAnglePackedMinutes;

void UseAngleForm(int form) { SetDisplayForms(0, form); }

// ---- parsing -------------------------------------------------------------------------

struct ParseCase {
    int form;
    const char* text;
    bool ok;
    double lonDeg, latDeg;      // expected LONGITUDE and LATITUDE results
};

std::ostream& operator<<(std::ostream& os, const ParseCase& c) {
    return os << "form " << c.form << " \"" << c.text << "\"";
}

class AngleParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(AngleParse, LongitudeAndLatitude) {
    const ParseCase& c = GetParam();
    UseAngleForm(c.form);
    LONGITUDE lon;
    LATITUDE lat;
    lon.SetValue(7.0);
    lat.SetValue(7.0);
    EXPECT_EQ(lon.TryParse(c.text), c.ok ? 1 : 0);
    EXPECT_EQ(lat.TryParse(c.text), c.ok ? 1 : 0);
    if (c.ok) {
        EXPECT_NEAR(lon.Value(), c.lonDeg * kDeg, 1e-12);
        EXPECT_NEAR(lat.Value(), c.latDeg * kDeg, 1e-12);
        EXPECT_NEAR(LONGITUDE().Parse(c.text), c.lonDeg * kDeg, 1e-12);
    } else {
        EXPECT_EQ(lon.Value(), 7.0);                // an unreadable text changes nothing
        EXPECT_EQ(lon.Parse(c.text), 0.0);
        EXPECT_EQ(lon.Value(), 7.0);
    }
}

const double k1143015 = 114 + 30 / 60.0 + 15 / 3600.0;
const double k1143030 = 114 + 30 / 60.0 + 30 / 3600.0;

INSTANTIATE_TEST_SUITE_P(ColonForm, AngleParse, ::testing::Values(
    ParseCase{kColons, "114:30:00", true, 114.5, 114.5},
    ParseCase{kColons, "-114:30:00", true, -114.5, -114.5},     // the minus is west / south
    ParseCase{kColons, "-0:30:00", true, -0.5, -0.5},
    ParseCase{kColons, "114:30:00W", true, -114.5, 114.5},
    ParseCase{kColons, "114:30:00w", true, -114.5, 114.5},
    ParseCase{kColons, "30:00:00S", true, 30, -30},
    ParseCase{kColons, "-30:00:00S", true, -30, -30},
    ParseCase{kColons, "+114:30:00E", true, 114.5, 114.5},
    ParseCase{kColons, "114 30 00", true, 114.5, 114.5},
    ParseCase{kColons, "5 30 00", true, 5.5, 5.5},
    ParseCase{kColons, "  114  30  15 ", true, k1143015, k1143015},
    ParseCase{kColons, "114'30'15", true, k1143015, k1143015},
    ParseCase{kColons, "114:75:10", true, 114, 114},              // minutes out of range
    ParseCase{kColons, "114:30:60", true, 114.5, 114.5},          // seconds out of range
    ParseCase{kColons, "114:30:15.5N", true, k1143015 + 0.5 / 3600, k1143015 + 0.5 / 3600},
    ParseCase{kColons, "114.5", true, 114, 114},                  // no decimal degrees here
    ParseCase{kColons, "114°30′15″", true, k1143015, k1143015},   // UTF-8 marks
    ParseCase{kColons, "114\xA1\xE3" "30'15\"", true, k1143015, k1143015},   // GBK degree
    ParseCase{kColons, "114\xA1\xE3" "30\xA1\xE4" "15\xA1\xE5", true, k1143015, k1143015},
    ParseCase{kColons, "114:30\xA1\xB1" "99", true, 114.5, 114.5},    // other GBK mark ends it
    ParseCase{kColons, "", false, 0, 0},
    ParseCase{kColons, "abc", false, 0, 0},
    ParseCase{kColons, ":30:00", false, 0, 0},
    ParseCase{kColons, "W114:30", false, 0, 0},
    ParseCase{kColons, "114;30", false, 0, 0}));

INSTANTIATE_TEST_SUITE_P(PackedForm, AngleParse, ::testing::Values(
    ParseCase{kPacked, "11430.5", true, k1143030, k1143030},
    ParseCase{kPacked, "114:30.5", true, k1143030, k1143030},
    ParseCase{kPacked, "114 30.5", true, k1143030, k1143030},
    ParseCase{kPacked, "-11430.5", true, -k1143030, -k1143030},
    ParseCase{kPacked, "11430.5W", true, -k1143030, k1143030},
    ParseCase{kPacked, "3000S", true, 30, -30},
    ParseCase{kPacked, "114\xA1\xE3" "30.5", true, k1143030, k1143030},
    ParseCase{kPacked, "114°30.5′", true, k1143030, k1143030},
    ParseCase{kPacked, "11430\xA1\xE4", true, 114.5, 114.5},
    ParseCase{kPacked, "", false, 0, 0},
    ParseCase{kPacked, "-", false, 0, 0},
    ParseCase{kPacked, "11430x", false, 0, 0}));

TEST(AngleParseEdges, PackedGuardsReadNearlyWholeDegrees) {
    UseAngleForm(kPacked);
    EXPECT_NEAR(LONGITUDE().Parse("11399.99999999"), 114 * kDeg, 1e-10);
    DMS d;
    ASSERT_EQ(d.Parse("11399.99999999"), 1);
    EXPECT_EQ(d.degrees, 114);
    EXPECT_EQ(d.minutes, 0);
}

TEST(AngleParseEdges, LongTextIsCutNotRefused) {
    const std::string digits(200, '1');
    for (int form : {kColons, kPacked}) {
        UseAngleForm(form);
        EXPECT_EQ(LONGITUDE().TryParse(digits.c_str()), 1) << form;
        EXPECT_EQ(LONGITUDE().TryParse((digits + "x").c_str()), 1) << form;   // past the cut
    }
}

TEST(AngleParseEdges, DmsRecordKeepsDegreesPositive) {
    UseAngleForm(kColons);
    DMS d;
    ASSERT_EQ(d.Parse("-114:30:15.25"), 1);
    EXPECT_EQ(d.degrees, 114);
    EXPECT_EQ(d.minutes, 30);
    EXPECT_EQ(d.seconds, 15.25);
    EXPECT_EQ(d.negative, 1);
    EXPECT_NEAR(d.ToRadians(), -(114 + 30 / 60.0 + 15.25 / 3600) * kDeg, 1e-15);
    ASSERT_EQ(d.Parse("20:10:05S"), 1);
    EXPECT_EQ(d.negative, 1);
    EXPECT_EQ(d.Parse("x"), 0);
}

// ---- formatting ------------------------------------------------------------------------

enum class Kind { Plain, Lon, Lat, AngleMode0, AngleMode1, AngleMode2, DegMinSecLat, DegMinSecLon };

struct FormatCase {
    int form;
    Kind kind;
    double deg;
    int precision;
    const char* text;
};

std::ostream& operator<<(std::ostream& os, const FormatCase& c) {
    return os << "form " << c.form << " " << c.deg << "° p" << c.precision;
}

std::string Make(const FormatCase& c) {
    const double x = c.deg * kDeg;
    switch (c.kind) {
        case Kind::Plain: { B_L a; a.SetValue(x); return a.Format(c.precision); }
        case Kind::Lon: { LONGITUDE a; a.SetValue(x); return a.Format(c.precision); }
        case Kind::Lat: { LATITUDE a; a.SetValue(x); return a.Format(c.precision); }
        case Kind::AngleMode0: return FormatAngleText(x, 0, c.precision);
        case Kind::AngleMode1: return FormatAngleText(x, 1, c.precision);
        case Kind::AngleMode2: return FormatAngleText(x, 2, c.precision);
        case Kind::DegMinSecLat:
        case Kind::DegMinSecLon: {
            std::string d, ms;
            DegMinSecTexts(x, c.kind == Kind::DegMinSecLat, d, ms);
            return d + "|" + ms;
        }
    }
    return {};
}

class AngleFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(AngleFormat, Text) {
    UseAngleForm(GetParam().form);
    EXPECT_EQ(Make(GetParam()), GetParam().text);
}

// 59°59′59.9999964″ and 10°20′59.996″: the rounding must carry upwards.
const double kAlmost60 = 60 - 3.6e-6 / 3600;
const double k10_20_59996 = 10 + 20 / 60.0 + 59.996 / 3600;

INSTANTIATE_TEST_SUITE_P(ColonForm, AngleFormat, ::testing::Values(
    FormatCase{kColons, Kind::Plain, 30.5, 5, " 30:30:00.00000"},
    FormatCase{kColons, Kind::Plain, 30.5, -1, "30"},
    FormatCase{kColons, Kind::Plain, 30.5, -2, "30:30"},
    FormatCase{kColons, Kind::Plain, 30.5, 0, " 30:30:00"},
    FormatCase{kColons, Kind::Plain, 30.5, 9, " 30:30:00.00000"},
    FormatCase{kColons, Kind::Plain, -114.50425, 4, "114:30:15.3000"},
    FormatCase{kColons, Kind::Plain, kAlmost60, 0, " 60:00:00"},
    FormatCase{kColons, Kind::Plain, k10_20_59996, 2, " 10:21:00.00"},
    FormatCase{kColons, Kind::Plain, k10_20_59996, 3, " 10:20:59.996"},
    FormatCase{kColons, Kind::Lon, 0.0, 5, "  0:00:00.00000W"},
    FormatCase{kColons, Kind::Lat, 0.0, 5, "  0:00:00.00000S"},
    FormatCase{kColons, Kind::Lon, -114.5, 5, "114:30:00.00000W"},
    FormatCase{kColons, Kind::Lat, 35.160866522, 1, " 35:09:39.1N"},
    FormatCase{kColons, Kind::AngleMode2, -30.5, 5, "- 30:30:00.00000"},
    FormatCase{kColons, Kind::AngleMode1, -90, 1, "  270:00:00.0"},
    FormatCase{kColons, Kind::AngleMode0, -45.25, 0, "  45:15:00"},
    FormatCase{kColons, Kind::AngleMode2, kAlmost60, 2, "  60:00:00.00"},
    FormatCase{kColons, Kind::DegMinSecLat, 30.5, 0, " 30|30'0.00000\"N"},
    FormatCase{kColons, Kind::DegMinSecLon, -114.5, 0, "114|30'0.00000\"W"},
    FormatCase{kColons, Kind::DegMinSecLat, 0.0, 0, "  0| 0'0.00000\"N"},
    FormatCase{kColons, Kind::DegMinSecLon, kAlmost60, 0, " 60| 0'0.00000\"E"}));

INSTANTIATE_TEST_SUITE_P(PackedForm, AngleFormat, ::testing::Values(
    FormatCase{kPacked, Kind::Plain, k1143030, 2, "11430.5000"},
    FormatCase{kPacked, Kind::Plain, k1143030, -2, "11430′"},
    FormatCase{kPacked, Kind::Plain, k1143030, -1, "11400′"},
    FormatCase{kPacked, Kind::Plain, 30.5, 0, " 3030.00"},
    FormatCase{kPacked, Kind::Plain, 30.5, 7, " 3030.0000000"},
    FormatCase{kPacked, Kind::Plain, kAlmost60, 0, " 6000.00"},
    FormatCase{kPacked, Kind::Lon, -30.5, 1, " 3030.000W"},
    FormatCase{kPacked, Kind::AngleMode2, -30.5, 2, "- 3030.0000"},
    FormatCase{kPacked, Kind::AngleMode0, 30.5, 0, "  3030.0000"}));

TEST(AngleFormatRoundTrip, EveryTextReadsBackToItsValue) {
    for (int form : {kColons, kPacked}) {
        UseAngleForm(form);
        for (double deg = -179.875; deg < 180; deg += 3.71234567) {
            LONGITUDE lon;
            lon.SetValue(deg * kDeg);
            const std::string text = lon.Format(5);
            // Colon form: 1e-5″; packed: 1e-7 of a minute.
            EXPECT_NEAR(LONGITUDE().Parse(text.c_str()), deg * kDeg, 5e-11) << text;
        }
    }
}

TEST(AngleDms, FromRadiansRoundsAndCarries) {
    struct Case { double deg; int d, m; double s; int neg; };
    const Case cases[] = {{-0.5, 0, 30, 0.0, 1}, {30.5, 30, 30, 0.0, 0},
                          {114.50425, 114, 30, 15.3, 0}, {kAlmost60, 60, 0, 0.0, 0}};
    for (const Case& c : cases) {
        const DMS d = DMS::FromRadians(c.deg * kDeg);
        EXPECT_EQ(d.degrees, c.d) << c.deg;
        EXPECT_EQ(d.minutes, c.m) << c.deg;
        EXPECT_NEAR(d.seconds, c.s, 1e-9) << c.deg;
        EXPECT_EQ(d.negative, c.neg) << c.deg;
    }
}

TEST(AngleDms, FormatBothFormsWithCarry) {
    UseAngleForm(kColons);
    EXPECT_EQ((DMS{114, 30, 15.5, 1}.Format(2)), "-114:30:15.50");
    EXPECT_EQ((DMS{10, 59, 59.9996, 0}.Format(3)), "11:00:00.000");
    EXPECT_EQ((DMS{-7, 5, 3.25, 0}.Format(0)), "7:05:03");
    UseAngleForm(kPacked);
    EXPECT_EQ((DMS{114, 30, 30, 0}.Format(2)), " 11430.5000");
    EXPECT_EQ((DMS{114, 30, 30, 1}.Format(0)), "-11430.5000");
}

TEST(AngleValue, SetDmsAndPairs) {
    UseAngleForm(kColons);
    B_L a;
    a.SetDMS(DMS{-30, 30, 0, 0});
    EXPECT_NEAR(a.Value(), -30.5 * kDeg, 1e-15);
    a.SetDMS(DMS{30, 30, 0, 1});                    // the flag is not consulted
    EXPECT_NEAR(a.Value(), 30.5 * kDeg, 1e-15);
    a.SetFromPair(0.1, 0.2);
    EXPECT_EQ(a.Value(), 0.2);
    std::string lat, lon;
    FormatLatLonTexts(30.5 * kDeg, -114.5 * kDeg, lat, lon);
    EXPECT_EQ(lat, " 30:30:00.00000N");
    EXPECT_EQ(lon, "114:30:00.00000W");
}

}  // namespace
