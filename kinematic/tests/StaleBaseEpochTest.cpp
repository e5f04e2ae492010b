// A base epoch 20 s or more after the last base epoch of its system (a
// reference station logging every 30 s): the base check cannot continue
// its carriers. They stay out of the epoch, but nothing says that they
// slipped, so the fixed ambiguities are not put to the carrier test of the
// next rover epoch. That test measures a fixed double difference against
// the range at the step position, which over 30 s can lie 10 to 20 cm off:
// on the GEONET pair at 00:20:00 it dropped G19's good integers.
#include "EphemerisFixtures.h"
#include "SolverHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace {
namespace stale_base_epoch {

using kinra::Vec3;

const Vec3 kBase{-3749943.5172, 3683398.2394, 3600629.5295};
constexpr double kToe = 388800.0;
constexpr double kC = 299792458.0;
constexpr int kF1 = 1575420000;
constexpr int kF2 = 1227600000;

// A base record of GPS satellites at t with both carriers and codes.
tag_RtkEpoch_V3 BaseRecord(double t, std::initializer_list<int> sats)
{
    tag_RtkEpoch_V3 r{};
    r.msgId = 918;
    r.timeOfWeekS = t;
    r.timeMs = static_cast<int32_t>(std::lround(t * 1000.0));
    for (int k = 0; k < 3; ++k)
        r.basePosM[k] = k == 0 ? kBase.x : (k == 1 ? kBase.y : kBase.z);
    for (int sat : sats) {
        const int i = r.satCount++;
        r.satId[i] = static_cast<uint8_t>(sat);
        for (int f = 0; f < 2; ++f) {
            r.sigFlags[f][i] = 1;
            r.code[f][i] = 2.2e7 + 1000.0 * sat;
            r.carrier[f][i] = 1.0e6 + 256.0 * sat;
        }
    }
    return r;
}

TEST(StaleBaseEpoch, KeepsItsCarriersOutButPutsNoFixedAmbiguityToTheCarrierTest)
{
    for (const double interval : {20.0, 30.0, 60.0, 3600.0}) {
        SCOPED_TRACE(testing::Message() << "base epochs " << interval << " s apart");
        ktest::Solver solver = ktest::NewSolver();
        kinra::CRtkContext& ctx = ktest::Ctx(solver);
        kinra::CRtkEngine& engine = ctx.EngineA();
        kinra::CSatModel& model = *engine.GetSatModel();
        for (int sat : {9, 12, 15}) {
            const kinra::BroadcastEphemeris e = ktest::KeplerRecord(sat, kToe);
            ASSERT_EQ(ctx.AddEphemeris(reinterpret_cast<const uint8_t*>(&e)), 1) << sat;
        }
        model.SetBaseReference(kBase.x, kBase.y, kBase.z);
        const double previous = kToe + 60.0;
        model.SetSystemTime(0, static_cast<int>(std::lround(previous * 1000.0)));
        for (int sat : {9, 12, 15}) {
            kinra::RtkSatState& s = *engine.GetOrCreateSatState(sat);
            s.inUse = 1;
            s.hasFreq[0] = s.hasFreq[1] = 1;
            s.l1AmbValid = s.wlAmbValid = 1;
            s.ambL1 = 1000.0;
            s.ambWL = 3.0;
        }

        EXPECT_EQ(engine.CheckBaseCorrection(false, BaseRecord(previous + interval, {9, 12, 15})), 0);

        for (int sat : {9, 12, 15}) {
            SCOPED_TRACE(testing::Message() << "G" << sat);
            kinra::RtkSatState& s = *engine.FindSatState(sat);
            EXPECT_EQ(s.hasFreq[0], 0);
            EXPECT_EQ(s.hasFreq[1], 0);
            EXPECT_EQ(s.l1CheckDue, 0);
            EXPECT_EQ(s.wlCheckDue, 0);
            // The next rover epoch's carrier test, with the step position
            // 12 cm off along this double difference: the held integers
            // stay.
            const double range = 3440.0;
            const double l1 = s.ambL1 + range * kF1 / kC;
            const double l2 = (s.ambL1 - s.ambWL) + range * kF2 / kC;
            s.CheckCarrierSlip(l1, l2, 0.0, kF1, kF2, 0, range + 0.12, 0.0);
            EXPECT_EQ(s.l1AmbValid, 1);
            EXPECT_EQ(s.wlAmbValid, 1);
        }
    }
}

}  // namespace stale_base_epoch
}  // namespace
