// A base whose interval changes: the real 1.2 m pair (five minutes at 1 s)
// with its base kept every 30 s, with one stray epoch a second after
// another, at 1 s for its first 10 s and 30 s after, or at 30 s and then
// 5 s, its rover at every second. The base's interval had been the
// shortest one ever seen, so that a stray epoch or a fast start made every
// later rover epoch's base data look a base epoch late (0 and 48 fixes of
// 301 with the stray epoch at 1 or 61 s, 16 after the fast start). Each
// fixes at least what the steady 30 s base fixes, every fix within 3 cm in
// 3D of the peer's static vector; only a base that slows down costs the
// epochs before its first slow interval shows: nothing tells its last 1 s
// epoch from one before a gap, until the next comes 21 s later, and the
// 11 rover epochs on data 1 to 11 s old wait as they would in a gap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "platform/testing/ScratchFolder.h"
#include "processing/tests/PairEpochs.h"
#include "processing/tests/WrittenPairFixes.h"

namespace {

namespace fs = std::filesystem;

ptest::PairFixes SolvePairWithBase(const std::function<bool(int)>& keepBaseSecond) {
    const fs::path folder = vtest::TestScratchFolder("base-interval");
    EXPECT_TRUE(ptest::WritePairEpochs(folder / "base.obs", "base.obs", keepBaseSecond));
    EXPECT_TRUE(ptest::WritePairEpochs(folder / "rover.obs", "rover.obs", [](int) { return true; }));
    return ptest::SolveWrittenPair(folder, 1000);
}

struct IntervalChange {
    const char* name;
    std::function<bool(int)> keep;   // the base's seconds from 08:20:00
    int waiting;                     // rover epochs before the base shows its slower interval
};

TEST(KinematicBaseInterval, AChangingBaseFixesAsTheSteadyOne) {
    VTEST_REQUIRE_DATA(ptest::PairDir() / "rover.obs");
    const ptest::PairFixes steady = SolvePairWithBase([](int s) { return s % 30 == 0; });
    std::printf("base every 30 s: %d of %d fixed, every fix within %.1f mm\n", steady.fixed, steady.records,
                steady.worst * 1000.0);
    EXPECT_EQ(steady.beyond, 0);
    const IntervalChange changes[] = {
        {"30 s, one stray epoch at 1 s", [](int s) { return s % 30 == 0 || s == 1; }, 0},
        {"30 s, one stray epoch at 61 s", [](int s) { return s % 30 == 0 || s == 61; }, 0},
        {"30 s, one stray epoch at 241 s", [](int s) { return s % 30 == 0 || s == 241; }, 0},
        {"1 s for 10 s, then 30 s", [](int s) { return s < 10 || s % 30 == 0; }, 11},
        {"30 s, then 5 s from 150 s", [](int s) { return s < 150 ? s % 30 == 0 : s % 5 == 0; }, 0},
    };
    for (const IntervalChange& c : changes) {
        const ptest::PairFixes f = SolvePairWithBase(c.keep);
        SCOPED_TRACE(c.name);
        EXPECT_GE(f.fixed, steady.fixed - c.waiting);
        EXPECT_EQ(f.beyond, 0) << "worst " << f.worst * 1000.0 << " mm";
        std::printf("base %s: %d of %d fixed, every fix within %.1f mm\n", c.name, f.fixed, f.records,
                    f.worst * 1000.0);
    }
}

}  // namespace
