// The ionosphere's rate along each line of sight from the base's own
// geometry-free carriers: a steady change is recovered through carrier
// noise, a base of coarser rate gives it from one span, and a slip, a new
// lock, a gap beyond a minute or another satellite in the slot starts it
// anew. A jump off the rate of carriers that kept their lock over a short
// step is reported, for the rover's own carriers: half a cycle or a count
// on one carrier, which no ionosphere makes in a second.
#include "engine/IonoDrift.h"

#include <gtest/gtest.h>

namespace {

constexpr int kStartMs = 388860000;
constexpr double kRateMs = 0.002;  // m/s, a low satellite by day

// Twenty seconds of one satellite at 1 s: the ionosphere grows 2 mm/s
// under +-1.5 mm of carrier noise.
void TakeSteady(kinra::IonoDrift& d, int slot, int sat, int seconds = 20)
{
    for (int k = 0; k <= seconds; ++k)
        EXPECT_EQ(d.Take(slot, sat, kStartMs + 1000 * k, 3.0 + kRateMs * k + (k % 2 == 0 ? 0.0015 : -0.0015), 0, 0),
                  0.0);
}

TEST(IonoDrift, ASteadyChangeIsTheRateTimesTheAge)
{
    kinra::IonoDrift d;
    TakeSteady(d, 4, 17);
    EXPECT_NEAR(d.ChangeOver(4, 17, 10000), kRateMs * 10.0, 0.004);
    EXPECT_NEAR(d.ChangeOver(4, 17, 20000), kRateMs * 20.0, 0.008);
    EXPECT_EQ(d.ChangeOver(4, 17, 0), 0.0) << "base data of the epoch's own time";
    EXPECT_EQ(d.ChangeOver(4, 17, -5), 0.0);
    EXPECT_EQ(d.ChangeOver(4, 18, 10000), 0.0) << "another satellite";
    EXPECT_EQ(d.ChangeOver(40, 17, 10000), 0.0) << "no such slot";
}

TEST(IonoDrift, ABreakInTheCarriersStartsTheRateAnew)
{
    const int last = kStartMs + 20000;
    struct Case {
        const char* what;
        int timeMs;
        double ionoM;
        uint8_t lock2;
        double jumpM;  // what Take reports: the change off the last 3.0415 m and the rate
    } cases[] = {
        {"a geometry-free jump of 6 cm", last + 1000, 3.04 + 0.06, 0, 0.06 - 0.0015 - kRateMs},
        {"half a first-carrier cycle", last + 1000, 3.0415 + kRateMs - 0.147, 0, -0.147},
        {"a new lock on the second carrier", last + 1000, 3.042, 1, 0.0},
        {"61 s without the carriers", last + 61000, 3.162, 0, 0.0},
        {"6 s without the carriers and a jump", last + 6000, 3.2, 0, 0.0},
        {"a step back in time", last - 1000, 3.04, 0, 0.0},
    };
    for (const Case& c : cases) {
        kinra::IonoDrift d;
        TakeSteady(d, 4, 17);
        // The rate is known to its noise, a few tenths of a millimetre.
        EXPECT_NEAR(d.Take(4, 17, c.timeMs, c.ionoM, 0, c.lock2), c.jumpM, 0.0005) << c.what;
        EXPECT_EQ(d.ChangeOver(4, 17, 10000), 0.0) << c.what;
        // The rate is used again after three continuous steps.
        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(d.ChangeOver(4, 17, 10000), 0.0) << c.what << ", step " << k;
            EXPECT_EQ(d.Take(4, 17, c.timeMs + 1000 * k, c.ionoM + kRateMs * k, 0, c.lock2), 0.0);
        }
        EXPECT_NEAR(d.ChangeOver(4, 17, 10000), kRateMs * 10.0, 1e-9) << c.what;
    }
}

// A reference station logging every 10, 20 or 30 s: one span of its
// carriers gives the rate, and the spans after it are judged by it. The
// ionosphere grows 3 mm/s.
TEST(IonoDrift, ABaseOfCoarserRateGivesTheRateFromOneSpan)
{
    constexpr double kRate = 0.003;
    for (const int spanS : {10, 20, 30}) {
        SCOPED_TRACE(testing::Message() << "base every " << spanS << " s");
        kinra::IonoDrift d;
        d.Take(4, 17, kStartMs, 3.0, 0, 0);
        EXPECT_EQ(d.ChangeOver(4, 17, 10000), 0.0) << "one epoch has no rate";
        d.Take(4, 17, kStartMs + 1000 * spanS, 3.0 + kRate * spanS, 0, 0);
        EXPECT_NEAR(d.ChangeOver(4, 17, 10000), kRate * 10.0, 1e-9);
        EXPECT_NEAR(d.ChangeOver(4, 17, 1000 * spanS - 1000), kRate * (spanS - 1), 1e-9);
        d.Take(4, 17, kStartMs + 2000 * spanS, 3.0 + 2.0 * kRate * spanS, 0, 0);
        EXPECT_NEAR(d.ChangeOver(4, 17, 10000), kRate * 10.0, 1e-9);
    }
}

// What a span's carriers moved beyond the ionosphere is a slip, whether
// the rate is known (the change is judged against it) or not (the first
// span may hold up to 5 mm/s of ionosphere besides): one cycle on L1
// (0.29 m of first-carrier ionosphere), the same cycle on both GPS carriers
// (83 mm) once the rate is known.
TEST(IonoDrift, ASlipWithinALongSpanStartsTheRateAnew)
{
    constexpr double kRate = 0.003;
    constexpr double kL1Cycle = 0.294;
    constexpr double kBothCycles = 0.083;
    {
        kinra::IonoDrift d;
        d.Take(4, 17, kStartMs, 3.0, 0, 0);
        d.Take(4, 17, kStartMs + 30000, 3.0 + kRate * 30.0 + kL1Cycle, 0, 0);
        EXPECT_EQ(d.ChangeOver(4, 17, 10000), 0.0) << "a cycle on L1 in the first 30 s span";
    }
    {
        kinra::IonoDrift d;
        d.Take(4, 17, kStartMs, 3.0, 0, 0);
        d.Take(4, 17, kStartMs + 20000, 3.0 + kRate * 20.0, 0, 0);
        d.Take(4, 17, kStartMs + 40000, 3.0 + kRate * 40.0 + kBothCycles, 0, 0);
        EXPECT_EQ(d.ChangeOver(4, 17, 10000), 0.0) << "a cycle on both carriers in a later 20 s span";
    }
}

TEST(IonoDrift, ASlotTakenByAnotherSatelliteForgetsTheFirst)
{
    kinra::IonoDrift d;
    TakeSteady(d, 4, 17);
    d.Take(4, 25, kStartMs + 21000, 7.0, 0, 0);
    EXPECT_EQ(d.ChangeOver(4, 17, 10000), 0.0);
    EXPECT_EQ(d.ChangeOver(4, 25, 10000), 0.0);
    d.Clear();
    EXPECT_EQ(d.ChangeOver(4, 25, 10000), 0.0);
}

}  // namespace
