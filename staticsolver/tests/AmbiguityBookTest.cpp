// Ambiguity rows and solution summaries of the baseline report, and the
// position series of a fixed solution. Ground marks are checked against
// GeographicLib.
#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "AmbiguityBook.h"
#include "PositionSeries.h"

namespace basalt {
namespace {

std::unique_ptr<tag_BaselineReport> NewReport() { return std::make_unique<tag_BaselineReport>(); }

// Diagonal variances at indexes 4.. (offset 4, as if a position and a
// troposphere block came first).
MATRIX InverseWithDiagonal(const std::vector<double>& diag, int offset)
{
    const int n = offset + int(diag.size());
    MATRIX m(n, n);
    m.Fill(0.0);
    for (size_t k = 0; k < diag.size(); ++k) m[offset + int(k)][offset + int(k)] = diag[k];
    return m;
}

struct TableRow {
    int sat, flag, best, second, bestInt;
    double value, sigma;
};

TableRow RowE(const tag_BaselineReport& r, int k)
{
    return {r.ambSat[k], r.ambFlag[k], r.ambBest[k], r.ambSecond[k], r.ambBestInt[k], r.ambFloat[k], r.ambSigma[k]};
}

TableRow RowD(const tag_BaselineReport& r, int k)
{
    return {r.amb5Sat[k], r.amb5Flag[k], r.amb5Best[k], r.amb5Second[k], r.amb5BestInt[k], r.amb5Float[k],
            r.amb5Sigma[k]};
}

void ExpectRow(const TableRow& got, const TableRow& want, const char* what)
{
    EXPECT_EQ(got.sat, want.sat) << what;
    EXPECT_EQ(got.flag, want.flag) << what;
    EXPECT_EQ(got.best, want.best) << what;
    EXPECT_EQ(got.second, want.second) << what;
    EXPECT_EQ(got.bestInt, want.bestInt) << what;
    EXPECT_EQ(got.value, want.value) << what;
    EXPECT_NEAR(got.sigma, want.sigma, 1e-15) << what;
}

// Two satellites; the second-carrier values follow the first in mode 4.
const int kSats[] = {5, 40};
const double kFloat[] = {2.6, -3.5, 10.2, 7.5};
const double kBest[] = {3.0, -4.0, 10.0, 7.0};
const double kSecond[] = {2.0, -3.0, 11.0, 8.0};
// The second-carrier rows of a satellite carry the flag of its first-carrier
// ambiguity; the flags given for them here differ to show that.
const int kFlags[] = {0, 1, 1, 0};
constexpr int kOffset = 4;
constexpr double kSigma = 2.0;

// Rounded floats (half away from zero): 3, -4, 10, 8. Variances 0.04, -0.01
// (taken as 0), 0.09, 0.25, times the solution sigma 2.
const TableRow kFirst[] = {{5, 0, 0, -1, 3, 2.6, 0.4}, {40, 1, 0, 1, -4, -3.5, 0.0}};
const TableRow kSecondCarrier[] = {{5, 0, 0, 1, 10, 10.2, 0.6}, {40, 1, -1, 0, 7, 7.5, 1.0}};

TEST(AmbiguityBook, RowsGoToTheTableOfTheMode)
{
    const MATRIX inverse = InverseWithDiagonal({0.04, -0.01, 0.09, 0.25}, kOffset);
    {
        auto r = NewReport();
        RecordAmbiguities(*r, 5, 2, kSats, kFloat, kBest, kSecond, kFlags, kOffset, kSigma, inverse);
        ASSERT_EQ(r->ambRows5, 2);
        EXPECT_EQ(r->ambRows, 0);
        EXPECT_EQ(r->ambLastKind, 0);
        for (int k = 0; k < 2; ++k) ExpectRow(RowD(*r, k), kFirst[k], "mode 5");
    }
    {
        auto r = NewReport();
        RecordAmbiguities(*r, 4, 2, kSats, kFloat, kBest, kSecond, kFlags, kOffset, kSigma, inverse);
        ASSERT_EQ(r->ambRows, 4);
        EXPECT_EQ(r->ambRows5, 0);
        EXPECT_EQ(r->ambLastKind, 4);
        for (int k = 0; k < 2; ++k) {
            ExpectRow(RowE(*r, 2 * k), kFirst[k], "mode 4 first carrier");
            ExpectRow(RowE(*r, 2 * k + 1), kSecondCarrier[k], "mode 4 second carrier");
        }
    }
    {
        auto r = NewReport();
        RecordAmbiguities(*r, 3, 2, kSats, kFloat, kBest, kSecond, kFlags, kOffset, kSigma, inverse);
        ASSERT_EQ(r->ambRows, 2);
        EXPECT_EQ(r->ambLastKind, 3);
        for (int k = 0; k < 2; ++k) ExpectRow(RowE(*r, k), kFirst[k], "mode 3");
    }
}

TEST(AmbiguityBook, FullTablesTakeNoFurtherRows)
{
    const MATRIX inverse = InverseWithDiagonal({0.04, -0.01, 0.09, 0.25}, kOffset);
    auto r = NewReport();
    r->ambRows = 599;
    r->ambRows5 = 300;
    RecordAmbiguities(*r, 4, 2, kSats, kFloat, kBest, kSecond, kFlags, kOffset, kSigma, inverse);
    EXPECT_EQ(r->ambRows, 600);
    ExpectRow(RowE(*r, 599), kFirst[0], "last row of table E");
    RecordAmbiguities(*r, 5, 2, kSats, kFloat, kBest, kSecond, kFlags, kOffset, kSigma, inverse);
    EXPECT_EQ(r->ambRows5, 300);
    EXPECT_EQ(r->amb5Sat[299], 0);
}

// The search hands its integers back through the decorrelation as doubles
// a hair off the whole number, above or below it and on either side of 0:
// each row names the whole number.
TEST(AmbiguityBook, CandidatesAHairOffTheirWholeNumberAreThatNumber)
{
    const int sats[] = {11, 20, 24, 28};
    const double floats[] = {15147.186, -15147.186, 13268.991, -6669.021};
    const double best[] = {15146.9999999997, -15147.0000000004, 13269.0000000002, -6668.9999999996};
    const double second[] = {15146.0000000003, -15145.9999999998, 13267.9999999999, -6670.0000000001};
    const int flags[] = {0, 0, 0, 0};
    const MATRIX inverse = InverseWithDiagonal({0.01, 0.01, 0.01, 0.01}, 0);
    auto r = NewReport();
    RecordAmbiguities(*r, 1, 4, sats, floats, best, second, flags, 0, 1.0, inverse);
    ASSERT_EQ(r->ambRows, 4);
    const int wantBest[] = {15147, -15147, 13269, -6669};
    const int wantSecondOffset[] = {-1, 1, -1, -1};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(r->ambBestInt[k], wantBest[k]) << sats[k];
        EXPECT_EQ(r->ambBest[k], 0) << sats[k] << ": the best candidate is the rounded float";
        EXPECT_EQ(r->ambSecond[k], wantSecondOffset[k]) << sats[k];
    }
}

TEST(AmbiguityBook, AVarianceOutsideTheMatrixIsASizeError)
{
    const MATRIX inverse = InverseWithDiagonal({0.04, -0.01}, kOffset);
    auto r = NewReport();
    EXPECT_THROW(RecordAmbiguities(*r, 4, 2, kSats, kFloat, kBest, kSecond, kFlags, kOffset, kSigma, inverse), int);
}

// Two antenna positions about 12 km apart near Wuhan (ECEF, m).
const Xyz kBaseAntenna{-2267749.0, 5009154.0, 3221290.0};
const Xyz kRoverAntenna{-2275102.0, 5001720.0, 3226905.0};

Xyz GeographicLibMark(const Xyz& antenna, double antennaHeight, double* lat, double* lon, double* h)
{
    const GeographicLib::Geocentric& wgs84 = GeographicLib::Geocentric::WGS84();
    wgs84.Reverse(antenna.x, antenna.y, antenna.z, *lat, *lon, *h);
    *h -= antennaHeight;
    Xyz mark;
    wgs84.Forward(*lat, *lon, *h, mark.x, mark.y, mark.z);
    *lat *= std::numbers::pi / 180.0;
    *lon *= std::numbers::pi / 180.0;
    return mark;
}

TEST(AmbiguityBook, SolutionRowHoldsMarksBaselineAndPositionBlock)
{
    MATRIX inverse(4, 4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) inverse[i][j] = 10.0 * i + j + 1.0;   // (i, j) told apart by value
    const StationAntennas antennas{kBaseAntenna, kRoverAntenna, 1.512, 2.034};

    double bLat, bLon, bH, rLat, rLon, rH;
    const Xyz base = GeographicLibMark(kBaseAntenna, 1.512, &bLat, &bLon, &bH);
    const Xyz rover = GeographicLibMark(kRoverAntenna, 2.034, &rLat, &rLon, &rH);

    auto r = NewReport();
    for (int kind = 1; kind <= 6; ++kind) RecordSolution(*r, kind, 9, 800 + kind, 7, 0.004, 0.012, antennas, inverse);
    ASSERT_EQ(r->summaryRows, 5);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(r->summaryKind[k], k + 1);
    EXPECT_EQ(r->summaryAccepted[4], 805);   // the sixth row was dropped

    const int k = 0;
    EXPECT_EQ(r->summarySats[k], 9);
    EXPECT_EQ(r->summaryAccepted[k], 801);
    EXPECT_EQ(r->summaryRejected[k], 7);
    EXPECT_EQ(r->summarySigma0M[k], 0.004);
    EXPECT_EQ(r->summaryTropoM[k], 0.012);
    const double mm = 1e-4;
    EXPECT_NEAR(r->summaryBaseX[k], base.x, mm);
    EXPECT_NEAR(r->summaryBaseY[k], base.y, mm);
    EXPECT_NEAR(r->summaryBaseZ[k], base.z, mm);
    EXPECT_NEAR(r->summaryRoverX[k], rover.x, mm);
    EXPECT_NEAR(r->summaryRoverY[k], rover.y, mm);
    EXPECT_NEAR(r->summaryRoverZ[k], rover.z, mm);
    EXPECT_NEAR(r->summaryBaseLat[k], bLat, 1e-11);
    EXPECT_NEAR(r->summaryBaseLon[k], bLon, 1e-11);
    EXPECT_NEAR(r->summaryBaseHeight[k], bH, mm);
    EXPECT_NEAR(r->summaryRoverLat[k], rLat, 1e-11);
    EXPECT_NEAR(r->summaryRoverLon[k], rLon, 1e-11);
    EXPECT_NEAR(r->summaryRoverHeight[k], rH, mm);
    EXPECT_NEAR(r->summaryDx[k], rover.x - base.x, mm);
    EXPECT_NEAR(r->summaryDy[k], rover.y - base.y, mm);
    EXPECT_NEAR(r->summaryDz[k], rover.z - base.z, mm);
    EXPECT_NEAR(r->summaryLength[k], std::hypot(rover.x - base.x, rover.y - base.y, rover.z - base.z), mm);
    EXPECT_EQ(r->summaryQXX[k], 1.0);
    EXPECT_EQ(r->summaryQXY[k], 2.0);
    EXPECT_EQ(r->summaryQXZ[k], 3.0);
    EXPECT_EQ(r->summaryQYY[k], 12.0);
    EXPECT_EQ(r->summaryQYZ[k], 13.0);
    EXPECT_EQ(r->summaryQZZ[k], 23.0);

    EXPECT_THROW(RecordSolution(*r, 1, 9, 1, 0, 0.0, 0.0, antennas, MATRIX(2, 2)), int);
}

// ---- Position series -----------------------------------------------------------

Xyz Displaced(const Xyz& p, double northM, double eastM, double upM)
{
    Blh g = XyzToBlh(p);
    const double cosLat = std::cos(g.lat);
    g.lat += northM / kWgs84A;
    g.lon += eastM / (kWgs84A * cosLat);
    g.h += upM;
    return BlhToXyz(g);
}

TEST(PositionSeries, JudgesEpochsAgainstTheBaselineThreshold)
{
    std::vector<tag_ServerPosition> rows(3);   // an old series is replaced
    PositionSeries series(kRoverAntenna, 10000.0, rows);
    EXPECT_TRUE(rows.empty());
    EXPECT_NEAR(series.ThresholdM(), 0.045, 1e-15);
    EXPECT_EQ(series.RejectedShare(), 1.0);

    struct Case { double north, east, up; bool accepted; };
    const Case cases[] = {
        {0.0, 0.0, 0.0899, true},  {0.0, 0.0, -0.0901, false},
        {0.0449, 0.0, 0.0, true},  {-0.0451, 0.0, 0.0, false},
        {0.0, -0.0449, 0.0, true}, {0.0, 0.0451, 0.0, false},
        {0.03, 0.03, 0.08, true},
    };
    int accepted = 0;
    for (const Case& c : cases) {
        const double t = 345600.0 + double(rows.size());
        EXPECT_EQ(series.AddEpoch(t, Displaced(kRoverAntenna, c.north, c.east, c.up), 0.003), c.accepted)
            << c.north << " " << c.east << " " << c.up;
        accepted += c.accepted;
        const tag_ServerPosition& row = rows.back();
        EXPECT_EQ(row.zero0, 0.0);
        EXPECT_EQ(row.timeS, t);
        EXPECT_NEAR(row.dLatRad * kWgs84A, c.north, 1e-6);
        EXPECT_NEAR(row.dLonRad * kWgs84A * std::cos(XyzToBlh(kRoverAntenna).lat), c.east, 1e-6);
        EXPECT_NEAR(row.dHeightM, c.up, 1e-6);
        EXPECT_EQ(row.rmsM, 0.003);
    }
    EXPECT_EQ(rows.size(), std::size(cases));
    EXPECT_EQ(series.Accepted(), accepted);
    EXPECT_EQ(series.Rejected(), int(std::size(cases)) - accepted);
    EXPECT_DOUBLE_EQ(series.RejectedShare(), 3.0 / 7.0);
}

TEST(PositionSeries, LongitudeDifferencesFoldAcrossTheAntimeridian)
{
    const Xyz solution = BlhToXyz({0.3, std::numbers::pi - 1e-9, 20.0});
    const Xyz epoch = BlhToXyz({0.3, -std::numbers::pi + 1e-9, 20.0});
    std::vector<tag_ServerPosition> rows;
    PositionSeries series(solution, 1000.0, rows);
    EXPECT_TRUE(series.AddEpoch(1.0, epoch, 0.0));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0].dLonRad, 2e-9, 1e-12);
}

}  // namespace
}  // namespace basalt
