// The epoch record's carrier differences and the satellite state's slip
// and residual tests, on synthetic carrier series built from a known
// geometry, ionosphere and integer ambiguities.
#include "CarrierMath.h"
#include "RtkEpochRecord.h"
#include "engine/RtkSatState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using kinra::RtkEpochRecord;
using kinra::RtkSatState;

constexpr double kC = 299792458.0;
constexpr int kL1 = 1575420000, kL2 = 1227600000, kL5 = 1176450000;

// One satellite's carriers (cycles) for a range r (m) and L1 ionospheric
// delay i (m), with integer ambiguities n1, n2, n5.
struct Carriers {
    double phi1, phi2, phi5;
};
Carriers Synthesize(double r, double i, double n1, double n2, double n5)
{
    const double f1 = kL1, f2 = kL2, f5 = kL5;
    // The ionosphere delays code and advances carrier by f1^2/f^2 times the L1 delay.
    return {(r - i) * f1 / kC + n1, (r - i * f1 * f1 / (f2 * f2)) * f2 / kC + n2,
            (r - i * f1 * f1 / (f5 * f5)) * f5 / kC + n5};
}

// A state holding all three ambiguities, tests due on every lane.
RtkSatState HeldState(double n1, double n2, double n5)
{
    RtkSatState s;
    s.satId = 5;
    s.ambL1 = n1;
    s.ambWL = n1 - n2;
    s.ambEWL = static_cast<int32_t>(n2 - n5);
    s.l1AmbValid = s.wlAmbValid = s.ewAmbValid = 1;
    return s;
}

// A carrier series over 60 epochs with receiver noise; at epoch 40 the
// chosen carrier jumps by the given cycles. The tests must flag the jump
// at that epoch and nothing before it.
TEST(SlipTests, JumpsAreFlaggedNoiseIsNot)
{
    struct Case {
        const char* what;
        int carrier;        // 0 L1, 1 L2, 2 L5
        double jumpCycles;
        bool l1Lost, wlLost, ewLost;
    };
    const Case cases[] = {
        {"no jump", 0, 0.0, false, false, false},
        {"L1 +1", 0, 1.0, true, true, false},
        {"L1 -3", 0, -3.0, true, true, false},
        {"L1 +7", 0, 7.0, true, true, false},
        {"L2 +1", 1, 1.0, false, true, true},
        {"L2 -2", 1, -2.0, false, true, true},
        {"L5 +1", 2, 1.0, false, false, true},
        {"L5 -4", 2, -4.0, false, false, true},
    };
    for (const Case& c : cases) {
        std::mt19937 rng(11);
        std::normal_distribution<double> noise(0.0, 0.01);  // cycles
        const double n1 = 12345678, n2 = 9622012, n5 = 9210000;
        RtkSatState s = HeldState(n1, n2, n5);
        for (int epoch = 0; epoch < 60; ++epoch) {
            const double range = 21.0e6 + 800.0 * epoch;
            const double iono = 3.0 + 0.001 * epoch;
            Carriers p = Synthesize(range, iono, n1, n2, n5);
            p.phi1 += noise(rng);
            p.phi2 += noise(rng);
            p.phi5 += noise(rng);
            if (epoch >= 40) {
                double* jumped[3] = {&p.phi1, &p.phi2, &p.phi5};
                *jumped[c.carrier] += c.jumpCycles;
            }
            s.l1CheckDue = s.wlCheckDue = s.ewCheckDue = 1;
            s.CheckCarrierSlip(p.phi1, p.phi2, p.phi5, kL1, kL2, kL5, range, iono);
            if (epoch < 40) {
                ASSERT_TRUE(s.l1AmbValid && s.wlAmbValid && s.ewAmbValid) << c.what << " epoch " << epoch;
            }
            EXPECT_EQ(s.l1CheckDue, 0);
            EXPECT_EQ(s.ewCheckDue, 0);
        }
        EXPECT_EQ(s.l1AmbValid == 0, c.l1Lost) << c.what;
        EXPECT_EQ(s.wlAmbValid == 0, c.wlLost) << c.what;
        EXPECT_EQ(s.ewAmbValid == 0, c.ewLost) << c.what;
    }
}

// Without a held wide lane the wide-lane test waits and the extra-wide
// test is skipped.
TEST(SlipTests, WideLaneTestWaitsForItsAmbiguity)
{
    RtkSatState s = HeldState(100, 80, 70);
    s.wlAmbValid = 0;
    s.wlCheckDue = s.ewCheckDue = 1;
    const Carriers p = Synthesize(2.0e7, 2.0, 100, 80, 75);  // L5 off by 5 cycles
    s.CheckCarrierSlip(p.phi1, p.phi2, p.phi5, kL1, kL2, kL5, 2.0e7, 2.0);
    EXPECT_EQ(s.wlCheckDue, 1);
    EXPECT_EQ(s.ewCheckDue, 0);
    EXPECT_EQ(s.ewAmbValid, 1);
}

TEST(SlipTests, ResidualsOfFixedAndFloatSolutions)
{
    const double n1 = 1000, n2 = 780;
    const double range = 2.2e7, iono = 4.0;
    const Carriers p = Synthesize(range, iono, n1, n2, 0);
    RtkSatState s = HeldState(n1, n2, 0);
    s.obsFlags[0] = 0x80;
    s.obsFlags[1] = 0x01;
    uint8_t k1, k2;
    double v1, v2;
    // Fixed: the carriers give the ionosphere back, both residuals vanish.
    EXPECT_EQ(s.CheckSlipByType(false, nullptr, p.phi1, p.phi2, kL1, kL2, 4, true, range, k1, v1, k2, v2), 2);
    EXPECT_EQ(k1, 4);
    EXPECT_EQ(k2, 6);
    EXPECT_NEAR(v1, 0.0, 1e-6);
    EXPECT_NEAR(v2, 0.0, 1e-6);
    double ionoBack = 0.0;
    s.carrier[0] = p.phi1;
    s.carrier[1] = p.phi2;
    ASSERT_TRUE(s.IonoDiff(RtkSatState{}, kL1, kL2, ionoBack));
    EXPECT_NEAR(ionoBack, iono, 1e-6);

    // One L1 cycle off, ionosphere left out: the fixed residual shows the
    // whole cycle less the unmodelled delay; the fractional test of a float
    // solution folds whole cycles away.
    s.ionoL1 = iono;
    s.CheckSlipByType(false, nullptr, p.phi1 + 1.0, p.phi2, kL1, kL2, 3, false, range, k1, v1, k2, v2);
    EXPECT_NEAR(v1, 1.0 - iono * kL1 / kC, 1e-6);
    EXPECT_EQ(s.residualMilli[0], static_cast<int>(v1 * 1000.0));
    EXPECT_EQ(s.CheckSlipByType(false, nullptr, p.phi1 + 1.0 + 0.25, p.phi2, kL1, kL2, 5, false, range, k1, v1, k2, v2), 2);
    EXPECT_EQ(k1, 2);
    EXPECT_EQ(k2, 3);
    EXPECT_NEAR(v1, 0.25, 1e-6);
    EXPECT_EQ(s.residualMilli[0], 250);

    // Unusable second frequency and an unknown type.
    s.obsFlags[1] = 0x02;
    EXPECT_EQ(s.CheckSlipByType(false, nullptr, p.phi1, p.phi2, kL1, kL2, 11, false, range, k1, v1, k2, v2), 1);
    EXPECT_EQ(s.CheckSlipByType(false, nullptr, p.phi1, p.phi2, kL1, kL2, 7, false, range, k1, v1, k2, v2), 0);
    EXPECT_EQ(k1, 0);
    EXPECT_EQ(v1, 0.0);
}

TEST(SlipTests, TimedValuesAndPreviousState)
{
    RtkSatState prev, cur;
    const double losA[3] = {0.1, 0.2, 0.3};
    const double losB[3] = {0.2, 0.0, 0.5};
    EXPECT_TRUE(prev.timed.Set(100.0, 2.0e7, 1.0, losA, 0.5));
    EXPECT_FALSE(prev.timed.Set(100.0, 1.0, 1.0, losB, 0.0));
    EXPECT_TRUE(cur.timed.Set(101.0, 2.0e7 + 600.0, 1.0, losB, 0.75));
    double r, t, parts[4];
    EXPECT_TRUE(cur.timed.Get(101.00009, r, t, parts));
    EXPECT_DOUBLE_EQ(parts[3], 0.75);
    EXPECT_FALSE(cur.timed.Get(101.0001, r, t, nullptr));
    EXPECT_EQ(cur.TimeDifference(true, 1, 1, 1), 0.0);  // no previous state
    cur.prevState = &prev;
    EXPECT_NEAR(cur.TimeDifference(true, 10.0, 20.0, 30.0), 600.0 + (0.1 * 10 - 0.2 * 20 + 0.2 * 30), 1e-9);
    EXPECT_NEAR(cur.timed.moveCorrection, 3.0, 1e-12);
    double d[4];
    ASSERT_TRUE(cur.DeltaFromPrevious(d));
    EXPECT_DOUBLE_EQ(d[3], 0.25);
    cur.obs.prevLock[1] = 3;
    EXPECT_EQ(cur.obs.L2Changed(), 1);
    EXPECT_FALSE(cur.obs.IsL1Changed());
}

TEST(CarrierMath, IonoFactorAndRounding)
{
    EXPECT_NEAR(kinra::IonoFactor(kL1, kL2), 1.5457, 1e-4);
    EXPECT_EQ(kinra::IonoFactor(kL1, kL1 - 99999999), 1.0);
    EXPECT_EQ(kinra::IonoFactor(kL1, kL1 - 100000000), (kL1 - 100000000.0) * (kL1 - 100000000.0) /
                                                           (1.0 * kL1 * kL1 - (kL1 - 100000000.0) * (kL1 - 100000000.0)));
    struct R {
        double x;
        int expected;
    };
    for (const R& c : {R{-2.5, -3}, R{2.5, 3}, R{-0.4, 0}, R{0.0, 0}, R{1e30, 2147483647}, R{NAN, 0}})
        EXPECT_EQ(kinra::RoundToInt(c.x), c.expected) << c.x;
}

// Two receiver epochs: satellite 5 (GPS) and 145 (BDS), three carriers.
struct EpochPair : ::testing::Test {
    tag_RtkEpoch_V3 kept{};
    tag_RtkEpoch_V3 cur{};
    RtkEpochRecord record;
    RtkEpochRecord out;

    void SetUp() override
    {
        for (tag_RtkEpoch_V3* e : {&kept, &cur}) {
            e->satCount = 2;
            e->satId[0] = 5;
            e->satId[1] = 145;
            for (int i = 0; i < 2; ++i) {
                e->sigFlags[0][i] = 0x81;
                e->satElevation[i] = 30;
                for (int f = 0; f < 3; ++f) {
                    e->snr[f][i] = 40;
                    e->code[f][i] = 2.1e7 + f;
                    e->lockCount[f][i] = 7;
                }
            }
            e->approxPos[0] = 1000;
        }
        kept.timeOfWeekS = 100.0;
        cur.timeOfWeekS = 101.0;
        cur.approxPos[0] = 2000;
        for (int f = 0; f < 3; ++f) {
            for (int i = 0; i < 2; ++i) {
                kept.carrier[f][i] = 1.0e8 + 1000.0 * f + i;
                cur.carrier[f][i] = kept.carrier[f][i] + 512.0 * (f + 1);
            }
        }
    }
};

TEST_F(EpochPair, DifferencesAndScale)
{
    record.KeepEpoch(kept);
    EXPECT_EQ(record.MakeDifferenceEpoch(true, 20, 1, cur, out), 2);
    EXPECT_DOUBLE_EQ(out.epoch.carrier[1][1], 1024.0);
    EXPECT_EQ(out.epoch.lockCount[2][0], 0);
    EXPECT_DOUBLE_EQ(out.epoch.timeGapS, 1.0);
    EXPECT_DOUBLE_EQ(out.epoch.basePosM[0], 1000.0);  // the kept position
    EXPECT_EQ(record.MakeDifferenceEpoch(false, 20, 1, cur, out), 2);
    EXPECT_DOUBLE_EQ(out.epoch.carrier[2][0], -1536.0 / 256.0);
}

TEST_F(EpochPair, InvalidDifferencesAreFlagged)
{
    cur.lockCount[1][0] = 8;              // lock counter changed: L2 of satellite 5
    cur.snr[0][1] = 20;                   // exactly the threshold: L1 of satellite 145
    cur.snr[1][0] = 17;                   // GPS L2 below 18 (threshold 10)
    cur.carrier[2][1] = 0.0;              // absent carrier
    cur.sigFlags[0][0] = 0x83;            // frequency 1 not singly valid
    record.KeepEpoch(kept);
    record.MakeDifferenceEpoch(true, 10, 1, cur, out);
    EXPECT_EQ(out.epoch.lockCount[1][0], 1);
    EXPECT_EQ(out.epoch.code[1][0], 0.0);
    EXPECT_EQ(out.epoch.lockCount[0][0], 1);
    EXPECT_EQ(out.epoch.carrier[0][0], 0.0);
    EXPECT_EQ(out.epoch.lockCount[2][1], 1);
    EXPECT_EQ(out.epoch.carrier[2][1], 0.0);
    record.MakeDifferenceEpoch(true, 20, 1, cur, out);
    EXPECT_EQ(out.epoch.lockCount[0][1], 1);
    EXPECT_DOUBLE_EQ(out.epoch.code[0][1], 2.1e7);  // kept: only below the threshold is zeroed
}

TEST_F(EpochPair, WeekRolloverLongGapAndDroppedEntries)
{
    kept.timeOfWeekS = 604799.0;
    cur.timeOfWeekS = 0.5;
    record.KeepEpoch(kept);
    record.MakeDifferenceEpoch(true, 20, 1, cur, out);
    EXPECT_DOUBLE_EQ(out.epoch.timeGapS, 1.5);
    EXPECT_EQ(out.epoch.lockCount[0][0], 0);

    // A minute's sampling interval still differences, also between epochs
    // a receiver dates a millisecond apart from the whole second (a 30 s
    // epoch missing); beyond it the epoch stands alone.
    cur.timeOfWeekS = 604859.0 - 604800.0;
    record.MakeDifferenceEpoch(true, 20, 1, cur, out);
    EXPECT_EQ(out.epoch.lockCount[0][0], 0);
    cur.timeOfWeekS = 604859.001 - 604800.0;
    record.MakeDifferenceEpoch(true, 20, 1, cur, out);
    EXPECT_EQ(out.epoch.lockCount[0][0], 0);
    cur.timeOfWeekS = 604859.5 - 604800.0;
    cur.satElevation[1] = 0;                // below the mask, but no mask without differencing
    EXPECT_EQ(record.MakeDifferenceEpoch(true, 20, 1, cur, out), 2);
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(out.epoch.lockCount[f][0], 1);
        EXPECT_EQ(out.epoch.carrier[f][0], 0.0);
    }
    EXPECT_DOUBLE_EQ(out.epoch.code[2][1], 2.1e7 + 2);
    EXPECT_DOUBLE_EQ(out.epoch.basePosM[0], 2000.0);  // the current position

    cur.timeOfWeekS = 0.5;
    cur.satId[0] = 250;  // no system: dropped, its slot stays empty
    EXPECT_EQ(record.MakeDifferenceEpoch(true, 20, 1, cur, out), 0);  // 145 below the elevation mask
    EXPECT_EQ(out.epoch.satId[0], 0);
    EXPECT_EQ(out.epoch.satCount, 2);
}

// Equal carriers give 1e-10, 2e-10, ... so that a difference never reads
// as absent; the counter wraps at 40 and runs across entries and carriers.
TEST_F(EpochPair, EqualCarriersUseTheTieCounter)
{
    cur = kept;
    cur.timeOfWeekS = 101.0;
    record.KeepEpoch(kept);
    std::vector<double> seen;
    for (int call = 0; call < 8; ++call) {
        record.MakeDifferenceEpoch(true, 20, 1, cur, out);
        for (int i = 0; i < 2; ++i)
            for (int f = 0; f < 3; ++f)
                seen.push_back(out.epoch.carrier[f][i]);
    }
    ASSERT_EQ(seen.size(), 48u);
    // Order within one call: frequency-major per entry as computed.
    std::vector<double> sorted;
    for (int call = 0; call < 8; ++call) {
        for (int n = 1; n <= 6; ++n)
            sorted.push_back(((call * 6 + n) % 40) * 1e-10);
    }
    std::vector<double> expected;
    for (int call = 0; call < 8; ++call)
        for (int i = 0; i < 2; ++i)
            for (int f = 0; f < 3; ++f)
                expected.push_back(sorted[call * 6 + i * 3 + f]);
    for (size_t k = 0; k < seen.size(); ++k)
        EXPECT_DOUBLE_EQ(seen[k], expected[k]) << k;
}

TEST_F(EpochPair, ImpossibleKeptTimeIsReset)
{
    record.KeepEpoch(kept);
    record.epoch.timeOfWeekS = 700000.0;
    record.MakeDifferenceEpoch(true, 20, 1, cur, out);
    EXPECT_EQ(record.epoch.satCount, 0);
    EXPECT_EQ(out.epoch.lockCount[0][0], 1);
}

}  // namespace
