// The GEONET pair (3040 the base, 0759 the rover, 3.3 km, GPS L1/L2, 30 s)
// imported as a static base and a kinematic rover into a new project and
// solved by the document's kinematic processing with every setting as the
// project has it: a 10 degree mask, so G08 stays in the solution down to
// 11 degrees, until 00:28. From 13 degrees down its double-differenced
// carriers miss the rover's whole-hour position by 2 to 6 cm (rnx2rtkp in
// fixed mode at that position shows the same misses). The fixed epochs
// are measured against rnx2rtkp's static vector of the hour:
// - once G08 has set, every fixed epoch is back at the static answer; the
//   fix check's multipath step had kept G08's pull in the error states it
//   publishes and seeds again, 2 to 3 cm north-east for the rest of the
//   hour;
// - over the hour the median lies near the peer's (rnx2rtkp -p 2 -m 10:
//   4.4 mm, worst 12.8 mm). While G08 is low the engine's own weights
//   (sin² e + 0.3 cos² e; 1.0 in the fix check's rows) let it pull the
//   fixes: a weighted least squares over these epochs' carriers with
//   those weights lies up to 21.6 mm off, with rnx2rtkp's up to 13 mm.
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

double Horizontal(const XYZ& at, const XYZ& d) {
    const XYZ neu = XyzToNeu(BLH(at), d);
    return std::hypot(neu.X, neu.Y);
}

class KinematicReferenceMaskTest : public doctest::ScenarioTest {};

TEST_F(KinematicReferenceMaskTest, AReferenceStationPairAtTheDefaultMaskFixesAtTheStaticAnswer) {
    CVestrelDoc doc;
    NewProject(doc, m_project / "mask.vtj");
    doctest::RecordingProgress progress;
    doc.SetImportFiles({Pair("30400920.05o")});
    doc.StartImport(kImportRinex, false, &progress);
    ASSERT_TRUE(doc.WaitForImport());
    doc.SetImportFiles({Pair("07590920.05o")});
    doc.StartImport(kImportRinex, true, &progress);
    ASSERT_TRUE(doc.WaitForImport());
    ASSERT_EQ(doc.GetBaselineCount(), 1);
    const auto* baseline = dynamic_cast<CBaseline*>(doc.GetBaseline(0));
    ASSERT_NE(baseline, nullptr);
    ASSERT_EQ(baseline->GetStartFileTitle(), "30400920");
    EXPECT_EQ(doc.GetBlProcessConfig()->GetElevationMask(), 10);

    doc.OnProcessKinematic();

    const XYZ answer = doctest::kRtklibPeer - doctest::kRtklibBase;
    const XYZ rover = doctest::kRtklibPeer;
    std::vector<double> all;
    int fixed = 0;
    double worstAfterSet = 0.0;
    const double hourStart = baseline->GetRecordCount() > 0 ? baseline->GetRecord(0)->GetTime() : 0.0;
    for (int i = 0; i < baseline->GetRecordCount(); ++i) {
        const CRecord& r = *baseline->GetRecord(i);
        if (r.GetSolutionType() != kSolutionFix) continue;
        ++fixed;
        const double h = Horizontal(rover, r.GetVector() - answer);
        all.push_back(h);
        if (r.GetTime() - hourStart >= kLowSatelliteSetS) worstAfterSet = std::max(worstAfterSet, h);
    }
    ASSERT_FALSE(all.empty());
    std::sort(all.begin(), all.end());
    const double median = all[all.size() / 2];
    std::printf("%d epochs, %d fixed: horizontal median %.4f m, worst %.4f m, worst after G08 set %.4f m\n",
                baseline->GetRecordCount(), fixed, median, all.back(), worstAfterSet);
    EXPECT_GE(fixed, 110);
    EXPECT_LT(median, 0.01);
    EXPECT_LT(worstAfterSet, 0.015);
    EXPECT_LT(all.back(), 0.03);
}

}  // namespace
