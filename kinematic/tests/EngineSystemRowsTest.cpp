// The engine's per-system rows: the reference check that makes the
// reference the system's datum, the ionosphere value and its source, and
// the bookkeeping of a system's rows against its reference.
#include "CarrierMath.h"
#include "engine/RtkEngine.h"
#include "engine/RtkSatState.h"
#include "engine/SystemDDBuilder.h"
#include "EngineFixture.h"
#include "RowsRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using kinra::CRtkEngine;
using kinra::CSystemDDBuilder;
using kinra::RtkSatState;

constexpr double kT = 100.0;
constexpr int32_t kF1 = 1575420000;
constexpr int32_t kF2 = 1227600000;
constexpr double kC = 299792458.0;

// A GPS system over the rows rig.
struct Rig : ktest::RowsRig {
    RtkSatState& Sat(int index, double azDeg, double elDeg) { return RowsRig::Sat(0, index, azDeg, elDeg, kF1, kF2); }
    CSystemDDBuilder& Gps() { return Builder(0); }
};

TEST(EngineReferenceCheck, ModelIonosphereLimitAndState)
{
    struct Case {
        const char* name;
        double modelIono;
        int type;
        int expected;
    };
    const Case cases[] = {
        {"exactly the limit passes", 0.4, 5, 1},
        {"above the limit fails in float", 0.41, 5, 0},
        {"a fix keeps its reference", 0.41, 4, 1},
        {"negative values count by magnitude", -0.41, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.engine->SetType(c.type);
        RtkSatState& ref = rig.Sat(10, 0.0, 80.0);
        rig.Sat(12, 90.0, 40.0);
        ref.timed.rangeTerm = c.modelIono;
        rig.Gps().SetRefIndex(10);
        double range = 0.0, iono = 0.0, los[4] = {};
        EXPECT_EQ(rig.engine->CheckReferenceSat(rig.Gps(), &ref, kT, &range, 0.4, &iono, los), c.expected);
        if (c.expected == 0)
            EXPECT_EQ(rig.Gps().GetSatCount(), 0) << "a failed float reference starts the builders over";
        else
            EXPECT_DOUBLE_EQ(range, 2.2e7 + 10000.0);
    }
}

TEST(EngineReferenceCheck, TheReferenceIsTheDatumOfItsSystem)
{
    Rig rig;
    rig.engine->SetType(5);
    RtkSatState& ref = rig.Sat(10, 0.0, 80.0);
    RtkSatState& other = rig.Sat(12, 90.0, 40.0);
    other.l1AmbValid = other.wlAmbValid = 1;
    ref.ambL1 = 3.0;
    ref.ionoL1 = 0.2;
    ref.residualMilli[0] = 55;
    double range = 0.0, iono = 0.0, los[4] = {};
    ASSERT_EQ(rig.engine->CheckReferenceSat(rig.Gps(), &ref, kT, &range, 0.4, &iono, los), 1);
    // A reference that was not fixed invalidates every fix against it.
    EXPECT_EQ(other.l1AmbValid, 0);
    EXPECT_EQ(other.wlAmbValid, 0);
    EXPECT_EQ(ref.l1AmbValid, 1);
    EXPECT_EQ(ref.wlAmbValid, 1);
    EXPECT_EQ(ref.ambL1, 0.0);
    EXPECT_EQ(ref.ionoL1, 0.0);
    EXPECT_EQ(ref.residualMilli[0], 0);

    // Only the second carrier left: the reference holds no fix.
    ref.carrier[0] = 0.0;
    EXPECT_EQ(rig.engine->CheckReferenceSat(rig.Gps(), &ref, kT, &range, 0.4, &iono, los), 1);
    EXPECT_EQ(ref.l1AmbValid, 0);
    EXPECT_EQ(ref.wlAmbValid, 0);

    // No carrier at all: it cannot serve.
    ref.hasFreq[0] = 1;
    ref.carrier[1] = 0.0;
    EXPECT_EQ(rig.engine->CheckReferenceSat(rig.Gps(), &ref, kT, &range, 0.4, &iono, los), 0);

    // Without geometry at the epoch it cannot serve either.
    RtkSatState& late = rig.Sat(14, 180.0, 60.0);
    EXPECT_EQ(rig.engine->CheckReferenceSat(rig.Gps(), &late, kT + 1.0, &range, 0.4, &iono, los), 0);
}

TEST(EngineIonoConstraint, SourceOfTheIonosphereValue)
{
    const double l1 = kC / kF1;
    const double l2 = kC / kF2;
    const double factor = kinra::IonoFactor(kF1, kF2);
    struct Case {
        const char* name;
        bool longBase;
        bool fixed;
        const char* textStart;
        int source;
        bool ionoStateKept;
    };
    const Case cases[] = {
        {"short base: no ionosphere at all", false, false, "--------", 0, true},
        {"long base without fixes: the float value", true, false, "***********", 3, false},
        {"long base with both lanes fixed: the fixed carriers", true, true, "Ia:", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        RtkSatState& s = rig.Sat(12, 90.0, 40.0);
        s.signalByte[0] = 120;
        s.l1AmbValid = s.wlAmbValid = c.fixed ? 1 : 0;
        s.ambL1 = 5.0;
        s.ambWL = 2.0;
        const double dL1 = 5.3;
        const double dL2 = 3.2;
        ASSERT_GE(rig.engine->GetKalman().AddIonoState(kT, 12, 7, 0.1), 0);
        uint8_t usedExternal = 9, disagrees = 9;
        double iono = -1.0;
        char text[CSystemDDBuilder::kTextCapacity] = {};
        const int idx = rig.engine->SatIonoConstraint(&rig.Gps(), kT, c.longBase, &s, false, 0.0, 0.0, dL1, dL2, l1,
                                                      l2, factor, &usedExternal, &disagrees, &iono, text);
        EXPECT_EQ(idx, -1);
        EXPECT_EQ(usedExternal, 0);
        const double fixedIono = ((dL1 - 5.0) * l1 - (dL2 - 5.0 + 2.0) * l2) * factor;
        EXPECT_NEAR(iono, c.fixed ? fixedIono : 0.0, 1e-12);
        EXPECT_EQ(std::string(text).rfind(c.textStart, 0), 0u) << text;
        EXPECT_NE(std::string(text).find("[" + std::to_string(c.source) + "]"), std::string::npos) << text;
        EXPECT_NE(std::string(text).find("Iv: 0.120"), std::string::npos) << text;
        EXPECT_EQ(rig.engine->GetKalman().FindIonoState(12) >= 0, c.ionoStateKept);
        // With a value of its own the satellite agrees with itself; without
        // a wide-lane fix it is marked as disagreeing.
        EXPECT_EQ(disagrees, c.longBase && !c.fixed ? 1 : 0);
    }
}

TEST(EngineSystemRows, NoUsableReferenceFormsNoRows)
{
    Rig rig;
    rig.engine->SetType(5);
    rig.Sat(12, 90.0, 40.0);
    rig.Sat(14, 200.0, 30.0);
    // No reference chosen.
    EXPECT_EQ(rig.engine->AddSystemRows(0, 0, &rig.Gps(), kT, 0.0), -2);

    // A reference that fails its check loses its valid flag.
    RtkSatState& ref = rig.Sat(10, 0.0, 80.0);
    ref.timed.rangeTerm = 0.5;
    rig.Gps().SetRefIndex(10);
    EXPECT_EQ(rig.engine->AddSystemRows(0, 0, &rig.Gps(), kT, 0.0), -2);
    EXPECT_EQ(ref.inUse, 0);
    EXPECT_EQ(rig.Gps().GetRowCount(2), 0);
}

TEST(EngineSystemRows, EachSatelliteGetsCodeAndCarrierRowsAgainstTheReference)
{
    Rig rig;
    rig.engine->SetType(5);
    rig.Sat(10, 0.0, 80.0);
    const int others[] = {12, 14, 16, 18};
    const double az[] = {60.0, 150.0, 240.0, 320.0};
    for (int i = 0; i < 4; ++i)
        rig.Sat(others[i], az[i], 35.0 + 5.0 * i);
    // One satellite without a first code: its first carrier is dropped.
    rig.engine->FindSatState(18)->code[0] = 0.0;
    rig.Gps().SetRefIndex(10);
    rig.Gps().BeginEpoch(0, 0, rig.engine->GetKalman().GetKinematicCount());

    ASSERT_EQ(rig.engine->AddSystemRows(0, 0, &rig.Gps(), kT, 0.0), 0);
    EXPECT_EQ(rig.engine->GetRefSat(0), 10);
    EXPECT_EQ(rig.Gps().GetRowCount(0), 3) << "first-frequency code rows";
    EXPECT_EQ(rig.Gps().GetRowCount(1), 4) << "second-frequency code rows";
    EXPECT_EQ(rig.Gps().GetRowCount(2), 3) << "first-frequency carrier rows";
    EXPECT_EQ(rig.Gps().GetRowCount(3), 3) << "second carriers follow the first";
    // Each float carrier row brought its ambiguity states; none for the
    // reference and none for the satellite without a first carrier.
    kinra::CRtkKalman& kf = rig.engine->GetKalman();
    for (int index : {12, 14, 16}) {
        EXPECT_GE(kf.FindAmbState(index, 5, 0), 0) << index;
        EXPECT_GE(kf.FindAmbState(index, 6, 0), 0) << index;
    }
    EXPECT_LT(kf.FindAmbState(18, 5, 0), 0);
    EXPECT_LT(kf.FindAmbState(10, 5, 0), 0);
    const std::string log = rig.Log();
    EXPECT_NE(log.find("> REF: id =  10, sn1 = 45, sn2 = 45"), std::string::npos) << log;
    EXPECT_NE(log.find(" 12,0; --------"), std::string::npos) << log;
}

TEST(EngineKalmanStart, ModelSizeFollowsTheDynamicsAndTheVariant)
{
    struct Case {
        int dynamics;
        int variant;
        int kinCount;
    };
    const Case cases[] = {{3, 0, 9}, {4, 0, 9}, {3, 1, 6}, {4, 2, 6}, {2, 0, 6}, {1, 0, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "dynamics " << c.dynamics << " variant " << c.variant);
        Rig rig;
        rig.engine->SetDynamics(c.dynamics);
        rig.engine->InitKalman(200.0, 1500, 20, c.variant);
        EXPECT_EQ(rig.engine->GetKalman().GetKinematicCount(), c.kinCount);
        EXPECT_EQ(rig.engine->GetKalman().GetMaxGap(), 600) << "a break of ten minutes is carried";
        EXPECT_DOUBLE_EQ(rig.engine->GetKalman().GetLastTime(), 200.0);
        EXPECT_NE(rig.Log().find(">>> Init. Kalman... t=    200.00. <<<"), std::string::npos);
    }
}

// The float road epoch by epoch: a static rover 38 m from the base, seven
// GPS satellites, codes with a deterministic decimetre-level error and
// exact carriers with arbitrary ambiguities; the filter starts from a code
// position 2.7 m off. The float baseline must converge on the truth as
// the code errors average out through the carrier-linked epochs.
TEST(EngineFloatRoad, StaticRoverConvergesOnTheTruth)
{
    Rig rig;
    rig.engine->SetDynamics(2);
    kinra::Vec3 base;
    base.FromBlh(35.0 * M_PI / 180.0, 135.0 * M_PI / 180.0, 50.0);
    const kinra::Vec3 truth{base.x + 30.0, base.y - 20.0, base.z + 15.0};
    const kinra::Vec3 start{truth.x + 2.0, truth.y - 1.5, truth.z + 1.0};
    rig.engine->SetStations(base, start);

    struct Sky {
        int index;
        double az;
        double el;
    };
    const Sky sky[] = {{10, 0.0, 80.0}, {12, 45.0, 30.0}, {14, 120.0, 50.0}, {16, 200.0, 25.0},
                       {18, 260.0, 60.0}, {20, 310.0, 35.0}, {22, 160.0, 15.0}};
    std::vector<kinra::Vec3> satPos;
    for (const Sky& k : sky) {
        double los[3];
        ktest::EngineFixture::LineOfSight(k.az, k.el, 35.0, 135.0, los);
        satPos.push_back(kinra::Vec3{base.x - 2.2e7 * los[0], base.y - 2.2e7 * los[1], base.z - 2.2e7 * los[2]});
        rig.Sat(k.index, k.az, k.el);
    }
    const double lambda[2] = {kC / kF1, kC / kF2};
    auto dist = [](const kinra::Vec3& a, const kinra::Vec3& b) { return a.Minus(b).Norm(); };

    const double t0 = 1000.0;
    rig.engine->InitKalman(t0 - 1.0, 38, 20, 0);
    rig.engine->GetKalman().SetStartState(start.Minus(base), kinra::Vec3{});
    rig.engine->SetType(5);
    rig.Gps().SetRefIndex(10);

    double firstError = 0.0;
    double lastError = 0.0;
    double settledWorst = 0.0;
    int type = 0;
    for (int k = 0; k < 300; ++k) {
        const double t = t0 + k;
        rig.engine->SetEpochTime(t);
        rig.engine->SetDataAgeMs(1000);
        uint8_t sats[16];
        int n = 0;
        for (size_t i = 0; i < satPos.size(); ++i) {
            RtkSatState& s = *rig.engine->FindSatState(sky[i].index);
            const kinra::Vec3& p = satPos[i];
            // Between-receiver single differences, modelled at the code
            // position of the step record.
            const double sdTrue = dist(p, truth) - dist(p, base);
            const double sdModel = dist(p, start) - dist(p, base);
            const double los[3] = {(start.x - p.x) / dist(p, start), (start.y - p.y) / dist(p, start),
                                   (start.z - p.z) / dist(p, start)};
            s.timed.Set(t, sdModel, 0.0, los, 1.0);
            const double codeError = 0.3 * std::sin(1.7 * k + 2.3 * static_cast<double>(i));
            for (int f = 0; f < 2; ++f) {
                s.code[f] = sdTrue + codeError;
                s.carrier[f] = sdTrue / lambda[f] + 1000.0 * static_cast<double>(i + 1) + 17.0 * f;
                s.hasFreq[f] = 1;
            }
            // Each epoch's intake takes the satellite afresh.
            s.inUse = 1;
            s.updated = 1;
            s.snrWeight = 1.0;
            s.elevationDeg = static_cast<uint8_t>(sky[i].el);
            sats[n++] = static_cast<uint8_t>(sky[i].index);
        }
        int checkCount = 0;
        uint8_t checkSats[40] = {};
        double checkRms = 0.0;
        tag_RtkResult result{};
        ASSERT_EQ(rig.engine->SolveEpoch(0, n, sats, 0.5, &checkCount, checkSats, &checkRms, result), 0) << k;
        const kinra::Vec3 solved{result.positionM[0], result.positionM[1], result.positionM[2]};
        lastError = dist(solved, truth);
        if (k == 0)
            firstError = lastError;
        if (k >= 200)
            settledWorst = std::max(settledWorst, lastError);
        type = result.solutionType;
    }
    EXPECT_EQ(type, 5);
    EXPECT_EQ(rig.engine->GetKalman().GetEpochCount(), 300);
    EXPECT_GT(firstError, 2.0);
    // After two to five minutes the float baseline holds within 3 cm.
    EXPECT_LT(settledWorst, 0.03) << "first epoch off by " << firstError;
}

// The epoch solve's guards before the update: a gap the filter cannot
// bridge, and the filter far from the code position after a start.
TEST(EngineEpochSolve, GapAndCodePositionGuards)
{
    struct Case {
        const char* name;
        int kinCount;          // 3 starts a static filter; otherwise the dynamics' model
        double startAgoS;      // filter's last time before the epoch
        int floatEpochs;
        bool rtdArmed;
        double codeOffsetM;    // code position minus filter position, along x
        int expected;
        bool e0511;
    };
    const Case cases[] = {
        {"no gap with float epochs counted", 6, 0.0, 1, false, 0.0, -99, false},
        {"no gap before the first float epoch", 6, 0.0, 0, false, 0.0, 0, false},
        {"the longest bridgeable gap still predicts", 6, 600.0, 1, false, 0.0, 0, false},
        {"a longer gap cannot be bridged", 6, 601.0, 1, false, 0.0, -99, false},
        {"a static filter ignores the gap", 3, 1000.0, 1, false, 0.0, 0, false},
        {"code position exactly 50 m away passes", 6, 1.0, 0, true, 50.0, 0, false},
        {"code position 60 m away fails quietly", 6, 1.0, 0, true, 60.0, -3, false},
        {"code position beyond the limit fails with E0511", 6, 1.0, 0, true, 150.0, -3, true},
        {"a disarmed check lets a distant filter through", 6, 1.0, 0, false, 150.0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.engine->SetDynamics(2);
        const double t = 5000.0;
        rig.engine->InitKalman(t - c.startAgoS, 0, 20, 0);
        if (c.kinCount == 3) {
            rig.engine->GetKalman().Init(3, 1, 10.0, 10.0, 1.1, 10.0, 1.1, 1.1, 0.0, 1.0);
            rig.engine->GetKalman().SetEpochTime(t - c.startAgoS);
        }
        rig.engine->SetStations(kinra::Vec3{}, kinra::Vec3{c.codeOffsetM, 0.0, 0.0});
        // Codes that agree exactly with the ranges modelled at the step
        // position: the checked code position is the step position.
        const double sky[][2] = {{0.0, 80.0}, {45.0, 30.0}, {120.0, 50.0}, {200.0, 25.0}, {260.0, 60.0}, {310.0, 35.0}};
        for (int i = 0; i < 6; ++i) {
            const int index = 10 + 2 * i;
            rig.map[index] = rig.nextSlot++;
            RtkSatState& s = *rig.engine->GetOrCreateSatState(index);
            double los[3];
            ktest::EngineFixture::LineOfSight(sky[i][0], sky[i][1], 35.0, 135.0, los);
            s.timed.Set(t, 1000.0 * i, 0.0, los, 1.0);
            s.code[0] = 1000.0 * i;
            s.hasFreq[0] = 1;
            s.updated = 1;
            s.snrWeight = 1.0;
        }
        if (c.rtdArmed)
            rig.engine->TakeStartBaseline();
        rig.engine->SetFloatEpochs(c.floatEpochs);
        rig.engine->SetType(5);
        rig.engine->SetEpochTime(t);
        int checkCount = 0;
        uint8_t checkSats[40] = {};
        double checkRms = 0.0;
        tag_RtkResult result{};
        EXPECT_EQ(rig.engine->SolveEpoch(0, 0, checkSats, 0.5, &checkCount, checkSats, &checkRms, result), c.expected);
        EXPECT_EQ(rig.Log().find("E0511") != std::string::npos, c.e0511);
    }
}

}  // namespace
