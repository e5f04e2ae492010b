// Result rows and residual records handed to the caller, checked field by
// field; ground marks against GeographicLib.
#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>
#include <cstring>
#include <memory>
#include <numbers>

#include "SolutionOutput.h"
#include "StaticSolve.h"

namespace basalt {
namespace {

// Two antenna positions about 12 km apart near Wuhan (ECEF, m).
const double kBase[3] = {-2267749.0, 5009154.0, 3221290.0};
const double kRover[3] = {-2275102.0, 5001720.0, 3226905.0};

MATRIX Covariance()
{
    MATRIX c(4, 4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) c[i][j] = 10.0 * i + j + 1.0;   // (i, j) told apart by value
    return c;
}

void AddRow(CStaticSolve& s, int type, double ratio, double sigma)
{
    s.AddResultRow(type, 1.512, 2.034, kBase[0], kBase[1], kBase[2], kRover[0], kRover[1], kRover[2], ratio, sigma,
                   6, 3, Covariance());
}

struct Mark {
    double lat, lon, h, x, y, z;
};

Mark GeographicLibMark(const double* antenna, double antennaHeight)
{
    const GeographicLib::Geocentric& wgs84 = GeographicLib::Geocentric::WGS84();
    Mark m{};
    wgs84.Reverse(antenna[0], antenna[1], antenna[2], m.lat, m.lon, m.h);
    m.h -= antennaHeight;
    wgs84.Forward(m.lat, m.lon, m.h, m.x, m.y, m.z);
    m.lat *= std::numbers::pi / 180.0;
    m.lon *= std::numbers::pi / 180.0;
    return m;
}

TEST(SolutionOutput, ResultRowHoldsTheRoverMarkBaselineAndPositionBlock)
{
    auto s = std::make_unique<CStaticSolve>();
    AddRow(*s, 3, -1.0, 0.0123);
    ASSERT_EQ(s->results.size(), 1u);
    const tag_ServerResult& row = s->results[0];
    const Mark base = GeographicLibMark(kBase, 1.512);
    const Mark rover = GeographicLibMark(kRover, 2.034);

    EXPECT_EQ(row.solutionType, 3);
    EXPECT_EQ(row.ratioX10, -10);
    EXPECT_EQ(row.rejectedPct, 3);
    EXPECT_EQ(row.iterations, 6);
    EXPECT_NEAR(row.roverLatRad, rover.lat, 1e-11);
    EXPECT_NEAR(row.roverLonRad, rover.lon, 1e-11);
    EXPECT_NEAR(row.roverHeightM, rover.h, 1e-4);
    EXPECT_EQ(row.rmsM, 0.0123);
    EXPECT_NEAR(row.dXyzM[0], rover.x - base.x, 1e-4);
    EXPECT_NEAR(row.dXyzM[1], rover.y - base.y, 1e-4);
    EXPECT_NEAR(row.dXyzM[2], rover.z - base.z, 1e-4);
    EXPECT_EQ(row.varXyz[0], 1.0);
    EXPECT_EQ(row.varXyz[1], 12.0);
    EXPECT_EQ(row.varXyz[2], 23.0);
    EXPECT_EQ(row.covXY, 2.0);
    EXPECT_EQ(row.covYZ, 13.0);
    EXPECT_EQ(row.covXZ, 3.0);
    const uint8_t zeros[16] = {};
    EXPECT_EQ(row.unset0, 0);
    EXPECT_EQ(row.unset20, 0);
    EXPECT_EQ(std::memcmp(row.unset128, zeros, sizeof zeros), 0);

    EXPECT_THROW(s->AddResultRow(3, 0, 0, 1, 2, 3, 4, 5, 6, 1.0, 0.0, 1, 0, MATRIX(2, 3)), int);
    EXPECT_EQ(s->results.size(), 1u);
}

TEST(SolutionOutput, ARowOfTheSameTypeReplacesTheLastOne)
{
    struct Step { int type; double ratio; size_t rows; int lastRatioX10; };
    const Step steps[] = {
        {3, -1.0, 1, -10},   // float
        {3, -1.0, 1, -10},   // another float replaces it
        {5, 2.37, 2, 23},    // fixed follows the float
        {5, 99.9, 2, 999},   // a better fixed replaces the fixed
        {3, 0.0, 3, 0},      // a float after the fixed is new again
    };
    auto s = std::make_unique<CStaticSolve>();
    double sigma = 0.0;
    for (const Step& st : steps) {
        sigma += 0.001;
        AddRow(*s, st.type, st.ratio, sigma);
        ASSERT_EQ(s->results.size(), st.rows);
        EXPECT_EQ(s->results.back().solutionType, st.type);
        EXPECT_EQ(s->results.back().ratioX10, st.lastRatioX10);
        EXPECT_EQ(s->results.back().rmsM, sigma);
    }
    EXPECT_EQ(s->results[0].rmsM, 0.002);   // the second float row's values
}

TEST(SolutionOutput, NewResidualRecordStartsEmpty)
{
    struct Case { double t; int32_t ms; };
    // The tenth of a millisecond keeps 123.456 s (stored as 123455.99999...) at 123456 ms.
    const Case cases[] = {{123.456, 123456}, {0.0, 0}, {604799.999, 604799999}, {345600.0005, 345600000}};
    for (const Case& c : cases) {
        const auto r = NewResidualRecord(c.t);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->timeMs, c.ms) << c.t;
        EXPECT_EQ(r->recordSize, 556);
        EXPECT_EQ(r->hasResiduals, 0);
        EXPECT_EQ(r->satCount, 0);
        EXPECT_EQ(r->firstPresent, 0);
        EXPECT_EQ(r->secondPresent, 0);
        EXPECT_EQ(r->zero72, 0);
        for (int k = 0; k < 60; ++k) {
            EXPECT_EQ(r->sats[k], 0);
            EXPECT_EQ(r->firstMm[k], -32768);
            EXPECT_EQ(r->secondMm[k], -32768);
            EXPECT_EQ(r->thirdMm[k], -32768);
        }
    }
}

TEST(SolutionOutput, ResidualMarksFillTheNextSlotInMillimetres)
{
    struct Case { int sat; double first, second; bool added; int16_t firstMm, secondMm; };
    const Case cases[] = {
        {5, 3.0, 0.0, true, 3000, -32768},          // the largest mark, 3 m
        {40, -1.2345, 0.0021, true, -1234, 2},     // truncated toward zero
        {12, 0.0, 1e-21, false, -32768, -32768},  // both absent: no slot
        {300, 0.0, -0.5, true, -32768, -500},     // satellite index kept as its low byte
        {7, 45.0, -45.0, true, 30000, -30000},    // clamped
    };
    auto r = NewResidualRecord(100.0);
    int slot = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(AddResidualMarks(*r, c.sat, c.first, c.second), c.added) << c.sat;
        if (!c.added) continue;
        EXPECT_EQ(r->sats[slot], uint8_t(c.sat & 0xFF)) << c.sat;
        EXPECT_EQ(r->firstMm[slot], c.firstMm) << c.sat;
        EXPECT_EQ(r->secondMm[slot], c.secondMm) << c.sat;
        ++slot;
    }
    EXPECT_EQ(r->satCount, slot);
    EXPECT_EQ(r->hasResiduals, 4);
    EXPECT_EQ(r->firstPresent, 1);
    EXPECT_EQ(r->secondPresent, 1);
    EXPECT_EQ(r->thirdMm[0], -32768);

    auto onlyFirst = NewResidualRecord(100.0);
    ASSERT_TRUE(AddResidualMarks(*onlyFirst, 3, 0.01, 0.0));
    EXPECT_EQ(onlyFirst->firstPresent, 1);
    EXPECT_EQ(onlyFirst->secondPresent, 0);
}

TEST(SolutionOutput, ARecordHoldsAtMostSixtySatellites)
{
    auto r = NewResidualRecord(1.0);
    for (int sat = 1; sat <= 60; ++sat) ASSERT_TRUE(AddResidualMarks(*r, sat, 0.001 * sat, 0.0));
    EXPECT_FALSE(AddResidualMarks(*r, 61, 0.5, 0.5));
    EXPECT_EQ(r->satCount, 60);
    EXPECT_EQ(r->sats[59], 60);
    EXPECT_EQ(r->firstMm[59], 60);
    EXPECT_EQ(r->unset434[0], 0);   // nothing written past the series
}

}  // namespace
}  // namespace basalt
