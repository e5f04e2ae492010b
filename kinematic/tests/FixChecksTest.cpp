// The fix checks of engine A: the shared pieces (closing line, candidate
// integers, marks, the triple-frequency candidate and gate) by case
// tables, and the lane checks, fix verification and LE check on scenes of
// satellites whose carriers a rover at a known position would observe.
#include "FixCheckScene.h"

#include "RtkContext.h"
#include "engine/LaneCheck.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

namespace {

using kinra::CRtkEngine;
using kinra::RtkSatState;
using kinra::Vec3;
using ktest::FixCheckScene;
using ktest::SceneSat;

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// ---- closing line ----------------------------------------------------------

TEST(FormatCheckLine, ExactTextWithoutAndWithClocks)
{
    char buf[512];
    CRtkEngine::FormatCheckLine(buf, sizeof buf, '1', 9, 4, 1, 0, 0.0123, 1.84, -3961904.123, 3348993.5, 3698211.25,
                                45.678, nullptr);
    EXPECT_STREQ(buf, "L1 check, Sat= 9, Sys=4, Bad= 1, Error= 0, rms=     0.012, PDOP= 1.8, "
                      "(x,y,z,h): (-3961904.123, 3348993.500, 3698211.250,     45.678), \n");
    const double clocks[5] = {0.25, 0.0, -1.5, 1e-21, 2.0};
    CRtkEngine::FormatCheckLine(buf, sizeof buf, 'W', 12, 5, 0, 2, 0.5, 12.25, 1.0, 2.0, 3.0, 4.0, clocks);
    EXPECT_STREQ(buf, "LW check, Sat=12, Sys=5, Bad= 0, Error= 2, rms=     0.500, PDOP=12.2, "
                      "(x,y,z,h): (     1.000,      2.000,      3.000,      4.000), "
                      "c0:     0.250, c2:    -1.500, c4:     2.000, \n");
}

TEST(FormatCheckLine, StaysInsideTheCallersBuffer)
{
    char buf[64];
    std::memset(buf, 'x', sizeof buf);
    const int n = CRtkEngine::FormatCheckLine(buf, 40, 'E', 9, 4, 1, 0, 0.1, 1.0, 1.0, 2.0, 3.0, 4.0, nullptr);
    EXPECT_EQ(n, 39);
    EXPECT_EQ(std::strlen(buf), 39u);
    for (int i = 40; i < 64; ++i)
        EXPECT_EQ(buf[i], 'x') << "byte " << i << " written past the buffer";
}

// ---- candidate integers and marks -------------------------------------------

struct CandidateCase {
    double floatDiff;
    int rounded;
    int direction;
    bool flagged;    // more than 0.3 from the rounded integer
};

// Printed by value: gtest would otherwise dump the padding bytes.
void PrintTo(const CandidateCase& c, std::ostream* os)
{
    *os << c.floatDiff;
}

class SecondNearest : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(SecondNearest, DirectionAndFlag)
{
    const CandidateCase& c = GetParam();
    const int f = kinra::RoundToInt(c.floatDiff);
    EXPECT_EQ(f, c.rounded);
    EXPECT_EQ(kinra::lane::SecondNearestDirection(c.floatDiff, f), c.direction);
    EXPECT_EQ(std::fabs(c.floatDiff - f) > 0.3, c.flagged);
}

INSTANTIATE_TEST_SUITE_P(Cases, SecondNearest,
                         ::testing::Values(CandidateCase{3.31, 3, 1, true}, CandidateCase{3.29, 3, 1, false},
                                           CandidateCase{-2.6, -3, 1, true}, CandidateCase{2.7, 3, -1, false},
                                           CandidateCase{-0.2, 0, -1, false}));

struct MarkCase {
    bool bad;
    double residualM;
    double unitsPerM;
    int tolerance;
    char mark;
};

void PrintTo(const MarkCase& c, std::ostream* os)
{
    *os << (c.bad ? "bad " : "good ") << c.residualM;
}

class LaneMark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(LaneMark, ByTruncatedResidual)
{
    const MarkCase& c = GetParam();
    EXPECT_EQ(kinra::lane::Mark(c.bad, kinra::TruncToInt(c.residualM * c.unitsPerM), c.tolerance), c.mark);
}

INSTANTIATE_TEST_SUITE_P(Cases, LaneMark,
                         ::testing::Values(MarkCase{true, 0.0209, 1000.0, 20, '*'},     // L1: 20 mm
                                           MarkCase{true, 0.0215, 1000.0, 20, '!'},     // L1: 21 mm
                                           MarkCase{true, -0.0209, 1000.0, 20, '*'},
                                           MarkCase{false, 0.5, 1000.0, 20, ' '},
                                           MarkCase{true, 0.089, 100.0, 8, '*'},        // LW: 8 cm
                                           MarkCase{true, 0.091, 100.0, 10, '*'},       // known baseline
                                           MarkCase{true, 0.11, 100.0, 10, '!'}));

// ---- triple-frequency candidate ---------------------------------------------

TEST(TripleWideCandidate, RecoversTheWideLaneOfEachSystem)
{
    struct Plan {
        int system;
        int32_t f[3];
    };
    const Plan plans[] = {{0, {1575420000, 1227600000, 1176450000}},
                          {3, {1575420000, 1176450000, 1207140000}},
                          {1, {1561098000, 1207140000, 1268520000}},
                          {2, {1561098000, 1268520000, 1176450000}}};
    for (const Plan& p : plans) {
        const double rho = 1234.567;   // double-differenced range (m)
        const int n[3] = {17, 9, -4};
        double l[3];
        for (int k = 0; k < 3; ++k)
            l[k] = rho * p.f[k] / kinra::kSpeedOfLight + n[k];
        int wide = 0;
        EXPECT_TRUE(CRtkEngine::TripleWideCandidate(0, p.system, p.f[0] / 1000, p.f[1] / 1000, p.f[2] / 1000, rho,
                                                    n[1] - n[2], l[0], l[1], l[2], 0.2, &wide))
            << "system " << p.system;
        EXPECT_EQ(wide, n[0] - n[1]) << "system " << p.system;
    }
    // A combination half a cycle off its integer is refused.
    const int32_t f[3] = {1575420000, 1227600000, 1176450000};
    const double lambda = kinra::kSpeedOfLight / ((f[0] / 1000 - 6.0 * (f[1] / 1000) + 5.0 * (f[2] / 1000)) * 1000.0);
    int wide = 0;
    EXPECT_FALSE(CRtkEngine::TripleWideCandidate(0, 0, f[0] / 1000, f[1] / 1000, f[2] / 1000, 0.5 * lambda, 0, 0.0,
                                                 0.0, 0.0, 0.2, &wide));
}

// ---- triple-frequency gate -------------------------------------------------

TEST(TripleFastFixGate, ChangesOnlyAfterThirtyQuietOrActiveSeconds)
{
    FixCheckScene scene;
    kinra::CSatModel& model = *scene.engine.GetSatModel();
    model.SetThreshold(0, 10000);
    model.SetThreshold(1, 30000);
    model.SetIonoA(0.08);
    uint8_t flag = 0;
    int t = 1000000;
    for (int i = 1; i <= 29; ++i, t += 1000)
        flag = model.UpdateTripleFastFix(t, flag, 20000);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(model.UpdateTripleFastFix(t - 500, flag, 20000), 0);   // within a second: unchanged
    flag = model.UpdateTripleFastFix(t, flag, 20000);
    EXPECT_EQ(flag, 1);
    // Outside the distance limits the gate follows the distance at once.
    EXPECT_EQ(model.UpdateTripleFastFix(t + 1000, 0, 40000), 1);
    EXPECT_EQ(model.UpdateTripleFastFix(t + 2000, 1, 5000), 0);
}

// The large-ionosphere gate of the epoch solve: the same rule with its own
// clock and counter, 0.04 m and sixty seconds in a row.
TEST(FixGates, LargeIonosphereGateNeedsSixtySecondsOfActivity)
{
    kinra::CSatModel model;
    model.SetThreshold(1, 30000);
    EXPECT_FALSE(model.UpdateIonoGate(1000000, true, 20000)) << "no ionosphere model value";
    model.SetIonoA(0.05);
    bool flag = false;
    int t = 2000000;
    for (int i = 1; i <= 59; ++i, t += 1000)
        flag = model.UpdateIonoGate(t, flag, 20000);
    EXPECT_FALSE(flag);
    EXPECT_FALSE(model.UpdateIonoGate(t - 500, flag, 20000)) << "within a second: unchanged";
    flag = model.UpdateIonoGate(t, flag, 20000);
    EXPECT_TRUE(flag);
    model.SetIonoA(0.03);
    for (int i = 1; i <= 119; ++i)
        flag = model.UpdateIonoGate(t + 1000 * i, flag, 20000);
    EXPECT_TRUE(flag) << "quiet for 119 s after 60 s of activity";
    EXPECT_FALSE(model.UpdateIonoGate(t + 120000, flag, 20000));
    EXPECT_TRUE(model.UpdateIonoGate(t + 121000, false, 40000)) << "beyond the upper distance";
    EXPECT_FALSE(model.UpdateIonoGate(t + 122000, true, 5000)) << "below the threshold";
}

// ---- L1 check --------------------------------------------------------------

TEST(CheckL1, KeepsConsistentSatellitesAndFindsTheRover)
{
    FixCheckScene scene;
    scene.AddGpsSky(8);
    uint8_t sats[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    double amb[8];
    for (int i = 0; i < 8; ++i)
        amb[i] = scene.engine.FindSatState(sats[i])->ambWL;
    Vec3 pos;
    double rms = 0.0;
    EXPECT_EQ(scene.engine.CheckL1(0, 8, sats, amb, pos, rms), 8);
    EXPECT_LT(pos.Minus(scene.Truth()).Norm(), 0.002);
    EXPECT_LT(rms, 0.01);
    for (int i = 1; i <= 8; ++i) {
        const RtkSatState& s = *scene.engine.FindSatState(i);
        EXPECT_EQ(s.l1Fixed, 1);
        EXPECT_EQ(s.l1Amb, (100 + 7 * (i - 1)) - 100) << "satellite " << i;
    }
    EXPECT_NE(scene.Log().find("L1 check, Sat= 8, Sys=4, Bad= 0, Error= 0,"), std::string::npos) << scene.Log();
}

TEST(CheckL1, DistanceBeyondTheSettingFailsWithoutALine)
{
    FixCheckScene scene;
    scene.AddGpsSky(8);
    scene.engine.SetBaseDistanceM(100001);
    uint8_t sats[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    double amb[8] = {};
    Vec3 pos;
    double rms = 0.0;
    EXPECT_EQ(scene.engine.CheckL1(0, 8, sats, amb, pos, rms), 0);
    EXPECT_EQ(scene.Log(), "");
}

TEST(CheckL1, TooFewSatellitesForTheRedundancyGiveE0703)
{
    FixCheckScene scene;
    scene.AddGpsSky(5);
    uint8_t sats[5] = {1, 2, 3, 4, 5};
    double amb[5];
    for (int i = 0; i < 5; ++i)
        amb[i] = scene.engine.FindSatState(sats[i])->ambWL;
    Vec3 pos;
    double rms = 0.0;
    EXPECT_EQ(scene.engine.CheckL1(0, 5, sats, amb, pos, rms), 0);
    EXPECT_NE(scene.Log().find("E0703, L1 Check, Sat=5, Slip=0, System=4\n"), std::string::npos) << scene.Log();
    EXPECT_DOUBLE_EQ(rms, 99.9);
}

TEST(CheckL1, AWrongWholeCycleIsNotTakenAsFixed)
{
    FixCheckScene scene;
    scene.AddGpsSky(10);
    scene.engine.FindSatState(6)->carrier[0] += 1.0;   // one cycle slipped on L1
    uint8_t sats[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    double amb[10];
    for (int i = 0; i < 10; ++i)
        amb[i] = scene.engine.FindSatState(sats[i])->ambWL;
    Vec3 pos;
    double rms = 0.0;
    const int kept = scene.engine.CheckL1(0, 10, sats, amb, pos, rms);
    EXPECT_EQ(kept, 9) << scene.Log();
    for (int i = 0; i < kept; ++i)
        EXPECT_NE(sats[i], 6);
    EXPECT_EQ(scene.engine.FindSatState(6)->l1Fixed, 0);
    EXPECT_EQ(scene.engine.GetRemovedTotal(), 1);
    EXPECT_LT(pos.Minus(scene.Truth()).Norm(), 0.005);
}

// ---- wide lane, extra-wide lane -------------------------------------------

TEST(CheckLW, TurnsExtraWideIntoWideLaneAmbiguities)
{
    FixCheckScene scene;
    scene.AddGpsSky(8);
    uint8_t sats[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    double amb[8];
    for (int i = 0; i < 8; ++i)
        amb[i] = scene.engine.FindSatState(sats[i])->ambEWL;
    Vec3 pos;
    double rms = 0.0;
    ASSERT_EQ(scene.engine.CheckLW(0, 8, sats, amb, pos, rms), 8) << scene.Log();
    const double refWide = scene.engine.FindSatState(1)->ambWL;
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(amb[i], scene.engine.FindSatState(sats[i])->ambWL - refWide) << "satellite " << int(sats[i]);
    EXPECT_LT(pos.Minus(scene.Truth()).Norm(), 0.05);
    EXPECT_NE(scene.Log().find("LW check, Sat= 8, Sys=4,"), std::string::npos);
}

TEST(CheckEW, FixesTheExtraWideLaneFromTheCodes)
{
    FixCheckScene scene;
    scene.AddGpsSky(8);
    uint8_t sats[40];
    double amb[40];
    Vec3 pos;
    double rms = 0.0;
    const int kept = scene.engine.CheckEW(rms, sats, amb, pos);
    ASSERT_EQ(kept, 8) << scene.Log();
    EXPECT_LT(pos.Minus(scene.Truth()).Norm(), 0.5);
    // Differences between kept satellites are the true extra-wide-lane
    // differences.
    const RtkSatState& first = *scene.engine.FindSatState(sats[0]);
    for (int i = 1; i < kept; ++i) {
        const RtkSatState& s = *scene.engine.FindSatState(sats[i]);
        EXPECT_DOUBLE_EQ(amb[i] - amb[0], s.ambEWL - first.ambEWL);
        EXPECT_EQ(s.ewFixed, 1);
    }
}

TEST(ChooseEWReference, PartnerFrequencyGate)
{
    FixCheckScene scene;
    scene.AddGpsSky(6);
    uint8_t sats[6] = {1, 2, 3, 4, 5, 6};
    uint8_t flags[6] = {};
    const int32_t* f = FixCheckScene::kGps;
    scene.engine.SetEwPartner(true);    // third carrier with the first: 399 MHz apart
    EXPECT_EQ(scene.engine.ChooseEWReference(6, f[0], f[1], f[2], 20, sats, flags), 0);
    scene.engine.SetEwPartner(false);   // with the second: 51.15 MHz apart
    EXPECT_EQ(scene.engine.ChooseEWReference(6, f[0], f[1], f[2], 20, sats, flags), 6);
    // Galileo's E5b partner with E5a (30.69 MHz) takes part as well.
    EXPECT_EQ(scene.engine.ChooseEWReference(6, 1575420000, 1207140000, 1176450000, 20, sats, flags), 6);
}

// ---- fix verification --------------------------------------------------------

TEST(IsPositionConsistent, StepCountZeroDistanceTable)
{
    struct Case {
        double apartM;
        bool consistent;
    };
    for (const Case c : {Case{0.09, true}, Case{0.11, false}}) {
        FixCheckScene scene;
        scene.engine.SetStepCount(1, 0);
        const Vec3 posLW{1.0e6, 2.0e6, 3.0e6};
        const Vec3 posL1{posLW.x + c.apartM, posLW.y, posLW.z};
        EXPECT_EQ(scene.engine.IsPositionConsistent(5, posLW, posL1), c.consistent) << c.apartM;
    }
}

TEST(IsPositionConsistent, ThreeSteadyOffsetsAcceptAnyDistance)
{
    FixCheckScene scene;
    scene.engine.SetStepCount(1, 0);
    const Vec3 posLW{1.0e6, 2.0e6, 3.0e6};
    const Vec3 posL1{posLW.x + 5.0, posLW.y, posLW.z};
    EXPECT_FALSE(scene.engine.IsPositionConsistent(5, posLW, posL1));
    EXPECT_FALSE(scene.engine.IsPositionConsistent(5, posLW, posL1));
    EXPECT_FALSE(scene.engine.IsPositionConsistent(5, posLW, posL1));
    EXPECT_TRUE(scene.engine.IsPositionConsistent(5, posLW, posL1));
}

// 30 listed satellites of which `qualifying` hold a wide-lane fix.
int VerifyWithQualifying(int qualifying, FixCheckScene& scene, int& count)
{
    static const double az[] = {10, 55, 100, 150, 200, 250, 300, 340, 30, 120, 220, 280, 75, 175, 320};
    static const double el[] = {80, 35, 55, 20, 45, 65, 25, 50, 15, 70, 30, 40, 60, 22, 18};
    uint8_t sats[30];
    for (int i = 0; i < 30; ++i) {
        RtkSatState& s = scene.Add(SceneSat{i + 1, az[i % 15] + i, el[i % 15], 100 + 7 * i, 80 - 3 * i, 50, 0.0});
        s.wlAmbValid = i < qualifying ? 1 : 0;
        sats[i] = static_cast<uint8_t>(i + 1);
    }
    scene.SetReferences();
    double rms = 0.0;
    count = 30;
    return scene.engine.VerifyFix(0, rms, count, sats);
}

TEST(VerifyFix, ThirteenOfThirtyQualifyingAreChecked)
{
    FixCheckScene scene;
    int count = 0;
    scene.engine.SetSolutionType(5);
    EXPECT_EQ(VerifyWithQualifying(13, scene, count), 3) << scene.Log();
    EXPECT_NE(scene.Log().find("LW check, Sat=13,"), std::string::npos) << scene.Log();
    EXPECT_EQ(count, 13);
    EXPECT_EQ(scene.engine.GetFixSource(), 2);
}

TEST(VerifyFix, TwelveOfThirtyQualifyingAreNotEnough)
{
    FixCheckScene scene;
    int count = 0;
    EXPECT_EQ(VerifyWithQualifying(12, scene, count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(scene.Log().find("LW check"), std::string::npos);
}

TEST(VerifyFix, PassingL1InFixReturnsTwoAndKeepsTheFixSource)
{
    FixCheckScene scene;
    scene.engine.SetSolutionType(4);
    int count = 0;
    EXPECT_EQ(VerifyWithQualifying(14, scene, count), 2);
    EXPECT_EQ(scene.engine.GetFixSource(), 0);
    EXPECT_EQ(scene.engine.GetL1CheckedCount(), 14);
    EXPECT_EQ(count, 14);
}

// ---- LE check ---------------------------------------------------------------

// A reference and `pairs` satellites; the first `bad` of them carry a
// third-carrier error of 0.4 cycles.
void LeScene(FixCheckScene& scene, int pairs, int bad)
{
    static const double az[] = {10, 55, 100, 150, 200, 250, 300, 340};
    static const double el[] = {80, 35, 55, 20, 45, 65, 25, 50};
    for (int i = 0; i <= pairs; ++i) {
        RtkSatState& s = scene.Add(SceneSat{i + 1, az[i], el[i], 10 + i, 20 - i, 30 + 2 * i, 0.0});
        if (i >= 1 && i <= bad)
            s.carrier[2] += 0.4;
    }
    scene.SetReferences();
}

TEST(CheckLE, PairsAndBadPairsTable)
{
    struct Case {
        int pairs;
        int bad;
        int pass;
        int brackets;   // 0: no log line
    };
    for (const Case c : {Case{4, 1, 1, 4}, Case{4, 2, 0, 4}, Case{3, 3, 1, 0}}) {
        FixCheckScene scene;
        scene.engine.SetSolutionType(4);
        LeScene(scene, c.pairs, c.bad);
        const Vec3 correction = scene.offset;
        EXPECT_EQ(scene.engine.CheckLE(scene.Truth(), correction), c.pass) << c.pairs << "/" << c.bad;
        EXPECT_EQ(Count(scene.Log(), "#Check by LE["), c.brackets > 0 ? 1 : 0) << scene.Log();
        EXPECT_EQ(Count(scene.Log(), "[0."), c.brackets) << scene.Log();
    }
}

TEST(CheckLE, OutsideFixPassesSilentlyAndGlonassStaysOut)
{
    FixCheckScene scene;
    scene.engine.SetSolutionType(3);
    LeScene(scene, 4, 4);
    EXPECT_EQ(scene.engine.CheckLE(scene.Truth(), scene.offset), 1);
    EXPECT_EQ(scene.Log(), "");

    FixCheckScene glonass;
    glonass.engine.SetSolutionType(4);
    const int32_t f[3] = {1602000000, 1246000000, 1202025000};
    for (int i = 0; i < 6; ++i)
        glonass.Add(SceneSat{38 + i, 40.0 * i, 30.0 + 5 * i, 1, 2, 3, 0.0}, f).carrier[2] += 0.4 * (i % 2);
    glonass.SetReferences();
    EXPECT_EQ(glonass.engine.CheckLE(glonass.Truth(), glonass.offset), 1);
    EXPECT_EQ(glonass.Log(), "");
}

// The engine's check hook, which no epoch step calls, reports success
// whatever the epoch: outside a Fix and on a Fix that fails its LE check,
// without a log line.
TEST(CheckHook, ReportsSuccessWhateverTheFix)
{
    FixCheckScene scene;
    EXPECT_EQ(scene.engine.CheckHook(), 1);
    scene.engine.SetSolutionType(4);
    LeScene(scene, 4, 2);
    ASSERT_EQ(scene.engine.CheckLE(scene.Truth(), scene.offset), 0);
    const std::string log = scene.Log();
    EXPECT_EQ(scene.engine.CheckHook(), 1);
    EXPECT_EQ(scene.Log(), log);
}

// ---- fast fixes -------------------------------------------------------------

// The reference and satellite 2 hold their wide lanes; satellite 3 does not.
void FastScene(FixCheckScene& scene)
{
    scene.AddGpsSky(3);
    for (int i = 1; i <= 3; ++i)
        scene.engine.FindSatState(i)->wlAmbValid = scene.engine.FindSatState(i)->l1AmbValid = 1;
    scene.engine.FindSatState(3)->wlAmbValid = 0;
    scene.engine.FindSatState(3)->ambWL = 0.0;
}

TEST(FastFixLW, SigmaBoundAndOneCallHold)
{
    {
        FixCheckScene scene;
        FastScene(scene);
        EXPECT_EQ(scene.engine.FastFixLW(0, 0.3001, scene.offset.x, scene.offset.y, scene.offset.z), 0);
        EXPECT_EQ(scene.engine.FindSatState(3)->wlAmbValid, 0);
    }
    FixCheckScene scene;
    FastScene(scene);
    EXPECT_EQ(scene.engine.FastFixLW(0, 0.3, scene.offset.x, scene.offset.y, scene.offset.z), 1) << scene.Log();
    const RtkSatState& s = *scene.engine.FindSatState(3);
    EXPECT_EQ(s.wlAmbValid, 1);
    EXPECT_DOUBLE_EQ(s.ambWL, (100 + 14) - (80 - 6));
    EXPECT_NE(scene.Log().find(">>> LW-Fast, id:  3,"), std::string::npos);
    // The next call leaves it alone and clears the hold; the one after
    // may fix it again.
    scene.engine.FindSatState(3)->wlAmbValid = 0;
    EXPECT_EQ(scene.engine.FastFixLW(0, 0.1, scene.offset.x, scene.offset.y, scene.offset.z), 0);
    EXPECT_EQ(scene.engine.FastFixLW(0, 0.1, scene.offset.x, scene.offset.y, scene.offset.z), 1);
}

TEST(FastFixLW, CachedIonosphereApartWithoutCorrectionsIsNeverFixed)
{
    FixCheckScene scene;
    FastScene(scene);
    RtkSatState& s = *scene.engine.FindSatState(3);
    s.timed.rangeTerm = 0.25;   // 0.25 m from the reference's cached value
    EXPECT_EQ(scene.engine.FastFixLW(0, 0.1, scene.offset.x, scene.offset.y, scene.offset.z), 0);
    EXPECT_EQ(s.wlAmbValid, 0);
}

TEST(FastFixL1, SigmaBoundAndTighterThresholdForLaterSatellites)
{
    FixCheckScene scene;
    scene.AddGpsSky(3);
    for (int i = 1; i <= 3; ++i)
        scene.engine.FindSatState(i)->wlAmbValid = scene.engine.FindSatState(i)->l1AmbValid = 1;
    RtkSatState& a = *scene.engine.FindSatState(2);
    RtkSatState& b = *scene.engine.FindSatState(3);
    a.l1AmbValid = b.l1AmbValid = 0;
    // Float L1 values 0.08 and 0.09 from their integers.
    a.carrier[0] += 0.08;
    a.carrier[1] += 0.08 * FixCheckScene::kGps[1] / FixCheckScene::kGps[0];
    b.carrier[0] += 0.09;
    b.carrier[1] += 0.09 * FixCheckScene::kGps[1] / FixCheckScene::kGps[0];
    EXPECT_EQ(scene.engine.FastFixL1(0, 0, 0.0501, scene.offset.x, scene.offset.y, scene.offset.z), 0);
    EXPECT_EQ(scene.engine.FastFixL1(0, 0, 0.05, scene.offset.x, scene.offset.y, scene.offset.z), 1) << scene.Log();
    EXPECT_EQ(a.l1AmbValid, 1);
    EXPECT_EQ(b.l1AmbValid, 0);
}

// ---- exceed gate -------------------------------------------------------------

TEST(ExceedGate, CodesByPreviousType)
{
    struct Case {
        int previousType;
        double shift;
        double rdop;
        int others;
        double ratio;
        int diff2;
        int code;
    };
    const Case cases[] = {{5, 0.1, 31.0, 0, 5.0, 0, -3}, {5, 0.1, 2.0, 1, 5.0, 0, -4}, {5, 0.1, 2.0, 0, 2.9, 0, -5},
                          {5, 1.1, 2.0, 3, 5.0, 0, -6},  {5, 0.1, 2.0, 3, 5.0, 11, -2}, {5, 0.1, 2.0, 3, 5.0, 10, 0},
                          {3, 0.31, 2.0, 0, 1.0, 0, -1}, {3, 0.3, 2.0, 0, 1.0, 0, 0},   {2, 1.01, 2.0, 0, 1.0, 0, -7},
                          {4, 1.01, 2.0, 0, 1.0, 0, -7}};
    FixCheckScene scene;
    scene.engine.SetSolutionType(4);
    for (const Case& c : cases) {
        kinra::AmbSearchResult r;
        r.scaledShift = c.shift;
        r.rdop = c.rdop;
        r.otherCount = c.others;
        r.ratio = c.ratio;
        r.diff2 = c.diff2;
        EXPECT_EQ(scene.engine.CheckExceed(r, c.previousType, Vec3{}, 10, 3.0, 1.0), c.code)
            << "previous " << c.previousType << " shift " << c.shift;
    }
    // A confident fix (iCheck above 50) passes whatever the shift.
    scene.engine.SetIcheck(51);
    kinra::AmbSearchResult r;
    r.scaledShift = 9.0;
    EXPECT_EQ(scene.engine.CheckExceed(r, 2, Vec3{}, 10, 3.0, 1.0), 0);
}

// ---- ionosphere check ---------------------------------------------------------

void IonoScene(FixCheckScene& scene, int sats, int inconsistent)
{
    static const double az[] = {10, 55, 100, 150, 200, 250, 300, 340};
    static const double el[] = {80, 35, 55, 20, 45, 65, 25, 50};
    for (int i = 0; i <= sats; ++i) {
        RtkSatState& s = scene.Add(SceneSat{i + 1, az[i], el[i], 10 + i, 20 - i, 30, 0.0});
        s.l1AmbValid = s.wlAmbValid = 1;
        if (i >= 1 && i <= inconsistent)
            s.ambL1 += 2.0;   // a wrong L1 integer and the same wrong L2 integer
    }
    scene.SetReferences();
}

TEST(CheckIono, FiveInconsistentOfSevenResetAllAmbiguities)
{
    FixCheckScene scene;
    IonoScene(scene, 7, 5);
    EXPECT_FALSE(scene.engine.CheckIono(scene.offset));
    EXPECT_NE(scene.Log().find("Reset all ambs!!:\n"), std::string::npos);
    EXPECT_EQ(scene.engine.FindSatState(4)->l1AmbValid, 0);
}

TEST(CheckIono, SixInconsistentAreTooFewToJudge)
{
    FixCheckScene scene;
    IonoScene(scene, 6, 6);
    EXPECT_TRUE(scene.engine.CheckIono(scene.offset));
    EXPECT_EQ(scene.Log().find("Reset all ambs"), std::string::npos);
    EXPECT_EQ(Count(scene.Log(), "\n# "), 6);
}

// ---- diagnostics of the fixed ambiguities ----------------------------------

// Eleven GPS satellites with their true integers fixed, and a twelfth whose
// fixed carriers carry a large ionosphere (0.5 m) that both lanes agree on.
void DiagnosticScene(FixCheckScene& scene)
{
    scene.AddGpsSky(11);
    scene.Add(SceneSat{12, 175, 22, 40, 30, 20, 0.5});
    for (int i = 1; i <= 12; ++i) {
        RtkSatState& s = *scene.engine.FindSatState(i);
        s.l1AmbValid = s.wlAmbValid = 1;
    }
}

TEST(CheckIonoRms, AnIonosphereThatStandsOutLosesItsFirstCarrierWhateverItsClass)
{
    FixCheckScene scene;
    DiagnosticScene(scene);
    EXPECT_TRUE(scene.engine.CheckIono(Vec3{}));
    EXPECT_EQ(scene.engine.FindSatState(12)->hasFreq[0], 1) << "consistent on both lanes: the fix check keeps it";
    scene.ClearLog();
    EXPECT_TRUE(scene.engine.CheckIonoRms());
    EXPECT_EQ(scene.engine.FindSatState(12)->hasFreq[0], 0);
    for (int i = 2; i <= 11; ++i)
        EXPECT_EQ(scene.engine.FindSatState(i)->hasFreq[0], 1) << i;
    EXPECT_EQ(Count(scene.Log(), "## Check Iono:\n"), 1);
    EXPECT_EQ(Count(scene.Log(), "\n# "), 11);
}

TEST(CheckIonoRms, FourSatellitesAreTooFewToJudge)
{
    FixCheckScene scene;
    scene.AddGpsSky(4);
    scene.Add(SceneSat{12, 175, 22, 40, 30, 20, 0.9});
    for (int i : {1, 2, 3, 4, 12})
        scene.engine.FindSatState(i)->l1AmbValid = scene.engine.FindSatState(i)->wlAmbValid = 1;
    EXPECT_TRUE(scene.engine.CheckIonoRms());
    EXPECT_EQ(scene.engine.FindSatState(12)->hasFreq[0], 1);
}

// One line per fixed satellite: its fixed L1 and L2 carrier ranges less the
// reference's, which agree but for the ionosphere.
TEST(CheckN1N2Fit, EachFixedSatelliteGivesItsTwoCarrierRanges)
{
    FixCheckScene scene;
    DiagnosticScene(scene);
    scene.engine.FindSatState(5)->snr[1] = 27;   // too weak for the table
    EXPECT_TRUE(scene.engine.CheckN1N2Fit());
    const std::string log = scene.Log();
    EXPECT_EQ(log.rfind("## Check N1N2 fit:\n", 0), 0u);
    int lines = 0;
    for (size_t at = log.find("\n# "); at != std::string::npos; at = log.find("\n# ", at + 1)) {
        int sat = 0;
        double d1 = 0.0, d2 = 0.0, diff = 0.0, lambdas = 0.0;
        ASSERT_EQ(std::sscanf(log.c_str() + at + 3, "%d%lf%lf; %lf %lf", &sat, &d1, &d2, &diff, &lambdas), 5);
        ++lines;
        EXPECT_NE(sat, 5);
        EXPECT_NEAR(lambdas, 0.054, 0.0005);
        // The ionosphere advances L1 by I and L2 by (f1/f2)^2 I.
        const double iono = sat == 12 ? 0.5 : 0.0;
        EXPECT_NEAR(diff, -(1.6469 - 1.0) * iono, 0.002) << sat;
    }
    EXPECT_EQ(lines, 10);
}

// At the fixed test point, a rover that stands there shows no misfit of
// its carriers and codes beyond the ionosphere.
TEST(CheckN1Residual, TheTestPointOfTheTruthLeavesNoMisfit)
{
    FixCheckScene scene;
    DiagnosticScene(scene);
    const double* p = CRtkEngine::kResidualTestPoint;
    scene.engine.SetStepPosition(Vec3{p[0] - scene.offset.x, p[1] - scene.offset.y, p[2] - scene.offset.z});
    EXPECT_TRUE(scene.engine.CheckN1Residual());
    const std::string log = scene.Log();
    EXPECT_EQ(log.rfind("## Check N1 residual:\n", 0), 0u);
    int lines = 0;
    for (size_t at = log.find("\n# "); at != std::string::npos; at = log.find("\n# ", at + 1)) {
        int sat = 0;
        double l1 = 0.0, m1 = 0.0, l2 = 0.0, m2 = 0.0, lw = 0.0, mw = 0.0, iono = 0.0, p1 = 0.0, p2 = 0.0;
        ASSERT_EQ(std::sscanf(log.c_str() + at + 3, "%d L1:%lf%lf; L2:%lf%lf; LW:%lf%lf; I:%lf; P1:%lf; P2:%lf", &sat,
                              &l1, &m1, &l2, &m2, &lw, &mw, &iono, &p1, &p2),
                  10);
        ++lines;
        if (sat == 12) {
            // Its ionosphere (0.5 m) advances the carrier and delays the code.
            EXPECT_NEAR(l1 * kinra::kSpeedOfLight / 1575.42e6, -0.5, 0.002);
            EXPECT_NEAR(p1, 0.5, 0.002);
            continue;
        }
        for (const double v : {m1, m2, mw, iono, p1, p2})
            EXPECT_NEAR(v, 0.0, 0.002) << sat;
    }
    EXPECT_EQ(lines, 11);
}

}  // namespace

// ---- fix validation -----------------------------------------------------------

// A Fix epoch of GPS satellites whose filter holds their true integers,
// after `streak` accepted Fix epochs.
void FixedEpoch(FixCheckScene& scene, int streak = 1, int sats = 10)
{
    scene.AddGpsSky(sats);
    for (int i = 1; i <= sats; ++i) {
        RtkSatState& s = *scene.engine.FindSatState(i);
        s.l1AmbValid = s.wlAmbValid = 1;
    }
    scene.engine.SetSolutionType(4);
    scene.engine.SetFixStreak(streak);
    scene.engine.SetStepCount(1, 5);
    scene.engine.SetStepPosition(scene.predicted);
    scene.engine.SetRoverPosition(scene.Truth());
}

bool Validate(FixCheckScene& scene, tag_RtkResult& result, Vec3& position, double& quality)
{
    Vec3 correction;
    return scene.engine.ValidateFix(FixCheckScene::kT, 0.01, position, correction, quality, result);
}

TEST(ValidateFix, AConsistentFixKeepsItsTypeAtTheTruth)
{
    FixCheckScene scene;
    FixedEpoch(scene);
    tag_RtkResult result{};
    Vec3 position;
    double quality = 9.999;
    EXPECT_TRUE(Validate(scene, result, position, quality)) << scene.Log();
    EXPECT_EQ(scene.engine.GetSolutionType(), 4);
    EXPECT_LT(position.Minus(scene.Truth()).Norm(), 0.005);
    EXPECT_LT(quality, 0.1);
    EXPECT_FLOAT_EQ(result.codeRmsM, static_cast<float>(quality));
    EXPECT_EQ(scene.engine.GetFixStreak(), 2);
    EXPECT_NE(scene.Log().find("L1 check, Sat="), std::string::npos);
}


// A satellite whose double-difference integers are 0 is as fixed as any
// other: its row takes part in the check solve.
TEST(ValidateFix, AZeroIntegerIsAFix)
{
    FixCheckScene scene;
    FixedEpoch(scene);
    RtkSatState& zero = scene.Add(ktest::SceneSat{3, 100, 55, 0, 0, 0, 0.0});
    zero.l1AmbValid = zero.wlAmbValid = 1;
    tag_RtkResult result{};
    Vec3 position;
    double quality = 9.999;
    EXPECT_TRUE(Validate(scene, result, position, quality)) << scene.Log();
    EXPECT_EQ(scene.engine.GetSolutionType(), 4);
    EXPECT_EQ(zero.l1AmbValid, 1);
    EXPECT_LT(position.Minus(scene.Truth()).Norm(), 0.005);
    EXPECT_NE(scene.Log().find(">  3,"), std::string::npos) << scene.Log();
}

// A fixed epoch (streak as given) whose satellite 6 holds its first
// integer a cycle off (and its wide lane too when asked) is refused: the
// epoch is Float. The satellite's state for the caller's further checks.
RtkSatState& RefuseOneCycleOff(FixCheckScene& scene, int streak, bool wide)
{
    FixedEpoch(scene, streak);
    RtkSatState& s = *scene.engine.FindSatState(6);
    s.ambL1 += 1.0;
    if (wide)
        s.ambWL += 1.0;
    tag_RtkResult result{};
    result.solutionType = 4;
    Vec3 position;
    double quality = 9.999;
    EXPECT_FALSE(Validate(scene, result, position, quality)) << scene.Log();
    EXPECT_EQ(scene.engine.GetSolutionType(), 5);
    EXPECT_EQ(result.solutionType, 5);
    return s;
}

TEST(ValidateFix, AWholeCycleInAFirstFixIsRefused)
{
    for (const bool wide : {false, true}) {
        FixCheckScene scene;
        RefuseOneCycleOff(scene, 0, wide);
        EXPECT_NE(scene.Log().find(">>> E0301: Fix solve fail."), std::string::npos);
    }
}

TEST(ValidateFix, AWholeCycleInARunningFixIsRefusedAndMarkedForItsSlipCheck)
{
    // One wrong integer among ten satellites leaves every residual of the
    // check solve under 0.1 m but lifts its rms to centimetres: the running
    // fix is not reported for this epoch, and the residual check hands the
    // satellite to the next epoch's slip test, which drops the wrong integer.
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide lane moved too" : "wide lane kept");
        FixCheckScene scene;
        RtkSatState& s = RefuseOneCycleOff(scene, 1, wide);
        EXPECT_EQ(scene.engine.GetFixStreak(), 0);
        EXPECT_NE(scene.Log().find("E0722, Fix Check, Sat="), std::string::npos) << scene.Log();
        EXPECT_EQ(s.l1CheckDue, 1) << scene.Log();
        // The slip test of the next epoch drops the fixed L1 integer.
        int32_t f[3] = {};
        scene.engine.GetCarrierFreq(6, &f[0], &f[1], &f[2]);
        double range = 0.0;
        double term = 0.0;
        s.timed.Get(FixCheckScene::kT, range, term, nullptr);
        const double los[3] = {s.timed.losPartial[0], s.timed.losPartial[1], s.timed.losPartial[2]};
        range += los[0] * scene.offset.x + los[1] * scene.offset.y + los[2] * scene.offset.z;
        s.CheckCarrierSlip(s.carrier[0], s.carrier[1], s.carrier[2], f[0], f[1], f[2], range, 0.0);
        EXPECT_EQ(s.l1AmbValid, 0);
    }
}

// A Float or Fix epoch's search stands on its own only with a ratio of at
// least the threshold setting and never under 2.0.
TEST(StandAloneRatio, TheThresholdButNeverUnderTwo)
{
    const struct {
        int tenths;
        double ratio;
    } cases[] = {{15, 2.0}, {20, 2.0}, {25, 2.5}, {30, 3.0}};
    for (const auto& c : cases) {
        FixCheckScene scene;
        ASSERT_TRUE(ktest::Ctx(scene.solver).Settings().Command(74, c.tenths));
        EXPECT_DOUBLE_EQ(scene.engine.StandAloneRatio(), c.ratio) << c.tenths;
    }
}

TEST(ValidateFix, RefusedCheckSolveWritesItsPdopText)
{
    // Five satellites, one of them 5 cycles off: without it the solve has
    // no redundancy left, and the refusal names its PDOP without a "%".
    FixCheckScene scene;
    FixedEpoch(scene, 1, 5);
    scene.engine.FindSatState(3)->carrier[0] += 5.0;
    tag_RtkResult result{};
    Vec3 position;
    double quality = 0.0;
    EXPECT_FALSE(Validate(scene, result, position, quality));
    EXPECT_DOUBLE_EQ(quality, 0.999);
    const std::string log = scene.Log();
    const size_t at = log.find("E0722, Fix Check, Sat=");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find(", PDOP=", at), std::string::npos);
    EXPECT_EQ(log.find("PDOP%", at), std::string::npos);
}

namespace {

// A new L1 integer is taken only when it and the satellite's wide-lane
// integer imply an ionosphere the baseline can have: on this 1 km scene
// none, on a long one the filter's estimate within three limits.
TEST(IonoOfNewFix, WholeCyclesOnEitherIntegerAreRefused)
{
    const struct {
        const char* name;
        double l1Shift;
        double wideShift;
        bool longBaseline;
        double kalmanIono;
        bool fails;
    } cases[] = {
        {"true integers", 0.0, 0.0, false, 0.0, false},
        {"L1 alone a cycle off", 1.0, 0.0, false, 0.0, true},
        {"L1 and wide lane a cycle off", 1.0, 1.0, false, 0.0, true},
        {"wide lane alone a cycle off", 0.0, 1.0, false, 0.0, true},
        {"long baseline, filter near the pair", 1.0, 1.0, true, -0.29, false},
        {"long baseline, filter far from the pair", 1.0, 1.0, true, 0.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixCheckScene scene;
        FixedEpoch(scene);
        const CRtkEngine& engine = scene.engine;
        const RtkSatState& ref = *scene.engine.FindSatState(scene.engine.BuilderOfSystem(0)->GetRefIndex());
        RtkSatState& s = *scene.engine.FindSatState(ref.satId == 6 ? 7 : 6);
        // The filter's integers are double differences: the reference's are 0.
        s.ambL1 += c.l1Shift - ref.ambL1;
        s.ambWL += c.wideShift - ref.ambWL;
        s.kalmanIono = c.kalmanIono;
        EXPECT_EQ(engine.IonoOfNewFixFails(s, ref, c.longBaseline, 0.05), c.fails);
    }
}

}  // namespace
