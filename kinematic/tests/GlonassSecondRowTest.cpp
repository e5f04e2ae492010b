// The GLONASS second-carrier row while the first frequency floats: its
// wide-lane state is N1 - N2 against the float N1 the first-carrier row
// keeps, whatever integer a refused ambiguity search left in the satellite.
#include "CarrierMath.h"
#include "RowsRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kinra::CRtkKalman;
using kinra::RtkSatState;

constexpr int kGlonass = 4;
constexpr int32_t kG1 = 1602000000;
constexpr int32_t kG2 = 1246000000;

struct Rows {
    double dL1 = 0.0, dL2 = 0.0;
};

// Both carrier rows of the satellite against the reference at t (the rig's
// carriers: whole-cycle offsets 1000 and 700 on each satellite, so the
// double differences have N1 = N2 = 0 and the wide lane 0).
int FormRows(ktest::RowsRig& rig, RtkSatState& s, double t)
{
    kinra::CSystemDDBuilder& b = rig.Builder(kGlonass);
    CRtkKalman& kf = rig.engine->GetKalman();
    double dP1 = 0.0, dP2 = 0.0, dL1 = 0.0, dL2 = 0.0;
    if (b.DiffWithRef(nullptr, 1, rig.engine.get(), &s, &dP1, &dP2, &dL1, &dL2) <= 0)
        return -1;
    char text[kinra::CSystemDDBuilder::kTextCapacity] = "";
    const double l1 = kinra::kSpeedOfLight / kG1;
    const double l2 = kinra::kSpeedOfLight / kG2;
    const double rho = s.timed.modelRange - rig.engine->FindSatState(b.GetRefIndex())->timed.modelRange;
    if (b.CarrierRowL1Glo(text, 0, &kf, &s, 0.8, t, dP1, dL1, l1, rho, 0.0, -1, 0.0, 1) != 1)
        return 0;
    return b.CarrierRowL2Glo(text, 0, &kf, &s, 0.8, t, dP2, dL2, l2, rho, 0.0, -1, 0.0, 1);
}

double WideLaneState(ktest::RowsRig& rig, const RtkSatState& s, double t)
{
    CRtkKalman& kf = rig.engine->GetKalman();
    const int j = kf.FindAmbState(s.satId, 6, 0);
    return j < 0 ? NAN : kf.GetAmbEstimate(t, j, 0);
}

TEST(GlonassSecondRow, AnIntegerLeftByARefusedSearchDoesNotMoveTheWideLaneRow)
{
    // Integers a refused search may leave behind, the true one among them.
    for (const double leftOver : {0.0, -16.0, 3.0, 436.0}) {
        ktest::RowsRig rig;
        rig.Sat(kGlonass, 48, 40.0, 60.0, kG1, kG2);
        RtkSatState& s = rig.Sat(kGlonass, 38, 200.0, 35.0, kG1, kG2);
        rig.Builder(kGlonass).SetRefIndex(48);
        rig.BeginEpoch(kGlonass);
        const double t = ktest::kRowsT;
        ASSERT_EQ(FormRows(rig, s, t), 1);
        const double wideLane = WideLaneState(rig, s, t);
        ASSERT_FALSE(std::isnan(wideLane));
        EXPECT_NEAR(wideLane, 0.0, 1e-6);

        // The search refused its candidate: the satellite still floats but
        // keeps the candidate's integer.
        s.ambL1 = leftOver;
        s.l1AmbValid = 0;
        rig.engine->GetKalman().SetLastTime(t);
        rig.BeginEpoch(kGlonass);
        ASSERT_EQ(FormRows(rig, s, t + 1.0), 1) << leftOver;
        EXPECT_LT(std::abs(s.residualMilli[1]), 5) << "the second row stays on its wide lane, " << leftOver;
        EXPECT_NEAR(WideLaneState(rig, s, t + 1.0), 0.0, 1e-3) << leftOver;
    }
}

}  // namespace
