// The processing settings' window of the day, applied to a vector's walk on
// the day of its start file, read in the display time system.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "LineTestSupport.h"
#include "core/GnssTime.h"
#include "model/Vector.h"

namespace {

using mtest::MemoryLineEndFile;

constexpr int kWeek = 1316;               // 2005-03-27 to 2005-04-02
constexpr int kSaturday = 6 * 86400;      // 2005-04-02 00:00:00 GPS time

class TimeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        for (int s = 0; s <= 3570; s += 30) {
            a.AddEpoch(kWeek, kSaturday + s, {5});
            b.AddEpoch(kWeek, kSaturday + s, {5});
        }
        a.Scan();
        b.Scan();
        ASSERT_TRUE(v.Create(&a, &b, 0, 100, nullptr));
    }
    void TearDown() override { SetTimeSystem(kTimeSystemGps, 800, 18); }

    std::vector<int> Walk() {
        std::vector<int> seconds;
        auto x = std::make_unique<tag_StaticEpoch>();
        auto y = std::make_unique<tag_StaticEpoch>();
        for (bool ok = v.FirstCommonEpoch(30000, *x, *y); ok; ok = v.NextCommonEpoch(*x, *y))
            seconds.push_back(static_cast<int>(y->secondOfWeek) - kSaturday);
        return seconds;
    }

    MemoryLineEndFile a{"a", "A"}, b{"b", "B"};
    CVector v;
};

TEST_F(TimeWindow, LimitsTheWalkToTheHoursOfTheDay) {
    SetTimeSystem(kTimeSystemGps, 0, 13);
    v.ApplyTimeWindow({true, 600, 1800});
    const std::vector<int> seconds = Walk();
    ASSERT_EQ(seconds.size(), 41u);
    EXPECT_EQ(seconds.front(), 600);
    EXPECT_EQ(seconds.back(), 1800);
}

TEST_F(TimeWindow, ReadsTheHoursInTheDisplayTimeSystem) {
    // Local time 8 h ahead of UTC, 13 s of GPS-UTC in 2005: 08:10 local is
    // 00:10:13 GPS time.
    SetTimeSystem(kTimeSystemLocal, 800, 13);
    v.ApplyTimeWindow({true, 8 * 3600 + 600, 8 * 3600 + 1800});
    const std::vector<int> seconds = Walk();
    ASSERT_FALSE(seconds.empty());
    EXPECT_EQ(seconds.front(), 630);
    EXPECT_EQ(seconds.back(), 1800);
}

TEST_F(TimeWindow, SwitchedOffItLeavesTheWalkWhole) {
    v.ApplyTimeWindow({true, 600, 1800});
    v.ApplyTimeWindow({false, 600, 1800});
    EXPECT_EQ(Walk().size(), 120u) << "every epoch, the last included";
}

}  // namespace
