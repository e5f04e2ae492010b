// The 1.2 m pair at 25, 40, 50 and 100 Hz, both files (FastPairFiles.h),
// over 15 s. At 40 Hz and faster the base's interval less the 25 ms the
// receivers' clocks are allowed made fresh base data stale, and every
// epoch reported the step position, 8 m off (none of 801, 1001 and 2001
// epochs fixed). Every rate fixes as 25 Hz does, every fix within 3 cm in
// 3D of the peer's static vector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/testing/ScratchFolder.h"
#include "processing/tests/FastPairFiles.h"
#include "processing/tests/WrittenPairFixes.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFromS = 60;
constexpr int kSeconds = 15;

ptest::PairFixes SolveFastPair(int stepMs) {
    const fs::path folder = vtest::TestScratchFolder("fast-pair-" + std::to_string(stepMs));
    EXPECT_TRUE(ptest::WriteFastPairFile(folder / "base.obs", "base.obs", stepMs, kFromS, kSeconds));
    EXPECT_TRUE(ptest::WriteFastPairFile(folder / "rover.obs", "rover.obs", stepMs, kFromS, kSeconds));
    return ptest::SolveWrittenPair(folder, stepMs);
}

TEST(KinematicFastRate, FortyToAHundredHertzFixAsTwentyFiveDoes) {
    VTEST_REQUIRE_DATA(ptest::PairDir() / "rover.obs");
    const ptest::PairFixes at25 = SolveFastPair(40);
    std::printf("25 Hz: %d of %d fixed, every fix within %.1f mm\n", at25.fixed, at25.records, at25.worst * 1000.0);
    EXPECT_GT(at25.fixed, at25.records * 3 / 4);
    EXPECT_EQ(at25.beyond, 0);
    for (const int stepMs : {25, 20, 10}) {
        const ptest::PairFixes f = SolveFastPair(stepMs);
        const int hz = 1000 / stepMs;
        SCOPED_TRACE(std::to_string(hz) + " Hz");
        // The share of 25 Hz's fixed epochs, of the rate's own epochs.
        EXPECT_GE(f.fixed * static_cast<double>(at25.records), 0.98 * at25.fixed * static_cast<double>(f.records));
        EXPECT_EQ(f.beyond, 0) << "worst " << f.worst * 1000.0 << " mm";
        std::printf("%d Hz: %d of %d fixed, every fix within %.1f mm\n", hz, f.fixed, f.records, f.worst * 1000.0);
    }
}

}  // namespace
