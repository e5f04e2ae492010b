// The epoch solution: solver codes and their names, filling from solver
// results (refusals and same-epoch refills), interpolation, the satellite
// counts by system, the coordinate texts and the polar and speed forms.
#include "model/Record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

#include "StationTestSupport.h"
#include "model/Station.h"

namespace {

using mtest::kDeg;

const XYZ kBase(4157177.06580187, 671230.476590636, 4774767.03105544);

TEST(RecordCodes, SolverCodesNamesAndGgaQuality) {
    struct Case {
        int solverCode;
        int stored;
        const char* storedName;
        int gga;
    };
    const Case cases[] = {
        {1, 1, "Single", 1},  {13, 1, "Single", 1},   {2, 2, "Diff", 2},      {3, 3, "Wide-Fix", 8},
        {4, 4, "Fix", 4},     {6, 4, "Fix", 4},       {5, 5, "Float", 5},     {14, 5, "Float", 5},
        {8, 8, "Extra-Wide", 8}, {101, 101, "Smooth", 1}, {0, 0, "NULL", 0},  {7, 0, "NULL", 0},
        {100, 0, "NULL", 0},  {102, 0, "NULL", 0},    {-4, 0, "NULL", 0},     {12, 0, "NULL", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.solverCode);
        EXPECT_EQ(CRecord::MapSolverType(c.solverCode), c.stored);
        // The names and qualities of what a record holds, through a fill.
        CRecord r;
        const bool filled = r.FillFromSolution(kBase, kBase, mtest::Solution(c.solverCode, 9, 2244, 10.0, 0.8, 0.16, 300));
        EXPECT_EQ(filled, c.stored != 0);
        EXPECT_EQ(r.GetSolutionTypeName(), c.storedName);
        EXPECT_EQ(r.GetGgaQuality(), c.gga);
    }
}

TEST(RecordCodes, ANewRecord) {
    CRecord r;
    EXPECT_EQ(r.GetSolutionTypeName(), "NULL");
    EXPECT_EQ(r.GetGgaQuality(), 0);
    EXPECT_EQ(r.GetPdop(), 123456.0f);
    EXPECT_EQ(r.GetWeek(), 0);
    EXPECT_EQ(r.GetTime(), 0.0);
}

class RecordFill : public ::testing::Test {
protected:
    KinematicEpochSolution Result(int type, double second) {
        auto s = mtest::Solution(type, 11, 2244, second, 48.79 * kDeg, 9.18 * kDeg, 321.5);
        s.rms = 0.012;
        s.pdop = 1.7f;
        s.entryCount = 3;
        for (int i = 0; i < 3; ++i) {
            s.satelliteIds[i] = static_cast<int16_t>(10 + i);
            s.signalStrength[0][i] = static_cast<uint8_t>(40 + i);
            s.signalStrength[1][i] = static_cast<uint8_t>(30 + i);
            s.signalStrength[2][i] = 99;
            s.elevations[i] = static_cast<uint8_t>(20 + i);
            s.azimuths[i] = static_cast<int16_t>(200 + i);
        }
        s.usedCounts[0] = 2;
        s.usedLists[0][0] = 10;
        s.usedLists[0][1] = 11;
        s.usedCounts[1] = 41;  // out of range: no list
        s.usedCounts[2] = 0;
        s.speed[0] = 1500;
        s.speed[1] = -20;
        s.speed[2] = 7;
        return s;
    }
};

TEST_F(RecordFill, CopiesTheResult) {
    CRecord r;
    ASSERT_TRUE(r.FillFromSolution(kBase, kBase, Result(6, 3600.5)));
    EXPECT_EQ(r.GetSolutionType(), kSolutionFix);
    EXPECT_EQ(r.GetSatellitesUsed(), 11);
    EXPECT_EQ(r.GetWeek(), 2244);
    EXPECT_EQ(r.GetTime(), 3600.5);
    EXPECT_EQ(r.GetRms(), 0.012);
    EXPECT_EQ(r.GetPdop(), 1.7f);
    ASSERT_EQ(r.GetEntryCount(), 3);
    EXPECT_EQ(r.GetSatelliteId(2), 12);
    EXPECT_EQ(r.GetSignalStrength(0, 1), 41);
    EXPECT_EQ(r.GetSignalStrength(1, 1), 31);
    EXPECT_EQ(r.GetSignalStrength(2, 1), 0) << "the third band is not taken from the solver";
    EXPECT_EQ(r.GetElevation(0), 20);
    EXPECT_EQ(r.GetAzimuth(2), 202);
    EXPECT_EQ(r.GetUsedCount(0), 2);
    EXPECT_EQ(r.GetUsed(0, 1), 11);
    EXPECT_EQ(r.GetUsedCount(1), 0);
    EXPECT_EQ(r.GetUsedCount(2), 0);
    double v[3];
    r.GetVelocity(v[0], v[1], v[2]);
    EXPECT_EQ(v[0], 1.5);
    EXPECT_EQ(v[1], -0.02);
    EXPECT_EQ(v[2], 0.007);

    // The vector runs from the base to the result; the position is the
    // origin moved by it.
    XYZ rover;
    rover.FromBLH(BLH(48.79 * kDeg, 9.18 * kDeg, 321.5));
    const XYZ d = r.GetVector() - (rover - kBase);
    EXPECT_LT(d.Length(), 1e-9);
    const BLH p = r.GetPositionRecord();
    EXPECT_NEAR(p.B, 48.79 * kDeg, 1e-12);
    EXPECT_NEAR(p.L, 9.18 * kDeg, 1e-12);
    EXPECT_NEAR(p.H, 321.5, 1e-6);

    // With another origin, the same vector from there.
    const XYZ origin = kBase + XYZ(100, 0, 0);
    CRecord moved;
    ASSERT_TRUE(moved.FillFromSolution(kBase, origin, Result(4, 1.0)));
    const BLH expected(origin + moved.GetVector());
    EXPECT_NEAR(moved.GetPositionRecord().L, expected.L, 1e-14);
}

TEST_F(RecordFill, ARefusedResultChangesNothing) {
    CRecord r;
    ASSERT_TRUE(r.FillFromSolution(kBase, kBase, Result(5, 100.0)));
    r.SetHidden(1);
    const XYZ vector = r.GetVector();
    for (int refused : {0, 7, 100}) {
        EXPECT_FALSE(r.FillFromSolution(kBase, kBase, Result(refused, 100.0)));
        EXPECT_EQ(r.GetSolutionType(), kSolutionFloat) << "a refill of the epoch keeps its solution";
        EXPECT_TRUE(r.IsHidden());
        EXPECT_EQ(r.GetVector().X, vector.X);
    }
}

TEST_F(RecordFill, SameEpochRefill) {
    CRecord r;
    auto first = Result(5, 100.0);
    ASSERT_TRUE(r.FillFromSolution(kBase, kBase, first));
    r.SetHidden(1);
    auto second = Result(4, 100.0);
    second.rms = 0.5;
    second.latitude += 1e-6;
    // A fix for the same epoch only upgrades the type (and shows the epoch).
    EXPECT_FALSE(r.FillFromSolution(kBase, kBase, second));
    EXPECT_EQ(r.GetSolutionType(), kSolutionFix);
    EXPECT_FALSE(r.IsHidden());
    EXPECT_EQ(r.GetRms(), 0.012);
    CRecord unchanged;
    unchanged.FillFromSolution(kBase, kBase, first);
    EXPECT_EQ(r.GetVector().X, unchanged.GetVector().X);
    // A fresh record takes a fix at the very start of the week.
    CRecord fresh;
    EXPECT_TRUE(fresh.FillFromSolution(kBase, kBase, Result(4, 0.0)));
    EXPECT_EQ(fresh.GetWeek(), 2244);
    // Anything else overwrites the record.
    second.typeAndCount = (11 << 16) | 5;
    EXPECT_TRUE(r.FillFromSolution(kBase, kBase, second));
    EXPECT_EQ(r.GetRms(), 0.5);
    EXPECT_NE(r.GetVector().X, unchanged.GetVector().X);
}

std::unique_ptr<CRecord> MakeRecord(int type, int week, double second, XYZ vector, double rms, int32_t vx) {
    // A fill at the base's own place gives vector 0; the wanted vector is
    // reached through the result's position.
    XYZ end = kBase + vector;
    const BLH p(end);
    auto s = mtest::Solution(type, 8, week, second, p.B, p.L, p.H);
    s.rms = rms;
    s.speed[0] = vx;
    auto r = std::make_unique<CRecord>();
    r->FillFromSolution(kBase, kBase, s);
    return r;
}

TEST(RecordInterpolate, HalfwayBetweenFixAndFloat) {
    const BLH base(kBase);
    const auto before = MakeRecord(4, 2244, 100.0, XYZ(10, 20, 30), 0.02, 1000);
    const auto after = MakeRecord(5, 2244, 102.0, XYZ(30, 40, 50), 0.04, 2001);
    CRecord r;
    r.Interpolate(2244, 101.0, base, *before, *after);
    EXPECT_EQ(r.GetSolutionType(), kSolutionSmooth);
    EXPECT_DOUBLE_EQ(r.GetRms(), 0.03);
    EXPECT_EQ(r.GetTime(), 101.0);
    const XYZ mid = r.GetVector();
    EXPECT_NEAR(mid.X, 20, 1e-6);
    EXPECT_NEAR(mid.Y, 30, 1e-6);
    EXPECT_NEAR(mid.Z, 40, 1e-6);
    double v[3];
    r.GetVelocity(v[0], v[1], v[2]);
    EXPECT_EQ(v[0], 1.5) << "1500.5 mm/s truncates";

    // The interpolated epoch sits at its own vector's end, not at the
    // neighbour's: photos matched to it are placed there.
    const BLH expected(kBase + mid);
    const BLH p = r.GetPositionRecord();
    EXPECT_NEAR(p.B, expected.B, 1e-12);
    EXPECT_NEAR(p.L, expected.L, 1e-12);
    EXPECT_NEAR(p.H, expected.H, 1e-6);
    EXPECT_GT(std::fabs(p.H - after->GetPositionRecord().H), 1.0);

    CRecord fixed;
    fixed.Interpolate(2244, 101.0, base, *before, *MakeRecord(4, 2244, 102.0, XYZ(), 0.0, 0));
    EXPECT_EQ(fixed.GetSolutionType(), kSolutionFix);
}

TEST(RecordInterpolate, AcrossTheWeekChange) {
    const auto before = MakeRecord(4, 2000, 604790.0, XYZ(0, 0, 0), 0, 0);
    const auto after = MakeRecord(4, 2001, 10.0, XYZ(20, 0, 0), 0, 0);
    CRecord r;
    r.Interpolate(2001, 0.0, BLH(kBase), *before, *after);
    EXPECT_EQ(r.GetWeek(), 2001);
    EXPECT_NEAR(r.GetVector().X, 10.0, 1e-6) << "T = 20 s, t = 10 s";
    EXPECT_DOUBLE_EQ(before->TimeTo(*after), 20.0);
}

TEST(RecordInterpolate, NeighboursAtOneTimeGiveTheEarlierValues) {
    const auto before = MakeRecord(4, 2000, 50.0, XYZ(1, 2, 3), 0, 1234);
    const auto after = MakeRecord(5, 2000, 50.0, XYZ(9, 9, 9), 0, 5678);
    CRecord r;
    r.Interpolate(2000, 50.0, BLH(kBase), *before, *after);
    EXPECT_NEAR(r.GetVector().X, 1, 1e-6);
    EXPECT_TRUE(std::isfinite(r.GetPositionRecord().B));
    double v[3];
    r.GetVelocity(v[0], v[1], v[2]);
    EXPECT_EQ(v[0], 1.234);
}

TEST(RecordCounts, SatellitesBySystemStopAtTheUsedCountAndForty) {
    auto s = mtest::Solution(4, 8, 2244, 1, 0.8, 0.16, 300);
    const int16_t ids[] = {1, 37, 38, 61, 71, 106, 141, 203, 62, 107};
    s.entryCount = 10;
    for (int i = 0; i < 10; ++i) s.satelliteIds[i] = ids[i];
    CRecord r;
    r.FillFromSolution(kBase, kBase, s);
    int gps, glo, bds, gal;
    r.CountSatellitesBySystem(gps, glo, bds, gal);
    EXPECT_EQ(gps, 2);
    EXPECT_EQ(glo, 2);
    EXPECT_EQ(gal, 2);
    EXPECT_EQ(bds, 2);

    s.typeAndCount = (500 << 16) | 4;  // more than the 40 entries
    s.secondOfWeek = 2;
    for (int i = 0; i < 40; ++i) s.satelliteIds[i] = 5;
    r.FillFromSolution(kBase, kBase, s);
    r.CountSatellitesBySystem(gps, glo, bds, gal);
    EXPECT_EQ(gps, 40);
}

TEST(RecordCoordinates, PolarFormAndTexts) {
    mtest::FakeStationFile file("B", BLH(0.6, 0.15, 200), 0.0);
    CStation station;
    station.AttachObsFile(&file);
    const BLH at = station.GetApproxPosition();
    struct Case {
        double n, e;
        double distance, azimuth;
        const char* azimuthText;
    };
    const Case cases[] = {
        {100, 0, 100, 0, "   0:00:00.00000"},
        {100, 100, std::sqrt(2.0) * 100, std::numbers::pi / 4, "  45:00:00.00000"},
        {-100, 100, std::sqrt(2.0) * 100, 3 * std::numbers::pi / 4, "  135:00:00.00000"},
        {-100, -100, std::sqrt(2.0) * 100, -3 * std::numbers::pi / 4, "  225:00:00.00000"},
        {100, -100, std::sqrt(2.0) * 100, -std::numbers::pi / 4, "  315:00:00.00000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.e));
        const XYZ vector = NeuToXyz(at, XYZ(c.n, c.e, 0));
        const auto r = MakeRecord(4, 2244, 1, vector, 0, 0);
        double a, b, h;
        r->GetCoordinates(&station, a, b, h, kCoordPolar);
        EXPECT_NEAR(a, c.distance, 1e-6);
        EXPECT_NEAR(b, c.azimuth, 1e-9);
        EXPECT_NEAR(h, 0, 2e-3) << "the earth curves away by under a millimetre";
        std::string ta, tb, tc;
        r->FormatCoordinates(&station, ta, tb, tc, kCoordPolar);
        EXPECT_EQ(tb, c.azimuthText);
    }
}

TEST(RecordCoordinates, WithoutAStation) {
    const auto r = MakeRecord(4, 2244, 1, XYZ(4157177.0, 671230.0, 4774767.0), 0, 0);
    const BLH expected(r->GetVector());
    double a = 1, b = 1, c = 1;
    r->GetCoordinates(nullptr, a, b, c, kCoordGeodetic);
    EXPECT_EQ(a, expected.B);
    EXPECT_EQ(c, expected.H);
    for (int type : {kCoordLocal, kCoordPolar}) {
        r->GetCoordinates(nullptr, a, b, c, type);
        EXPECT_EQ(a, 0.0);
        EXPECT_EQ(b, 0.0);
        EXPECT_EQ(c, 0.0);
    }
    a = b = c = 7;
    r->GetCoordinates(nullptr, a, b, c, 5);
    EXPECT_EQ(a, 7);

    std::string ta = "x", tb = "y", tc = "z";
    r->FormatCoordinates(nullptr, ta, tb, tc, 5);
    EXPECT_EQ(ta + tb + tc, "xyz");
}

TEST(RecordCoordinates, GeodeticTextHasTenDecimalsOfDegrees) {
    // A vector taken as a position on the 45th parallel.
    XYZ p;
    p.FromBLH(BLH(std::numbers::pi / 4, 0.25, 12.5));
    const auto r = MakeRecord(4, 1, 1, p, 0, 0);
    std::string a, b, c;
    r->FormatCoordinates(nullptr, a, b, c, kCoordGeodetic);
    EXPECT_EQ(a, "45.0000000000");
    EXPECT_EQ(c, "    12.500");
    r->FormatCoordinates(nullptr, a, b, c, kCoordEcef);
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", p.X);
    EXPECT_EQ(a, text);
}

TEST(RecordSpeed, LocalSpeedTextsAtLatitudeAndLongitudeZero) {
    struct Case {
        int32_t vx, vy, vz;
        const char *north, *east, *up, *horizontal;
    };
    const Case cases[] = {
        {0, 0, 1000, "     1.000", "     0.000", "     0.000", "     1.000"},
        {1000, 0, 0, "     0.000", "     0.000", "     1.000", "     0.000"},
        {0, -2500, 0, "     0.000", "    -2.500", "     0.000", "     2.500"},
    };
    for (const Case& c : cases) {
        // Without a station the vector itself is the position: (a, 0, 0).
        auto s = mtest::Solution(4, 8, 1, 1, 0, 0, 0);
        s.speed[0] = c.vx;
        s.speed[1] = c.vy;
        s.speed[2] = c.vz;
        CRecord r;
        r.FillFromSolution(XYZ(), XYZ(), s);
        std::string n, e, u, h;
        r.FormatLocalSpeed(nullptr, n, e, u, h);
        EXPECT_EQ(n, c.north);
        EXPECT_EQ(e, c.east);
        EXPECT_EQ(u, c.up);
        EXPECT_EQ(h, c.horizontal);
        std::string x, y, z;
        r.FormatXyzSpeed(x, y, z);
        EXPECT_EQ(x.size(), 10u);
    }
}

}  // namespace

namespace {

TEST(RecordGeoid, LowersTheVectorsEndByTheAntennaOntoTheGeoid) {
    mtest::ScratchDir dir;
    const auto grid = dir / "plane.grd";
    mtest::WritePlaneGeoid(grid, 46, 7, 40, 2, 1);
    mtest::FakeStationFile file("B", BLH(48.78 * kDeg, 9.17 * kDeg, 320), 0.0);
    CStation start;
    start.AttachObsFile(&file);
    XYZ base;
    base.FromBLH(start.GetApproxPosition());
    const BLH rover(48.79 * kDeg, 9.18 * kDeg, 330.0);
    struct Case {
        std::string path;
        double expectedHeight;
    };
    const Case cases[] = {
        {grid.string(), 330.0 - 1.8 - mtest::PlaneGeoid(48.79, 9.18, 46, 7, 40, 2, 1)},
        {"", 330.0 - 1.8},
        {(dir / "missing.grd").string(), 330.0 - 1.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CRecord r;
        ASSERT_TRUE(r.FillFromSolution(base, base, mtest::Solution(4, 8, 2244, 5, rover.B, rover.L, rover.H)));
        r.SetAntennaHeight(1.8);
        const BLH positionBefore = r.GetPositionRecord();
        r.ApplyGeoid(&start, c.path);
        const BLH end(base + r.GetVector());
        EXPECT_NEAR(end.B, rover.B, 1e-12);
        EXPECT_NEAR(end.L, rover.L, 1e-12);
        EXPECT_NEAR(end.H, c.expectedHeight, 1e-4);
        EXPECT_EQ(r.GetPositionRecord().H, positionBefore.H) << "the position is left for the track";
    }
}

}  // namespace

namespace {

// Grid coordinates from a station with known coordinates: known grid values
// are carried by the vector's grid offset, known geodetic ones are the
// base of the conversion.
TEST(RecordCoordinates, GridFromKnownStationCoordinates) {
    const mtest::KeepCoordSys keep;
    mtest::MakeLocalProject();  // a transverse Mercator grid is current
    mtest::FakeStationFile file("B", BLH(48.78 * kDeg, 9.17 * kDeg, 320), 1.5);
    CStation station;
    station.AttachObsFile(&file);
    XYZ base;
    base.FromBLH(station.GetPosition());
    const BLH roverAt(48.7805 * kDeg, 9.1712 * kDeg, 325);
    CRecord r;
    ASSERT_TRUE(r.FillFromSolution(base, base, mtest::Solution(4, 8, 2244, 5, roverAt.B, roverAt.L, roverAt.H)));

    NEH atStation, atRover;
    const BLH here = station.GetPosition();
    atStation.GeodeticToGrid(here.B, here.L, here.H);
    atRover.GeodeticToGrid(roverAt.B, roverAt.L, roverAt.H);
    const NEH shift = atRover - atStation;

    struct Case {
        int kind;
        NEH expected;
    };
    const NEH known(5400000.0, 600000.0, 100.0);
    const Case cases[] = {
        {-1, atRover},
        {kKnownNEH, NEH(known.N + shift.N, known.E + shift.E, known.H + shift.H + 1.5)},
        {kKnownNE, NEH(known.N + shift.N, known.E + shift.E, here.H + shift.H + 1.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        if (c.kind >= 0) {
            station.SetKnownRecord(c.kind, known.N, 0, known.E, 0, known.H, 0);
            station.SetKnownActive(1);
        }
        double n, e, h;
        r.GetCoordinates(&station, n, e, h, kCoordGrid);
        EXPECT_NEAR(n, c.expected.N, 5e-3);
        EXPECT_NEAR(e, c.expected.E, 5e-3);
        EXPECT_NEAR(h, c.expected.H, 5e-3);
    }

    // Known geodetic coordinates: the grid of their point raised by the
    // antenna height and moved by the vector.
    station.SetKnownRecord(kKnownBLH, 48.7801 * kDeg, 0, 9.1701 * kDeg, 0, 330, 0);
    XYZ from;
    from.FromBLH(BLH(48.7801 * kDeg, 9.1701 * kDeg, 331.5));
    const BLH end(from + r.GetVector());
    NEH expected;
    expected.GeodeticToGrid(end.B, end.L, end.H);
    double n, e, h;
    r.GetCoordinates(&station, n, e, h, kCoordGrid);
    EXPECT_NEAR(n, expected.N, 1e-6);
    EXPECT_NEAR(h, expected.H, 1e-6);
}

}  // namespace
