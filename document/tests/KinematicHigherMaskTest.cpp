// The GEONET pair (3040 the base, 0759 the rover, 3.3 km, GPS L1/L2,
// 30 s) imported into a new project and solved by the document's kinematic
// processing with the project's settings but a higher elevation mask, in
// 3D against rnx2rtkp's static vector of the hour.
//
// Above 20 degrees the hour has five satellites until 00:13:30 and from
// 00:43 on, six or more in between. What the engine's rules give there:
// - 00:00:00 is the receiver's single point (no step yet), 00:00:30 the
//   engine's first epoch, whose carriers are anchored on their codes and
//   leave the code check nothing (E0510), 00:01:00 the filter's start
//   with no float age to search with (E201);
// - a float search needs five double differences (E206: fewer than five,
//   or than three more than the systems), so with five satellites the
//   epochs stay float however long: 00:01:30 to 00:13:30, where the sixth
//   satellite's first fix waits for a second one (E102);
// - the code check returns the satellites kept less the observations it
//   switched off less its unknowns, and a zero fails the epoch (E0510) and
//   restarts the filter: at 00:10:00 it switched off its tie to the step
//   position's Z (0.6 m off), at 00:45:00 G7 (1.2 m off a position the
//   check was tied to after a failed step check); either leaves five
//   satellites nothing over;
// - fixed from 00:14:00, and on the integers it holds with five
//   satellites from 00:43:00 to 00:44:30 (PDOP up to 8.8; with each
//   satellite's carriers weighed by its elevation every fix lies within
//   2.7 cm, where the peer's fix of 00:44:30 lies 2.5 cm off);
// - after the restart at 00:45:00, five satellites again: float (E206),
//   and at 00:48:00 a code PDOP of 10.5 fails the code check's limit of
//   10 (E0754) and restarts the filter;
// - from 00:54 the five satellites' PDOP (17 to 44) is beyond that limit at
//   every epoch, so the library solves none; the receiver's single point
//   the driver would store instead (46 to 95 m off while stating its
//   unit-weight sigma of 0.3 to 1.7 m as its precision) is held to the same
//   PDOP limit and left out.
// The peer (rnx2rtkp -p 2 -f 2 -m 20) fixes every epoch it writes, 115,
// with four double differences where it must, 9 of them more than 3 cm off
// (up to 8.6 cm), and writes none after 00:57.
//
// So at 20 degrees: 62 epochs fixed; at 15 degrees 110 (the peer 115). A
// fix lies within 3 cm in each of north, east and up, and at most two fixed
// epochs lie more than 3 cm off in 3D (the rule the reference station pair
// is held to at the default mask); every other record is float, or a single
// point of usable geometry, whose precision states that it is not: none
// lies more than a metre off while claiming a metre's precision, none has a
// PDOP beyond the limit, none lies 5 m off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
constexpr int kHigherMaskFixedBeyondAtMost = 2;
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
    doctest::RecordingProgress progress;
    const CBaseline* baseline =
        ImportGeonetKinematicLine(doc, "mask" + std::to_string(c.maskDeg) + ".vtj", progress);
    ASSERT_NE(baseline, nullptr);
    doc.GetBlProcessConfig()->elevationMaskDeg = c.maskDeg;

    doc.OnProcessKinematic();

    const XYZ answer = doctest::kRtklibPeer - doctest::kRtklibBase;
    const BLH rover(doctest::kRtklibPeer);
    int fixed = 0;
    int fixedBeyond = 0;
    double worstFixed = 0.0, worstOther = 0.0;
    for (int i = 0; i < baseline->GetRecordCount(); ++i) {
        const CRecord& r = *baseline->GetRecord(i);
        const double off = (r.GetVector() - answer).Length();
        if (r.GetSolutionType() == kSolutionFix) {
            ++fixed;
            worstFixed = std::max(worstFixed, off);
            fixedBeyond += off >= kHigherMaskFixedWithinM ? 1 : 0;
            const XYZ neu = XyzToNeu(rover, r.GetVector() - answer);
            for (const double component : {neu.X, neu.Y, neu.Z})
                EXPECT_LT(std::fabs(component), kHigherMaskFixedWithinM)
                    << "fixed epoch " << r.GetTime() << ": north " << neu.X << ", east " << neu.Y << ", up " << neu.Z;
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
    std::printf("%d degrees: %d records, %d fixed within %.4f m (%d beyond %.2f m), the others within %.3f m\n",
                c.maskDeg, baseline->GetRecordCount(), fixed, worstFixed, fixedBeyond, kHigherMaskFixedWithinM,
                worstOther);
    EXPECT_GE(fixed, c.fixedAtLeast);
    EXPECT_LE(fixedBeyond, kHigherMaskFixedBeyondAtMost);
}

INSTANTIATE_TEST_SUITE_P(Masks, KinematicHigherMask, ::testing::Values(HigherMaskCase{15, 110}, HigherMaskCase{20, 62}),
                         [](const ::testing::TestParamInfo<HigherMaskCase>& info) {
                             return "Mask" + std::to_string(info.param.maskDeg);
                         });

}  // namespace
