// What the bridge reads of engine A's satellite states: the epoch's
// rover-minus-base carriers and codes with their flags, the held
// ambiguities, and the single-difference range at the step's rover
// position; nothing of a satellite not taken in this epoch.
#include "EngineFixture.h"
#include "ambiguity/BridgeSolver.h"
#include "engine/EngineBridgeSource.h"

#include <gtest/gtest.h>

namespace {

constexpr double kBridgeSow = 345600.0;

struct BridgeSourceFixture : ktest::EngineFixture {
    kinra::EngineBridgeSource& Source()
    {
        return dynamic_cast<kinra::EngineBridgeSource&>(engine->BridgeSource());
    }

    // Satellite 12 taken at kBridgeSow with its base-side geometry cached.
    kinra::RtkSatState& Taken()
    {
        kinra::RtkSatState& s = Sat(12);
        const double los[3] = {0.6, 0.8, 0.0};
        s.timed.Set(kBridgeSow, 2.1e7, 0.25, los, 0.0);
        s.hasFreq[0] = s.hasFreq[1] = 1;
        s.carrier[0] = 1234.5;
        s.carrier[1] = 987.25;
        s.code[0] = 55.5;
        s.code[1] = 56.5;
        s.snr[0] = 48;
        s.snr[1] = 44;
        s.signalByte[0] = 3;
        s.signalByte[1] = 2;
        s.l1AmbValid = 1;
        s.wlAmbValid = 1;
        s.ambL1 = 17.0;
        s.ambWL = -4.0;
        s.ambEWL = 2;
        s.snrWeight = 0.75;
        s.elevationDeg = 41;
        s.kalmanIono = 0.125;
        return s;
    }
};

TEST(EngineBridgeSource, ReadsTheEpochsStateWithTheRangeDifferenceAtTheRover)
{
    BridgeSourceFixture f;
    f.Taken();
    // No base is known to this engine: the baseline is the rover position.
    f.Source().SetRover(kinra::Vec3{100.0, 200.0, 300.0});
    kinra::BridgeSatReading r;
    ASSERT_TRUE(f.Source().ReadSat(12, kBridgeSow, r));
    EXPECT_EQ(r.valid[0], 1);
    EXPECT_EQ(r.valid[1], 1);
    EXPECT_EQ(r.valid[2], 0);
    EXPECT_DOUBLE_EQ(r.carrier[0], 1234.5);
    EXPECT_DOUBLE_EQ(r.carrier[1], 987.25);
    EXPECT_DOUBLE_EQ(r.code[1], 56.5);
    EXPECT_EQ(r.signal[0], 48);
    EXPECT_EQ(r.status[0], 3);
    EXPECT_EQ(r.status[1], 2);
    EXPECT_EQ(r.fixed[kinra::kKindL1], 1);
    EXPECT_EQ(r.fixed[kinra::kKindWl], 1);
    EXPECT_EQ(r.fixed[kinra::kKindEwl], 0);
    EXPECT_DOUBLE_EQ(r.l1Value, 17.0);
    EXPECT_DOUBLE_EQ(r.wlValue, -4.0);
    EXPECT_EQ(r.ewlInteger, 2);
    EXPECT_DOUBLE_EQ(r.weight, 0.75);
    EXPECT_EQ(r.stateWords[0], 41);
    EXPECT_DOUBLE_EQ(r.lineOfSight[0], 0.6);
    EXPECT_DOUBLE_EQ(r.lineOfSight[1], 0.8);
    // The carriers are rover minus base: so is the range, the baseline
    // along the line of sight.
    EXPECT_DOUBLE_EQ(r.range, 100.0 * 0.6 + 200.0 * 0.8);
    // The multipath checks take the engine's own modelled range instead.
    EXPECT_DOUBLE_EQ(r.modelRange, 2.1e7);
    EXPECT_DOUBLE_EQ(r.secondValue, 0.25);
    EXPECT_DOUBLE_EQ(r.iono, 0.125);
}

TEST(EngineBridgeSource, ASatelliteNotTakenThisEpochIsNotRead)
{
    BridgeSourceFixture f;
    kinra::RtkSatState& s = f.Taken();
    kinra::BridgeSatReading r;
    EXPECT_FALSE(f.Source().ReadSat(12, kBridgeSow + 1.0, r)) << "geometry of another epoch";
    s.inUse = 0;
    EXPECT_FALSE(f.Source().ReadSat(12, kBridgeSow, r)) << "a state the epoch did not take";
    EXPECT_FALSE(f.Source().ReadSat(14, kBridgeSow, r)) << "no state at all";
    s.inUse = 1;
    f.Source().ClearL1Fixed(12);
    EXPECT_EQ(s.l1AmbValid, 0);
    EXPECT_EQ(s.wlAmbValid, 1);
}

}  // namespace

TEST(EngineBridgeSource, TheModelledRangeCarriesTheEnginesCommonTerm)
{
    // The fixed carriers of the multipath checks are measured against the
    // same range as the engine's fix check: the cached range plus the
    // filter's common term along the fourth partial.
    BridgeSourceFixture f;
    kinra::RtkSatState& s = f.Taken();
    s.timed = kinra::TimedSatRecord{};
    const double los[3] = {0.6, 0.8, 0.0};
    s.timed.Set(kBridgeSow, 2.1e7, 0.25, los, 1.5);
    f.engine->SetFourthTermScale(0.2);
    f.Source().SetRover(kinra::Vec3{100.0, 200.0, 300.0});
    kinra::BridgeSatReading r;
    ASSERT_TRUE(f.Source().ReadSat(12, kBridgeSow, r));
    EXPECT_DOUBLE_EQ(r.modelRange, 2.1e7 + 1.5 * 0.2);
    EXPECT_DOUBLE_EQ(r.range, 100.0 * 0.6 + 200.0 * 0.8);
}
