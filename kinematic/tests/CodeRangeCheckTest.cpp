// The code checks against predicted ranges (one clock per system), the
// satellite quality list they fill, the per-satellite correction lookup of
// each epoch and the ambiguity information of the result record.
#include "CarrierMath.h"
#include "RtkContext.h"
#include "RtkHandle.h"
#include "SatIndex.h"
#include "SolverHandle.h"
#include "engine/RtkEngine.h"
#include "engine/SatQualityList.h"
#include "engine/StepFields.h"
#include "support/SpirentRoverFrames.h"
#include "support/SpirentSim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using kinra::CSatQualityList;
using kinra::RtkSatState;

constexpr double kT = 388800.0;
// Ranges and clocks exact in binary, so that a code 6.0 m off leaves a
// residual of exactly 6.0 after the clock solution.
constexpr double kClockM = 12.5;

// Engine A of a solver context with a satellite-to-slot map of its own.
struct Scene {
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    kinra::CRtkEngine& engine = ctx.EngineA();
    int32_t map[kinra::kSatTableSize];
    int next = 0;

    Scene()
    {
        for (int32_t& slot : map)
            slot = -1;
        engine.SetSatIndexMap(map);
        engine.SetEpochTime(kT);
    }

    // A satellite with first-frequency code and carrier, its predicted
    // range cached for the epoch, and codes range + clock + offsets.
    RtkSatState& Sat(int index, double clock, double off1, double off2 = 0.0, bool code2 = false)
    {
        map[index] = next++;
        RtkSatState& s = *engine.GetOrCreateSatState(index);
        const double range = 2.0e7 + 1024.0 * index;
        const double los[3] = {0.6, 0.0, 0.8};
        s.timed.Set(kT, range, 0.0, los, 0.0);
        s.hasFreq[0] = 1;
        s.code[0] = range + clock + off1;
        s.code[1] = code2 ? range + clock + off2 : 0.0;
        return s;
    }
};

TEST(SatQualityList, ResidualsAreStoredAsSignedWholeMetres)
{
    struct Case {
        int16_t dm;
        int8_t stored;
    } cases[] = {
        {0, -128},     // no value
        {1500, 100},   // beyond 1000 dm
        {-1500, -100},
        {1000, 100},   // 1000 dm is still 100 m
        {-1000, -100},
        {1001, 100},
        {999, 99},
        {59, 5},       // toward zero
        {-59, -5},
        {5, 0},        // under a metre, but a value
        {32767, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSatQualityList::ToByte(c.dm), c.stored) << c.dm;
}

TEST(SatQualityList, StopsAtFortyEntries)
{
    CSatQualityList list;
    for (int i = 1; i <= 41; ++i)
        list.Push(i, static_cast<int16_t>(10 * i), 0, -20);
    ASSERT_EQ(list.Count(), 40);
    EXPECT_EQ(list.SatAt(39), 40);
    EXPECT_EQ(list.ValueAt(39, 0), 40);
    EXPECT_EQ(list.ValueAt(39, 1), -128);
    EXPECT_EQ(list.ValueAt(39, 2), -2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

// A code 6.0 m off its range after the clock solution is dropped for the
// epoch; one 5.99 m off stays. Both keep their residual in decimetres, and
// the quality list gets every checked satellite.
TEST(CheckCodeRanges, ACodeSixMetresOffIsDropped)
{
    struct Case {
        double off;
        bool dropped;
        int residualDm;
        int8_t stored;
    } cases[] = {{6.0, true, 60, 6}, {5.99, false, 59, 5}, {-6.0, true, -60, -6}};
    for (const Case& c : cases) {
        Scene scene;
        std::vector<uint8_t> list;
        for (int index : {3, 5, 8, 12, 17, 21}) {
            scene.Sat(index, kClockM, 0.0);
            list.push_back(static_cast<uint8_t>(index));
        }
        RtkSatState& bad = scene.Sat(25, kClockM, c.off);
        list.push_back(25);
        bad.codeResDeci[2] = 77;  // the last epoch's value goes
        const double code = bad.code[0];

        EXPECT_EQ(scene.engine.CheckCodeRanges(static_cast<int>(list.size()), list.data()), 0);
        EXPECT_EQ(bad.code[0], c.dropped ? 0.0 : code) << c.off;
        EXPECT_EQ(bad.codeResDeci[0], c.residualDm) << c.off;
        EXPECT_EQ(bad.codeResDeci[2], 0);
        EXPECT_NE(scene.engine.FindSatState(3)->code[0], 0.0);
        EXPECT_EQ(scene.engine.FindSatState(3)->codeResDeci[0], 0);

        const CSatQualityList& q = scene.ctx.QualityList();
        ASSERT_EQ(q.Count(), 7);
        EXPECT_EQ(q.SatAt(6), 25);
        EXPECT_EQ(q.ValueAt(6, 0), c.stored);
        EXPECT_EQ(q.ValueAt(6, 1), -128);  // no second code
        EXPECT_EQ(q.ValueAt(0, 0), -128);  // a residual of 0 dm
    }
}

// Satellites without a first carrier or without a predicted range for the
// epoch take no part; the second code is checked on its own clock.
TEST(CheckCodeRanges, OnlySatellitesWithCarrierAndRangeAreChecked)
{
    Scene scene;
    std::vector<uint8_t> list;
    for (int index : {3, 5, 8, 12, 17}) {
        scene.Sat(index, kClockM, 0.0, 0.0, true);
        list.push_back(static_cast<uint8_t>(index));
    }
    RtkSatState& noCarrier = scene.Sat(21, kClockM, 40.0);
    noCarrier.hasFreq[0] = 0;
    RtkSatState& stale = scene.Sat(25, kClockM, 40.0);
    stale.timed.time = kT - 1.0;
    RtkSatState& secondOff = scene.Sat(30, kClockM, 0.0, 9.0, true);
    list.insert(list.end(), {21, 25, 30, 99});  // 99 has no state

    scene.engine.CheckCodeRanges(static_cast<int>(list.size()), list.data());
    EXPECT_NE(noCarrier.code[0], 0.0);
    EXPECT_NE(stale.code[0], 0.0);
    EXPECT_NE(secondOff.code[0], 0.0);
    EXPECT_EQ(secondOff.code[1], 0.0);
    EXPECT_EQ(secondOff.codeResDeci[1], 90);
    EXPECT_EQ(scene.ctx.QualityList().Count(), 6);
    EXPECT_EQ(scene.ctx.QualityList().ValueAt(5, 1), 9);
}

TEST(SolveCodeCheck, RedundancyAndClocksPerSystem)
{
    struct Case {
        const char* name;
        std::vector<int> sats;
        std::vector<double> clocks;
        std::vector<double> offsets;
        int code;
        int result;
        std::vector<int> residualsDm;  // 99 = left alone
    } cases[] = {
        // One clock, two observations: redundancy 1, the check runs.
        {"two of one system", {3, 5}, {kClockM, kClockM}, {0.5, -0.5}, 1, 2, {5, -5}},
        // One observation of one clock cannot be judged.
        {"one observation", {3}, {kClockM}, {0.5}, 1, 0, {99}},
        // Two systems, two clocks far apart: nothing is off.
        {"GPS and Galileo", {3, 5, 8, 71, 72, 73}, {kClockM, kClockM, kClockM, -40.0, -40.0, -40.0},
         {0, 0, 0, 0, 0, 0}, 2, 6, {0, 0, 0, 0, 0, 0}},
        // BDS-2 and BDS-3 are separate systems here: one satellite each
        // with its own clock leaves nothing to judge.
        {"BDS-2 and BDS-3 alone", {141, 160}, {kClockM, 80.0}, {0, 0}, 5, 0, {99, 99}},
        // Two codes 10 m apart: an rms of 7 m is too weak to drop either.
        {"scattered", {3, 5}, {kClockM, kClockM}, {5.0, -5.0}, 1, 0, {99, 99}},
        {"unknown code", {3, 5, 8}, {kClockM, kClockM, kClockM}, {0, 0, 0}, 3, 0, {99, 99, 99}},
    };
    for (const Case& c : cases) {
        Scene scene;
        const int n = static_cast<int>(c.sats.size());
        std::vector<uint8_t> sats;
        std::vector<double> observed;
        std::vector<double> computed;
        for (int i = 0; i < n; ++i) {
            RtkSatState& s = scene.Sat(c.sats[i], c.clocks[i], c.offsets[i]);
            s.codeResDeci[0] = s.codeResDeci[1] = s.codeResDeci[2] = 99;
            sats.push_back(static_cast<uint8_t>(c.sats[i]));
            observed.push_back(s.code[0]);
            double range = 0.0, term = 0.0;
            ASSERT_TRUE(s.timed.Get(kT, range, term, nullptr));
            computed.push_back(range);
        }
        EXPECT_EQ(scene.engine.SolveCodeCheck(c.code, 6.0, n, sats.data(), observed.data(), computed.data()),
                  c.result)
            << c.name;
        const int f = c.code == 2 ? 1 : (c.code == 5 ? 2 : 0);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(scene.engine.FindSatState(c.sats[i])->codeResDeci[f], c.residualsDm[i]) << c.name << " " << i;
    }
}

TEST(SolveCodeCheck, EachSystemPresentGetsTheNextColumn)
{
    Scene scene;
    // GPS, GPS, BDS-3, GLONASS, an invalid index, GPS without a value,
    // Galileo, QZSS (as GPS).
    const uint8_t sats[] = {3, 5, 170, 40, 0, 8, 80, 133};
    const double observed[] = {1.0, 1.0, 1.0, 1.0, 1.0, 0.0, 1.0, 1.0};
    int columns[8];
    EXPECT_EQ(scene.engine.AssignSystemClocks(8, sats, observed, columns), 4);
    const int expected[] = {0, 0, 1, 3, -1, -1, 2, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(columns[i], expected[i]) << i;
}

// The epoch is essentially single-frequency with at least 6 first codes
// and fewer second codes than 4 and than a third (integer division) of
// them.
TEST(ComputeSystemStats, SingleFrequencyFlag)
{
    struct Case {
        int firstOnly;
        int dual;
        bool single;
    } cases[] = {
        {5, 0, false}, {6, 0, true}, {5, 2, false},  // 7 first, 2 second: 2 is not below 7 / 3
        {7, 2, true},                                // 9 first, 2 second
        {8, 4, false},                               // 4 second codes
    };
    for (const Case& c : cases) {
        Scene scene;
        int index = 1;
        for (int i = 0; i < c.firstOnly + c.dual; ++i) {
            // GPS and Galileo alternate.
            const int sat = (i % 2 == 0) ? index : 70 + index;
            RtkSatState& s = scene.Sat(sat, kClockM, 0.0, 0.0, i >= c.firstOnly);
            s.inUse = 1;
            ++index;
        }
        scene.engine.ComputeSystemStats();
        EXPECT_EQ(scene.engine.IsSingleFrequency(), c.single) << c.firstOnly << " + " << c.dual;
    }
}

// Event kinds beyond the letter table print a blank letter, not whatever
// lies behind the table.
TEST(ResidualTable, AKindBeyondTheLetterTableHasABlankLetter)
{
    Scene scene;
    scene.Sat(3, kClockM, 0.0);
    std::vector<char> text(4096);
    scene.engine.LogSink().Open(text.data(), static_cast<int>(text.size()));
    scene.engine.ClearEpochEvents();
    scene.engine.AddEpochEventC(30, 3, false, 1.0);
    scene.engine.PrintResidualTable();
    scene.engine.LogSink().Close();
    const std::string log(text.data());
    EXPECT_NE(log.find("  1 #  3;  1 ,  1.000; "), std::string::npos) << log;
}

// The per-satellite corrections of a second: present when set within the
// last 600 s and inside +-200 mm; the spread from 7 present on.
TEST(CorrectionSpread, PresentValuesAndTheirIntegerSpread)
{
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    const double t0 = 1000.0;
    const double mm[] = {10.7, 20.0, 30.0, 40.0, 50.0, 60.0, 70.0};
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(ctx.SetSatCorrection(1 + i, t0, mm[i]));
    ASSERT_TRUE(ctx.SetSatCorrection(9, t0 - 0.5, 5.0));  // half a second older
    const uint8_t list[] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 0};
    uint8_t present[10];
    int16_t values[10];

    // mean 40, squares 2800, / 6 = 466 -> 21
    EXPECT_EQ(ctx.CorrectionSpread(1599, 7, list, present, values), 21);
    EXPECT_EQ(values[0], 10);  // truncated
    EXPECT_EQ(present[6], 1);

    // Eight present (9 is 599.5 s old), the spread in integer maths.
    int sum = 0;
    const int v8[] = {10, 20, 30, 40, 50, 60, 70, 5};
    for (int v : v8)
        sum += v;
    const int mean = sum / 8;
    int squares = 0;
    for (int v : v8)
        squares += (v - mean) * (v - mean);
    EXPECT_EQ(ctx.CorrectionSpread(1599, 10, list, present, values),
              static_cast<int>(std::sqrt(static_cast<double>(squares / 7))));
    EXPECT_EQ(present[8], 0);  // never set
    EXPECT_EQ(present[9], 0);  // no satellite

    // At 600 s the first seven are gone, and 9 at 600.5 s too.
    EXPECT_EQ(ctx.CorrectionSpread(1600, 10, list, present, values), 0);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(present[i], 0) << i;

    // Six present give no spread, but their flags and values.
    EXPECT_EQ(ctx.CorrectionSpread(1599, 6, list, present, values), 0);
    EXPECT_EQ(present[5], 1);
    EXPECT_EQ(values[5], 60);
}

// A correction time just before the week's end is still fresh at the
// start of the next week.
TEST(CorrectionSpread, TheAgeFoldsOverTheWeek)
{
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    const uint8_t list[] = {4};
    ASSERT_TRUE(ctx.SetSatCorrection(4, 604790.0, -150.0));
    uint8_t present[1];
    int16_t values[1];
    ctx.CorrectionSpread(100, 1, list, present, values);
    EXPECT_EQ(present[0], 1);
    EXPECT_EQ(values[0], -150);
}

// Each satellite with a state gets its correction event; the count is of
// those with a correction.
TEST(RecordCorrectionEvents, CountsTheSatellitesWithACorrection)
{
    Scene scene;
    scene.Sat(3, kClockM, 0.0);
    scene.Sat(5, kClockM, 0.0);
    const uint8_t sats[] = {3, 5, 7};
    const uint8_t present[] = {1, 0, 1};  // 7 has no state
    const int16_t values[] = {120, 0, 30};
    EXPECT_EQ(scene.engine.RecordCorrectionEvents(kT, 3, sats, present, values), 1);
}

// The result's carrier-row lists: the satellites of each builder's rows,
// builder by builder in system order, the third frequency without GLONASS.
TEST(FillResultAmbInfo, ListsTheCarrierRowSatellitesBySystem)
{
    Scene scene;
    kinra::CSystemDDBuilder& gps = *scene.engine.BuilderOfSystem(0);
    kinra::CSystemDDBuilder& gal = *scene.engine.BuilderOfSystem(3);
    kinra::CSystemDDBuilder& glo = *scene.engine.BuilderOfSystem(4);
    auto row = [](kinra::CSystemDDBuilder& b, int table, int sat) {
        b.StoreRow(table, b.GetRowCount(table), 0.0, 5, sat);
        b.IncrementRowCount(table);
    };
    row(glo, 2, 40);
    row(glo, 8, 41);
    row(gal, 2, 72);
    row(gal, 8, 73);
    row(gps, 2, 3);
    row(gps, 2, 5);
    row(gps, 3, 5);
    row(gps, 8, 8);
    tag_RtkResult result{};
    result.carrierListCount[0] = 9;  // an earlier fill does not add up
    const double sigma = scene.engine.FillResultAmbInfo(result);
    EXPECT_DOUBLE_EQ(sigma, 0.999);  // no covariance yet
    ASSERT_EQ(result.carrierListCount[0], 4);
    EXPECT_EQ(std::vector<int>(result.carrierList[0], result.carrierList[0] + 4), (std::vector<int>{3, 5, 72, 40}));
    ASSERT_EQ(result.carrierListCount[1], 1);
    EXPECT_EQ(result.carrierList[1][0], 5);
    ASSERT_EQ(result.carrierListCount[2], 2);
    EXPECT_EQ(result.carrierList[2][0], 8);
    EXPECT_EQ(result.carrierList[2][1], 73);
}

// The header carries the ionosphere scale the last resolution left in the
// search result; without a search result it is 0.
TEST(ResultHeader, CarriesTheSearchIonosphereScale)
{
    Scene scene;
    kinra::AmbSearchResult search;
    search.first = 0.75;
    tag_RtkResult result{};
    scene.engine.FillResultHeader(16, kT, &search, result, 200);
    EXPECT_FLOAT_EQ(result.ionoScale, 0.75f);
    scene.engine.FillResultHeader(16, kT, nullptr, result, 200);
    EXPECT_FLOAT_EQ(result.ionoScale, 0.0f);
}

// The code solution checks the second codes of its satellites against the
// solved ranges: a code hundreds of metres off loses its value, and the
// quality list holds every checked satellite with both residuals.
TEST(CodeSolutionSecondCodes, AGrossSecondCodeIsDroppedAndListed)
{
    const ktest::SimData* sim = ktest::Simulation();
    if (sim == nullptr)
        GTEST_SKIP() << "no test data: " << ktest::kSpirentSet;
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    ktest::LoadEphemerides(ctx, *sim);
    ktest::RoverEncoder encoder;
    encoder.systemStatus = {1, 1, 0, 1};
    std::vector<char> log(80960);
    tag_StepModel* step = ctx.StepHandle();
    tag_StepModel package{};
    for (size_t k = 0; k < 3 && k < sim->epochs.size(); ++k) {
        const ktest::ObsEpoch& e = sim->epochs[k];
        const std::vector<uint8_t> frame = encoder.Frame(e, sim->truth.at(static_cast<int>(std::lround(e.tow))));
        kinra::RtkAddMessage(solver.get(), step, frame.data(), static_cast<int>(frame.size()), log.data(),
                             static_cast<int>(log.size()));
        if (step->epochReady != 0)
            package = *step;
    }
    ASSERT_NE(package.epochReady, 0);
    // The first satellite with a second code gets it 400 m off.
    int bad = 0;
    for (int i = 0; i < kinra::step::SatCount(package) && bad == 0; ++i) {
        if (kinra::step::Code(package, 1, i) != 0.0) {
            bad = package.satIndex[i];
            kinra::step::PutDouble(package, kinra::step::kCode1 + kinra::step::kFreqStride, i,
                                   kinra::step::Code(package, 1, i) + 400.0);
        }
    }
    ASSERT_NE(bad, 0);
    kinra::CRtkEngine& engine = ctx.EngineA();
    engine.SetSatWeights(package, ctx.GetSetting(62), ctx.GetSetting(53) != 0);
    tag_RtkResult result{};
    const tag_StepModel original = package;
    ASSERT_EQ(engine.CodeSolution(package, result), 1);
    // The result smoothing's exponent comes from setting 23 (default 8).
    EXPECT_EQ(result.smoothingExponent, 8);
    {
        ktest::Solver other = ktest::NewSolver();
        kinra::CRtkContext& otherCtx = ktest::Ctx(other);
        ktest::LoadEphemerides(otherCtx, *sim);
        kinra::RtkSendCommand(other.get(), 23, 5);
        tag_StepModel again = original;
        otherCtx.EngineA().SetSatWeights(again, otherCtx.GetSetting(62), otherCtx.GetSetting(53) != 0);
        tag_RtkResult second{};
        ASSERT_EQ(otherCtx.EngineA().CodeSolution(again, second), 1);
        EXPECT_EQ(second.smoothingExponent, 5);
    }
    const CSatQualityList& q = ctx.QualityList();
    ASSERT_GE(q.Count(), 5);
    int seen = 0;
    for (int i = 0; i < q.Count(); ++i) {
        if (q.SatAt(i) == bad) {
            ++seen;
            EXPECT_NE(q.ValueAt(i, 1), -128);
            EXPECT_GE(std::abs(q.ValueAt(i, 1)), 39);
        } else {
            // Residuals under 0.1 m read as no value.
            for (int f = 0; f < 2; ++f) {
                const int v = q.ValueAt(i, f);
                EXPECT_TRUE(v == -128 || std::abs(v) <= 5) << q.SatAt(i) << " " << f << " " << v;
            }
        }
    }
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(engine.FindSatState(bad)->code[1], 0.0);
}

}  // namespace
