// A base epoch 20 s or more after the last base epoch of its system (a
// reference station logging every 30 s): the base check cannot continue
// its carriers. They stay out of the epoch, but nothing says that they
// slipped, so the fixed ambiguities are not put to the carrier test of the
// next rover epoch. That test measures a fixed double difference against
// the range at the step position, which over 30 s can lie 10 to 20 cm off:
// on the GEONET pair at 00:20:00 it dropped G19's good integers.
#include "BaseEpochFixtures.h"
#include "EphemerisFixtures.h"
#include "SolverHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace {
namespace stale_base_epoch {

using ktest::kBaseCheckStation;

constexpr double kToe = 388800.0;

// A base record of GPS satellites at t with both carriers and codes.
tag_RtkEpoch_V3 BaseRecord(double t, std::initializer_list<int> sats)
{
    std::vector<ktest::BaseSat> record;
    for (int sat : sats)
        record.push_back({sat, {1.0e6 + 256.0 * sat, 1.0e6 + 256.0 * sat}, 2.2e7 + 1000.0 * sat});
    return ktest::BaseCheckRecord(t, record);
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
        model.SetBaseReference(kBaseCheckStation.x, kBaseCheckStation.y, kBaseCheckStation.z);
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
            ktest::ExpectHeldIntegersStayAtAStepPositionOff(s);
        }
    }
}

}  // namespace stale_base_epoch
}  // namespace
