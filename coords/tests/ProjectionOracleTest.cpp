// Projection types 0, 2 and 14 against PROJ (tmerc, utm, tmerc with k = 1),
// whose values sit in tests/fixtures/projection_cases.csv (regenerate with
// tests/fixtures/make_fixtures.py).
#include <gtest/gtest.h>

#include <cmath>

#include "CoordsTestSupport.h"
#include "coords/Utm.h"
#include "core/Coordinates.h"

namespace {

using coordstest::kDeg;
using coordstest::ProjectionCase;

double OffsetDeg(const ProjectionCase& c) {
    const double cm = c.type == 2 ? c.zone * 6 - 183 : c.lon0Deg;
    return std::fabs(c.lonDeg - cm);
}

// The series are truncated, so their error grows with the distance from the
// central meridian. Within ±3° types 0 and 2 hold 0.1 mm. The type-14 series
// stop at the fifth power of the longitude difference: 0.1 mm holds to
// ±2.25°, and at ±3° the forward reaches 0.11 mm and the inverse 0.4 mm.
struct Tolerance {
    double forwardM, inverseM;
};

Tolerance TolFor(const ProjectionCase& c) {
    const double off = OffsetDeg(c) - 1e-9;
    if (c.type == 14) {
        if (off <= 2.25) return {1e-4, 1e-4};
        if (off <= 3) return {1.5e-4, 5e-4};
        if (off <= 6) return {0.02, 0.06};
        return {0.25, 1.0};
    }
    if (off <= 3) return {1e-4, 1e-4};
    if (off <= 6) return {1e-3, 1e-3};
    return {0.01, 0.02};
}

class ProjectionOracle : public ::testing::Test {
protected:
    const std::vector<ProjectionCase> cases_ = coordstest::ReadProjectionCases();
};

TEST_F(ProjectionOracle, TablesCoverEveryTypeAndBothDistances) {
    int near[3] = {}, far[3] = {};
    for (const ProjectionCase& c : cases_) {
        const int slot = c.type == 0 ? 0 : c.type == 2 ? 1 : 2;
        (OffsetDeg(c) <= 3 ? near : far)[slot]++;
    }
    EXPECT_GT(near[0], 20);
    EXPECT_GT(far[0], 20);
    EXPECT_GT(near[1], 10);
    EXPECT_GT(near[2], 20);
    EXPECT_GT(far[2], 20);
}

TEST_F(ProjectionOracle, GeodeticToGridMatchesProj) {
    for (const ProjectionCase& c : cases_) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " lat " << c.latDeg << " lon "
                                        << c.lonDeg << " lon0 " << c.lon0Deg << " zone " << c.zone);
        coordstest::MakeCurrent(c);
        NEH g;
        g.GeodeticToGrid(c.latDeg * kDeg, c.lonDeg * kDeg, 12.5);
        const double tol = TolFor(c).forwardM;
        EXPECT_NEAR(g.N, c.northM, tol);
        EXPECT_NEAR(g.E, c.eastM, tol);
        EXPECT_EQ(g.H, 12.5);
    }
}

// The inverse of PROJ's grid values must land on the starting point.
TEST_F(ProjectionOracle, GridToGeodeticOfProjValuesGivesThePoint) {
    for (const ProjectionCase& c : cases_) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " lat " << c.latDeg << " lon "
                                        << c.lonDeg << " lon0 " << c.lon0Deg << " zone " << c.zone);
        coordstest::MakeCurrent(c);
        BLH p(9, 9, 9);
        p.GridToGeodetic(NEH(c.northM, c.eastM, -3.25));
        EXPECT_LT(coordstest::GroundDistanceM(c.latDeg * kDeg, c.lonDeg * kDeg, p.B, p.L),
                  TolFor(c).inverseM);
        EXPECT_EQ(p.H, -3.25);
    }
}

TEST_F(ProjectionOracle, RoundTripReturnsThePoint) {
    for (const ProjectionCase& c : cases_) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " lat " << c.latDeg << " lon "
                                        << c.lonDeg << " lon0 " << c.lon0Deg << " zone " << c.zone);
        coordstest::MakeCurrent(c);
        NEH g;
        g.GeodeticToGrid(c.latDeg * kDeg, c.lonDeg * kDeg, 0.0);
        BLH p;
        p.GridToGeodetic(g);
        EXPECT_LT(coordstest::GroundDistanceM(c.latDeg * kDeg, c.lonDeg * kDeg, p.B, p.L),
                  TolFor(c).inverseM);
    }
}

// With no zone given the forward picks the zone PROJ was asked for, the
// Norway and Svalbard exceptions included, and lands on PROJ's values.
TEST_F(ProjectionOracle, UtmAutomaticZoneMatchesProj) {
    for (const ProjectionCase& c : cases_) {
        if (c.type != 2) continue;
        SCOPED_TRACE(testing::Message() << "lat " << c.latDeg << " lon " << c.lonDeg);
        coordstest::MakeCurrent(c);
        ASSERT_EQ(UtmSetup(c.a, 1 / c.rf, 0, 0, 0, c.falseNorthing, 0), 0u);
        int32_t zone = -1;
        double e = 0, n = 0;
        EXPECT_EQ(GeodeticToUtm(c.latDeg * kDeg, c.lonDeg * kDeg, &zone, nullptr, &e, &n), 0u);
        EXPECT_EQ(zone, c.zone);
        EXPECT_NEAR(e, c.eastM, TolFor(c).forwardM);
        EXPECT_NEAR(n, c.northM, TolFor(c).forwardM);
    }
}

}  // namespace
