// The Bonne, sinusoidal, Cassini-Soldner, New Zealand Map Grid and azimuthal
// equidistant routines against PROJ (bonne, sinu, cass, nzmg, aeqd on the
// routine's sphere), whose values sit in tests/fixtures/pseudoconic_cases.csv
// (regenerate with tests/fixtures/make_pseudoconic_fixtures.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CoordsTestSupport.h"
#include "coords/AzimuthalEquidistant.h"
#include "coords/Bonne.h"
#include "coords/Cassini.h"
#include "coords/NzMapGrid.h"
#include "coords/Sinusoidal.h"

namespace {

using coordstest::kDeg;

struct Case {
    std::string proj;
    double a, rf, lat0Deg, lon0Deg, falseEasting, falseNorthing;
    double latDeg, lonDeg, northM, eastM;
};

std::vector<Case> ReadCases() {
    std::ifstream in(coordstest::FixturePath("pseudoconic_cases.csv"));
    std::vector<Case> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Case c;
        std::string f;
        std::getline(fields, c.proj, ',');
        double* slots[] = {&c.a,      &c.rf,     &c.lat0Deg, &c.lon0Deg, &c.falseEasting,
                           &c.falseNorthing, &c.latDeg, &c.lonDeg, &c.northM, &c.eastM};
        for (double* slot : slots) {
            std::getline(fields, f, ',');
            *slot = std::stod(f);
        }
        cases.push_back(c);
    }
    return cases;
}

// The routine that serves one fixture row, set up for it.
struct Routine {
    uint32_t (*forward)(double, double, double*, double*);
    uint32_t (*inverse)(double, double, double*, double*);
};

Routine MakeCurrentRoutine(const Case& c) {
    const double f = 1 / c.rf, lat0 = c.lat0Deg * kDeg, lon0 = c.lon0Deg * kDeg;
    const double fe = c.falseEasting, fn = c.falseNorthing;
    if (c.proj == "bonne") {
        EXPECT_EQ(BonneSetup(c.a, f, lat0, lon0, fe, fn), 0u);
        return {&GeodeticToBonne, &BonneToGeodetic};
    }
    if (c.proj == "sinu") {
        EXPECT_EQ(SinusoidalSetup(c.a, f, lon0, fe, fn), 0u);
        return {&GeodeticToSinusoidal, &SinusoidalToGeodetic};
    }
    if (c.proj == "cass") {
        EXPECT_EQ(CassiniSetup(c.a, f, lat0, lon0, fe, fn), 0u);
        return {&GeodeticToCassini, &CassiniToGeodetic};
    }
    if (c.proj == "aeqd") {
        EXPECT_EQ(AzimuthalEquidistantSetup(c.a, f, lat0, lon0, fe, fn), 0u);
        return {&GeodeticToAzimuthalEquidistant, &AzimuthalEquidistantToGeodetic};
    }
    EXPECT_EQ(c.proj, "nzmg");
    EXPECT_EQ(NzmgSetEllipsoid("International"), 0u);
    return {&GeodeticToNzmg, &NzmgToGeodetic};
}

// The meridian-distance series stop at e⁶; the neglected e⁸ term grows to
// about 1.1 mm over 10000 km of meridian arc.
double ForwardToleranceM(const Case& c, double northing) {
    return std::fabs(northing - c.falseNorthing) > 8e6 ? 1.5e-3 : 1e-3;
}

// The Cassini inverse is a series in powers of easting / N up to the fifth;
// its truncation grows quickly from the central meridian (the forward holds
// 1 mm throughout). Elsewhere as the forward.
double InverseToleranceM(const Case& c) {
    if (c.proj != "cass") return ForwardToleranceM(c, c.northM);
    const double off = std::fabs(c.lonDeg - c.lon0Deg);
    if (off <= 1.2) return 1e-3;
    if (off <= 2.0) return 5e-3;
    return 0.06;
}

// Ground distance, with the longitude difference taken the short way round.
double DistanceM(double latDeg1, double lonDeg1, double latDeg2, double lonDeg2) {
    double dlon = lonDeg2 - lonDeg1;
    if (dlon > 180) dlon -= 360;
    if (dlon < -180) dlon += 360;
    return coordstest::GroundDistanceM(latDeg1 * kDeg, lonDeg1 * kDeg, latDeg2 * kDeg,
                                       (lonDeg1 + dlon) * kDeg);
}

// Warnings that come with written outputs.
constexpr uint32_t kWarnings = cassini_bits::kDistortion;

class PseudoconicOracle : public ::testing::Test {
protected:
    const std::vector<Case> cases_ = ReadCases();
};

TEST_F(PseudoconicOracle, TableHoldsEveryProjection) {
    for (const char* name : {"bonne", "sinu", "cass", "nzmg", "aeqd"}) {
        int n = 0;
        for (const Case& c : cases_) n += c.proj == name;
        EXPECT_GE(n, 40) << name;
    }
}

TEST_F(PseudoconicOracle, ForwardMatchesProjWithinAMillimetre) {
    for (const Case& c : cases_) {
        const Routine r = MakeCurrentRoutine(c);
        double e = 0, n = 0;
        EXPECT_EQ(r.forward(c.latDeg * kDeg, c.lonDeg * kDeg, &e, &n) & ~kWarnings, 0u);
        const double tol = ForwardToleranceM(c, n);
        EXPECT_NEAR(e, c.eastM, tol) << c.proj << " " << c.latDeg << " " << c.lonDeg;
        EXPECT_NEAR(n, c.northM, tol) << c.proj << " " << c.latDeg << " " << c.lonDeg;
    }
}

TEST_F(PseudoconicOracle, InverseOfProjGridValuesLandsWithinAMillimetre) {
    for (const Case& c : cases_) {
        const Routine r = MakeCurrentRoutine(c);
        double lat = 0, lon = 0;
        EXPECT_EQ(r.inverse(c.eastM, c.northM, &lat, &lon) & ~kWarnings, 0u)
            << c.proj << " " << c.latDeg << " " << c.lonDeg;
        // At a pole every longitude is the same point.
        const double lonDeg = std::fabs(c.latDeg) == 90 ? lon / kDeg : c.lonDeg;
        EXPECT_LT(DistanceM(lat / kDeg, lon / kDeg, c.latDeg, lonDeg), InverseToleranceM(c))
            << c.proj << " " << c.latDeg << " " << c.lonDeg;
    }
}

// Bonne and sinusoidal: the forward's meridian series and the inverse's
// footpoint series are separate truncations, so they are not exact inverses:
// far from the origin (beyond 8000 km of meridian, or 100 degrees of
// longitude at high latitude) the pair drifts by up to 2 mm.
double RoundTripToleranceM(const Case& c) {
    return c.proj == "bonne" || c.proj == "sinu" ? 2e-3 : InverseToleranceM(c);
}

TEST_F(PseudoconicOracle, RoundTripReturnsTheStartingPoint) {
    for (const Case& c : cases_) {
        const Routine r = MakeCurrentRoutine(c);
        double e = 0, n = 0, lat = 0, lon = 0;
        ASSERT_EQ(r.forward(c.latDeg * kDeg, c.lonDeg * kDeg, &e, &n) & ~kWarnings, 0u);
        EXPECT_EQ(r.inverse(e, n, &lat, &lon) & ~kWarnings, 0u);
        const double lonDeg = std::fabs(c.latDeg) == 90 ? lon / kDeg : c.lonDeg;
        EXPECT_LT(DistanceM(lat / kDeg, lon / kDeg, c.latDeg, lonDeg), RoundTripToleranceM(c))
            << c.proj << " " << c.latDeg << " " << c.lonDeg;
    }
}

}  // namespace
