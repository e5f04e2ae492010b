// A base epoch that the base check continues from the previous one (1 s
// before) and accepts, with satellites that it cannot continue: carriers
// that slipped apart, a satellite without earlier base carriers, carriers
// that moved by a fraction of a cycle. Each loses its carriers for the
// epoch, but none of that says that the rover's integers slipped: the held
// ambiguities are not put to the carrier test of the next rover epoch,
// which measures them against the step position. A whole-cycle slip on both
// carriers is carried into the integers; the other satellites are left
// alone.
#include "EphemerisFixtures.h"
#include "SolverHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {
namespace checked_base_epoch {

using kinra::Vec3;

const Vec3 kBase{-3749943.5172, 3683398.2394, 3600629.5295};
constexpr double kToe = 388800.0;
constexpr double kC = 299792458.0;
constexpr int kF1 = 1575420000;
constexpr int kF2 = 1227600000;
constexpr double kFirstCount = 2.0e9;

// One satellite of a base record: its carriers (1/256 cycle) and code.
struct BaseSat {
    int sat;
    double carrier[2];
    double code;
};

tag_RtkEpoch_V3 BaseRecord(double t, const std::vector<BaseSat>& sats)
{
    tag_RtkEpoch_V3 r{};
    r.msgId = 918;
    r.timeOfWeekS = t;
    r.timeMs = static_cast<int32_t>(std::lround(t * 1000.0));
    for (int k = 0; k < 3; ++k)
        r.basePosM[k] = k == 0 ? kBase.x : (k == 1 ? kBase.y : kBase.z);
    for (const BaseSat& b : sats) {
        const int i = r.satCount++;
        r.satId[i] = static_cast<uint8_t>(b.sat);
        for (int f = 0; f < 2; ++f) {
            r.sigFlags[f][i] = 1;
            r.code[f][i] = b.code;
            r.carrier[f][i] = b.carrier[f];
        }
    }
    return r;
}

// The base's code of a satellite at t: its modelled range.
double CodeAt(kinra::CSatModel& model, int sat, double t)
{
    Vec3 direction;
    double range = 0.0;
    EXPECT_TRUE(model.Store()->ComputeSatPosition(sat, kBase, t, 0.0, direction, range));
    return range;
}

// The satellite's modelled range change from t0 to t1 at the base, as the
// base check models it; the model keeps the range of t0 afterwards.
double RangeChange(kinra::CSatModel& model, int sat, double t0, double t1, double code)
{
    const double r0 = model.GetEntryValue(t0, sat);
    EXPECT_TRUE(model.Store(sat, t1, kBase, code));
    const double r1 = model.GetEntryValue(t1, sat);
    EXPECT_TRUE(model.Store(sat, t0, kBase, code));
    EXPECT_EQ(model.GetEntryValue(t0, sat), r0);
    return r1 - r0;
}

// The count of 1/256 cycle after a change of the base carrier by metres at
// frequency f: the base check takes the old minus the new count.
double CountAfter(double metres, int f)
{
    return std::round(kFirstCount - metres * f / kC * 256.0);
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
    model.SetBaseReference(kBase.x, kBase.y, kBase.z);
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
    EXPECT_EQ(engine.CheckBaseCorrection(false, BaseRecord(t0, first)), 0);

    std::vector<BaseSat> second;
    for (const Case& c : cases) {
        const double code = CodeAt(model, c.sat, t0);
        const double d = c.fault == Fault::NoEarlierCarriers ? 0.0 : RangeChange(model, c.sat, t0, t1, code);
        BaseSat b{c.sat, {CountAfter(d, kF1), CountAfter(d, kF2)}, code + d};
        if (c.fault == Fault::SlippedApart)
            b.carrier[0] -= 7 * 256.0;
        if (c.fault == Fault::WholeCycles) {
            b.carrier[0] -= 9 * 256.0;
            b.carrier[1] -= 7 * 256.0;
        }
        if (c.fault == Fault::MovedByAFraction) {
            b.carrier[0] = CountAfter(d + 0.05, kF1);
            b.carrier[1] = CountAfter(d + 0.05, kF2);
        }
        second.push_back(b);
        kinra::RtkSatState& s = *engine.GetOrCreateSatState(c.sat);
        s.inUse = 1;
        s.hasFreq[0] = s.hasFreq[1] = 1;
        s.l1AmbValid = s.wlAmbValid = 1;
        s.ambL1 = 1000.0;
        s.ambWL = 3.0;
    }
    const int good = engine.CheckBaseCorrection(false, BaseRecord(t1, second));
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
        // The next rover epoch's carrier test, with the step position 12 cm
        // off along this double difference: the held integers stay.
        const double range = 3440.0;
        const double l1 = s.ambL1 + range * kF1 / kC;
        const double l2 = (s.ambL1 - s.ambWL) + range * kF2 / kC;
        s.CheckCarrierSlip(l1, l2, 0.0, kF1, kF2, 0, range + 0.12, 0.0);
        EXPECT_EQ(s.l1AmbValid, 1);
        EXPECT_EQ(s.wlAmbValid, 1);
    }
}

}  // namespace checked_base_epoch
}  // namespace
