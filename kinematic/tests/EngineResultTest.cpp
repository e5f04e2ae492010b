// The result record of engine A: dilution of precision (against Eigen),
// the PDOP gate, the header and satellite fills, the covariance, the fix
// bookkeeping and the GLONASS code bias estimate of fixed epochs.
#include "EngineFixture.h"
#include "SatIndex.h"
#include "engine/StepFields.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using kinra::CRtkEngine;
using kinra::RtkSatState;
using kinra::Vec3;
using ktest::EngineFixture;

// Azimuth and elevation are in degrees, as SatAt() takes them; the same table feeds the engine and
// the independent calculation.
struct SkySat {
    int index;
    double az, el;
};

// PDOP of a sky plot computed independently: H has the line of sight and
// one clock column per system, in system order.
double EigenPdop(EngineFixture& f, const SkySat* sats, int n)
{
    // First pass: -1 means the system is absent, 0 that it was seen. Zero can serve as the mark
    // because columns 0 to 2 belong to the line of sight, so no clock can end up there.
    int col[5] = {-1, -1, -1, -1, -1};
    int m = 3;
    for (int i = 0; i < n; ++i) {
        const int s = kinra::SatSystemOf(sats[i].index);
        if (col[s] < 0)
            col[s] = 0;
    }
    // Second pass: seen systems get columns from 3 upwards in system order, whatever the order of
    // the satellites. With two systems the clocks take columns 3 and 4, and m ends at 5, the width
    // of H.
    for (int& c : col) {
        if (c == 0)
            c = m++;
    }
    Eigen::MatrixXd h = Eigen::MatrixXd::Zero(n, m);
    for (int i = 0; i < n; ++i) {
        // Sat() hands back the state SatAt() filled earlier, so SatAt() must have run for each
        // satellite before this function is called.
        const RtkSatState& s = f.Sat(sats[i].index);
        for (int k = 0; k < 3; ++k)
            h(i, k) = s.timed.losPartial[k];
        // The sign of a clock column has no effect on the result: flipping it changes only
        // off-diagonal terms of the inverse, and the PDOP reads the diagonal.
        h(i, col[kinra::SatSystemOf(sats[i].index)]) = -1.0;
    }
    const Eigen::MatrixXd q = (h.transpose() * h).inverse();
    // Only the three position variances are summed. Taking the full trace would add the clock
    // terms and give a GDOP instead.
    return std::sqrt(q(0, 0) + q(1, 1) + q(2, 2));
}

TEST(EngineDop, PdopAgreesWithEigenForOneAndTwoSystems)
{
    const SkySat sky[] = {{3, 30, 70}, {7, 110, 35}, {11, 200, 20}, {19, 290, 45}, {24, 350, 15},
                          {42, 60, 25}, {45, 160, 60}, {50, 250, 30}, {80, 20, 40}};
    // Each count takes the first n satellites of the table: five are all GPS, and the longer lists
    // bring in satellites beyond GPS and with them further clock columns. A new engine per count
    // keeps states of the previous one out.
    for (int n : {5, 8, 9}) {
        EngineFixture f;
        uint8_t list[9];
        for (int i = 0; i < n; ++i) {
            f.SatAt(sky[i].index, sky[i].az, sky[i].el);
            list[i] = static_cast<uint8_t>(sky[i].index);
        }
        EXPECT_NEAR(f.engine->ComputePdop(n, list), EigenPdop(f, sky, n), 1e-9) << n;
    }
}

// 99.9 is the value ComputePdop() returns when it has no solution. The two halves reach it by
// different ways: too few rows for the unknowns, then enough rows without an inverse.
TEST(EngineDop, TooFewSatellitesForTheColumnsGiveNoPdop)
{
    EngineFixture f;
    const SkySat sky[] = {{3, 30, 70}, {7, 110, 35}, {42, 200, 20}, {45, 290, 45}};
    uint8_t list[4];
    for (int i = 0; i < 4; ++i) {
        f.SatAt(sky[i].index, sky[i].az, sky[i].el);
        list[i] = static_cast<uint8_t>(sky[i].index);
    }
    EXPECT_DOUBLE_EQ(f.engine->ComputePdop(4, list), 99.9);  // m = 5 > 4
    // Four satellites all at one azimuth and elevation: singular geometry.
    EngineFixture g;
    // One system gives 3 + 1 = 4 unknowns for four satellites, so the count alone would allow a
    // solution. The four equal rows have rank 1, and it is the failed inversion that has to be
    // caught.
    for (int i = 0; i < 4; ++i) {
        g.SatAt(i + 1, 45, 45);
        list[i] = static_cast<uint8_t>(i + 1);
    }
    EXPECT_DOUBLE_EQ(g.engine->ComputePdop(4, list), 99.9);
}

// Differencing each line of sight against the reference satellite removes the clock, so H has
// three columns only. The engine finds the reference through prevState, and the list names the
// other satellites without it.
TEST(EngineDop, BetweenSatelliteDopUsesLinkedStates)
{
    EngineFixture f;
    const SkySat sky[] = {{3, 30, 70}, {7, 110, 35}, {11, 200, 20}, {19, 290, 45}, {24, 350, 15}};
    uint8_t list[4];
    // The address of this state is stored in the four states created below, so creating further
    // states must not move it.
    RtkSatState& ref = f.SatAt(3, 30, 70);
    Eigen::MatrixXd h(4, 3);
    for (int i = 1; i < 5; ++i) {
        RtkSatState& s = f.SatAt(sky[i].index, sky[i].az, sky[i].el);
        s.prevState = &ref;
        list[i - 1] = static_cast<uint8_t>(sky[i].index);
        for (int k = 0; k < 3; ++k)
            h(i - 1, k) = s.timed.losPartial[k] - ref.timed.losPartial[k];
    }
    const Eigen::MatrixXd q = (h.transpose() * h).inverse();
    EXPECT_NEAR(f.engine->ComputeDop(4, list), std::sqrt(q.trace()), 1e-9);
    // Two differences cannot determine three coordinates, so the no-solution value comes back.
    EXPECT_DOUBLE_EQ(f.engine->ComputeDop(2, list), 99.9);
}

// The limit passed is 10. A result of type 8 is measured against 20, so the same geometry passes
// for it and fails for types 5 and 4. The type is read from the result record; the engine's own
// solution type is not set here.
TEST(EngineResult, PdopGateGrantsExtraWideADoubledLimit)
{
    // A geometry of PDOP between 10 and 20 (it is computed only above 20,
    // so the engine's PDOP is set through the list).
    EngineFixture f;
    const SkySat sky[] = {{3, 0, 60}, {7, 40, 55}, {11, 80, 50}, {19, 120, 58}, {24, 30, 80}};
    uint8_t list[5];
    for (int i = 0; i < 5; ++i) {
        f.SatAt(sky[i].index, sky[i].az, sky[i].el);
        list[i] = static_cast<uint8_t>(sky[i].index);
    }
    const double pdop = f.engine->ComputePdop(5, list);
    // Both bounds are needed for the test to say anything: at 10 or below every type would pass,
    // and above 20 type 8 would fail as well.
    ASSERT_GT(pdop, 10.0);
    ASSERT_LT(pdop, 20.0);
    for (int type : {8, 5, 4}) {
        // The list builds up through AddPdopSat(), so it is emptied before each type; otherwise
        // the second turn would add the same five satellites again.
        f.engine->ResetPdop();
        for (uint8_t s : list)
            f.engine->AddPdopSat(s);
        tag_RtkResult r{};
        r.solutionType = static_cast<uint8_t>(type);
        f.engine->SetResultPdop(r, 10);
        EXPECT_NEAR(r.pdop, pdop, 1e-4);
        EXPECT_EQ(f.engine->PdopGatePassed(), type == 8) << type;
    }
}

// With no satellite in the list the record still gets a number, 99.9, which is above the limit and
// so fails the gate. The log is compared whole, so one message and nothing else may be written.
TEST(EngineResult, EmptyPdopListFailsTheGateAndSaysSo)
{
    EngineFixture f;
    f.engine->ResetPdop();
    tag_RtkResult r{};
    f.engine->SetResultPdop(r, 10);
    EXPECT_FLOAT_EQ(r.pdop, 99.9f);
    EXPECT_FALSE(f.engine->PdopGatePassed());
    EXPECT_EQ(std::string(f.Log()), "\tPDOP is invalid! PDOP = 99.9\r\n");
}

// Only type 4 with an iCheck of 4 is reported differently: as 14 at a code RMS of 0.15 and as 5 at
// 0.25. With iCheck 5 the same 0.25 leaves it at 4, and types 5 and 3 pass unchanged.
TEST(EngineResult, HeaderReportsAnUnconfirmedFixByItsCodeRms)
{
    struct Case {
        int type, iCheck;
        float codeRms;
        int reported;
    };
    const Case cases[] = {{4, 4, 0.15f, 14}, {4, 4, 0.25f, 5}, {4, 5, 0.25f, 4}, {5, 4, 0.25f, 5}, {3, 0, 1.0f, 3}};
    for (const Case& c : cases) {
        EngineFixture f;
        f.engine->SetSolutionType(c.type);
        f.engine->SetIcheck(c.iCheck);
        f.engine->SetFixCheckLevel(2);
        f.engine->SetDataAgeMs(1200);
        tag_RtkResult r{};
        // The code RMS is read from the record itself, so it has to be filled in before
        // FillResultHeader() is called.
        r.codeRmsM = c.codeRms;
        kinra::AmbSearchResult search;
        search.ratio = 3.5;
        search.rdop = 1.25;
        search.checkWord1 = 9 << 8;
        search.checkWord2 = 7;
        f.engine->FillResultHeader(16, 1234.5, &search, r, 200);
        EXPECT_EQ(r.solutionType, c.reported) << c.type << " " << c.iCheck << " " << c.codeRms;
        EXPECT_EQ(r.flags, 16);
        EXPECT_EQ(r.headerFills, 1);
        EXPECT_EQ(r.dataAgeMs, 1200);
        EXPECT_EQ(r.fixCheckLevel, 2);
        EXPECT_EQ(r.fixConfidence, c.iCheck);
        EXPECT_EQ(r.timeS, 1234.5);
        EXPECT_FLOAT_EQ(r.ratio, 3.5f);
        EXPECT_FLOAT_EQ(r.rdop, 1.25f);
        EXPECT_EQ(r.checkWord1, 9 << 8);
        EXPECT_EQ(r.checkWord2, 7);
    }
}

// Satellite 3 has its L1 and wide-lane ambiguities valid, 4 the wide lane only, 5 the extra-wide
// lane plus a check byte, and 6 is out of use. In the expected bytes 0x80 is set wherever the
// satellite has the frequency, and a frequency it lacks gives 0.
TEST(EngineResult, SatelliteStatusBytes)
{
    EngineFixture f;
    RtkSatState& l1 = f.Sat(3);
    l1.hasFreq[0] = l1.hasFreq[1] = l1.hasFreq[2] = 1;
    l1.l1AmbValid = l1.wlAmbValid = 1;
    RtkSatState& wl = f.Sat(4);
    wl.hasFreq[0] = wl.hasFreq[1] = 1;
    wl.wlAmbValid = 1;
    RtkSatState& checked = f.Sat(5);
    checked.hasFreq[0] = checked.hasFreq[1] = checked.hasFreq[2] = 1;
    checked.checkByte[0] = 1;
    checked.ewAmbValid = 1;
    RtkSatState& out = f.Sat(6);
    out.hasFreq[0] = 1;
    // Sat() sets inUse on every call, so it is cleared through the reference afterwards; calling
    // f.Sat(6) again before the fill would undo this.
    out.inUse = 0;
    const uint8_t list[] = {3, 0, 4, 9, 5, 6};  // 0 and a satellite without a state are skipped
    tag_RtkResult r{};
    // The non-zero fill makes the last check meaningful: the entry after the fourth satellite must
    // be written as 0, not merely left alone.
    std::memset(r.satIndex, 0xEE, sizeof r.satIndex);
    f.engine->FillResultSats(6, list, r);
    ASSERT_EQ(r.satCount, 4);
    const uint8_t ids[] = {3, 4, 5, 6};
    const uint8_t st1[] = {0x80 | 14, 0x80 | 22, 0x80 | 6, 0xA0};
    const uint8_t st2[] = {0x80 | 22, 0x80 | 22, 0x80, 0};
    const uint8_t st3[] = {0x80, 0, 0x80 | 22, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(r.satIndex[k], ids[k]);
        EXPECT_EQ(r.freqStatus[0][k], st1[k]) << k;
        EXPECT_EQ(r.freqStatus[1][k], st2[k]) << k;
        EXPECT_EQ(r.freqStatus[2][k], st3[k]) << k;
    }
    EXPECT_EQ(r.satIndex[4], 0);
}

// The matrix is scaled by the first argument: the diagonal 4, 9, 16 becomes 1, 2.25, 4, and the
// returned sigma is the square root of its sum, sqrt(7.25), about 2.69 m. The stored order is the
// diagonal first, then the off-diagonal terms: entry 3 is 0.25 * 1 and entry 5 is 0.25 * 3.
TEST(EngineResult, PositionCovarianceAndSigma)
{
    EngineFixture f;
    double q[9] = {4, 1, 2, 1, 9, 3, 2, 3, 16};
    kinra::CDMatrix m(q, 3, 3, false);
    EXPECT_DOUBLE_EQ(f.engine->SetPositionCovariance(0.25, m), std::sqrt(0.25 * 29));
    const double* c = f.engine->GetSolutionCovariance();
    EXPECT_DOUBLE_EQ(c[0], 1.0);
    EXPECT_DOUBLE_EQ(c[2], 4.0);
    EXPECT_DOUBLE_EQ(c[3], 0.25);
    EXPECT_DOUBLE_EQ(c[5], 0.75);
    double zero[9] = {};
    kinra::CDMatrix z(zero, 3, 3, false);
    // An all-zero covariance would give a sigma of 0, which would read as a perfect position;
    // 0.999 is returned in its place.
    EXPECT_DOUBLE_EQ(f.engine->SetPositionCovariance(1.0, z), 0.999);
    // Both matrices were made from local arrays and are detached from them before they go out of
    // scope.
    m.Detach();
    z.Detach();
}

// The last three columns tell which flags survive. Kind 0 clears all three, 1 leaves only the
// extra-wide lane, 3 drops only L1, and 2 drops only the wide lane; 7 behaves like 2.
TEST(EngineFixBookkeeping, ClearFixKindTable)
{
    struct Case {
        int kind;
        uint8_t wl, ew, l1;
    };
    const Case cases[] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {3, 1, 1, 0}, {2, 0, 1, 1}, {7, 0, 1, 1}};
    for (const Case& c : cases) {
        EngineFixture f;
        RtkSatState& s = f.Sat(8);
        s.wlAmbValid = s.ewAmbValid = s.l1AmbValid = 1;
        f.engine->ClearFixKind(c.kind);
        EXPECT_EQ(s.wlAmbValid, c.wl) << c.kind;
        EXPECT_EQ(s.ewAmbValid, c.ew) << c.kind;
        EXPECT_EQ(s.l1AmbValid, c.l1) << c.kind;
    }
}

// The two calls are checked in sequence on one state: the first must spare the extra-wide flag and
// its marker, entry 0 of fastFixMarker, so that the second has them left to clear.
TEST(EngineFixBookkeeping, WideFixFlagsKeepTheExtraWideLane)
{
    EngineFixture f;
    RtkSatState& s = f.Sat(8);
    s.wlAmbValid = s.ewAmbValid = s.l1AmbValid = 1;
    s.fastFixMarker[0] = s.fastFixMarker[1] = s.fastFixMarker[2] = 1;
    s.fixCount = 4;
    f.engine->ClearWideFixFlags();
    EXPECT_EQ(s.ewAmbValid, 1);
    EXPECT_EQ(s.fastFixMarker[0], 1);
    EXPECT_EQ(s.wlAmbValid + s.l1AmbValid + s.fastFixMarker[1] + s.fastFixMarker[2] + s.fixCount, 0);
    f.engine->ClearFixFlags();
    EXPECT_EQ(s.ewAmbValid + s.fastFixMarker[0], 0);
}

// The second call, a second later, must not move the start time, or the age of a wide fix would
// begin anew at each epoch.
TEST(EngineFixBookkeeping, WideFixStateStartsOnce)
{
    EngineFixture f;
    f.engine->SetSolutionType(5);
    f.engine->SetWideFixState(100.0);
    f.engine->SetWideFixState(101.0);
    EXPECT_EQ(f.engine->GetSolutionType(), 3);
    EXPECT_DOUBLE_EQ(f.engine->GetWideFixStartTime(), 100.0);
}

TEST(EngineFixBookkeeping, SolveStreamResetRestartsTheFilter)
{
    EngineFixture f;
    f.engine->SetSolutionType(4);
    // This gives the wide-fix start time a real value, so that the -1 expected after the reset
    // shows it was cleared.
    f.engine->SetWideFixState(5.0);
    RtkSatState& s = f.Sat(8);
    s.wlAmbValid = s.l1AmbValid = 1;
    f.engine->ResetSolveStream(1, 0);
    EXPECT_EQ(f.engine->GetSolutionType(), 2);
    EXPECT_DOUBLE_EQ(f.engine->GetStreamTime(), -1.0);
    EXPECT_DOUBLE_EQ(f.engine->GetWideFixStartTime(), -1.0);
    EXPECT_DOUBLE_EQ(f.engine->GetLastCodeRms(), 99.9);
    EXPECT_EQ(s.wlAmbValid + s.l1AmbValid, 0);
    EXPECT_NE(std::string(f.Log()).find("Solve stream reset! Error =   0"), std::string::npos);
}

// Signals of 45 and 38 on the first two frequencies bring 5 and 3 points, and 50 on the third
// brings 6 once the extra-wide lane is valid. Without quality the score is 0 however strong the
// signals. The same state scores 14 with false and 7 with true.
TEST(EngineFixBookkeeping, FixScoreCountsFixedFrequenciesWithSignal)
{
    RtkSatState s;
    s.snr[0] = 45;
    s.snr[1] = 38;
    s.snr[2] = 50;
    s.hasFreq[0] = s.hasFreq[1] = s.hasFreq[2] = 1;
    s.l1AmbValid = s.wlAmbValid = 1;
    EXPECT_EQ(s.FixScore(false), 0);  // no quality
    s.quality = 1;
    EXPECT_EQ(s.FixScore(false), 5 + 3);
    s.ewAmbValid = 1;
    EXPECT_EQ(s.FixScore(false), 5 + 3 + 6);
    EXPECT_EQ(s.FixScore(true), 7);
}

// The first record has a stepCountA of 0, so its covariance of 0.5 is not used: the diagonal gets
// 1.0e4 and the off-diagonal terms 0. The second, with a count of 1, hands its own covariance
// over.
TEST(EngineFixBookkeeping, StepRecordIntake)
{
    EngineFixture f;
    tag_StepModel step{};
    step.stepCountA = 0;
    step.stepCountB = 9;
    step.stepValue[0] = 0.4;
    step.stepValue[1] = 12.5;
    step.roverApproxPosM[0] = 1.0;
    step.stepCovariance[0] = 0.5f;
    f.engine->TakeStepModel(step);
    EXPECT_EQ(f.engine->GetStepCount(1), 9);
    EXPECT_DOUBLE_EQ(f.engine->GetStepValue(0), 0.4);
    EXPECT_DOUBLE_EQ(f.engine->GetStepValue(1), 12.5);
    // Without an accepted step the position is taken all the same (the
    // ranges are modelled there), but not as a carrier-precise one.
    EXPECT_DOUBLE_EQ(f.engine->GetStepPosition().x, 1.0);
    EXPECT_DOUBLE_EQ(f.engine->GetStepCovariance(0), 1.0e4);
    EXPECT_DOUBLE_EQ(f.engine->GetStepCovariance(3), 0.0);
    step.stepCountA = 1;
    step.roverApproxPosM[0] = 2.0;
    f.engine->TakeStepModel(step);
    EXPECT_DOUBLE_EQ(f.engine->GetStepPosition().x, 2.0);
    EXPECT_DOUBLE_EQ(f.engine->GetStepCovariance(0), 0.5);
}

// GPS satellites with code residuals (m) against the rover, plus GLONASS
// satellite 40 with a known bias; the rover is the step position.
struct BiasEpoch {
    EngineFixture f;
    tag_StepModel step{};

    // Satellites are spread by their place in the step, 40 degrees of azimuth and 3 of elevation
    // apart. Each code is the modelled range plus the residual, so the residual is what remains
    // when the engine subtracts the range. A second residual of 0 means that no second code is
    // written.
    void Add(int index, double codeResidual, uint8_t snr, double code2Residual = 0.0)
    {
        const int i = step.satCount++;
        step.satIndex[i] = static_cast<uint8_t>(index);
        kinra::step::Put<uint8_t>(step, kinra::step::kSnr1 + i, snr);
        RtkSatState& s = f.SatAt(index, 40.0 * i, 30.0 + 3 * i);
        kinra::step::PutDouble(step, kinra::step::kCode1, i, s.timed.modelRange + codeResidual);
        if (code2Residual != 0.0)
            kinra::step::PutDouble(step, kinra::step::kCode1 + kinra::step::kFreqStride, i,
                                   s.timed.modelRange + code2Residual);
    }
    void Run()
    {
        f.engine->SetSolutionType(4);
        // This is the same 100.0 that SatAt() passes to the states' timed values.
        f.engine->SetEpochTime(100.0);
        f.engine->EstimateGlonassCodeBias(step, Vec3{});
    }
};

TEST(EngineGlonassBias, NeedsFiveGpsClocksWithinNineMetres)
{
    struct Case {
        double residuals[5];
        int count;
        uint8_t snrFifth;
        bool estimated;
    };
    const Case cases[] = {
        {{3, 3, 3, 3, 3}, 5, 40, true},
        {{3, 3, 3, 3, 3}, 4, 40, false},     // four GPS satellites
        {{3, 3, 3, 3, 12}, 5, 40, true},     // spread exactly 9 m
        {{3, 3, 3, 3, 12.5}, 5, 40, false},  // spread above 9 m
        {{3, 3, 3, 3, 3}, 5, 34, false},     // the fifth below 35 dB-Hz
    };
    for (const Case& c : cases) {
        BiasEpoch e;
        double sum = 0.0;
        for (int k = 0; k < c.count; ++k) {
            e.Add(k + 1, c.residuals[k], k == 4 ? c.snrFifth : 45);
            sum += c.residuals[k];
        }
        e.Add(40, 20.0, 45, 25.0);
        e.Run();
        // The first GLONASS value is each frequency's reference: the filter
        // holds zero for it, but a run that estimated set the reference.
        e.f.engine->SmoothGlonassBias(1, 41, 7.0 + 20.0 - sum / c.count);
        const double expected = c.estimated ? 7.0 : 0.0;
        EXPECT_NEAR(e.f.engine->GetGlonassBias(1, 41), expected, 1e-9) << c.residuals[4] << " " << c.count;
    }
}

// Six GPS clocks without any spread meet the other conditions, so only the solution type can stop
// the first call and only the distance the second: (100, 1, 0) is 100.005 m long.
TEST(EngineGlonassBias, OnlyFixedEpochsNearTheStepPosition)
{
    BiasEpoch e;
    for (int k = 1; k <= 6; ++k)
        e.Add(k, 2.0, 45);
    e.Add(40, 5.0, 45);
    e.f.engine->SetSolutionType(5);
    e.f.engine->SetEpochTime(100.0);
    e.f.engine->EstimateGlonassCodeBias(e.step, Vec3{});
    e.f.engine->SetSolutionType(4);
    e.f.engine->EstimateGlonassCodeBias(e.step, Vec3{100.0, 1.0, 0.0});  // beyond 100 m
    // Neither call set a reference: the next value becomes it (filter 0).
    EXPECT_EQ(e.f.engine->SmoothGlonassBias(1, 41, 9.0), 0.0);
}

}  // namespace

namespace {

// A fixed epoch's residual rows: satellites fixed on both frequencies.
struct FixRows {
    ktest::EngineFixture f;
    uint8_t sats[40] = {};
    uint8_t kinds[40] = {};
    uint8_t flags[40] = {};
    double residuals[40] = {};
    int n = 0;

    // Call this before Run() for each satellite named in a row, so that it has a slot, both
    // frequencies and valid ambiguities.
    void Fixed(int sat)
    {
        RtkSatState& s = f.Sat(sat);
        s.hasFreq[0] = s.hasFreq[1] = 1;
        s.l1AmbValid = s.wlAmbValid = 1;
    }
    // Entry n of the four arrays describes one row, and there is room for 40. In these tests kind
    // 5 is an L1 row, 10 a wide-lane row and 17 a free row with satellite 0.
    void Row(int sat, int kind, double residual, uint8_t flag = 0)
    {
        sats[n] = static_cast<uint8_t>(sat);
        kinds[n] = static_cast<uint8_t>(kind);
        flags[n] = flag;
        residuals[n] = residual;
        ++n;
    }
    // CheckFixResiduals() closes up the arrays in place and returns the number of rows kept; n
    // itself stays as it was, so a second Run() passes the same row count.
    int Run(tag_RtkResult& r) { return f.engine->CheckFixResiduals(n, sats, kinds, flags, residuals, 0.2, r); }
};

// The limit is 30 mm on the magnitude and includes its end: 0.03 stays and -0.031 goes. The flags
// must move with their satellites, so satellite 3 brings its 9 to entry 1.
TEST(EngineFixResiduals, LargeL1ResidualsMarkSlipsAndLeave)
{
    FixRows rows;
    for (int sat : {1, 2, 3, 4, 5})
        rows.Fixed(sat);
    rows.Row(1, 5, 0.03, 7);
    rows.Row(2, 5, -0.031);
    rows.Row(3, 5, 0.01, 9);
    rows.Row(4, 5, 0.0);
    rows.Row(5, 5, 0.02);
    rows.f.engine->SetSolutionType(4);
    tag_RtkResult r{};
    ASSERT_EQ(rows.Run(r), 4);
    const uint8_t kept[] = {1, 3, 4, 5};
    EXPECT_EQ(std::memcmp(rows.sats, kept, 4), 0);
    EXPECT_EQ(rows.flags[0], 7);
    EXPECT_EQ(rows.flags[1], 9);
    const RtkSatState& slipped = rows.f.Sat(2);
    EXPECT_EQ(slipped.l1CheckDue + slipped.wlCheckDue + slipped.ewCheckDue, 3);
    // One system, 4 kept = systems + 3 but no wide-lane rows: still Fix.
    EXPECT_EQ(rows.f.engine->GetSolutionType(), 4);
    // The event list keeps the dropped satellite too, with its residual in whole millimetres and
    // its sign.
    EXPECT_EQ(rows.f.engine->GetEventList(0).count, 5);
    EXPECT_EQ(rows.f.engine->GetEventList(0).value1Mm[rows.f.engine->GetRowOfSat(2)], -31);
}

// With one system the threshold is 1 + 3 = 4 kept L1 rows. Type 4 falls to 3 only when no more
// than that are kept and four wide lanes are good; five kept rows bring type 3 back to 4.
TEST(EngineFixResiduals, FixAndWideFixFollowTheKeptCount)
{
    struct Case {
        int type;
        int keptL1;
        int goodWide;
        int typeAfter;
    };
    const Case cases[] = {
        {4, 4, 4, 3},  // exactly systems + 3 kept with 4 good wide lanes
        {4, 5, 4, 4},  // one more kept
        {4, 4, 3, 4},  // too few good wide lanes
        {3, 5, 0, 4},  // back to Fix whatever the wide lanes
        {3, 4, 4, 3},
    };
    for (const Case& c : cases) {
        FixRows rows;
        for (int sat = 1; sat <= 6; ++sat)
            rows.Fixed(sat);
        for (int sat = 1; sat <= c.keptL1; ++sat)
            rows.Row(sat, 5, 0.01);
        // All six satellites have a wide-lane row; 0.05 counts as good and 0.2 does not.
        for (int sat = 1; sat <= 6; ++sat)
            rows.Row(sat, 10, sat <= c.goodWide ? 0.05 : 0.2);
        rows.f.engine->SetSolutionType(c.type);
        tag_RtkResult r{};
        rows.Run(r);
        EXPECT_EQ(rows.f.engine->GetSolutionType(), c.typeAfter) << c.type << " " << c.keptL1 << " " << c.goodWide;
        // The record starts at zero and its type is written only on a change, so 0 stands for no
        // change.
        EXPECT_EQ(r.solutionType, c.typeAfter == c.type ? 0 : c.typeAfter);
    }
}

TEST(EngineFixResiduals, AFreeRowBeyondTheLimitEmptiesTheList)
{
    for (int type : {4, 5}) {
        FixRows rows;
        for (int sat = 1; sat <= 5; ++sat) {
            rows.Fixed(sat);
            rows.Row(sat, 5, 0.01);
        }
        rows.Row(0, 17, 0.2);  // within 0.4 m outside Fix, beyond 0.1 m in Fix
        rows.f.engine->SetSolutionType(type);
        tag_RtkResult r{};
        // Outside Fix the result is 5 and not 6: the free row passes its limit but is not among
        // the rows kept.
        EXPECT_EQ(rows.Run(r), type == 4 ? 0 : 5);
        EXPECT_EQ(rows.f.engine->GetSolutionType(), type);
    }
}

// Epochs 10 and 11 follow each other, so the new value is weighted in: 0.3 * 0.01 + 0.7 * 0.02 =
// 0.017. Epoch 12 is then left out, and at 13 the history is dropped and the average starts again
// from the current residual, 0.01.
TEST(EngineFixResiduals, SmoothedResidualRestartsAfterAGap)
{
    FixRows rows;
    rows.Fixed(1);
    rows.Row(1, 5, 0.02);
    rows.f.engine->SetFloatEpochs(10);
    tag_RtkResult r{};
    rows.Run(r);
    EXPECT_DOUBLE_EQ(rows.f.Sat(1).smoothedFixResidual, 0.02);
    rows.f.engine->SetFloatEpochs(11);
    rows.residuals[0] = 0.01;
    rows.Run(r);
    EXPECT_DOUBLE_EQ(rows.f.Sat(1).smoothedFixResidual, 0.3 * 0.01 + 0.7 * 0.02);
    rows.f.engine->SetFloatEpochs(13);
    rows.Run(r);
    EXPECT_DOUBLE_EQ(rows.f.Sat(1).smoothedFixResidual, 0.01);
}

}  // namespace
