// A base epoch that the base check continues from the previous one (1 s
// before) and accepts, with satellites that it cannot continue: carriers
// that slipped apart, a satellite without earlier base carriers, carriers
// that moved by a fraction of a cycle. Each loses its carriers for the
// epoch, but none of that says that the rover's integers slipped: the held
// ambiguities are not put to the carrier test of the next rover epoch,
// which measures them against the step position. A whole-cycle slip on both
// carriers is carried into the integers; the other satellites are left
// alone.
#include "BaseEpochFixtures.h"
#include "EphemerisFixtures.h"
#include "SolverHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {
namespace checked_base_epoch {

using kinra::Vec3;
using ktest::BaseSat;
using ktest::kBaseCheckC;
using ktest::kBaseCheckF1;
using ktest::kBaseCheckF2;
using ktest::kBaseCheckStation;

constexpr double kToe = 388800.0;
constexpr double kFirstCount = 2.0e9;

// The base's code of a satellite at t: its modelled range.
double CodeAt(kinra::CSatModel& model, int sat, double t)
{
    Vec3 direction;
    double range = 0.0;
    EXPECT_TRUE(model.Store()->ComputeSatPosition(sat, kBaseCheckStation, t, 0.0, direction, range));
    return range;
}

// The satellite's modelled range change from t0 to t1 at the base, as the
// base check models it; the model keeps the range of t0 afterwards.
double RangeChange(kinra::CSatModel& model, int sat, double t0, double t1, double code)
{
    const double r0 = model.GetEntryValue(t0, sat);
    EXPECT_TRUE(model.Store(sat, t1, kBaseCheckStation, code));
    const double r1 = model.GetEntryValue(t1, sat);
    EXPECT_TRUE(model.Store(sat, t0, kBaseCheckStation, code));
    EXPECT_EQ(model.GetEntryValue(t0, sat), r0);
    return r1 - r0;
}

// The count of 1/256 cycle after a change of the base carrier by metres at
// frequency f: the base check takes the old minus the new count.
double CountAfter(double metres, int f)
{
    return std::round(kFirstCount - metres * f / kBaseCheckC * 256.0);
}

enum class Fault { None, SlippedApart, NoEarlierCarriers, MovedByAFraction, WholeCycles };

struct Case {
    int sat;
    Fault fault;
};

TEST(CheckedBaseEpoch, SatellitesItCannotContinueLoseTheirCarriersButNotTheirIntegers)
{
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    kinra::CRtkEngine& engine = ctx.EngineA();
    kinra::CSatModel& model = *engine.GetSatModel();
    const Case cases[] = {
        {3, Fault::None},
        {6, Fault::None},
        {9, Fault::None},
        {12, Fault::None},
        {15, Fault::None},
        {18, Fault::None},
        {21, Fault::SlippedApart},
        {24, Fault::NoEarlierCarriers},
        {27, Fault::MovedByAFraction},
        {30, Fault::WholeCycles},
    };
    for (const Case& c : cases) {
        const kinra::BroadcastEphemeris e = ktest::KeplerRecord(c.sat, kToe);
        ASSERT_EQ(ctx.AddEphemeris(reinterpret_cast<const uint8_t*>(&e)), 1) << c.sat;
    }
    model.SetBaseReference(kBaseCheckStation.x, kBaseCheckStation.y, kBaseCheckStation.z);
    // A base that stands: the rover's first epoch has taken its position.
    model.ClearBaseOffset();

    // The previous base epoch: every satellite but the one without earlier
    // carriers; it cannot be continued from further back.
    const double t0 = kToe + 60.0;
    const double t1 = t0 + 1.0;
    std::vector<BaseSat> first;
    for (const Case& c : cases) {
        if (c.fault != Fault::NoEarlierCarriers)
            first.push_back({c.sat, {kFirstCount, kFirstCount}, CodeAt(model, c.sat, t0)});
    }
    EXPECT_EQ(engine.CheckBaseCorrection(false, ktest::BaseCheckRecord(t0, first)), 0);

    std::vector<BaseSat> second;
    for (const Case& c : cases) {
        const double code = CodeAt(model, c.sat, t0);
        const double d = c.fault == Fault::NoEarlierCarriers ? 0.0 : RangeChange(model, c.sat, t0, t1, code);
        BaseSat b{c.sat, {CountAfter(d, kBaseCheckF1), CountAfter(d, kBaseCheckF2)}, code + d};
        if (c.fault == Fault::SlippedApart)
            b.carrier[0] -= 7 * 256.0;
        if (c.fault == Fault::WholeCycles) {
            b.carrier[0] -= 9 * 256.0;
            b.carrier[1] -= 7 * 256.0;
        }
        if (c.fault == Fault::MovedByAFraction) {
            b.carrier[0] = CountAfter(d + 0.05, kBaseCheckF1);
            b.carrier[1] = CountAfter(d + 0.05, kBaseCheckF2);
        }
        second.push_back(b);
        kinra::RtkSatState& s = *engine.GetOrCreateSatState(c.sat);
        s.inUse = 1;
        s.hasFreq[0] = s.hasFreq[1] = 1;
        s.l1AmbValid = s.wlAmbValid = 1;
        s.ambL1 = 1000.0;
        s.ambWL = 3.0;
    }
    const int good = engine.CheckBaseCorrection(false, ktest::BaseCheckRecord(t1, second));
    EXPECT_EQ(good, 6) << "the six satellites that continue carry the base clock";

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "G" << c.sat);
        kinra::RtkSatState& s = *engine.FindSatState(c.sat);
        const int lost = c.fault == Fault::None || c.fault == Fault::WholeCycles ? 0 : 1;
        EXPECT_EQ(s.hasFreq[0], 1 - lost);
        EXPECT_EQ(s.hasFreq[1], 1 - lost);
        EXPECT_EQ(s.baseCarrierLost, c.fault == Fault::SlippedApart || c.fault == Fault::MovedByAFraction ? 3 : 0)
            << "only carriers that jumped in this base epoch leave its rover epoch";
        EXPECT_EQ(s.l1CheckDue, 0);
        EXPECT_EQ(s.wlCheckDue, 0);
        // Whole cycles that slipped on both carriers alike are carried into
        // the integers, which stay valid.
        EXPECT_EQ(s.carrierOffset[0], c.fault == Fault::WholeCycles ? 9 : 0);
        EXPECT_EQ(s.carrierOffset[1], c.fault == Fault::WholeCycles ? 7 : 0);
        ktest::ExpectHeldIntegersStayAtAStepPositionOff(s);
    }
}

}  // namespace checked_base_epoch
}  // namespace
