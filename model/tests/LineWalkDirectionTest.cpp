// The common-epoch walk of a line between two receivers whose clocks tag
// the same instants a few milliseconds apart (the GEONET pair: 3040 at
// :59.997, 0759 at :00.003): whichever file starts the line, the walk
// pairs the same instants.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "LineTestSupport.h"
#include "model/Vector.h"

namespace {

using mtest::MemoryLineEndFile;

constexpr int kWeek = 1316;

// The instants, whole seconds, of the pairs a line walks.
std::vector<long> WalkedInstants(MemoryLineEndFile& start, MemoryLineEndFile& end) {
    CVector v;
    EXPECT_TRUE(v.Attach(&start, &end, 0, 100, nullptr));
    std::vector<long> instants;
    auto a = std::make_unique<tag_StaticEpoch>();
    auto b = std::make_unique<tag_StaticEpoch>();
    for (bool ok = v.FirstCommonEpoch(30000, *a, *b); ok; ok = v.NextCommonEpoch(*a, *b)) {
        EXPECT_LE(std::fabs(a->secondOfWeek - b->secondOfWeek), 0.025);
        instants.push_back(std::lround(b->secondOfWeek));
    }
    return instants;
}

TEST(LineWalkDirection, ReceiversTaggingAFewMillisecondsApartPairTheSameInstantsEitherWay) {
    MemoryLineEndFile early("e", "3040"), late("l", "0759");
    for (int s = 600; s <= 900; s += 30) {
        early.AddEpoch(kWeek, s - 0.003, {5, 12, 38});
        late.AddEpoch(kWeek, s + 0.003, {5, 12, 38});
    }
    early.Scan();
    late.Scan();
    const std::vector<long> fromEarly = WalkedInstants(early, late);
    const std::vector<long> fromLate = WalkedInstants(late, early);
    EXPECT_EQ(fromEarly, fromLate);
    // The first instant is common to both files; the walk ends, as it does
    // on files tagged alike, at the start file's last epoch.
    ASSERT_FALSE(fromLate.empty());
    EXPECT_EQ(fromLate.front(), 600);
    EXPECT_EQ(fromLate.size(), 10u);
}

}  // namespace
