// GLONASS in engine A: the difference of a satellite against its
// reference (channel difference, per-channel code biases, two carriers
// only), which GLONASS satellites get rows and with which wavelengths,
// and the filter's ionosphere estimates taken into the satellites.
#include "CarrierMath.h"
#include "RowsRig.h"
#include "SolverHandle.h"
#include "engine/RtkEngine.h"
#include "engine/RtkKalman.h"
#include "engine/RtkSatState.h"
#include "engine/SystemDDBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using kinra::CRtkEngine;
using kinra::CSystemDDBuilder;
using kinra::RtkSatState;

constexpr double kT = ktest::kRowsT;
constexpr double kC = 299792458.0;
constexpr int kGlonass = 4;
// GLONASS FDMA plan: nominal carriers and channel spacing (Hz).
constexpr int32_t kG1 = 1602000000;
constexpr int32_t kG2 = 1246000000;
// Carriers and channel spacings share the ratio 9:7, so f1/f2 is 9/7 on every channel and r12
// stays 81/49, about 1.653. Only the wavelengths change with the channel.
constexpr int32_t kG1Step = 562500;
constexpr int32_t kG2Step = 437500;
constexpr int32_t kL1 = 1575420000;
constexpr int32_t kL2 = 1227600000;

// The rows rig with GLONASS satellites on the nominal carriers, in
// float.
struct Rig : ktest::RowsRig {
    Rig() { engine->SetType(5); }
    // Both satellites of a pair get the same nominal carriers whatever their channel. In the
    // difference test the channel difference therefore comes only from the channel words set in
    // the context.
    RtkSatState& Glo(int index, double azDeg, double elDeg) { return Sat(kGlonass, index, azDeg, elDeg, kG1, kG2); }
};

// ----------------------------------------------------------- difference

TEST(GlonassDifference, ChannelsBiasesAndCarriersAgainstTheReference)
{
    struct Case {
        const char* name;
        // Nonzero makes DiffWithRef work without the channel words and biases already stored: the
        // expected channel difference and both bias columns drop to 0.
        uint8_t reset;
        bool refHasP1;
        bool satHasL2;
        // Expected return of DiffWithRef: 1 when both carriers could be differenced, 3 when only
        // one could. The next test adds 0 for no carrier and -1 for a missing reference state.
        int result;
        // Satellite channel minus reference channel: 2 - (-3) = 5.
        int channelDiff;
        bool l1Usable, l2Usable;
        double dP1Bias;  // removed from the code difference
        double dP2Bias;
    };
    // Channels: reference 40 on k = -3, satellite 45 on k = +2. Code biases
    // (first value of a frequency is its datum): frequency 1 the satellite
    // 2.0 m above the reference, frequency 2 0.5 m below.
    const Case cases[] = {
        {"both carriers", 0, true, true, 1, 5, true, true, 2.0, -0.5},
        {"reset: no channel difference, no biases", 1, true, true, 1, 0, true, true, 0.0, 0.0},
        {"a reference without first code gives no first carrier", 0, false, true, 3, 5, false, true, 0.0, -0.5},
        {"one carrier only", 0, true, false, 3, 5, true, false, 2.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ktest::Solver solver = ktest::NewSolver();
        kinra::CRtkContext& ctx = ktest::Ctx(solver);
        ctx.Settings().SetChannelWord(40, -3);
        ctx.Settings().SetChannelWord(45, 2);
        Rig rig;
        RtkSatState& ref = rig.Glo(40, 0.0, 80.0);
        RtkSatState& sat = rig.Glo(45, 90.0, 40.0);
        // The reference comes first on each frequency, so its value is the datum. Frequency 1 then
        // gives 7.0 - 5.0 = 2.0 and frequency 2 gives 0.5 - 1.0 = -0.5, the figures in the two
        // bias columns.
        rig.engine->SmoothGlonassBias(1, 40, 5.0);
        rig.engine->SmoothGlonassBias(1, 45, 7.0);
        rig.engine->SmoothGlonassBias(2, 40, 1.0);
        rig.engine->SmoothGlonassBias(2, 45, 0.5);
        // A zero observation stands for a missing one. The rig is built anew for each case, so
        // what is zeroed here cannot reach the next case.
        if (!c.refHasP1)
            ref.code[0] = 0.0;
        if (!c.satHasL2)
            sat.carrier[1] = 0.0;
        // A third carrier never takes part.
        sat.carrier[2] = ref.carrier[2] = 1.0e8;
        // Reference and satellite both carry a third carrier here, so the later check that
        // hasFreq[2] is 0 shows it being dropped and not merely absent.
        ref.hasFreq[2] = 1;
        // Set before the call so that the last two checks can tell kept fixes from fixes that were
        // never there.
        sat.l1AmbValid = sat.wlAmbValid = 1;
        rig.Builder(kGlonass).SetRefIndex(40);

        double dP1 = 0.0, dP2 = 0.0, dL1 = 0.0, dL2 = 0.0;
        const int q = rig.Builder(kGlonass).DiffWithRef(&ctx, c.reset, rig.engine.get(), &sat, &dP1, &dP2, &dL1, &dL2);
        EXPECT_EQ(q, c.result);
        // The channel difference is not among the outputs of the call; it is left in the engine's
        // row state of the satellite.
        EXPECT_EQ(rig.engine->RowStateOf(45).gloChannelDiff, c.channelDiff);
        EXPECT_EQ(sat.hasFreq[0] != 0, c.l1Usable);
        EXPECT_EQ(sat.hasFreq[1] != 0, c.satHasL2 && c.l2Usable);
        EXPECT_EQ(sat.hasFreq[2], 0);
        // Differences are compared only for a usable carrier. With the reference's first code
        // missing, dL1 and dP1 are not checked, although the satellite itself has both
        // observations.
        if (c.l1Usable) {
            EXPECT_NEAR(dL1, sat.carrier[0] - ref.carrier[0], 1e-6);
            // The bias is subtracted from satellite minus reference: with 2.0 in the table, dP1
            // must be 2.0 m below the raw code difference.
            EXPECT_NEAR(dP1, sat.code[0] - ref.code[0] - c.dP1Bias, 1e-9);
        }
        if (c.satHasL2) {
            EXPECT_NEAR(dL2, sat.carrier[1] - ref.carrier[1], 1e-6);
            EXPECT_NEAR(dP2, sat.code[1] - ref.code[1] - c.dP2Bias, 1e-9);
        }
        // A carrier lost for one epoch keeps the satellite's fixes.
        EXPECT_EQ(sat.l1AmbValid, 1);
        EXPECT_EQ(sat.wlAmbValid, 1);
    }
}

TEST(GlonassDifference, NoReferenceStateAndNoCarrier)
{
    Rig rig;
    RtkSatState& sat = rig.Glo(45, 90.0, 40.0);
    double dP1, dP2, dL1, dL2;
    // Index 40 is named as the reference before it has any state in the rig, which gives -1. Once
    // the satellite is added below, the same call gets as far as the carriers and returns 0.
    rig.Builder(kGlonass).SetRefIndex(40);
    EXPECT_EQ(rig.Builder(kGlonass).DiffWithRef(nullptr, 0, rig.engine.get(), &sat, &dP1, &dP2, &dL1, &dL2), -1);
    rig.Glo(40, 0.0, 80.0).hasFreq[2] = 0;
    sat.carrier[0] = sat.carrier[1] = 0.0;
    sat.l1AmbValid = 1;
    EXPECT_EQ(rig.Builder(kGlonass).DiffWithRef(nullptr, 0, rig.engine.get(), &sat, &dP1, &dP2, &dL1, &dL2), 0);
    EXPECT_EQ(sat.l1AmbValid, 1) << "GLONASS keeps its fixes through a carrier gap";
}

// ----------------------------------------------------------- wavelengths

TEST(GlonassWaves, WavelengthsFollowEachSatellitesCarriers)
{
    struct Case {
        const char* name;
        int32_t f1, f2, f3;
        // True only for two nonzero, different carriers. Equal ones are refused because the
        // wide-lane wavelength divides by f1 - f2.
        bool ok;
    };
    const Case cases[] = {
        {"GPS L1/L2/L5", kL1, kL2, 1176450000, true},
        {"GLONASS channel -7", kG1 - 7 * kG1Step, kG2 - 7 * kG2Step, 0, true},
        {"GLONASS channel 0", kG1, kG2, 0, true},
        {"GLONASS channel +6", kG1 + 6 * kG1Step, kG2 + 6 * kG2Step, 0, true},
        {"no carrier plan", 0, 0, 0, false},
        {"one carrier", kG1, 0, 0, false},
        {"two equal carriers", kG1, kG1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRtkEngine::CarrierWaves w;
        ASSERT_EQ(CRtkEngine::CarrierWavesOf(c.f1, c.f2, c.f3, 0, &w), c.ok);
        if (!c.ok) {
            // A refused plan must read as 0.0 here, not as a leftover wavelength.
            EXPECT_EQ(w.lambda1, 0.0);
            continue;
        }
        // Taken as doubles because the ratio of the int32_t carriers would be cut to 1 before
        // squaring.
        const double f1 = c.f1, f2 = c.f2;
        EXPECT_NEAR(w.lambda1, kC / f1, 1e-15);
        EXPECT_NEAR(w.lambda2, kC / f2, 1e-15);
        // On GLONASS channel 0 the difference is 356 MHz, a wide lane of about 0.842 m; GPS L1/L2
        // has 347.82 MHz and about 0.862 m.
        EXPECT_NEAR(w.lambdaW, kC / (f1 - f2), 1e-12);
        EXPECT_NEAR(w.r12, (f1 / f2) * (f1 / f2), 1e-12);
        EXPECT_NEAR(w.ionoFactor, kinra::IonoFactor(c.f1, c.f2), 1e-15);
        EXPECT_EQ(w.lambda3 != 0.0, c.f3 != 0);
    }
    // Read per satellite: two GLONASS satellites on their own channels.
    Rig rig;
    // Channel -7 puts the first carrier at 1598.0625 MHz, channel +6 at 1605.375 MHz. The
    // wavelengths are about 187.597 mm and 186.743 mm, so one wavelength shared by both satellites
    // would miss the 1e-15 tolerance below.
    rig.engine->SetCarriers(42, kG1 - 7 * kG1Step, kG2 - 7 * kG2Step, 0);
    rig.engine->SetCarriers(44, kG1 + 6 * kG1Step, kG2 + 6 * kG2Step, 0);
    CRtkEngine::CarrierWaves a, b;
    ASSERT_TRUE(rig.engine->SatCarrierWaves(42, &a));
    ASSERT_TRUE(rig.engine->SatCarrierWaves(44, &b));
    EXPECT_NEAR(a.lambda1, kC / (kG1 - 7.0 * kG1Step), 1e-15);
    EXPECT_NEAR(b.lambda1, kC / (kG1 + 6.0 * kG1Step), 1e-15);
    EXPECT_GT(a.lambda1 - b.lambda1, 0.8e-3) << "13 channels apart: about 0.85 mm";
}

// ----------------------------------------------------------------- rows

TEST(GlonassRows, WhichSatellitesGetRows)
{
    Rig rig;
    rig.Glo(40, 0.0, 80.0);
    rig.Glo(42, 60.0, 35.0);                           // both carriers
    // With zero carriers no wavelengths can be formed, so this satellite is expected in none of
    // the row counts and gets no ambiguity state.
    rig.Sat(kGlonass, 44, 120.0, 40.0, 0, 0);          // no carrier plan (channel unknown)
    // Only the carrier is removed and the second code stays. That is why 46 still counts among the
    // second codes but not among the second carriers.
    rig.Glo(46, 180.0, 45.0).carrier[1] = 0.0;         // first carrier only
    RtkSatState& triple = rig.Glo(48, 240.0, 50.0);    // a third carrier is not used
    triple.carrier[2] = 1.0e8;
    rig.Glo(50, 300.0, 30.0).inUse = 0;                // not in this epoch
    // The reference gets a third carrier too; otherwise the absence of third-carrier rows for 48
    // would prove nothing.
    rig.engine->FindSatState(40)->carrier[2] = 1.0e8;
    rig.Builder(kGlonass).SetRefIndex(40);
    rig.BeginEpoch(kGlonass);

    ASSERT_EQ(rig.engine->AddGlonassRows(0, 0, &rig.Builder(kGlonass), kT, 0.0), 0);
    // The engine takes over the builder's reference index when the rows are formed.
    EXPECT_EQ(rig.engine->GetRefSat(kGlonass), 40);
    CSystemDDBuilder& b = rig.Builder(kGlonass);
    EXPECT_EQ(b.GetRowCount(0), 3) << "first codes: 42, 46, 48";
    EXPECT_EQ(b.GetRowCount(1), 3) << "second codes: 42, 46, 48";
    EXPECT_EQ(b.GetRowCount(2), 3) << "first carriers: 42, 46, 48";
    EXPECT_EQ(b.GetRowCount(3), 2) << "second carriers: 42, 48";
    EXPECT_EQ(b.GetRowCount(7), 0) << "no extra-wide-lane rows";
    EXPECT_EQ(b.GetRowCount(8), 0) << "no third-carrier rows";
    kinra::CRtkKalman& kf = rig.engine->GetKalman();
    struct Expect {
        int sat;
        // Whether the filter holds an N1 state (kind 5) and a wide-lane state (kind 6) for the
        // satellite. FindAmbState answers with a negative index when there is none.
        bool n1, nw;
    };
    // Satellite 46 has N1 but no wide lane, which needs the second carrier. The reference 40 has
    // neither, since the others are differenced against it.
    for (const Expect& e : {Expect{42, true, true}, Expect{44, false, false}, Expect{46, true, false},
                            Expect{48, true, true}, Expect{50, false, false}, Expect{40, false, false}}) {
        EXPECT_EQ(kf.FindAmbState(e.sat, 5, 0) >= 0, e.n1) << e.sat;
        EXPECT_EQ(kf.FindAmbState(e.sat, 6, 0) >= 0, e.nw) << e.sat;
    }
    // The GLONASS reference line prints Iv with three places, no padding.
    const std::string log = rig.Log();
    EXPECT_NE(log.find("> REF: id =  40, sn1 = 45, sn2 = 45"), std::string::npos) << log;
    EXPECT_NE(log.find("Iv = 0.000: 0"), std::string::npos) << log;
}

TEST(GlonassRows, EachSystemKeepsItsOwnReference)
{
    Rig rig;
    rig.Sat(0, 10, 0.0, 80.0, kL1, kL2);
    rig.Sat(0, 12, 90.0, 40.0, kL1, kL2);
    rig.Glo(40, 10.0, 70.0);
    rig.Glo(42, 200.0, 40.0);
    rig.Builder(0).SetRefIndex(10);
    rig.Builder(kGlonass).SetRefIndex(40);
    rig.BeginEpoch(0);
    rig.BeginEpoch(kGlonass);
    ASSERT_EQ(rig.engine->AddSystemRows(0, 0, &rig.Builder(0), kT, 0.0), 0);
    ASSERT_EQ(rig.engine->AddGlonassRows(0, 0, &rig.Builder(kGlonass), kT, 0.0), 0);
    EXPECT_EQ(rig.engine->GetRefSat(0), 10);
    EXPECT_EQ(rig.engine->GetRefSat(kGlonass), 40);
    // Two satellites per system, one of them the reference, leave one first-carrier row in each
    // builder.
    EXPECT_EQ(rig.Builder(0).GetRowCount(2), 1);
    EXPECT_EQ(rig.Builder(kGlonass).GetRowCount(2), 1);

    // Without a reference the GLONASS builder forms nothing and the other
    // systems are untouched.
    Rig bare;
    bare.Glo(42, 200.0, 40.0);
    EXPECT_EQ(bare.engine->AddGlonassRows(0, 0, &bare.Builder(kGlonass), kT, 0.0), -2);
    // Zero means that no reference was recorded for the system after the refused call.
    EXPECT_EQ(bare.engine->GetRefSat(kGlonass), 0);
}

// ------------------------------------------------------- ionosphere sync

TEST(IonoSync, FilterEstimatesReachTheSatellites)
{
    struct Case {
        const char* name;
        uint8_t longBaseline;
        bool hasState;
        // Estimate put into the filter; the next two fields are what the satellite must show after
        // the sync.
        double value;
        double kalmanIono;
        int mark;
    };
    // The mark depends on the magnitude and only above the limit: 0.4 leaves it at 0, while -0.45
    // sets 3.
    const Case cases[] = {
        {"small estimate", 1, true, 0.25, 0.25, 0},
        {"exactly the limit", 1, true, 0.4, 0.4, 0},
        {"large estimate marks the satellite", 1, true, -0.45, -0.45, 3},
        {"no state: zero, no mark", 1, false, 0.0, 0.0, 0},
        {"ionosphere states off: untouched", 0, true, 0.45, 0.7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.Glo(40, 0.0, 80.0);
        RtkSatState& s = rig.Glo(42, 60.0, 35.0);
        // Start value unlike any synced result: it must become 0.0 when the filter has no state
        // and remain 0.7 when ionosphere states are off. Being above the limit, it also shows that
        // the switched-off sync sets no mark.
        s.kalmanIono = 0.7;
        rig.engine->SetLongBaseline(c.longBaseline);
        kinra::CRtkKalman& kf = rig.engine->GetKalman();
        if (c.hasState) {
            ASSERT_GE(kf.AddIonoState(kT, 42, 7, c.value), 0);
        }
        rig.engine->SyncIonoStates(kT, &kf);
        EXPECT_NEAR(s.kalmanIono, c.kalmanIono, 1e-9);
        EXPECT_EQ(rig.engine->Mark(42), c.mark);
    }
}

}  // namespace
