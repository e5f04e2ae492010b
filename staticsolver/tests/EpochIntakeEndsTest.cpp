// The epoch intake of the GEONET pair (3.3 km, 2005, 30 s, GPS L1/L2) fed
// from either end: 3040 as the base and 0759 as the rover, then the other
// way round, each end at its header position as the program starts them.
// The single differences only change sign, so both ways must store the
// same epochs, and give each satellite the same elevation, which weighs it
// and ranks it as a reference. The last five minutes hold five satellites
// above 20 degrees: one observation more than the code solution's
// unknowns, so every satellite there has the same standardized residual
// and only rounding told them apart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "DdBaselineSupport.h"

namespace basalt {
namespace {

/// Epochs `first` to `first + count - 1` of the pair, `baseFile` the base.
std::unique_ptr<XVectorSolve> Feed(const char* baseFile, const char* roverFile, size_t first, size_t count)
{
    const auto dir = vtest::TestDataFile("static/geonet_0759_3040_2005");
    std::unique_ptr<XVectorSolve> s = ddtest::NewPairSolver();
    const vtest::ObsFile base = vtest::ReadObs(dir / baseFile);
    const vtest::ObsFile rover = vtest::ReadObs(dir / roverFile);
    std::memcpy(s->basePosition, base.approx, sizeof s->basePosition);
    std::memcpy(s->roverPosition, rover.approx, sizeof s->roverPosition);
    for (size_t k = first; k < first + count && k < base.epochs.size() && k < rover.epochs.size(); ++k)
        s->AddEpochPair(11, base.epochs[k].get(), rover.epochs[k].get());
    return s;
}

const CDimension* ArcOf(const XVectorSolve& s, int sat, int firstEpoch)
{
    for (const auto& arc : s.groups[0].arcs)
        if (arc->sat == sat && arc->firstEpoch == firstEpoch) return arc.get();
    return nullptr;
}

TEST(EpochIntakeEnds, BothEndsStoreTheSameEpochsAndElevations)
{
    DD_REQUIRE_GEONET();
    const struct {
        const char* what;
        size_t first, count;
        int leastEpochs, leastEntries;
    } windows[] = {{"the hour", 0, 120, 100, 500}, {"the last five minutes", 110, 10, 5, 25}};
    for (const auto& w : windows) {
        const auto from3040 = Feed("30400920.05o", "07590920.05o", w.first, w.count);
        const auto from0759 = Feed("07590920.05o", "30400920.05o", w.first, w.count);
        ASSERT_GE(from3040->storedEpochs, w.leastEpochs) << w.what;
        ASSERT_EQ(from3040->storedEpochs, from0759->storedEpochs) << w.what;
        for (int k = 0; k < from3040->storedEpochs; ++k)
            EXPECT_NEAR(from3040->Row(k)->time, from0759->Row(k)->time, 0.01) << w.what << ", epoch " << k;

        int entries = 0, apart = 0;
        ASSERT_EQ(from3040->groups[0].Size(), from0759->groups[0].Size()) << w.what;
        for (const auto& arc : from3040->groups[0].arcs) {
            const CDimension* other = ArcOf(*from0759, arc->sat, arc->firstEpoch);
            ASSERT_NE(other, nullptr) << w.what << ", G" << arc->sat;
            ASSERT_EQ(arc->lastEpoch, other->lastEpoch) << w.what << ", G" << arc->sat;
            for (int k = arc->firstEpoch; k <= arc->lastEpoch; ++k) {
                ++entries;
                if (arc->ring.ElevationAt(k) != other->ring.ElevationAt(k)) ++apart;
            }
        }
        EXPECT_GE(entries, w.leastEntries) << w.what;
        EXPECT_EQ(apart, 0) << w.what << ": elevations that differ between the ends";
    }
}

}  // namespace
}  // namespace basalt
