// The multipath step of a fixed solution when one satellite's carriers
// drift: a static rover at the truth, seven satellites, one of them with
// both carriers missing its range by the same growing number of metres
// (as G08's on the GEONET pair at 12 degrees, 6 cm in eight minutes
// before the rover lost it). The step's position correction is the
// rover's offset from the truth.
#include "BridgeFixtures.h"
#include "CarrierMath.h"
#include "SolverHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
namespace multipath_low_satellite {

using kinra::BridgeSatReading;
using kinra::CBridgeSolver;
using kinra::kKindL1;
using kinra::kKindWl;
using kinra::kSpeedOfLight;
using kinra::Vec3;

constexpr int32_t kF1 = 1575420000;
constexpr int32_t kF2 = 1227600000;
const Vec3 kTruth{-3976219.188, 3382371.606, 3652511.143};

struct SkySat {
    int sat;
    double azDeg;
    double elDeg;
};

Vec3 SatellitePosition(const SkySat& s)
{
    const double lat = std::atan2(kTruth.z, std::hypot(kTruth.x, kTruth.y));
    const double lon = std::atan2(kTruth.y, kTruth.x);
    const Vec3 e{-std::sin(lon), std::cos(lon), 0.0};
    const Vec3 n{-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat)};
    const Vec3 u{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
    const double d = 2.2e7;
    const double az = s.azDeg * M_PI / 180.0;
    const double el = s.elDeg * M_PI / 180.0;
    const double ce = std::cos(el), se = std::sin(el), ca = std::cos(az), sa = std::sin(az);
    return Vec3{kTruth.x + d * (ce * sa * e.x + ce * ca * n.x + se * u.x),
                kTruth.y + d * (ce * sa * e.y + ce * ca * n.y + se * u.y),
                kTruth.z + d * (ce * sa * e.z + ce * ca * n.z + se * u.z)};
}

// A fixed satellite whose carriers miss its range by missM on both
// frequencies; the engine's ranges are modelled at the truth.
BridgeSatReading FixedReading(const SkySat& s, double missM)
{
    const Vec3 pos = SatellitePosition(s);
    const double rho = pos.Minus(kTruth).Norm();
    const int n1 = 700 + s.sat;
    const int n2 = 500 + s.sat;
    BridgeSatReading r;
    r.valid[0] = r.valid[1] = 1;
    r.carrier[0] = (rho + missM) * kF1 / kSpeedOfLight + n1;
    r.carrier[1] = (rho + missM) * kF2 / kSpeedOfLight + n2;
    r.code[0] = r.code[1] = rho;
    r.signal[0] = r.signal[1] = 45;
    r.fixed[kKindL1] = r.fixed[kKindWl] = 1;
    r.l1Value = n1;
    r.wlValue = n1 - n2;
    // The engine's weight of the satellite: sin² e + 0.3 cos² e.
    const double se = std::sin(s.elDeg * M_PI / 180.0);
    r.weight = se * se + 0.3 * (1.0 - se * se);
    r.stateWords[0] = static_cast<int>(s.elDeg);
    r.range = r.modelRange = rho;
    for (int k = 0; k < 3; ++k) {
        const double a = k == 0 ? kTruth.x - pos.x : (k == 1 ? kTruth.y - pos.y : kTruth.z - pos.z);
        r.lineOfSight[k] = a / rho;
    }
    return r;
}

// The largest offset of the step's position from the truth over eight
// minutes at 30 s, the drifting satellite's miss growing to driftM, after
// quietEpochs epochs at 30 s in which every carrier was clean.
double WorstOffset(const SkySat& drifting, double driftM, int quietEpochs = 0)
{
    const std::vector<SkySat> sky = {{1, 20.0, 62.0}, {2, 100.0, 54.0}, {3, 160.0, 41.0}, {4, 230.0, 53.0},
                                     {5, 300.0, 24.0}, {6, 60.0, 26.0},  drifting};
    ktest::Solver solver = ktest::NewSolver();
    CBridgeSolver& bridge = ktest::Ctx(solver).Bridge();
    ktest::FakeSatSource source;
    char log[8192] = {};
    bridge.SetSatSource(&source);
    for (const SkySat& s : sky) {
        bridge.SetCarriers(s.sat, kF1, kF2, 0);
        if (s.sat != 1)
            source.dd.emplace_back(s.sat, 1);
    }
    double worst = 0.0;
    const int epochs = 17;
    for (int k = -quietEpochs; k < epochs; ++k) {
        const double t = 2000.0 + 30.0 * k;
        const double miss = k > 0 ? driftM * k / (epochs - 1) : 0.0;
        for (const SkySat& s : sky)
            source.sats[s.sat] = FixedReading(s, s.sat == drifting.sat ? miss : 0.0);
        log[0] = '\0';
        bridge.AttachLog(log, sizeof log);
        if (bridge.CheckMultipath(t, kTruth, kTruth) != 1) {
            ADD_FAILURE() << "no correction at " << t << "\n" << log;
            return 1.0;
        }
        const kinra::CFloatAmbFilter& f = bridge.FloatFilter();
        const double offset = std::sqrt(f.GetDelta(0) * f.GetDelta(0) + f.GetDelta(1) * f.GetDelta(1) +
                                        f.GetDelta(2) * f.GetDelta(2));
        worst = std::max(worst, offset);
    }
    return worst;
}

// A satellite low in the sky whose carriers drift by 6 cm keeps the rover
// within half that of the truth: its own error states take up most of the
// drift (pulled to zero as hard as a high satellite's they passed 4 cm of
// it on). Clean carriers leave the rover where it is.
TEST(MultipathLowSatellite, ALowSatellitesDriftingCarriersStayInItsOwnErrorStates)
{
    struct Case {
        double elevationDeg;
        double driftM;
        double withinM;
    } cases[] = {{10.0, -0.06, 0.03}, {12.0, -0.06, 0.03}, {15.0, -0.06, 0.03}, {12.0, 0.0, 0.001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.elevationDeg << " degrees, drifting " << c.driftM * 100.0 << " cm");
        EXPECT_LT(WorstOffset({7, 250.0, c.elevationDeg}, c.driftM), c.withinM);
    }
}

// The states' age matters little: a satellite whose carriers begin to
// drift after seven or fifty minutes of clean epochs at 30 s moves the
// rover at most 3.5 mm farther than one whose states are new (the epoch a
// state long quiet takes to lose its count and be pulled loosely). With
// the noise of a high satellite on every state, the pulls of each clean
// epoch had piled up and held the low satellite's states so tight that the
// drift went into the position: at 12 degrees 25.8 mm from new states,
// 30.1 mm after 15 clean epochs, 33.9 mm after 100. Now, with each
// carrier weighed by its elevation and a quiet state pulled as one of full
// count from its first epoch: 12.0, 14.4 and 14.7 mm (10 degrees 9.1 to
// 11.4 mm, 15 degrees 16.2 to 19.4 mm).
TEST(MultipathLowSatellite, ADriftAfterCleanEpochsStaysInItsOwnErrorStates)
{
    for (const double elevationDeg : {10.0, 12.0, 15.0}) {
        const double fresh = WorstOffset({7, 250.0, elevationDeg}, -0.06);
        for (const int quiet : {15, 100}) {
            SCOPED_TRACE(testing::Message() << "at " << elevationDeg << " degrees after " << quiet << " clean epochs");
            EXPECT_LT(WorstOffset({7, 250.0, elevationDeg}, -0.06, quiet), fresh + 0.0035);
        }
    }
}

}  // namespace multipath_low_satellite
}  // namespace
