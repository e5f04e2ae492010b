// Rover/base pairs replayed through the library's public entry points: the
// base (918) and rover (919) messages of each epoch through AddOneMsg, the
// step through AddOneStep, and every epoch's result against the truth.
#include "Kinradll.h"
#include "support/SpirentBaseFrames.h"
#include "support/SpirentRoverFrames.h"
#include "support/SpirentSim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t kFixType = 4;
constexpr uint8_t kFloatType = 5;
// Dynamics of command 1 for a rover that stands still.
constexpr int kStaticDynamics = 1;
const kinra::Vec3 kSpirentBase{4157177.06580187, 671230.476590636, 4774767.03105544};
const kinra::Vec3 kStatic2km{4156857.1195929, 673209.028774142, 4774767.03105544};

// The GPS epochs of one observation file of the simulated set.
std::vector<ktest::ObsEpoch> SpirentObs(const char* name)
{
    return ktest::ReadGpsObs(vtest::TestDataFile(std::string(ktest::kSpirentSet) + name));
}

struct EpochOutcome {
    double tow = 0.0;
    int type = 0;
    kinra::Vec3 position;
    bool bridged = false;   // the epoch's log shows the bridge's L1 fix
    // The epoch's log shows a first fix refused (with its code), or a
    // running fix away from the bridge's position.
    bool firstFixRefused = false;
    bool refusedByBridge = false;
    bool bridgeDisagrees = false;
    tag_RtkResult record{};
};

// Setting of the bridge across signal gaps (on by default).
constexpr int kSettingBridge = 86;
// Setting of the fix check's multipath step (on by default).
constexpr int kSettingMultipath = 87;

// Horizontal and vertical parts of an ECEF difference at a position.
void SplitError(const kinra::Vec3& at, const kinra::Vec3& d, double& horizontal, double& up)
{
    const double n = at.Norm();
    up = (d.x * at.x + d.y * at.y + d.z * at.z) / n;
    horizontal = std::sqrt(std::max(0.0, d.Norm() * d.Norm() - up * up));
}

std::vector<EpochOutcome> Replay(const std::vector<ktest::ObsEpoch>& rover, const std::vector<ktest::ObsEpoch>& base,
                                 const std::vector<kinra::BroadcastEphemeris>& nav, const kinra::Vec3& basePos,
                                 const kinra::Vec3& roverApprox, int dynamics = -1,
                                 const std::vector<std::pair<int, int>>& commands = {},
                                 std::string* engineLog = nullptr)
{
    CKinradll kinra;
    for (const auto& [id, value] : commands) {
        kinra.SendCommandToKinra(id, value);
        EXPECT_EQ(kinra.iGetCommandOfKinra(id), value) << "command " << id;
    }
    const bool trace = std::getenv("KINRA_REPLAY_LOG") != nullptr;
    kinra.SetKINRALogEnable(true);
    for (kinra::BroadcastEphemeris e : nav)
        kinra.SendOneEphemerisToKinra(reinterpret_cast<tag_ServerEphemeris*>(&e));
    tag_StepModel* step = kinra.QGetStepHandle();
    tag_RtkResult* result = kinra.QGetResultHandle();
    if (dynamics >= 0)
        kinra.SendCommandToKinra(1, dynamics);
    ktest::RoverEncoder roverEncoder;
    roverEncoder.systemStatus = {4, 4, 0, 4};
    ktest::BaseEncoder baseEncoder(basePos);
    std::vector<char> log(1 << 18);
    // The rover receiver's own position for its messages: the library's
    // code solution of the same epoch (as a receiver reports its single
    // point position), started from the given approximate position.
    CKinradll single;
    for (kinra::BroadcastEphemeris e : nav)
        single.SendOneEphemerisToKinra(reinterpret_cast<tag_ServerEphemeris*>(&e));
    ktest::RoverEncoder singleEncoder;
    singleEncoder.systemStatus = {1, 1, 0, 1};
    kinra::Vec3 approx = roverApprox;
    std::vector<EpochOutcome> out;
    size_t b = 0;
    for (const ktest::ObsEpoch& e : rover) {
        while (b < base.size() && base[b].tow <= e.tow + 1e-6) {
            std::vector<uint8_t> frame = baseEncoder.Frame(base[b], ktest::kWeek);
            kinra.AddOneMsg(step, frame.data(), static_cast<int>(frame.size()), log.data(), static_cast<int>(log.size()));
            ++b;
        }
        {
            std::vector<uint8_t> frame = singleEncoder.Frame(e, approx);
            tag_StepModel* sstep = single.QGetStepHandle();
            single.AddOneMsg(sstep, frame.data(), static_cast<int>(frame.size()), log.data(), static_cast<int>(log.size()));
            if (sstep->epochReady != 0) {
                tag_RtkResult* sresult = single.QGetResultHandle();
                single.AddOneStep(sstep, sresult, log.data(), static_cast<int>(log.size()));
                if (sresult->solutionType == 1)
                    approx = kinra::Vec3{sresult->positionM[0], sresult->positionM[1], sresult->positionM[2]};
            }
        }
        std::vector<uint8_t> frame = roverEncoder.Frame(e, approx);
        kinra.AddOneMsg(step, frame.data(), static_cast<int>(frame.size()), log.data(), static_cast<int>(log.size()));
        if (step->epochReady == 0)
            continue;
        log[0] = 0;
        kinra.AddOneStep(step, result, log.data(), static_cast<int>(log.size()));
        if (engineLog != nullptr)
            engineLog->append(log.data());
        EpochOutcome o;
        o.tow = e.tow;
        o.type = result->solutionType;
        o.position = kinra::Vec3{result->positionM[0], result->positionM[1], result->positionM[2]};
        o.bridged = std::strstr(log.data(), " L1 fixed!") != nullptr;
        o.firstFixRefused = std::strstr(log.data(), "E0728, First fix check error:") != nullptr;
        o.refusedByBridge = std::strstr(log.data(), "E0728, First fix check error: E105") != nullptr;
        o.bridgeDisagrees = std::strstr(log.data(), "LSQ and Bridge disagree!!") != nullptr;
        o.record = *result;
        out.push_back(o);
        if (trace && out.size() < static_cast<size_t>(std::atoi(std::getenv("KINRA_REPLAY_LOG"))))
            std::fprintf(stderr, "==== %.1f type %d\n%s\n", e.tow, o.type, log.data());
    }
    return out;
}

// The acceptance of the kinematic solve on the dynamic rover: after the
// first seconds of float every epoch fixes, within 2 cm horizontally and
// 4 cm vertically of the simulator's truth.
TEST(KinematicReplay, SpirentDynamicRoverFixesOnTheTruth)
{
    const ktest::SimData* sim = ktest::Simulation();
    if (sim == nullptr)
        GTEST_SKIP() << "no test data: " << ktest::kSpirentSet;
    const auto basePath = vtest::TestDataFile(std::string(ktest::kSpirentSet) + "Base-static_MO_Spirent.obs");
    const std::vector<ktest::ObsEpoch> base = ktest::ReadGpsObs(basePath);
    // The rover file's header names no better approximate position than
    // the base's.
    const std::vector<EpochOutcome> out = Replay(sim->epochs, base, sim->nav, kSpirentBase, kSpirentBase);
    int fixed = 0;
    int counts[32] = {};
    double worstH = 0.0, worstV = 0.0;
    for (const EpochOutcome& o : out) {
        ++counts[o.type & 31];
        const auto it = sim->truth.find(static_cast<int>(std::lround(o.tow)));
        if (it == sim->truth.end())
            continue;
        double h = 0.0, v = 0.0;
        SplitError(it->second, o.position.Minus(it->second), h, v);
        if (std::getenv("KINRA_REPLAY_ERR") != nullptr)
            std::printf("%.1f %d %.3f %.3f\n", o.tow, o.type, h, v);
        if (o.type == kFixType) {
            ++fixed;
            worstH = std::max(worstH, h);
            worstV = std::max(worstV, std::fabs(v));
        }
    }
    std::printf("epochs %zu fixed %d float %d diff %d single %d worstH %.3f worstV %.3f\n", out.size(), fixed,
                counts[5], counts[2], counts[1], worstH, worstV);
    EXPECT_GE(fixed, 595);
    EXPECT_LT(worstH, 0.02);
    EXPECT_LT(worstV, 0.04);
}

}  // namespace

namespace {

TEST(KinematicReplay, SpirentStaticRoverFloatConvergesOnItsPosition)
{
    const ktest::SimData* sim = ktest::Simulation();
    if (sim == nullptr)
        GTEST_SKIP() << "no test data: " << ktest::kSpirentSet;
    std::vector<ktest::ObsEpoch> base, rover;
    ktest::ReadStaticPair(*sim, base, rover);
    const std::vector<EpochOutcome> out = Replay(rover, base, sim->nav, kSpirentBase, kSpirentBase, kStaticDynamics);
    ASSERT_GE(out.size(), 590u);
    int carrier = 0;
    double worstH = 0.0, worstV = 0.0;
    for (size_t k = 0; k < out.size(); ++k) {
        const EpochOutcome& o = out[k];
        if (k > 0)
            carrier += (o.type == kFixType || o.type == kFloatType) ? 1 : 0;
        if (std::getenv("KINRA_REPLAY_ERR") != nullptr) {
            double h = 0.0, v = 0.0;
            SplitError(kStatic2km, o.position.Minus(kStatic2km), h, v);
            std::printf("%.1f %d %.3f %.3f\n", o.tow, o.type, h, v);
        }
        if (k + 100 < out.size() || (o.type != kFixType && o.type != kFloatType))
            continue;
        double h = 0.0, v = 0.0;
        SplitError(kStatic2km, o.position.Minus(kStatic2km), h, v);
        worstH = std::max(worstH, h);
        worstV = std::max(worstV, std::fabs(v));
    }
    // The first epoch anchors the carriers on their codes, which leaves its
    // code check too few satellites; every later epoch is a carrier
    // solution, and after eight minutes the float baseline of 2 km holds
    // within a centimetre of the simulated truth.
    EXPECT_EQ(carrier, static_cast<int>(out.size()) - 1);
    EXPECT_LT(worstH, 0.01);
    EXPECT_LT(worstV, 0.01);
    RecordProperty("last_minutes_worst_cm", static_cast<int>(100.0 * std::max(worstH, worstV)));
}

// A run must not depend on what the process ran before: the static rover
// replayed twice in one process gives every epoch's result record and the
// engine's log byte for byte again.
TEST(KinematicReplay, TheSameRunTwiceGivesTheSameRecords)
{
    const ktest::SimData* sim = ktest::Simulation();
    if (sim == nullptr)
        GTEST_SKIP() << "no test data: " << ktest::kSpirentSet;
    std::vector<ktest::ObsEpoch> base, rover;
    ktest::ReadStaticPair(*sim, base, rover);
    std::string firstLog, againLog;
    const std::vector<EpochOutcome> first =
        Replay(rover, base, sim->nav, kSpirentBase, kSpirentBase, kStaticDynamics, {}, &firstLog);
    const std::vector<EpochOutcome> again =
        Replay(rover, base, sim->nav, kSpirentBase, kSpirentBase, kStaticDynamics, {}, &againLog);
    ASSERT_EQ(first.size(), again.size());
    size_t differing = 0;
    for (size_t k = 0; k < first.size(); ++k)
        if (std::memcmp(&first[k].record, &again[k].record, sizeof(tag_RtkResult)) != 0 && differing++ == 0)
            ADD_FAILURE() << "the first record that differs: " << first[k].tow;
    EXPECT_EQ(differing, 0u);
    EXPECT_TRUE(firstLog == againLog) << "the engine's log differs";
}

}  // namespace

namespace {

// Gaps cut into the static rover 2 km east of the base (its GPS signals,
// without loss-of-lock flags), replayed with the bridge on and off through
// the library's entry points: with the bridge the epochs after each gap
// are fixed or bridged at least as soon (at most one is neither), as many
// epochs are fixed or bridged, every one on the known point. Where the
// engine's fix holds through the gap (every satellite lost for 20 s, its
// carriers running on; half the satellites, five of them, for 30 s),
// every epoch is fixed with the bridge on or off and the bridge has
// nothing to mend; so too for seven cycles slipped on one L1, which the
// carrier step catches and takes out of the carrier handed to the engine.
// Elsewhere the bridge fixes or confirms epochs after the gap.
struct ReplayGap {
    const char* name;
    std::function<void(std::vector<ktest::ObsEpoch>&)> cut;
    double firstAfter;   // time of week of the first epoch after the gap
    bool fixHolds;       // the engine's fix holds through the gap
};

// Names the case in the test's output (the bytes of the struct would show
// its padding).
void PrintTo(const ReplayGap& gap, std::ostream* os)
{
    *os << gap.name;
}

// After G13 set (36299 s): a saved epoch that still holds it would leave
// fewer than 85 % of its satellites to match.
constexpr double kGapTow = 36360.0;

struct GapRun {
    int notFixedFromGap = 0;
    int neitherAfter = 0;
    int bridged = 0;
    int good = 0;
    double worstH = 0.0, worstV = 0.0;
};

GapRun RunReplayGap(const std::vector<ktest::ObsEpoch>& rover, const std::vector<ktest::ObsEpoch>& base,
                    const ktest::SimData& sim, double firstAfter, int bridge)
{
    const std::vector<EpochOutcome> out = Replay(rover, base, sim.nav, kSpirentBase, kSpirentBase, kStaticDynamics,
                                                 {{kSettingBridge, bridge}});
    GapRun g;
    bool counting = true;
    for (const EpochOutcome& o : out) {
        if (o.tow >= kGapTow - 1e-6 && o.type != kFixType)
            ++g.notFixedFromGap;
        const bool good = o.type == kFixType || (o.bridged && o.type != 0);
        if (o.tow >= firstAfter - 1e-6 && counting) {
            if (good)
                counting = false;
            else
                ++g.neitherAfter;
        }
        if (!good)
            continue;
        ++g.good;
        // The bridge fixed the epoch: reported as its own fix, or as the
        // engine's first fix that the bridge's position confirmed.
        g.bridged += o.bridged ? 1 : 0;
        double h = 0.0, v = 0.0;
        SplitError(kStatic2km, o.position.Minus(kStatic2km), h, v);
        g.worstH = std::max(g.worstH, h);
        g.worstV = std::max(g.worstV, std::fabs(v));
    }
    return g;
}

class BridgeReplayGap : public ::testing::TestWithParam<ReplayGap> {};

TEST_P(BridgeReplayGap, TheBridgeFixesTheEpochsAfterTheGapOnThePoint)
{
    const ktest::SimData* sim = ktest::Simulation();
    if (sim == nullptr)
        GTEST_SKIP() << "no test data: " << ktest::kSpirentSet;
    std::vector<ktest::ObsEpoch> base, rover;
    ktest::ReadStaticPair(*sim, base, rover);
    GetParam().cut(rover);
    const GapRun on = RunReplayGap(rover, base, *sim, GetParam().firstAfter, 1);
    const GapRun off = RunReplayGap(rover, base, *sim, GetParam().firstAfter, 0);
    std::printf("%s: bridge on %d epochs after the gap neither fixed nor bridged (%d bridged, %d good), "
                "off %d (%d good); worst H %.3f V %.3f\n",
                GetParam().name, on.neitherAfter, on.bridged, on.good, off.neitherAfter, off.good, on.worstH,
                on.worstV);
    EXPECT_LE(on.neitherAfter, 1);
    EXPECT_LE(on.neitherAfter, off.neitherAfter);
    if (GetParam().fixHolds) {
        EXPECT_EQ(on.notFixedFromGap, 0);
        EXPECT_EQ(off.notFixedFromGap, 0);
    } else {
        EXPECT_GT(on.bridged, 0) << "the bridge fixes or confirms epochs after the gap";
    }
    // The filter alone, started at the epoch's code position, recovers as
    // soon after these gaps: the bridge must not do worse.
    EXPECT_GE(on.good, off.good);
    EXPECT_LT(on.worstH, 0.02);
    EXPECT_LT(on.worstV, 0.03);
    EXPECT_EQ(off.bridged, 0) << "setting 86 switches the bridge off";
}

void DropAll(std::vector<ktest::ObsEpoch>& rover)
{
    std::vector<ktest::ObsEpoch> kept;
    for (const ktest::ObsEpoch& e : rover)
        if (e.tow < kGapTow || e.tow >= kGapTow + 20.0)
            kept.push_back(e);
    rover = kept;
}

void DropHalf(std::vector<ktest::ObsEpoch>& rover)
{
    for (ktest::ObsEpoch& e : rover) {
        if (e.tow < kGapTow || e.tow >= kGapTow + 30.0)
            continue;
        std::vector<ktest::GpsObs> kept;
        for (size_t i = 0; i < e.sats.size(); i += 2)
            kept.push_back(e.sats[i]);
        e.sats = kept;
    }
}

void SlipOneL1(std::vector<ktest::ObsEpoch>& rover)
{
    for (ktest::ObsEpoch& e : rover)
        for (ktest::GpsObs& o : e.sats)
            if (e.tow >= kGapTow && o.prn == 15)
                o.phase[0] += 7.0;
}

INSTANTIATE_TEST_SUITE_P(Gaps, BridgeReplayGap,
                         ::testing::Values(ReplayGap{"AllSatellitesFor20s", DropAll, kGapTow + 20.0, true},
                                           ReplayGap{"HalfTheSatellitesFor30s", DropHalf, kGapTow + 30.0, true},
                                           ReplayGap{"SevenCyclesOnOneL1", SlipOneL1, kGapTow, true}),
                         [](const ::testing::TestParamInfo<ReplayGap>& info) { return std::string(info.param.name); });

// ---- the bridge's word on a first fix ------------------------------------------

// The simulated range (m) of a GPS satellite from a point at a time of
// week, from the simulation's broadcast orbits.
double SimRange(const ktest::SimData& sim, int prn, double tow, const kinra::Vec3& at)
{
    const kinra::BroadcastEphemeris* best = nullptr;
    for (const kinra::BroadcastEphemeris& e : sim.nav) {
        if (e.satIndex == prn && (best == nullptr || std::fabs(e.toe - tow) < std::fabs(best->toe - tow)))
            best = &e;
    }
    if (best == nullptr)
        return 0.0;
    kinra::BroadcastEphemeris e = *best;
    e.eccentricityFactor = std::sqrt((1.0 + e.eccentricity) / (1.0 - e.eccentricity));
    double n = 0.0;
    double root = 0.0;
    const kinra::Vec3 sat = e.PositionAt(tow - 0.075, kinra::RtkSettings::GetMuRoot(e.satIndex), n, root);
    return sat.Minus(at).Norm();
}

// From the time of week on, the rover's observations as an antenna moved
// by shift from the standing rover would make them.
void MoveRoverFrom(std::vector<ktest::ObsEpoch>& rover, const ktest::SimData& sim, double from,
                   const kinra::Vec3& shift)
{
    constexpr double kLambda[2] = {299792458.0 / 1575420000.0, 299792458.0 / 1227600000.0};
    const kinra::Vec3 moved{kStatic2km.x + shift.x, kStatic2km.y + shift.y, kStatic2km.z + shift.z};
    for (ktest::ObsEpoch& e : rover) {
        if (e.tow < from - 1e-6)
            continue;
        for (ktest::GpsObs& o : e.sats) {
            const double d = SimRange(sim, o.prn, e.tow, moved) - SimRange(sim, o.prn, e.tow, kStatic2km);
            for (int k = 0; k < 2; ++k) {
                if (o.code[k] != 0.0)
                    o.code[k] += d;
                if (o.phase[k] != 0.0)
                    o.phase[k] += d / kLambda[k];
            }
        }
    }
}

// From the time of week on, each satellite's carriers as a receiver that
// lost and found it again counts them: whole cycles off, its own number.
void RelockFrom(std::vector<ktest::ObsEpoch>& rover, double from)
{
    for (ktest::ObsEpoch& e : rover) {
        if (e.tow < from - 1e-6)
            continue;
        for (ktest::GpsObs& o : e.sats) {
            for (int k = 0; k < 2; ++k) {
                if (o.phase[k] != 0.0)
                    o.phase[k] += o.prn % 5 + 2 * k + 1;
            }
        }
    }
}

// The static rover loses every satellite for 20 s and comes back 0.3 m
// east (an antenna moved while out of lock, each carrier counted again;
// the bridge's saved epochs still hold): the engine's held integers no
// longer fit, the bridge fixes the first epoch after the gap, and its
// position confirms the engine's first fix at the next, which is then
// reported as a Fix on the moved point instead of being refused; the runs
// go on fixing without a word between the bridge and the fixed positions.
TEST(BridgeFirstFix, TheBridgeConfirmsTheFirstFixAfterAGap)
{
    const ktest::SimData* sim = ktest::Simulation();
    if (sim == nullptr)
        GTEST_SKIP() << "no test data: " << ktest::kSpirentSet;
    for (const double move : {0.0, 0.3}) {
        std::vector<ktest::ObsEpoch> base, rover;
        ktest::ReadStaticPair(*sim, base, rover);
        DropAll(rover);
        RelockFrom(rover, kGapTow);
        const kinra::Vec3 shift{move, 0.0, 0.0};
        if (move != 0.0)
            MoveRoverFrom(rover, *sim, kGapTow, shift);
        const kinra::Vec3 point{kStatic2km.x + shift.x, kStatic2km.y, kStatic2km.z};
        const std::vector<EpochOutcome> out =
            Replay(rover, base, sim->nav, kSpirentBase, kSpirentBase, kStaticDynamics);
        const EpochOutcome* bridged = nullptr;
        const EpochOutcome* first = nullptr;
        int disagreements = 0;
        for (const EpochOutcome& o : out) {
            disagreements += o.bridgeDisagrees ? 1 : 0;
            if (bridged == nullptr && o.tow >= kGapTow + 20.0 - 1e-6 && o.bridged)
                bridged = &o;
            if (first == nullptr && o.tow >= kGapTow + 20.0 - 1e-6 && o.bridged && o.type == kFixType)
                first = &o;
        }
        ASSERT_NE(bridged, nullptr) << "the bridge fixes an epoch after the gap";
        EXPECT_NEAR(bridged->tow, kGapTow + 20.0, 1e-6) << move;
        ASSERT_NE(first, nullptr) << "the bridge confirms the engine's first fix";
        EXPECT_LE(first->tow, kGapTow + 21.0 + 1e-6) << move;
        EXPECT_FALSE(first->firstFixRefused) << move;
        double h = 0.0, v = 0.0;
        SplitError(point, first->position.Minus(point), h, v);
        EXPECT_LT(h, 0.02) << move;
        EXPECT_LT(std::fabs(v), 0.03) << move;
        EXPECT_EQ(disagreements, 0) << move;
    }
}

// The known height (command 77, with command 78's weight of 5 tenths) holds
// the fixed rover's geocentric radius while it stands still: on the static
// rover 2 km from the base it fixes at least the epochs it fixes without,
// none of them beyond 2 cm of the simulated truth, with the multipath step
// (setting 87, on by default) and without it. The multipath step replaces
// the check's position by its own, so the height shows in the fixed
// positions only with the step off.
TEST(KinematicReplay, TheKnownHeightKeepsTheStaticRoversFixes)
{
    const ktest::SimData* sim = ktest::Simulation();
    if (sim == nullptr)
        GTEST_SKIP() << "no test data: " << ktest::kSpirentSet;
    std::vector<ktest::ObsEpoch> base, rover;
    ktest::ReadStaticPair(*sim, base, rover);
    for (const int multipath : {1, 0}) {
        int fixed[2] = {};
        double worst[2] = {};
        std::vector<EpochOutcome> runs[2];
        for (const int height : {0, 1}) {
            runs[height] = Replay(rover, base, sim->nav, kSpirentBase, kSpirentBase, kStaticDynamics,
                                  {{77, height}, {78, 5}, {kSettingMultipath, multipath}});
            for (const EpochOutcome& o : runs[height]) {
                if (o.type != kFixType)
                    continue;
                ++fixed[height];
                worst[height] = std::max(worst[height], o.position.Minus(kStatic2km).Norm());
            }
        }
        int moved = 0;
        for (size_t k = 0; k < runs[0].size() && k < runs[1].size(); ++k)
            moved += runs[1][k].type == kFixType && runs[1][k].position.Minus(runs[0][k].position).Norm() > 1e-5 ? 1 : 0;
        std::printf("multipath step %d: fixed without the height %d (worst %.4f m), with it %d (worst %.4f m), "
                    "%d moved\n",
                    multipath, fixed[0], worst[0], fixed[1], worst[1], moved);
        EXPECT_GE(fixed[1], fixed[0]) << "multipath step " << multipath;
        EXPECT_LT(worst[1], 0.02) << "multipath step " << multipath;
        // Without the multipath step the height takes part in the fixed
        // solutions: they move, if only by fractions of a millimetre on
        // this clean simulation.
        if (multipath == 0) {
            EXPECT_GE(moved, 100);
        }
    }
}

// The held height is command 78's: its weight holds the standing rover's
// fixed radius whether command 77 was sent or not (77 only seeds the held
// radius at a first fix); 78 at 0 turns it off. With the multipath step
// off the fixed positions show it.
TEST(KinematicReplay, TheHeldHeightIsWeighedByItsWeightWithoutTheSwitch)
{
    const ktest::SimData* sim = ktest::Simulation();
    if (sim == nullptr)
        GTEST_SKIP() << "no test data: " << ktest::kSpirentSet;
    std::vector<ktest::ObsEpoch> base, rover;
    ktest::ReadStaticPair(*sim, base, rover);
    std::vector<EpochOutcome> runs[2];
    for (const int weight : {0, 5})
        runs[weight == 0 ? 0 : 1] = Replay(rover, base, sim->nav, kSpirentBase, kSpirentBase, kStaticDynamics,
                                           {{77, 0}, {78, weight}, {kSettingMultipath, 0}});
    int moved = 0, fixedBoth = 0;
    for (size_t k = 0; k < runs[0].size() && k < runs[1].size(); ++k) {
        if (runs[0][k].type != kFixType || runs[1][k].type != kFixType)
            continue;
        ++fixedBoth;
        moved += runs[1][k].position.Minus(runs[0][k].position).Norm() > 1e-5 ? 1 : 0;
    }
    std::printf("held height without 77: %d epochs fixed in both runs, %d moved by the weight of 78\n", fixedBoth,
                moved);
    EXPECT_GE(fixedBoth, 500);
    EXPECT_GE(moved, 100);
}

// The fix check's multipath step (setting 87, on by default) runs in the
// library: with it on, the fixed epochs of the dynamic rover log its
// "++ MultiPath:" lines and stay on the truth; with it off none appear.
TEST(KinematicReplay, TheMultipathStepRunsOnTheFixedEpochs)
{
    const ktest::SimData* sim = ktest::Simulation();
    if (sim == nullptr)
        GTEST_SKIP() << "no test data: " << ktest::kSpirentSet;
    const std::vector<ktest::ObsEpoch> base = SpirentObs("Base-static_MO_Spirent.obs");
    for (const int multipath : {1, 0}) {
        std::string log;
        const std::vector<EpochOutcome> run =
            Replay(sim->epochs, base, sim->nav, kSpirentBase, kSpirentBase, -1, {{kSettingMultipath, multipath}}, &log);
        size_t steps = 0;
        for (size_t at = log.find("++ MultiPath:"); at != std::string::npos; at = log.find("++ MultiPath:", at + 1))
            ++steps;
        int fixed = 0;
        double worstH = 0.0, worstV = 0.0;
        for (const EpochOutcome& o : run) {
            const auto it = sim->truth.find(static_cast<int>(std::lround(o.tow)));
            if (o.type != kFixType || it == sim->truth.end())
                continue;
            ++fixed;
            double h = 0.0, v = 0.0;
            SplitError(it->second, o.position.Minus(it->second), h, v);
            worstH = std::max(worstH, h);
            worstV = std::max(worstV, std::fabs(v));
        }
        std::printf("multipath step %d: %zu steps, %d fixed, worst %.4f m H %.4f m V\n", multipath, steps, fixed,
                    worstH, worstV);
        if (multipath != 0) {
            EXPECT_GE(steps, 500u);
        } else {
            EXPECT_EQ(steps, 0u);
        }
        EXPECT_GE(fixed, 595) << "multipath step " << multipath;
        EXPECT_LT(worstH, 0.02) << "multipath step " << multipath;
        EXPECT_LT(worstV, 0.03) << "multipath step " << multipath;
    }
}

// Setting 57 at 254 writes the ionosphere values after each epoch's
// "Iono:" line of the engine log; otherwise they are not written.
TEST(KinematicReplay, SettingFiftySevenWritesTheIonosphereValues)
{
    const ktest::SimData* sim = ktest::Simulation();
    if (sim == nullptr)
        GTEST_SKIP() << "no test data: " << ktest::kSpirentSet;
    const std::vector<ktest::ObsEpoch> base = SpirentObs("Base-static_MO_Spirent.obs");
    const std::vector<ktest::ObsEpoch> rover(sim->epochs.begin(), sim->epochs.begin() + 20);
    for (const int value : {0, 254}) {
        std::string log;
        Replay(rover, base, sim->nav, kSpirentBase, kSpirentBase, -1, {{38, 125}, {57, value}}, &log);
        size_t iono = 0;
        size_t values = 0;
        for (size_t at = log.find("Iono: "); at != std::string::npos; at = log.find("Iono: ", at + 1)) {
            ++iono;
            const size_t end = log.find('\n', at);
            values += end != std::string::npos && log.compare(end + 1, 9, ", $IaIs: ") == 0 ? 1 : 0;
        }
        EXPECT_GT(iono, 5u) << "setting 57 = " << value;
        EXPECT_EQ(values, value == 254 ? iono : 0u) << "setting 57 = " << value;
    }
}

}  // namespace

namespace {

// A baseline marked long (command 54: the simulated 2 km baseline beyond
// 1 km) is not anchored on its first-frequency rows after a break: they
// carry the ionosphere there. Its held integers are confirmed by their
// ionosphere-free rows instead, where a slip the geometry-free move cannot
// see (four cycles on the first frequency and three on the second, nine
// and seven) moves a row 0.80 and 1.72 m. The static rover's GPS signals
// over three minutes, ten seconds of them missing, and after the gap each
// satellite, and each pair of them alike, slips so: no fixed epoch may lie
// beyond 30 mm of the point. Before, two satellites slipping alike were
// taken into the filter's ionosphere and position: 3 of the 110 runs left
// 53 fixes beyond 30 mm, G05 and G17 +4/+3 51 of them to 0.91 m, G15 (the
// reference) and G30 one each, to 1.28 m.
TEST(KinematicReplay, HeldIntegersOfABaselineMarkedLongAreConfirmedAfterABreak)
{
    const ktest::SimData* sim = ktest::Simulation();
    if (sim == nullptr)
        GTEST_SKIP() << "no test data: " << ktest::kSpirentSet;
    std::vector<ktest::ObsEpoch> base, all;
    ktest::ReadStaticPair(*sim, base, all);
    constexpr double kFrom = 36240.0, kTo = 36420.0, kGapFrom = 36360.0, kGapTo = 36370.0;
    constexpr int kLongBaselineCommand = 54;
    constexpr int kMarkedLongFromM = 1000;
    std::vector<int> prns;
    for (const ktest::ObsEpoch& e : all)
        if (e.tow >= kGapTo - 1e-6) {
            for (const ktest::GpsObs& s : e.sats)
                prns.push_back(s.prn);
            break;
        }
    ASSERT_GE(prns.size(), 6u);
    struct Slip {
        double l1, l2;
    } const slips[] = {{4, 3}, {9, 7}};
    int runs = 0, fewest = 100000;
    double worst = 0.0;
    for (size_t a = 0; a < prns.size(); ++a) {
        for (size_t b = a; b < prns.size(); ++b) {
            for (const Slip& slip : slips) {
                std::vector<ktest::ObsEpoch> rover;
                for (ktest::ObsEpoch e : all) {
                    if (e.tow < kFrom - 1e-6 || e.tow > kTo + 1e-6 || (e.tow >= kGapFrom - 1e-6 && e.tow < kGapTo - 1e-6))
                        continue;
                    for (ktest::GpsObs& s : e.sats) {
                        if (e.tow < kGapTo - 1e-6 || (s.prn != prns[a] && s.prn != prns[b]))
                            continue;
                        s.phase[0] += s.phase[0] != 0.0 ? slip.l1 : 0.0;
                        s.phase[1] += s.phase[1] != 0.0 ? slip.l2 : 0.0;
                    }
                    rover.push_back(e);
                }
                const std::vector<EpochOutcome> out = Replay(rover, base, sim->nav, kSpirentBase, kSpirentBase,
                                                             kStaticDynamics, {{kLongBaselineCommand, kMarkedLongFromM}});
                int fixed = 0;
                for (const EpochOutcome& o : out) {
                    if (o.type != kFixType)
                        continue;
                    ++fixed;
                    const double d = o.position.Minus(kStatic2km).Norm();
                    worst = std::max(worst, d);
                    EXPECT_LT(d, 0.03) << "G" << prns[a] << (b != a ? "+G" + std::to_string(prns[b]) : std::string())
                                       << " " << slip.l1 << "/" << slip.l2 << " at " << o.tow;
                }
                ++runs;
                fewest = std::min(fewest, fixed);
            }
        }
    }
    std::printf("2 km marked long, %d runs with one or two satellites slipping +4/+3 or +9/+7 in a 10 s gap: at "
                "least %d fixed, every fix within %.1f mm\n",
                runs, fewest, worst * 1000.0);
}

}  // namespace
