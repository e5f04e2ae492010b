// The current coordinate system, its swap record and the datum conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/Angle.h"
#include "core/CoordSys.h"
#include "core/TorvinDatum.h"

namespace {

// Every exchanged field, so a test can set all of them and compare all of them.
#define COORDSYS_EXCHANGED_FIELDS(X)                                                         \
    X(a) X(projectionA) X(f) X(projectionType) X(reservedInt1) X(northFlag) X(eastFlag)      \
    X(projectionIntParam) X(reservedInt2) X(utmZone) X(hemisphere) X(originLatitude)         \
    X(centralMeridian) X(falseNorthing) X(falseEasting) X(scale) X(reservedInt3)             \
    X(projectionValue) X(latitude1) X(longitude1) X(latitude2) X(longitude2) X(reservedInt4) \
    X(dX) X(dY) X(dZ) X(rX) X(rY) X(rZ) X(m)

COORDSYS_PARAM DistinctParams() {
    COORDSYS_PARAM p;
    int n = 1;
#define SET_DISTINCT(field) p.field = static_cast<decltype(p.field)>(n++ * 3 + 0.25);
    COORDSYS_EXCHANGED_FIELDS(SET_DISTINCT)
#undef SET_DISTINCT
    p.rotationCentreLatitude = p.rotationCentreLongitude = p.rotationAngle = 9.0;
    p.rotationScale = p.rotationHeightShift = 9.0;
    return p;
}

void ExpectSameExchangedFields(const COORDSYS_PARAM& x, const COORDSYS_PARAM& y) {
#define EXPECT_FIELD(field) EXPECT_EQ(x.field, y.field) << #field;
    COORDSYS_EXCHANGED_FIELDS(EXPECT_FIELD)
#undef EXPECT_FIELD
}

TEST(CoordSysCurrent, StartupValues) {
    const CoordSysState& g = CurrentCoordSys();
    EXPECT_EQ(g.a, 6378137.0);
    EXPECT_EQ(g.f, 0.0033528106647429845);
    EXPECT_EQ(g.projectionA, 6378137.0);
    EXPECT_EQ(g.projectionType, 0);
    EXPECT_EQ(g.falseEasting, 500000.0);
    EXPECT_EQ(g.scale, 1.0);
    EXPECT_EQ(g.northFlag, 0);
    EXPECT_EQ(g.eastFlag, 0);
    EXPECT_EQ(g.localScale, 1.0);
}

TEST(CoordSysCurrent, SwapRoundTripRestoresEveryFieldAndLeavesLocalRotation) {
    CoordSysState& g = CurrentCoordSys();
    g.localRotation = 0.1;
    g.localScale = 1.00002;
    g.localCentreNorthing = 3.5e6;
    g.localCentreEasting = 4.1e5;
    g.localHeightShift = 12.5;
    const COORDSYS_PARAM before = GetCoordinateSystem();

    const COORDSYS_PARAM mine = DistinctParams();
    const COORDSYS_PARAM previous = SetCoordinateSystem(mine);
    ExpectSameExchangedFields(previous, before);
    EXPECT_EQ(previous.rotationCentreLatitude, 0.0);
    EXPECT_EQ(previous.rotationScale, 0.0);
    ExpectSameExchangedFields(GetCoordinateSystem(), mine);
    EXPECT_EQ(g.hemisphere, mine.hemisphere);
    EXPECT_EQ(g.a, mine.a);
    EXPECT_EQ(g.projectionA, mine.projectionA);

    const COORDSYS_PARAM installed = SetCoordinateSystem(previous);
    ExpectSameExchangedFields(installed, mine);
    ExpectSameExchangedFields(GetCoordinateSystem(), before);
    EXPECT_EQ(g.localRotation, 0.1);
    EXPECT_EQ(g.localScale, 1.00002);
    EXPECT_EQ(g.localCentreNorthing, 3.5e6);
    EXPECT_EQ(g.localCentreEasting, 4.1e5);
    EXPECT_EQ(g.localHeightShift, 12.5);
}

TEST(CoordSysCurrent, SetBasicProjectionReturnsThePreviousBasics) {
    const COORDSYS_PARAM previous =
        SetBasicProjection(6378245.0, 1 / 298.3, 0.1, 2.0, 100.0, 200.0, 0.9996, 5, 0);
    const CoordSysState& g = CurrentCoordSys();
    EXPECT_EQ(g.a, 6378245.0);
    EXPECT_EQ(g.projectionA, 6378245.0);
    EXPECT_EQ(g.northFlag, 1);
    EXPECT_EQ(g.eastFlag, 0);
    EXPECT_EQ(g.centralMeridian, 2.0);
    EXPECT_EQ(previous.a, 6378137.0);
    EXPECT_EQ(previous.projectionA, 6378137.0);
    EXPECT_EQ(previous.falseEasting, 500000.0);
    EXPECT_EQ(previous.scale, 1.0);
    EXPECT_EQ(previous.projectionType, 0);
    EXPECT_EQ(previous.dX, 0.0);
    SetBasicProjection(previous.a, previous.f, previous.originLatitude, previous.centralMeridian,
                       previous.falseNorthing, previous.falseEasting, previous.scale,
                       previous.northFlag, previous.eastFlag);
    EXPECT_EQ(g.a, 6378137.0);
    EXPECT_EQ(g.f, 0.0033528106647429845);
}

// A stand-in projection: northing and easting proportional to B and L.
void LinearToGrid(double B, double L, double H, NEH& g) { g = NEH(B * 1e7, L * 1e7, H); }

TEST(CoordSysCurrent, LocalGridRotationCentreIsTheGridPositionOfItsTexts) {
    InstallGridProjection({LinearToGrid, nullptr});
    const COORDSYS_PARAM before = GetCoordinateSystem();
    SetLocalGridRotation("30:00:00N", "114:30:00W", 0.01, 1.00002, 5.0);
    const CoordSysState& g = CurrentCoordSys();
    EXPECT_NEAR(g.localCentreNorthing, kPi / 6 * 1e7, 1e-6);
    EXPECT_NEAR(g.localCentreEasting, -114.5 * kPi / 180 * 1e7, 1e-6);
    EXPECT_EQ(g.localRotation, 0.01);
    EXPECT_EQ(g.localScale, 1.00002);
    EXPECT_EQ(g.localHeightShift, 5.0);
    ExpectSameExchangedFields(GetCoordinateSystem(), before);
}

// ---- DatumToCoordSysParam ---------------------------------------------------------

TEST(CoordSysDatum, FieldsConverted) {
    TORVIN_DATUM d;
    d.semiMajorAxis = 6378140.0;
    d.inverseFlattening = 298.257;
    d.projectionType = 0;
    d.carriedInt1 = 11; d.carriedInt2 = 12; d.carriedInt3 = 13; d.obliqueFlag = 14;
    d.carriedInt5 = 15; d.utmZone = 50; d.southernHemisphere = 1;
    d.northFlag = 0; d.eastFlag = 1;
    d.originLatitudeText = "30:30:00.00000N";
    d.centralMeridianText = "114:00:00.00000W";
    d.point1LatitudeText = "10:00:00S";
    d.point2LongitudeText = "20:15:00E";
    d.centralLineAzimuth = 7.5;
    d.projectionHeight = 2000.0;
    d.meanLatitudeText = "40:00:00N";
    d.dX = 1; d.dY = 2; d.dZ = 3; d.rX = 1.0; d.rY = -2.0; d.rZ = 0.5; d.m = 4e-6;

    const COORDSYS_PARAM p = DatumToCoordSysParam(d);
    const double f = 1 / 298.257, e2 = 2 * f - f * f, s = std::sin(40 * kPi / 180);
    EXPECT_EQ(p.a, 6378140.0);
    EXPECT_DOUBLE_EQ(p.f, f);
    EXPECT_NEAR(p.projectionA, 6378140.0 + 2000.0 * (1 - e2 * s * s) / std::sqrt(1 - e2), 1e-6);
    EXPECT_EQ(p.reservedInt1, 11);
    EXPECT_EQ(p.reservedInt3, 12);
    EXPECT_EQ(p.reservedInt2, 13);
    EXPECT_EQ(p.projectionIntParam, 14);
    EXPECT_EQ(p.reservedInt4, 15);
    EXPECT_EQ(p.utmZone, 50);
    EXPECT_EQ(p.hemisphere, 1);
    EXPECT_EQ(p.northFlag, 0);
    EXPECT_EQ(p.eastFlag, 1);
    EXPECT_NEAR(p.originLatitude, 30.5 * kPi / 180, 1e-15);
    EXPECT_NEAR(p.centralMeridian, -114 * kPi / 180, 1e-15);
    EXPECT_NEAR(p.latitude1, -10 * kPi / 180, 1e-15);
    EXPECT_NEAR(p.longitude2, 20.25 * kPi / 180, 1e-15);
    EXPECT_EQ(p.projectionValue, 7.5);
    EXPECT_EQ(p.dZ, 3.0);
    EXPECT_DOUBLE_EQ(p.rX, 4.848136811095274e-6);
    EXPECT_DOUBLE_EQ(p.rY, -2 * 4.848136811095274e-6);
    EXPECT_EQ(p.m, 4e-6);
    EXPECT_EQ(p.falseEasting, 500000.0);
}

TEST(CoordSysDatum, LocalRotationLimits) {
    struct Case { int type; double rotDeg, scalePpm; double angle, scale; };
    const Case cases[] = {
        {0, 400, 0, 0.0, 1.0},            {0, -360, 0, 0.0, 1.0},
        {0, 359.5, 0, 359.5 * kPi / 180, 1.0},  {0, -12, 0, -12 * kPi / 180, 1.0},
        {0, 0, 1500, 0.0, 1.0},           {0, 0, -1000, 0.0, 1.0},
        {0, 0, -2, 0.0, 0.999998},        {0, 0, 999, 0.0, 1.000999},
        {3, 45, 20, 0.0, 1.0},            {2, 45, 20, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        TORVIN_DATUM d;
        d.projectionType = c.type;
        d.gridRotationDegrees = c.rotDeg;
        d.gridScalePpm = c.scalePpm;
        d.localHeightShift = 7.0;
        d.rotationCentreLatitudeText = "30:00:00N";
        d.rotationCentreLongitudeText = "114:00:00E";
        const COORDSYS_PARAM p = DatumToCoordSysParam(d);
        EXPECT_DOUBLE_EQ(p.rotationAngle, c.angle) << c.type << " " << c.rotDeg;
        EXPECT_DOUBLE_EQ(p.rotationScale, c.scale) << c.type << " " << c.scalePpm;
        const bool tm = c.type == 0;
        EXPECT_EQ(p.rotationHeightShift, tm ? 7.0 : 0.0);
        EXPECT_NEAR(p.rotationCentreLatitude, tm ? kPi / 6 : 0.0, 1e-15);
        EXPECT_NEAR(p.rotationCentreLongitude, tm ? 114 * kPi / 180 : 0.0, 1e-15);
    }
}

TEST(CoordSysDatum, ZeroInverseFlatteningIsASphere) {
    TORVIN_DATUM d;
    d.semiMajorAxis = 6371000.0;
    d.inverseFlattening = 0.0;
    d.projectionHeight = 500.0;
    const COORDSYS_PARAM p = DatumToCoordSysParam(d);
    EXPECT_EQ(p.f, 0.0);
    EXPECT_EQ(p.projectionA, 6371500.0);
    SetCoordinateSystem(p);
    XYZ x;
    x.FromBLH(BLH(0.7, 0.2, 100.0));
    EXPECT_NEAR(x.Length(), 6371100.0, 1e-6);
    const BLH back(x);
    EXPECT_NEAR(back.B, 0.7, 1e-14);
    EXPECT_NEAR(back.H, 100.0, 1e-6);
}

TEST(CoordSysDatum, InvertSevenParametersTwiceGivesThemBack) {
    TORVIN_DATUM d;
    d.dX = -15.4; d.dY = 157.0; d.dZ = 94.1; d.rX = 1.46; d.rY = -0.55; d.rZ = -1.21; d.m = 3.2e-6;
    const TORVIN_DATUM start = d;
    InvertSevenParameters(d);
    EXPECT_EQ(d.dX, 15.4);
    EXPECT_EQ(d.rZ, 1.21);
    EXPECT_NEAR(d.m, 1 / (1 + 3.2e-6) - 1, 1e-18);
    InvertSevenParameters(d);
    EXPECT_EQ(d.dX, start.dX);
    EXPECT_EQ(d.dY, start.dY);
    EXPECT_EQ(d.dZ, start.dZ);
    EXPECT_EQ(d.rX, start.rX);
    EXPECT_EQ(d.rY, start.rY);
    EXPECT_EQ(d.rZ, start.rZ);
    EXPECT_NEAR(d.m, start.m, 1e-15);
}

TEST(CoordSysDatum, RecordCopiesOwnTheirTexts) {
    TORVIN_DATUM a;
    EXPECT_STREQ(a.name.c_str(), "Unknown");
    EXPECT_STREQ(a.rotationCentreLongitudeText.c_str(), "0:00:00.00000E");
    EXPECT_EQ(a.utmZone, 51);
    TORVIN_DATUM b = a;
    b.name = "Beijing 54";
    a.ellipsoidName = "";
    TORVIN_DATUM c;
    c = b;
    b = TORVIN_DATUM{};
    EXPECT_STREQ(a.name.c_str(), "Unknown");
    EXPECT_STREQ(a.ellipsoidName.c_str(), "");
    EXPECT_STREQ(c.name.c_str(), "Beijing 54");
    EXPECT_STREQ(c.ellipsoidName.c_str(), "WGS-84");
    EXPECT_STREQ(b.name.c_str(), "Unknown");
}

// ---- datum-library text helpers ------------------------------------------------------

TEST(CoordSysText, SanitizeAngleText) {
    struct Case { const char* in; int n; const char* out; int examined; };
    const Case cases[] = {
        {"114:30:00.5", 50, "114:30:00.5", 11},
        {"-30\xA1\xE3" "15'N", 50, "03000150N", 9},
        {"12 34xW", 50, "12034" "0W", 7},
        {"abc", 2, "00c", 2},
    };
    for (const Case& c : cases) {
        char buffer[64];
        std::strcpy(buffer, c.in);
        EXPECT_EQ(SanitizeAngleText(buffer, c.n), c.examined) << c.in;
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
}

TEST(CoordSysText, CutLineEnd) {
    char a[] = "WGS 84 \r\n", b[] = "WGS 84 \r\n", c[] = "abc\n";
    CutLineEnd(true, a, 50);
    CutLineEnd(false, b, 50);
    CutLineEnd(true, c, 2);
    EXPECT_STREQ(a, "WGS 84 \r");
    EXPECT_STREQ(b, "WGS 84 ");
    EXPECT_STREQ(c, "abc\n");
}

}  // namespace
