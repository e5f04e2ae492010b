// The GEONET pair (3040 the base, 0759 the rover, 3.3 km, GPS L1/L2, 30 s)
// imported as a static base and a kinematic rover into a new project and
// solved by the document's kinematic processing with every setting as the
// project has it: a 10 degree mask. Every epoch from the first is
// measured in 3D against rnx2rtkp's static vector of the hour.
//
// Two things had moved fixed epochs 3 to 5 cm (up, and north-east):
// - at 00:20:00 the fixes lost G19's integers, which were right: a base
//   epoch 30 s after the last one cannot be continued by the base check,
//   which had put every held integer to the carrier test of the rover
//   epoch, and that test measures them against the step position, 16 cm
//   off at that epoch;
// - from 00:20 G08, sinking from 14 to 12 degrees, has carriers that miss
//   the rover by a growing amount, both frequencies alike, 6.6 cm at 00:28
//   (the rover loses it at 00:28:30). rnx2rtkp in fixed mode at the static
//   answer shows the same misses, to a millimetre or two, so it is the
//   data's own; the multipath step, whose position the fixes take, held
//   G08's error states to zero as hard as a high satellite's and passed
//   its misses on to the rover.
// The peer, rnx2rtkp -p 2 -f 2 -m 10 on the same files, fixes 114 epochs,
// one of them 3.0 cm off (00:27:30), the horizontal median 4.4 mm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/Coordinates.h"
#include "document/VestrelDoc.h"
#include "document/tests/ScenarioFixture.h"
#include "model/Baseline.h"
#include "model/Record.h"

namespace {

// The fixes take G08 no more from here on (seconds of the hour).
constexpr double kLowSatelliteSetS = 1800.0;
constexpr double kMaskFixedWithinM = 0.03;

class KinematicReferenceMaskTest : public doctest::ScenarioTest {};

TEST_F(KinematicReferenceMaskTest, AReferenceStationPairAtTheDefaultMaskFixesAtTheStaticAnswer) {
    CVestrelDoc doc;
    doctest::RecordingProgress progress;
    const CBaseline* baseline = ImportGeonetKinematicLine(doc, "mask.vtj", progress);
    ASSERT_NE(baseline, nullptr);
    EXPECT_EQ(doc.GetBlProcessConfig()->GetElevationMask(), 10);

    doc.OnProcessKinematic();

    const XYZ answer = doctest::kRtklibPeer - doctest::kRtklibBase;
    const BLH rover(doctest::kRtklibPeer);
    ASSERT_GT(baseline->GetRecordCount(), 0);
    const double hourStart = baseline->GetRecord(0)->GetTime();
    std::vector<double> horizontal;
    int fixed = 0;
    int fixedOff = 0;
    double worst3d = 0.0;
    double worstAfterSet = 0.0;
    for (int i = 0; i < baseline->GetRecordCount(); ++i) {
        const CRecord& r = *baseline->GetRecord(i);
        if (r.GetSolutionType() != kSolutionFix) continue;
        ++fixed;
        const XYZ neu = XyzToNeu(rover, r.GetVector() - answer);
        const double h = std::hypot(neu.X, neu.Y);
        const double d = std::hypot(h, neu.Z);
        horizontal.push_back(h);
        worst3d = std::max(worst3d, d);
        if (d > kMaskFixedWithinM) {
            ++fixedOff;
            std::printf("fixed epoch %.0f s into the hour lies %.1f mm off (N %+.1f E %+.1f U %+.1f)\n",
                        r.GetTime() - hourStart, d * 1000.0, neu.X * 1000.0, neu.Y * 1000.0, neu.Z * 1000.0);
        }
        if (r.GetTime() - hourStart >= kLowSatelliteSetS) worstAfterSet = std::max(worstAfterSet, h);
    }
    ASSERT_FALSE(horizontal.empty());
    std::sort(horizontal.begin(), horizontal.end());
    const double median = horizontal[horizontal.size() / 2];
    std::printf("%d epochs, %d fixed, %d of them beyond 3 cm, worst %.1f mm; horizontal median %.1f mm, worst "
                "%.1f mm after G08 set\n",
                baseline->GetRecordCount(), fixed, fixedOff, worst3d * 1000.0, median * 1000.0,
                worstAfterSet * 1000.0);
    EXPECT_GE(fixed, 110);
    EXPECT_LE(fixedOff, 2);
    EXPECT_LT(median, 0.006);
    EXPECT_LT(worstAfterSet, 0.015);
}

}  // namespace
