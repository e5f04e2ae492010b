// The code solution's steps on synthetic epochs whose answer is known
// exactly: the step record's modelled ranges belong to a start position,
// and the codes are those ranges moved by a chosen position offset along
// each line of sight plus one clock per system. The check must return that
// offset and those clocks; outliers, jumps and scattered codes show the
// screening, the header values of the record show what the epoch keeps.
#include "Kinradll.h"
#include "RtkContext.h"
#include "RtkHandle.h"
#include "SatIndex.h"
#include "SolverHandle.h"
#include "engine/RtkEngine.h"
#include "engine/StepFields.h"
#include "math/DMatrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using kinra::Vec3;
namespace step = kinra::step;

constexpr double kPi = 3.14159265358979323846;
constexpr double kWeekS = 604800.0;
constexpr uint8_t kSingleType = 1;
constexpr uint8_t kDiffType = 2;
constexpr int kKindDiff = 2;
constexpr int kKindSingle = 3;
// 20 km above the equator at longitude 0: no troposphere is modelled there,
// so the ranges stay as the test writes them whatever the systems' status.
constexpr double kStartX = 6378137.0 + 20000.0;

// The first `n` satellite indexes of a system, from `skip` on.
std::vector<int> IndexesOf(int system, int n, int skip = 0)
{
    std::vector<int> out;
    for (int i = 1; i <= kinra::kMaxSatIndex && static_cast<int>(out.size()) < n; ++i)
        if (kinra::SatSystemOf(i) == system && skip-- <= 0)
            out.push_back(i);
    return out;
}

struct SynthSat {
    int index = 0;
    double elevationDeg = 45.0;
    double azimuthDeg = 0.0;
    double clockM = 0.0;
    double errorM = 0.0;   // added to both codes: no ionosphere of its own
};

// Engine A of a fresh context, with a satellite-to-slot map of its own.
struct Rig {
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    kinra::CRtkEngine& engine = ctx.EngineA();
    int32_t map[kinra::kSatTableSize];
    std::vector<char> text = std::vector<char>(80960);

    Rig()
    {
        for (int32_t& slot : map)
            slot = -1;
        engine.SetSatIndexMap(map);
    }

    // A step record of the satellites at time t whose codes put the
    // receiver at the start position plus offset; status is each system's
    // byte (GPS, BDS, GLONASS, Galileo).
    tag_StepModel Step(double t, const std::vector<SynthSat>& sats, const Vec3& offset,
                       std::array<uint8_t, 4> status = {1, 1, 1, 1})
    {
        tag_StepModel s{};
        for (int k = 0; k < 4; ++k)
            s.systemStatus[k] = status[k];
        s.epochTimeS = t;
        s.codeTimeOffsetS = t - 1.0;
        s.stepCountA = 10;
        s.stepCountB = 10;
        // Above every constraint limit: no position constraint rows.
        s.stepValue[0] = 100.0;
        s.roverApproxPosM[0] = kStartX;
        s.satCount = static_cast<int32_t>(sats.size());
        for (size_t k = 0; k < sats.size(); ++k) {
            const SynthSat& sat = sats[k];
            const int i = static_cast<int>(k);
            if (map[sat.index] < 0)
                map[sat.index] = next++;
            const double e = sat.elevationDeg * kPi / 180.0;
            const double a = sat.azimuthDeg * kPi / 180.0;
            // Up is +x, east +y, north +z here; the line of sight runs from
            // the satellite to the receiver.
            const Vec3 los{-std::sin(e), -std::cos(e) * std::sin(a), -std::cos(e) * std::cos(a)};
            const double range = 2.2e7 + 1000.0 * sat.index;
            const double code = range + los.x * offset.x + los.y * offset.y + los.z * offset.z + sat.clockM;
            s.satIndex[i] = static_cast<uint8_t>(sat.index);
            s.elevationDeg[i] = static_cast<uint8_t>(sat.elevationDeg);
            s.azimuthDeg[i] = static_cast<int32_t>(sat.azimuthDeg);
            step::Put<uint8_t>(s, step::kValid + i, 1);
            step::Put<uint8_t>(s, step::kSnr1 + i, 45);
            step::Put<uint8_t>(s, step::kSnr1 + step::kByteFreqStride + i, 45);
            step::PutDouble(s, step::kRange, i, range);
            step::PutDouble(s, step::kLosX, i, los.x);
            step::PutDouble(s, step::kLosY, i, los.y);
            step::PutDouble(s, step::kLosZ, i, los.z);
            // Equal codes on both frequencies: no ionosphere.
            step::PutDouble(s, step::kCode1, i, code + sat.errorM);
            step::PutDouble(s, step::kCode1 + step::kFreqStride, i, code + sat.errorM);
            step::PutDouble(s, step::kCarrier1, i, 1.0e8 + i);
            step::PutDouble(s, step::kCarrier1 + step::kFreqStride, i, 0.8e8 + i);
        }
        return s;
    }

    // The epoch entry's satellite weights, then the satellites.
    int Load(tag_StepModel& s)
    {
        engine.SetSatWeights(s, ctx.GetSetting(62), ctx.GetSetting(53) != 0);
        return engine.LoadCodeObs(s);
    }

    int Solve(tag_StepModel& s, tag_RtkResult& result)
    {
        engine.SetSatWeights(s, ctx.GetSetting(62), ctx.GetSetting(53) != 0);
        text[0] = 0;
        engine.LogSink().Open(text.data(), static_cast<int>(text.size()));
        const int outcome = engine.CodeSolution(s, result);
        engine.LogSink().Close();
        return outcome;
    }

    std::string Log() const { return text.data(); }

    int next = 0;
};

// Satellites of one system spread over the sky.
std::vector<SynthSat> Sky(const std::vector<int>& indexes, double clockM, double firstAzimuth = 0.0)
{
    std::vector<SynthSat> out;
    for (size_t k = 0; k < indexes.size(); ++k) {
        SynthSat s;
        s.index = indexes[k];
        s.elevationDeg = 20.0 + 60.0 * static_cast<double>(k % 4) / 3.0;
        s.azimuthDeg = std::fmod(firstAzimuth + 360.0 * static_cast<double>(k) / indexes.size() + 17.0 * (k % 3), 360.0);
        s.clockM = clockM;
        out.push_back(s);
    }
    return out;
}

Vec3 ResultPosition(const tag_RtkResult& r)
{
    return Vec3{r.positionM[0], r.positionM[1], r.positionM[2]};
}

// The header values of the step record that the epoch keeps: the base data
// age, the velocity and the base epoch time (epoch time less the record's
// differential age, folded into the week); the solved epoch stores its base
// age, which the next solution-stream reset reports.
TEST(CodeSolutionSteps, TheEpochKeepsTheHeaderValuesAndItsBaseAge)
{
    struct Case {
        double t;
        double differentialAge;
        double baseEpochTime;
        double baseAge;   // folded into the week like every time difference
    };
    for (const Case& c : {Case{100000.0, 99999.0, 1.0, 99999.0}, Case{5.0, 10.0, kWeekS - 5.0, 10.0},
                          Case{300.5, 0.5, 300.0, 0.5}, Case{604000.0, 1000.0, 603000.0, 1000.0}}) {
        Rig rig;
        tag_StepModel s = rig.Step(c.t, Sky(IndexesOf(0, 8), 150.0), Vec3{});
        s.codeTimeOffsetS = c.differentialAge;
        step::Put<int32_t>(s, 20, 4200);
        step::Put<int32_t>(s, step::kVelocity, 1500);
        step::Put<int32_t>(s, step::kVelocity + 4, -250);
        step::Put<int32_t>(s, step::kVelocity + 8, 3);
        tag_RtkResult result{};
        ASSERT_EQ(rig.Solve(s, result), 1) << rig.Log();
        EXPECT_DOUBLE_EQ(rig.engine.GetCodeRoadTimeRef(), c.baseEpochTime) << c.t;
        EXPECT_DOUBLE_EQ(rig.engine.GetStreamTime(), c.baseAge) << c.t;
        EXPECT_EQ(rig.engine.GetDataAgeMs(), 4200);
        EXPECT_EQ(result.dataAgeMs, 4200);
        const Vec3 v = rig.engine.GetRoverVelocity();
        EXPECT_DOUBLE_EQ(v.x, 1.5);
        EXPECT_DOUBLE_EQ(v.y, -0.25);
        EXPECT_DOUBLE_EQ(v.z, 0.003);
        EXPECT_TRUE(rig.engine.IsEpochDone());
        EXPECT_EQ(rig.engine.GetCodeStartNormM(), static_cast<int32_t>(kStartX));

        // A moved base resets the stream with error 0 and reports the age.
        rig.text[0] = 0;
        rig.engine.LogSink().Open(rig.text.data(), static_cast<int>(rig.text.size()));
        rig.engine.ResetSolveStream(0, 0);
        rig.engine.LogSink().Close();
        char line[80];
        std::snprintf(line, sizeof line, "t = %8.1lf, Solve stream reset! Error =   0\n", c.baseAge);
        EXPECT_NE(rig.Log().find(line), std::string::npos) << rig.Log();
        EXPECT_DOUBLE_EQ(rig.engine.GetStreamTime(), -1.0);
    }
}

// The checked position and clocks are the ones the codes were made from;
// BDS-3 shares the BDS-2 clock when BDS-2 is seen and has its own
// otherwise, so the redundancy is the satellites less 3 and the clocks.
TEST(CodeSolutionSteps, PositionAndOneClockPerSystem)
{
    struct Case {
        const char* name;
        int gps, bds2, bds3;
        double bds3Clock;
        int clocks;
    };
    const Case cases[] = {
        {"GPS only", 8, 0, 0, 0.0, 1},
        {"GPS and both BDS", 5, 3, 3, 40.0, 2},
        {"GPS and BDS-3 alone", 5, 0, 4, -70.0, 2},
    };
    const Vec3 offset{30.0, -20.0, 25.0};
    for (const Case& c : cases) {
        Rig rig;
        std::vector<SynthSat> sats = Sky(IndexesOf(0, c.gps), 150.0);
        for (const SynthSat& s : Sky(IndexesOf(1, c.bds2), 40.0, 45.0))
            sats.push_back(s);
        for (const SynthSat& s : Sky(IndexesOf(2, c.bds3), c.bds3Clock, 100.0))
            sats.push_back(s);
        tag_StepModel s = rig.Step(200000.0, sats, offset);
        ASSERT_EQ(rig.Load(s), static_cast<int>(sats.size())) << c.name;
        Vec3 position{kStartX, 0.0, 0.0};
        double clocks[5] = {};
        double sigma = 0.0;
        rig.text[0] = 0;
        rig.engine.LogSink().Open(rig.text.data(), static_cast<int>(rig.text.size()));
        const int redundancy = rig.engine.CheckCodeResiduals(true, kKindSingle, false, position, clocks, sigma);
        rig.engine.LogSink().Close();
        EXPECT_EQ(redundancy, static_cast<int>(sats.size()) - 3 - c.clocks) << c.name << "\n" << rig.Log();
        EXPECT_NEAR(position.x - kStartX, offset.x, 1e-3) << c.name;
        EXPECT_NEAR(position.y, offset.y, 1e-3) << c.name;
        EXPECT_NEAR(position.z, offset.z, 1e-3) << c.name;
        EXPECT_NEAR(clocks[0], 150.0, 1e-3) << c.name;
        if (c.bds2 > 0) {
            EXPECT_NEAR(clocks[1], 40.0, 1e-3) << c.name;
        } else if (c.bds3 > 0) {
            EXPECT_NEAR(clocks[2], -70.0, 1e-3) << c.name;
        }
        EXPECT_LT(sigma, 0.01) << c.name;
        EXPECT_NE(rig.Log().find("Range check [3]: (n, e, r, h) = "), std::string::npos) << rig.Log();
        // Each listed satellite leaves a code-residual event (kind 12).
        int events = -1;
        for (int i = 0; i < kinra::CRtkEngine::kEventLists; ++i)
            if (rig.engine.GetEventList(i).kind == 12)
                events = rig.engine.GetEventList(i).count;
        EXPECT_EQ(events, static_cast<int>(sats.size())) << c.name;
    }
}

// A flagged code beyond twice the residual sigma is dropped: the first code
// alone for a Diff position, code, carrier and the frequency for a Single
// one; processing mode 4 keeps it; setting 2 doubles the residual limit of
// a Single position to 80 m.
TEST(CodeSolutionSteps, FlaggedOutliersLoseTheirCodeByKind)
{
    struct Case {
        const char* name;
        int kind;
        double errorM;
        int setting2;
        int mode;
        bool dropped;
    };
    const Case cases[] = {
        {"Diff, 12 m", kKindDiff, 12.0, 0, 0, true},
        {"Diff, 12 m, mode 4", kKindDiff, 12.0, 0, 4, false},
        {"Single, 60 m", kKindSingle, 60.0, 0, 0, true},
        {"Single, 60 m, doubled noise", kKindSingle, 60.0, 1, 0, false},
        {"Single, 90 m, doubled noise", kKindSingle, 90.0, 1, 0, true},
    };
    for (const Case& c : cases) {
        Rig rig;
        if (c.setting2 != 0)
            kinra::RtkSendCommand(rig.solver.get(), 2, c.setting2);
        if (c.mode != 0)
            kinra::RtkSendCommand(rig.solver.get(), 4, c.mode);
        std::vector<SynthSat> sats = Sky(IndexesOf(0, 10), 150.0);
        sats[3].errorM = c.errorM;
        const uint8_t status = c.kind == kKindDiff ? 3 : 1;
        tag_StepModel s = rig.Step(300000.0, sats, Vec3{}, {status, status, status, status});
        ASSERT_EQ(rig.Load(s), 10);
        Vec3 position{kStartX, 0.0, 0.0};
        double clocks[5] = {};
        double sigma = 0.0;
        rig.engine.LogSink().Open(rig.text.data(), static_cast<int>(rig.text.size()));
        const int redundancy = rig.engine.CheckCodeResiduals(true, c.kind, c.kind == kKindDiff, position, clocks, sigma);
        rig.engine.LogSink().Close();
        ASSERT_GT(redundancy, 0) << c.name << "\n" << rig.Log();
        EXPECT_LT(position.Minus(Vec3{kStartX, 0.0, 0.0}).Norm(), 1.0) << c.name;
        const kinra::RtkSatState* bad = rig.engine.FindSatState(sats[3].index);
        ASSERT_NE(bad, nullptr);
        EXPECT_NEAR(bad->codeResDeci[0] / 10.0, c.errorM, 2.0) << c.name;
        EXPECT_EQ(bad->code[0] == 0.0, c.dropped) << c.name;
        const bool carrierGone = c.dropped && c.kind == kKindSingle;
        EXPECT_EQ(bad->carrier[0] == 0.0, carrierGone) << c.name;
        EXPECT_EQ(bad->hasFreq[0] == 0, carrierGone) << c.name;
        // The others keep everything.
        const kinra::RtkSatState* good = rig.engine.FindSatState(sats[0].index);
        EXPECT_NE(good->code[0], 0.0);
        EXPECT_EQ(good->hasFreq[0], 1);
    }
}

// A code position more than 60 m from the start while a float run is on is
// refused (E0755) and the epoch fails; with no float run, or within 60 m,
// it is taken.
TEST(CodeSolutionSteps, AJumpBeyondSixtyMetresFailsOnlyDuringAFloatRun)
{
    struct Case {
        double jumpM;
        int floatEpochs;
        int outcome;
    };
    for (const Case& c : {Case{61.0, 3, -3}, Case{61.0, 0, 1}, Case{59.0, 3, 1}}) {
        Rig rig;
        rig.engine.SetFloatEpochs(c.floatEpochs);
        const Vec3 offset{c.jumpM * 0.6, 0.0, c.jumpM * 0.8};
        tag_StepModel s = rig.Step(400000.0, Sky(IndexesOf(0, 9), 150.0), offset);
        tag_RtkResult result{};
        EXPECT_EQ(rig.Solve(s, result), c.outcome) << c.jumpM << " " << c.floatEpochs << "\n" << rig.Log();
        const bool refused = rig.Log().find("E0755, R1 Check, Sat=9, Bad=0, Error=0, System=4, sigma = ") !=
                             std::string::npos;
        EXPECT_EQ(refused, c.outcome == -3) << rig.Log();
        // The start goes into the record's receiver position either way.
        EXPECT_EQ(result.basePosM[0], kStartX);
        EXPECT_EQ(result.basePosM[1], 0.0);
        if (c.outcome == 1) {
            EXPECT_EQ(result.solutionType, kSingleType);
            EXPECT_NEAR(ResultPosition(result).Minus(Vec3{kStartX + offset.x, 0.0, offset.z}).Norm(), 0.0, 1e-3);
        } else {
            // A refused epoch writes no rover solution.
            EXPECT_EQ(result.solutionType, 0);
            EXPECT_EQ(ResultPosition(result).Norm(), 0.0);
            EXPECT_NE(rig.Log().find("Range check fail! t = "), std::string::npos);
        }
    }
}

// Satellites all near the zenith cannot separate height from clock: the
// PDOP exceeds its limit (setting 10), E0754 with the counts, and the epoch
// fails.
TEST(CodeSolutionSteps, ANarrowSkyFailsThePdopLimit)
{
    Rig rig;
    std::vector<SynthSat> sats = Sky(IndexesOf(0, 8), 150.0);
    for (size_t k = 0; k < sats.size(); ++k)
        sats[k].elevationDeg = 84.0 + static_cast<double>(k % 3);
    tag_StepModel s = rig.Step(500000.0, sats, Vec3{});
    tag_RtkResult result{};
    EXPECT_EQ(rig.Solve(s, result), -3);
    EXPECT_NE(rig.Log().find("E0754, R1 Check, Sat= 8, System=4, Bad=0, sigma = "), std::string::npos) << rig.Log();
    EXPECT_NE(rig.Log().find("Range check fail! t =  500000.00, nSat =   0, rms =     "), std::string::npos);
    EXPECT_EQ(result.solutionType, 0);
}

// The first code epoch is Single whatever its systems carry; later epochs
// with code corrections are Diff. The hold byte reports a refused position
// constraint of that epoch only.
TEST(CodeSolutionSteps, DiffAfterTheFirstEpochAndTheHoldByteOfEachEpoch)
{
    Rig rig;
    const std::vector<SynthSat> sats = Sky(IndexesOf(0, 9), 150.0);
    const std::array<uint8_t, 4> diff = {3, 3, 3, 3};
    tag_RtkResult result{};
    tag_StepModel first = rig.Step(600000.0, sats, Vec3{}, diff);
    ASSERT_EQ(rig.Solve(first, result), 1) << rig.Log();
    EXPECT_EQ(result.solutionType, kSingleType);

    // Constraints on, with a tight covariance around a start 20 m away from
    // where the codes put the receiver: the constraints are refused.
    double tight[9] = {0.01, 0, 0, 0, 0.01, 0, 0, 0, 0.01};
    rig.engine.SetPositionCovariance(1.0, kinra::CDMatrix(tight, 3, 3, false));
    tag_StepModel second = rig.Step(600001.0, sats, Vec3{20.0, 0.0, 0.0}, diff);
    second.stepValue[0] = 0.0;
    result = tag_RtkResult{};
    ASSERT_EQ(rig.Solve(second, result), 1) << rig.Log();
    EXPECT_EQ(result.solutionType, kDiffType);
    EXPECT_EQ(result.holdByte, 1) << rig.Log();

    tag_StepModel third = rig.Step(600002.0, sats, Vec3{}, diff);
    result = tag_RtkResult{};
    ASSERT_EQ(rig.Solve(third, result), 1) << rig.Log();
    EXPECT_EQ(result.solutionType, kDiffType);
    EXPECT_EQ(result.holdByte, 0);
}

// Group delays by system: the first-frequency delay in millimetres, the
// second from the first by the squared carrier ratio (GPS L1/L2, Galileo
// E1/E5b) or given (BDS-2, GLONASS), none for BDS-3; indexes outside the
// table are ignored.
TEST(CodeSolutionSteps, GroupDelaysBySystem)
{
    constexpr double c = 299792458.0;
    const double gpsRatio = (1575.42 / 1227.60) * (1575.42 / 1227.60);
    const double galileoRatio = (1575.42 / 1207.14) * (1575.42 / 1207.14);
    struct Case {
        int system;
        double delay1, delay2;
        double first, second;   // m
    };
    const Case cases[] = {
        {0, -1.0e-8, 5.0e-9, std::trunc(-1.0e-8 * c * 1000.0) / 1000.0, std::trunc(-1.0e-8 * c * gpsRatio * 1000.0) / 1000.0},
        {3, 2.0e-9, 7.0e-9, std::trunc(2.0e-9 * c * 1000.0) / 1000.0, std::trunc(2.0e-9 * c * galileoRatio * 1000.0) / 1000.0},
        // BDS-2 and BDS-3: the second carrier is B3I, the broadcast clock's own.
        {1, 3.0e-9, -4.0e-9, std::trunc(3.0e-9 * c * 1000.0) / 1000.0, 0.0},
        {4, 0.0, 2.5e-9, 0.0, std::trunc(2.5e-9 * c * 1000.0) / 1000.0},
        {2, 3.0e-9, -4.0e-9, std::trunc(3.0e-9 * c * 1000.0) / 1000.0, 0.0},
    };
    Rig rig;
    for (const Case& k : cases) {
        const int index = IndexesOf(k.system, 1).at(0);
        rig.engine.SetGroupDelays(index, k.delay1, k.delay2);
        EXPECT_NEAR(rig.engine.GetSatTableValue(0, index), k.first, 1e-9) << k.system;
        EXPECT_NEAR(rig.engine.GetSatTableValue(2, index), k.second, 1e-9) << k.system;
        EXPECT_EQ(rig.engine.GetSatTableValue(1, index), 0.0);
    }
    for (int index : {0, -1, kinra::kMaxSatIndex + 1, 255}) {
        rig.engine.SetGroupDelays(index, 1.0e-8, 1.0e-8);
        EXPECT_EQ(rig.engine.GetSatTableValue(0, index), 0.0) << index;
        EXPECT_EQ(rig.engine.GetSatTableValue(2, index), 0.0) << index;
    }
}

}  // namespace
