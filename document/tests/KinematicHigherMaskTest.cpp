// The GEONET pair (3040 the base, 0759 the rover, 3.3 km, GPS L1/L2,
// 30 s) imported into a new project and solved by the document's kinematic
// processing with the project's settings but a higher elevation mask, in
// 3D against rnx2rtkp's static vector of the hour.
//
// Above 20 degrees the hour has five satellites for most of its first
// quarter and from 00:43 on, six or more in between. The engine searches
// the float ambiguities only when at least five double differences (six
// satellites of one system) take part, so with five the epochs stay float
// (E206), however long; and from 00:54 the five satellites' geometry
// (PDOP 18 to 40) is beyond the PDOP limit (10) of every code position the
// engine solves, so those epochs have no solution of the library. The
// driver would store the receiver's own single point for them, 46 to 95 m
// off while stating its unit-weight sigma (0.3 to 1.7 m) as its precision;
// that single point is held to the same PDOP limit and left out. The peer
// (rnx2rtkp, -m 20) fixes every epoch it writes, 115 of them, with four
// double differences where it must, and writes none after 00:57.
//
// So at 20 degrees: 58 epochs fixed, every fix within 3 cm; every other
// record is float, or a single point of usable geometry, whose precision
// states that it is not: none lies more than a metre off while claiming a
// metre's precision, none has a PDOP beyond the limit, none lies 5 m off.
// At 15 degrees: 110 fixed (the peer 115), the same rules for the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/Coordinates.h"
#include "document/VestrelDoc.h"
#include "document/tests/ScenarioFixture.h"
#include "model/Baseline.h"
#include "model/Record.h"
#include "processing/BlProcessConfig.h"

namespace {

// The library's PDOP limit for code positions (its setting 10 as the
// driver leaves it).
constexpr float kHigherMaskPdopLimit = 10.0f;
constexpr double kHigherMaskFixedWithinM = 0.03;
// A record this far off is no useful position, and must state so.
constexpr double kHigherMaskUsefulWithinM = 1.0;
constexpr double kHigherMaskNoRecordBeyondM = 5.0;

struct HigherMaskCase {
    int maskDeg;
    int fixedAtLeast;
};

void PrintTo(const HigherMaskCase& c, std::ostream* os) { *os << c.maskDeg << " degrees"; }

class KinematicHigherMask : public doctest::ScenarioTest, public ::testing::WithParamInterface<HigherMaskCase> {};

TEST_P(KinematicHigherMask, FixesWhatTheGeometryCarriesAndMarksOrLeavesOutTheRest) {
    const HigherMaskCase& c = GetParam();
    CVestrelDoc doc;
    NewProject(doc, m_project / ("mask" + std::to_string(c.maskDeg) + ".vtj"));
    doc.GetBlProcessConfig()->elevationMaskDeg = c.maskDeg;
    doctest::RecordingProgress progress;
    doc.SetImportFiles({doctest::PairFile("30400920.05o")});
    doc.StartImport(kImportRinex, false, &progress);
    ASSERT_TRUE(doc.WaitForImport());
    doc.SetImportFiles({doctest::PairFile("07590920.05o")});
    doc.StartImport(kImportRinex, true, &progress);
    ASSERT_TRUE(doc.WaitForImport());
    ASSERT_EQ(doc.GetBaselineCount(), 1);
    const auto* baseline = dynamic_cast<CBaseline*>(doc.GetBaseline(0));
    ASSERT_NE(baseline, nullptr);
    ASSERT_EQ(baseline->GetStartFileTitle(), "30400920");

    doc.OnProcessKinematic();

    const XYZ answer = doctest::kRtklibPeer - doctest::kRtklibBase;
    int fixed = 0;
    double worstFixed = 0.0, worstOther = 0.0;
    for (int i = 0; i < baseline->GetRecordCount(); ++i) {
        const CRecord& r = *baseline->GetRecord(i);
        const double off = (r.GetVector() - answer).Length();
        if (r.GetSolutionType() == kSolutionFix) {
            ++fixed;
            worstFixed = std::max(worstFixed, off);
            EXPECT_LT(off, kHigherMaskFixedWithinM) << "fixed epoch " << r.GetTime();
            continue;
        }
        worstOther = std::max(worstOther, off);
        EXPECT_LT(off, kHigherMaskNoRecordBeyondM) << "epoch " << r.GetTime() << " of type " << r.GetSolutionType();
        if (off > kHigherMaskUsefulWithinM) {
            EXPECT_GT(r.GetRms(), kHigherMaskUsefulWithinM)
                << "epoch " << r.GetTime() << " of type " << r.GetSolutionType() << " lies " << off
                << " m off and states a precision of " << r.GetRms() << " m";
        }
        if (r.GetSolutionType() == kSolutionSingle) {
            EXPECT_LT(r.GetPdop(), kHigherMaskPdopLimit) << "single point " << r.GetTime();
        }
    }
    std::printf("%d degrees: %d records, %d fixed within %.4f m, the others within %.3f m\n", c.maskDeg,
                baseline->GetRecordCount(), fixed, worstFixed, worstOther);
    EXPECT_GE(fixed, c.fixedAtLeast);
}

INSTANTIATE_TEST_SUITE_P(Masks, KinematicHigherMask, ::testing::Values(HigherMaskCase{15, 110}, HigherMaskCase{20, 58}),
                         [](const ::testing::TestParamInfo<HigherMaskCase>& info) {
                             return "Mask" + std::to_string(info.param.maskDeg);
                         });

}  // namespace
