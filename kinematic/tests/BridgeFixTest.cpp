// The bridge fix on a simulated gap: a static rover, satellites that moved
// for a minute, and whole-cycle jumps on both carriers of every satellite.
#include "BridgeFixtures.h"
#include "CarrierMath.h"
#include "SatIndex.h"
#include "SolverHandle.h"
#include "engine/RtkSatState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using kinra::BridgeSatReading;
using kinra::CBridgeSolver;
using kinra::kKindL1;
using kinra::kKindWl;
using kinra::kSpeedOfLight;
using kinra::Vec3;

constexpr int32_t kF1 = 1575420000;
constexpr int32_t kF2 = 1227600000;
const Vec3 kTruth{4027894.0, 307045.0, 4919474.0};

struct SimSat {
    int sat;
    Vec3 pos;      // at the save
    Vec3 motion;   // m over the gap
    int jump1;     // cycles added on frequency 1 across the gap
    int jump2;
    int elevationDeg;
};

double Range(const Vec3& a, const Vec3& b) { return a.Minus(b).Norm(); }

// East, north, up unit vectors at the truth position.
void LocalFrame(Vec3& e, Vec3& n, Vec3& u)
{
    const double lat = std::atan2(kTruth.z, std::hypot(kTruth.x, kTruth.y));
    const double lon = std::atan2(kTruth.y, kTruth.x);
    e = Vec3{-std::sin(lon), std::cos(lon), 0.0};
    n = Vec3{-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat)};
    u = Vec3{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

std::vector<SimSat> Constellation(int count)
{
    Vec3 e, n, u;
    LocalFrame(e, n, u);
    std::vector<SimSat> sats;
    for (int i = 0; i < count; ++i) {
        const double az = 2.0 * M_PI * i / count + 0.3;
        const double el = (20.0 + 60.0 * ((i * 37) % count) / count) * M_PI / 180.0;
        const double d = 2.2e7;
        const double ce = std::cos(el), se = std::sin(el), ca = std::cos(az), sa = std::sin(az);
        const Vec3 dir{ce * sa * e.x + ce * ca * n.x + se * u.x, ce * sa * e.y + ce * ca * n.y + se * u.y,
                       ce * sa * e.z + ce * ca * n.z + se * u.z};
        SimSat s;
        s.sat = i + 1;
        s.pos = Vec3{kTruth.x + d * dir.x, kTruth.y + d * dir.y, kTruth.z + d * dir.z};
        s.motion = Vec3{150.0 * (i + 1), -90.0 * i, 60.0};
        s.jump1 = 3 * i - 7;
        s.jump2 = 2 * i - 4;
        s.elevationDeg = static_cast<int>(el * 180.0 / M_PI);
        sats.push_back(s);
    }
    return sats;
}

// The engine's view of a satellite for a rover believed at `approx`; the
// line of sight is the range's gradient at the rover, as the engine caches it.
BridgeSatReading Reading(const SimSat& s, const Vec3& satPos, const Vec3& approx, int n1, int n2)
{
    const double rho = Range(satPos, kTruth);
    BridgeSatReading r;
    r.valid[0] = r.valid[1] = 1;
    r.carrier[0] = rho * kF1 / kSpeedOfLight + n1;
    r.carrier[1] = rho * kF2 / kSpeedOfLight + n2;
    r.code[0] = rho;
    r.code[1] = rho;
    r.signal[0] = r.signal[1] = 45;
    r.fixed[kKindL1] = r.fixed[kKindWl] = 1;
    r.weight = 1.0;
    r.stateWords[0] = s.elevationDeg;
    const double cached = Range(satPos, approx);
    r.range = cached;
    r.modelRange = cached;
    r.lineOfSight[0] = (approx.x - satPos.x) / cached;
    r.lineOfSight[1] = (approx.y - satPos.y) / cached;
    r.lineOfSight[2] = (approx.z - satPos.z) / cached;
    return r;
}

struct GapScene {
    explicit GapScene(int count, Vec3 matchOffset = Vec3{0.3, -0.2, 0.25}, bool withJumps = true,
                      Vec3 saveOffset = Vec3{})
        : solver(ktest::NewSolver()), bridge(ktest::Ctx(solver).Bridge()), sats(Constellation(count))
    {
        bridge.SetSatSource(&source);
        bridge.AttachLog(log, sizeof log);
        for (const SimSat& s : sats) {
            bridge.SetCarriers(s.sat, kF1, kF2, 0);
            list.push_back(static_cast<uint8_t>(s.sat));
        }
        // The save: rover static at the truth for four epochs.
        for (const SimSat& s : sats)
            source.sats[s.sat] = Reading(s, s.pos, kTruth, 1000, 800);
        for (int i = 0; i < 4; ++i)
            bridge.SaveEpoch(count, list.data(),
                             ktest::MakeStep(1000.0 + i, kTruth.x + saveOffset.x, kTruth.y + saveOffset.y,
                                             kTruth.z + saveOffset.z),
                             kTruth);
        // A minute later: satellites moved, carriers jumped, the step
        // position is off by matchOffset.
        match = Vec3{kTruth.x + matchOffset.x, kTruth.y + matchOffset.y, kTruth.z + matchOffset.z};
        for (const SimSat& s : sats) {
            const Vec3 moved{s.pos.x + s.motion.x, s.pos.y + s.motion.y, s.pos.z + s.motion.z};
            const int j1 = withJumps ? s.jump1 : 0;
            const int j2 = withJumps ? s.jump2 : 0;
            source.sats[s.sat] = Reading(s, moved, match, 1000 + j1, 800 + j2);
        }
    }
    int Match()
    {
        std::vector<uint8_t> l = list;
        return bridge.MatchEpoch(0, static_cast<int>(l.size()), l.data(),
                                 ktest::MakeStep(1063.0, match.x, match.y, match.z), 0, {});
    }
    int ReferenceJump1() const
    {
        for (const SimSat& s : sats)
            if (s.sat == bridge.GetReference(0))
                return s.jump1;
        return 0;
    }

    ktest::Solver solver;
    CBridgeSolver& bridge;
    ktest::FakeSatSource source;
    std::vector<SimSat> sats;
    std::vector<uint8_t> list;
    Vec3 match;
    char log[4096] = {};
};

}  // namespace

TEST(BridgeFix, RecoversTheCycleJumpsAndTheRoverPosition)
{
    GapScene scene(8);
    ASSERT_EQ(scene.Match(), 8);
    kinra::CLambda& pool = ktest::Ctx(scene.solver).Lambda();
    ASSERT_EQ(scene.bridge.Fix(), 1);
    EXPECT_EQ(pool.FreeBlockCount(), kinra::CLambda::kBlocks);  // every block returned
    ASSERT_EQ(scene.bridge.GetState(), 4) << scene.log;
    const Vec3 p = scene.bridge.GetSolvePosition();
    EXPECT_NEAR(p.x, kTruth.x, 0.005);
    EXPECT_NEAR(p.y, kTruth.y, 0.005);
    EXPECT_NEAR(p.z, kTruth.z, 0.005);

    // The highest satellite is the reference; every other one carries its
    // L1 jump minus the reference's, and its wide-lane jump likewise.
    const int ref = scene.bridge.GetReference(0);
    int highest = 0, best = 0;
    for (const SimSat& s : scene.sats) {
        if (s.elevationDeg > best) {
            best = s.elevationDeg;
            highest = s.sat;
        }
    }
    EXPECT_EQ(ref, highest);
    int refWide = 0;
    for (const SimSat& s : scene.sats)
        if (s.sat == ref)
            refWide = s.jump1 - s.jump2;
    for (const SimSat& s : scene.sats) {
        const kinra::BridgeSatEntry* e = scene.bridge.SlotD().FindSat(s.sat);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->bridged[kKindL1], 1) << s.sat;
        EXPECT_EQ(e->bridged[kKindWl], 1) << s.sat;
        if (s.sat == ref)
            continue;
        EXPECT_EQ(e->bridgedIntegers[kKindL1], s.jump1 - scene.ReferenceJump1()) << s.sat;
        EXPECT_EQ(e->bridgedIntegers[kKindWl], (s.jump1 - s.jump2) - refWide) << s.sat;
    }
    EXPECT_EQ(scene.bridge.GetSatListCount(), 8);
    EXPECT_EQ(scene.bridge.GetSolveCounter(0), 8);  // wide-lane list: reference + 7
    EXPECT_EQ(scene.bridge.GetSolveCounter(1), 8);
    EXPECT_EQ(scene.bridge.GetFlag(CBridgeSolver::kFlagNotInMode4), 1);
    const std::string log = scene.log;
    EXPECT_NE(log.find("#Bridge Ratio check LW( 7):"), std::string::npos) << log;
    EXPECT_NE(log.find(" LW fixed!\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" L1 fixed!\n"), std::string::npos) << log;
}

TEST(BridgeFix, TooFewSatellitesForTheSystemsEndTheCall)
{
    // One system: 4 satellites are fewer than 1 + 4; 5 proceed.
    for (int count : {4, 5}) {
        GapScene scene(count);
        ASSERT_EQ(scene.Match(), count);
        EXPECT_EQ(scene.bridge.Fix(), count == 4 ? 0 : 1) << count;
    }
}

TEST(BridgeFix, ElevationFloorAboveThirtySatellites)
{
    // 31 matched satellites: the floor of 15 degrees leaves out the low one.
    GapScene scene(31);
    scene.source.sats[31].stateWords[0] = 14;
    ASSERT_EQ(scene.Match(), 31);
    scene.bridge.Fix();
    EXPECT_EQ(scene.bridge.FloatFilter().SlotOf(31), 0);
    EXPECT_NE(scene.bridge.FloatFilter().SlotOf(30), 0);

    GapScene thirty(30);
    thirty.source.sats[30].stateWords[0] = 14;
    ASSERT_EQ(thirty.Match(), 30);
    thirty.bridge.Fix();
    EXPECT_NE(thirty.bridge.FloatFilter().SlotOf(30), 0);
}

TEST(BridgeReference, HeldAmbiguitiesFollowANewReferenceThroughTheBridgedIntegers)
{
    GapScene scene(8);
    ASSERT_EQ(scene.Match(), 8);
    scene.bridge.Fix();
    ASSERT_EQ(scene.bridge.GetState(), 4);
    const int ref = scene.bridge.GetReference(0);
    const int other = ref == 2 ? 3 : 2;
    const kinra::BridgeSatEntry* es = scene.bridge.SlotD().FindSat(other);
    const kinra::BridgeSatEntry* er = scene.bridge.SlotD().FindSat(ref);
    ASSERT_TRUE(es && er);
    const int wide = es->bridgedIntegers[kKindWl] - er->bridgedIntegers[kKindWl];
    const int l1 = es->bridgedIntegers[kKindL1] - er->bridgedIntegers[kKindL1];

    kinra::RtkSatState refState, satState;
    refState.satId = ref;
    satState.satId = other;
    satState.ambEWL = 77;
    scene.bridge.ChangeReference(refState, satState);
    EXPECT_EQ(satState.wlAmbValid, 1);
    EXPECT_EQ(satState.ambWL, wide);
    EXPECT_EQ(satState.l1AmbValid, 1);
    EXPECT_EQ(satState.ambL1, l1);
    EXPECT_EQ(satState.ambEWL, 77);  // no extra-wide lane was bridged
    EXPECT_EQ(satState.ewAmbValid, 0);

    // A held wide lane that disagrees drops both, and L1 is stored afresh.
    satState.ambWL = wide + 1.0;
    satState.ambL1 = l1 + 5.0;
    scene.bridge.ChangeReference(refState, satState);
    EXPECT_EQ(satState.wlAmbValid, 0);
    EXPECT_EQ(satState.l1AmbValid, 1);
    EXPECT_EQ(satState.ambL1, l1);

    // An L1 that disagrees alone drops only L1.
    satState.wlAmbValid = 1;
    satState.ambWL = wide + 0.4;
    satState.ambL1 = l1 - 2.0;
    scene.bridge.ChangeReference(refState, satState);
    EXPECT_EQ(satState.wlAmbValid, 1);
    EXPECT_EQ(satState.l1AmbValid, 0);

    // Bridge state 3 changes nothing.
    scene.bridge.SetState(3);
    kinra::RtkSatState fresh;
    fresh.satId = other;
    scene.bridge.ChangeReference(refState, fresh);
    EXPECT_EQ(fresh.wlAmbValid + fresh.l1AmbValid, 0);
}

TEST(BridgeStatistics, ValuesExpireAfterThirtySeconds)
{
    GapScene scene(5);
    CBridgeSolver& b = scene.bridge;
    b.NoteStatA(1000, 7, 3, -120);
    b.NoteStatA(1000, 7, 3, -121);
    b.NoteStatB(1000, 7, 100, 55);
    int counter = -1;
    EXPECT_EQ(b.GetSatByte(1030, 7, 1, counter), -121);
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(b.GetSatByte(1030, 7, 2, counter), 55);
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(b.GetSatByte(1030, 7, 3, counter), 0);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(b.GetSatByte(1030, 204, 1, counter), 0);
    EXPECT_EQ(b.GetSatByte(1031, 7, 1, counter), 0);
    EXPECT_EQ(counter, 2);  // read before the clearing
    EXPECT_EQ(b.GetSatByte(1031, 7, 2, counter), 0);
    EXPECT_EQ(counter, 0);

    // The counter rises by one up to its cap and drops to a lower cap.
    for (int i = 0; i < 5; ++i)
        b.NoteStatA(2000, 9, 3, 1);
    b.GetSatByte(2000, 9, 1, counter);
    EXPECT_EQ(counter, 3);
    b.NoteStatA(2000, 9, 1, 1);
    b.GetSatByte(2000, 9, 1, counter);
    EXPECT_EQ(counter, 1);

    // Across the week boundary.
    b.NoteStatA(604790, 11, 5, 42);
    EXPECT_EQ(b.GetSatByte(10, 11, 1, counter), 42);

    // Snapshots of the filter's error states, in thousandths.
    kinra::CFloatAmbFilter& f = b.FloatFilter();
    f.Restart(1, kinra::CFloatAmbFilter::kStates);
    ASSERT_EQ(f.AddSatellite(12), 0);
    f.SetValue(1 + 2, 0.0456);
    f.SetValue(1 + 32, -0.0789);
    b.SnapshotFloatsAB(3000);
    EXPECT_EQ(b.GetSatByte(3000, 12, 1, counter), 45);
    EXPECT_EQ(b.GetSatByte(3000, 12, 2, counter), -78);
}

TEST(BridgeFloatExport, PositionAndSystemOffsetsWithOneRowPerSatellite)
{
    GapScene scene(8, Vec3{0.3, -0.2, 0.25}, false);
    ASSERT_EQ(scene.Match(), 8);
    CBridgeSolver& b = scene.bridge;
    kinra::CFloatAmbFilter& f = b.FloatFilter();
    std::vector<double> rows(kinra::CFloatAmbFilter::kMaxRows * kinra::CFloatAmbFilter::kStates, 0.0);
    f.AttachRowStore(rows.data());
    ASSERT_EQ(b.ExportFloatFilter(), 1);
    EXPECT_EQ(f.GetFixValue(), 8);  // position and the five system states
    EXPECT_EQ(f.GetRowCount(), 8);
    EXPECT_EQ(f.GetState(3), 0.01);
    EXPECT_EQ(f.GetCov(0, 0), 10.0);
    const kinra::BridgeSatEntry& e = b.SlotD().entries[2];
    EXPECT_DOUBLE_EQ(f.GetRowValue(2, 0), kSpeedOfLight / kF1 * e.carrier[0] - e.range);
    EXPECT_EQ(f.GetRowValue(2, 1), 0.0004);
    EXPECT_EQ(rows[2 * 8 + 0], e.lineOfSight[0]);
    EXPECT_EQ(rows[2 * 8 + 3], 1.0);  // GPS is the first present system: state 3
    EXPECT_EQ(f.GetAccumulatorCount(), 2);  // started at the saved position, then one offset
    EXPECT_EQ(f.GetAccumulatorFlag(), 1);
    EXPECT_NEAR(f.GetAccumulatorSums()[0], kTruth.x + 0.3, 1e-6);

    // A later epoch whose time since the export is not the slot's gap
    // starts the accumulator afresh.
    std::vector<uint8_t> l = scene.list;
    b.MatchEpoch(0, 8, l.data(), ktest::MakeStep(1064.0, scene.match.x, scene.match.y, scene.match.z), 0, {});
    ASSERT_EQ(b.ExportFloatFilter(), 1);
    EXPECT_EQ(f.GetAccumulatorCount(), 2);

    GapScene few(4, Vec3{}, false);
    ASSERT_EQ(few.Match(), 4);
    EXPECT_EQ(few.bridge.ExportFloatFilter(), 0);
}

namespace {

// Engine A holding a fixed solution at the truth: satellites 2.. in double
// differences against satellite 1, their ranges modelled at `modelledAt`
// (the engine's step position).
struct FixedEpoch {
    explicit FixedEpoch(int count, const Vec3& modelledAt = kTruth)
        : solver(ktest::NewSolver()), bridge(ktest::Ctx(solver).Bridge())
    {
        bridge.SetSatSource(&source);
        bridge.AttachLog(log, sizeof log);
        for (const SimSat& s : Constellation(count)) {
            bridge.SetCarriers(s.sat, kF1, kF2, 0);
            BridgeSatReading r = Reading(s, s.pos, modelledAt, 500 + s.jump1, 300 + s.jump2);
            r.l1Value = 500 + s.jump1;
            r.wlValue = (500 + s.jump1) - (300 + s.jump2);
            source.sats[s.sat] = r;
            if (s.sat != 1)
                source.dd.emplace_back(s.sat, 1);
        }
    }
    ktest::Solver solver;
    CBridgeSolver& bridge;
    ktest::FakeSatSource source;
    char log[4096] = {};
};

}  // namespace

TEST(BridgeMultipath, CleanFixGivesNoCorrectionAndPublishesErrorStates)
{
    FixedEpoch epoch(8);
    ASSERT_EQ(epoch.bridge.CheckMultipath(2000.0, kTruth, kTruth), 1) << epoch.log;
    const kinra::CFloatAmbFilter& f = epoch.bridge.FloatFilter();
    EXPECT_TRUE(f.HasStatus(1));
    // The fresh states' seeds, pulled by elevation, leave a tenth of a mm.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(f.GetDelta(i), 0.0, 5e-4) << i;
    int counter = 0;
    // Fresh error states start at 0.01 cycle; the clean carriers leave
    // them to the pull to zero, below the thousandth the snapshot counts.
    EXPECT_EQ(epoch.bridge.GetSatByte(2000, 3, 1, counter), 0);
    const std::string log = epoch.log;
    EXPECT_EQ(log.rfind("++ MultiPath: \n", 0), 0u) << log;
    EXPECT_NE(log.find("  id:   3[3];    m1:"), std::string::npos) << log;
}

// A satellite whose error states are empty starts them from its published
// statistics only while those are fresh: one published 25 s ago (0.6
// cycle) seeds the state, which the clean carriers then miss by more than
// half a wavelength, so the satellite loses its L1 fix; one published 40 s
// ago has expired and the state starts from 0.01 cycle, as a satellite
// never seen, which keeps its fix. Both variants read them alike.
TEST(BridgeMultipath, ErrorStatesStartFromStatisticsYoungerThanThirtySeconds)
{
    struct Case {
        const char* name;
        int age;
        bool seeded;
    } cases[] = {{"25 s old", 25, true}, {"40 s old", 40, false}};
    for (const bool firstOnly : {false, true}) {
        for (const Case& c : cases) {
            FixedEpoch epoch(8);
            epoch.bridge.NoteStatA(2000 - c.age, 6, 100, 600);
            const int ok = firstOnly ? epoch.bridge.CheckMultipathL1(2000.0, kTruth)
                                     : epoch.bridge.CheckMultipath(2000.0, kTruth, kTruth);
            ASSERT_EQ(ok, 1) << c.name << "\n" << epoch.log;
            EXPECT_EQ(epoch.source.sats[6].fixed[kKindL1], c.seeded ? 0 : 1)
                << c.name << (firstOnly ? " (first frequency)" : "");
            EXPECT_EQ(epoch.source.sats[3].fixed[kKindL1], 1) << c.name << (firstOnly ? " (first frequency)" : "");
        }
    }
}

TEST(BridgeMultipath, HalfAWavelengthDropsTheSatellitesL1Fix)
{
    FixedEpoch epoch(8);
    epoch.source.sats[5].carrier[0] += 0.6;  // 0.6 cycle of carrier error
    ASSERT_EQ(epoch.bridge.CheckMultipath(2000.0, kTruth, kTruth), 1);
    EXPECT_EQ(epoch.source.sats[5].fixed[kKindL1], 0);
    EXPECT_EQ(epoch.source.sats[6].fixed[kKindL1], 1);

    // Five satellites: one dropped leaves three first-frequency updates.
    FixedEpoch few(5);
    few.source.sats[4].carrier[0] += 0.6;
    EXPECT_EQ(few.bridge.CheckMultipath(2000.0, kTruth, kTruth), 0);
    FixedEpoch enough(5);
    EXPECT_EQ(enough.bridge.CheckMultipath(2000.0, kTruth, kTruth), 1);
}

// A carrier step over a minute (a 30 s epoch missing) can leave the step
// position, where the engine models the ranges, 16 cm off the receiver.
// Every right integer misses those ranges by up to as much; measured at the
// position the fixed carriers gave, they all keep their L1 fix, the
// correction brings the step position to the truth, and a wrong integer
// (a cycle, 19 cm) still loses its fix. Measured at the step position
// itself, right integers lose theirs.
TEST(BridgeMultipath, CarriersAreMeasuredAtTheCheckedPositionNotTheStepPosition)
{
    const Vec3 stepPosition{kTruth.x + 0.10, kTruth.y - 0.11, kTruth.z + 0.06};
    FixedEpoch epoch(8, stepPosition);
    ASSERT_EQ(epoch.bridge.CheckMultipath(2000.0, kTruth, stepPosition), 1) << epoch.log;
    for (int sat = 1; sat <= 8; ++sat)
        EXPECT_EQ(epoch.source.sats[sat].fixed[kKindL1], 1) << "G" << sat << "\n" << epoch.log;
    const kinra::CFloatAmbFilter& f = epoch.bridge.FloatFilter();
    const Vec3 corrected{stepPosition.x + f.GetDelta(0), stepPosition.y + f.GetDelta(1), stepPosition.z + f.GetDelta(2)};
    EXPECT_LT(corrected.Minus(kTruth).Norm(), 0.002);

    FixedEpoch wrong(8, stepPosition);
    wrong.source.sats[5].l1Value += 1.0;
    ASSERT_EQ(wrong.bridge.CheckMultipath(2000.0, kTruth, stepPosition), 1) << wrong.log;
    EXPECT_EQ(wrong.source.sats[5].fixed[kKindL1], 0);
    EXPECT_EQ(wrong.source.sats[6].fixed[kKindL1], 1);

    FixedEpoch atStep(8, stepPosition);
    atStep.bridge.CheckMultipath(2000.0, stepPosition, stepPosition);
    int dropped = 0;
    for (int sat = 1; sat <= 8; ++sat)
        dropped += atStep.source.sats[sat].fixed[kKindL1] == 0 ? 1 : 0;
    EXPECT_GT(dropped, 0) << "a step position this far off drops right integers when measured from";
}

TEST(BridgeFix, FixFarFromTheSavedPositionFailsAndSixFailuresRestart)
{
    // The save was stored 0.55 m east of where the carriers put the rover:
    // the L1 position lands 0.55 m from it (0.3025 >= 0.25 m^2).
    Vec3 e, n, u;
    LocalFrame(e, n, u);
    GapScene scene(8, Vec3{0.3, -0.2, 0.25}, true, Vec3{0.55 * e.x, 0.55 * e.y, 0.55 * e.z});
    kinra::CFloatAmbFilter& f = scene.bridge.FloatFilter();
    int reference = 0;
    for (int call = 1; call <= 6; ++call) {
        std::vector<uint8_t> l = scene.list;
        scene.bridge.MatchEpoch(0, 8, l.data(),
                                ktest::MakeStep(1062.0 + call, scene.match.x, scene.match.y, scene.match.z), 0, {});
        EXPECT_EQ(scene.bridge.Fix(), 1);
        EXPECT_EQ(scene.bridge.GetState(), 0) << call;
        EXPECT_EQ(f.FailureCount(), call);
        reference = scene.bridge.GetReference(0);
    }
    EXPECT_NE(std::string(scene.log).find(" L1 fix fail!\n"), std::string::npos) << scene.log;
    std::vector<uint8_t> l = scene.list;
    scene.bridge.MatchEpoch(0, 8, l.data(), ktest::MakeStep(1069.0, scene.match.x, scene.match.y, scene.match.z), 0,
                            {});
    scene.bridge.Fix();
    EXPECT_EQ(f.FailureCount(), 1);  // restarted, then failed once more
    EXPECT_NE(scene.bridge.GetReference(0), reference);
}

TEST(BridgeFix, SystemWithOneSatelliteContributesNothing)
{
    kinra::SetSatSystem(9, 3);  // the ninth satellite as the only Galileo one
    GapScene scene(9);
    ASSERT_EQ(scene.Match(), 9);
    scene.bridge.Fix();
    kinra::ResetSatSystemTable();
    EXPECT_EQ(scene.bridge.GetState(), 4) << scene.log;
    // It is its system's candidate and reference, yet forms no difference.
    EXPECT_EQ(scene.bridge.GetReference(3), 9);
    EXPECT_EQ(scene.bridge.SlotD().FindSat(9)->bridged[kKindL1], 0);
    EXPECT_EQ(scene.bridge.GetSatListCount(), 8);
    EXPECT_EQ(scene.bridge.GetSolveCounter(1), 8);
}

TEST(BridgeMultipath, PairsTakeTheReferencesOwnFlags)
{
    // The builders' reference (satellite 1) holds no wide-lane fix. Once
    // every error state sits at 0.15 cycle no satellite is re-chosen as
    // reference, so the second-frequency pairs must use satellite 1's own
    // flags and not run: satellite 5, with 0.7 cycle of second-frequency
    // error, keeps its second frequency. Flags taken from the entry at the
    // running index would pair it and drop that frequency.
    FixedEpoch epoch(8);
    epoch.source.sats[1].fixed[kKindWl] = 0;
    epoch.source.sats[5].carrier[1] += 0.7;
    ASSERT_EQ(epoch.bridge.CheckMultipath(2000.0, kTruth, kTruth), 1) << epoch.log;
    kinra::CFloatAmbFilter& f = epoch.bridge.FloatFilter();
    for (int sat = 1; sat <= 8; ++sat) {
        const int k = f.SlotOf(sat);
        ASSERT_GT(k, 0);
        f.SetValue(k + 2, 0.15);
        f.SetValue(k + 32, 0.15);
    }
    epoch.log[0] = 0;
    epoch.bridge.AttachLog(epoch.log, sizeof epoch.log);
    ASSERT_EQ(epoch.bridge.CheckMultipath(2001.0, kTruth, kTruth), 1) << epoch.log;
    const std::string log = epoch.log;
    EXPECT_NE(log.find("  id:   5[3];    m1:"), std::string::npos) << log;
    EXPECT_EQ(log.find("  id:   5[1]"), std::string::npos) << log;
}

TEST(BridgeMultipath, FirstFrequencyVariantKeepsTheBuildersReferences)
{
    FixedEpoch epoch(8);
    epoch.source.sats[5].carrier[0] += 0.6;   // beyond half a wavelength
    epoch.bridge.NoteStatB(1999, 3, 100, 77);
    ASSERT_EQ(epoch.bridge.CheckMultipathL1(2000.0, kTruth), 1) << epoch.log;
    const kinra::CFloatAmbFilter& f = epoch.bridge.FloatFilter();
    EXPECT_EQ(f.GetSize(), 33);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(f.GetDelta(i), 0.0, 1e-3) << i;
    EXPECT_EQ(epoch.source.sats[5].fixed[kKindL1], 0);
    const std::string log = epoch.log;
    EXPECT_NE(log.find("  id:   3[1];    m1:"), std::string::npos) << log;
    EXPECT_EQ(log.find("m2:"), std::string::npos) << log;
    // Only the first-frequency statistic is published: the clean carriers
    // leave it to the pull to zero, and the second-frequency one keeps
    // what it held.
    int counter = 0;
    EXPECT_EQ(epoch.bridge.GetSatByte(2000, 3, 1, counter), 0);
    EXPECT_EQ(epoch.bridge.GetSatByte(2000, 3, 2, counter), 77);
}

TEST(BridgeMultipath, SingleSatelliteVariantGradesTheResiduals)
{
    FixedEpoch epoch(8);
    epoch.source.sats[4].carrier[0] += 0.15;   // about 3 cm on the first frequency
    // Each call raises a satellite's counter by one up to its grade: the
    // noisy satellite stops low, a clean one climbs on.
    for (int i = 0; i < 40; ++i) {
        epoch.bridge.AttachLog(epoch.log, sizeof epoch.log);
        ASSERT_EQ(epoch.bridge.CheckMultipathSingle(2000.0 + i, kTruth), 1) << epoch.log;
    }
    const std::string log = epoch.log;
    EXPECT_NE(log.find(";    v1:"), std::string::npos) << log;
    EXPECT_NE(log.find(";    v2:"), std::string::npos) << log;
    int counter = 0;
    const int worst = epoch.bridge.GetSatByte(2039, 4, 1, counter);
    EXPECT_GT(worst, 5) << log;        // millimetres
    EXPECT_LT(counter, 40) << log;
    int quiet = 0;
    epoch.bridge.GetSatByte(2039, 6, 2, quiet);
    EXPECT_EQ(quiet, 40) << log;
    EXPECT_GT(quiet, counter) << log;

    // Four satellites with both frequencies on the reference: 2 bits plus
    // 4 are needed, 3 more satellites are too few.
    FixedEpoch few(4);
    EXPECT_EQ(few.bridge.CheckMultipathSingle(2000.0, kTruth), 0);
}

// Error states that the carriers do not bear out return to zero. The
// builders' reference published 0.09 cycle on both frequencies, as the
// states of a real pair took up while a low satellite's carriers missed by
// centimetres; the statistic seeds its state at the next start of the
// filter. Eight clean satellites at the truth cannot tell that state from
// a shift of the rover: held at its value, it kept the checked position
// 14 mm off the truth epoch after epoch, with the filter kept over 1 s
// epochs as with the filter started afresh each epoch (the bridge fix
// restarts it at 30 s epochs).
TEST(BridgeMultipath, ErrorStatesTheCarriersDoNotBearOutReturnToZero)
{
    for (const bool restarts : {false, true}) {
        FixedEpoch epoch(8);
        epoch.bridge.NoteStatA(1999, 1, 100, 90);
        epoch.bridge.NoteStatB(1999, 1, 100, 90);
        kinra::CFloatAmbFilter& f = epoch.bridge.FloatFilter();
        for (int k = 0; k < 10; ++k) {
            if (restarts)
                f.Restart(0, kinra::CFloatAmbFilter::kStates);
            epoch.log[0] = 0;
            epoch.bridge.AttachLog(epoch.log, sizeof epoch.log);
            ASSERT_EQ(epoch.bridge.CheckMultipath(2000.0 + k, kTruth, kTruth), 1) << epoch.log;
            const Vec3 shift{f.GetDelta(0), f.GetDelta(1), f.GetDelta(2)};
            EXPECT_LT(shift.Norm(), 0.002) << (restarts ? "restarted" : "kept") << ", epoch " << k;
        }
        int counter = 0;
        EXPECT_LT(std::abs(epoch.bridge.GetSatByte(2009, 1, 1, counter)), 10) << (restarts ? "restarted" : "kept");
    }
}
