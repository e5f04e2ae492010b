// The ionosphere's rate along each line of sight from the rover's own
// geometry-free carriers: a steady change is recovered through carrier
// noise, and a slip, a new lock, a gap or another satellite in the slot
// starts it anew.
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
        d.Take(slot, sat, kStartMs + 1000 * k, 3.0 + kRateMs * k + (k % 2 == 0 ? 0.0015 : -0.0015), 0, 0);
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
    } cases[] = {
        {"a geometry-free jump of 6 cm", last + 1000, 3.04 + 0.06, 0},
        {"a new lock on the second carrier", last + 1000, 3.042, 1},
        {"6 s without the carriers", last + 6000, 3.052, 0},
        {"a step back in time", last - 1000, 3.04, 0},
    };
    for (const Case& c : cases) {
        kinra::IonoDrift d;
        TakeSteady(d, 4, 17);
        d.Take(4, 17, c.timeMs, c.ionoM, 0, c.lock2);
        EXPECT_EQ(d.ChangeOver(4, 17, 10000), 0.0) << c.what;
        // The rate is used again after three continuous steps.
        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(d.ChangeOver(4, 17, 10000), 0.0) << c.what << ", step " << k;
            d.Take(4, 17, c.timeMs + 1000 * k, c.ionoM + kRateMs * k, 0, c.lock2);
        }
        EXPECT_NEAR(d.ChangeOver(4, 17, 10000), kRateMs * 10.0, 1e-9) << c.what;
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
