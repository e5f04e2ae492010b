// Engine A's satellite intake: gates on signal, elevation and quality, the
// code consistency test, carriers anchored to their codes, slip flags from
// the lock counters, the geometry record and the rotated usable list.
#include "EphemerisFixtures.h"
#include "SolverHandle.h"
#include "engine/StepFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using kinra::RtkSatState;
using kinra::Vec3;
namespace st = kinra::step;

const Vec3 kBase{-3749943.5172, 3683398.2394, 3600629.5295};
constexpr double kToe = 388800.0;
constexpr double kT = kToe + 30.0;
constexpr double kC = 299792458.0;
constexpr double kF1 = 1575420000.0;
constexpr double kF2 = 1227600000.0;

struct Intake {
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkContext& ctx = ktest::Ctx(solver);
    kinra::CRtkEngine& engine = ctx.EngineA();
    kinra::CSatModel& model = *engine.GetSatModel();
    std::string log = std::string(65536, '\0');
    tag_StepModel step{};

    Intake()
    {
        engine.LogSink().Open(log.data(), static_cast<int>(log.size()));
        model.SetBaseReference(kBase.x, kBase.y, kBase.z);
        engine.TakeBasePosition();
        model.SetSystemTime(0, static_cast<int>(kT * 1000.0));
        step.epochTimeS = kT;
    }
    std::string Log() const { return std::string(log.c_str()); }

    // A GPS entry with an ephemeris and a cache entry: codes at 2.2e7 m
    // plus offsets, carriers matching the codes.
    int Add(int sat, uint8_t snr = 45, double p2Offset = 0.0, double p3Offset = 0.0)
    {
        const kinra::BroadcastEphemeris e = ktest::KeplerRecord(sat, kToe);
        EXPECT_EQ(ctx.AddEphemeris(reinterpret_cast<const uint8_t*>(&e)), 1);
        EXPECT_TRUE(model.Store(sat, kT, kBase, 0.0));
        const int i = step.satCount++;
        step.satIndex[i] = static_cast<uint8_t>(sat);
        step.elevationDeg[i] = 45;
        st::Put<uint8_t>(step, st::kValid + i, 1);
        const double p = 2.2e7 + 1000.0 * sat;
        const double codes[3] = {p, p + p2Offset, p + p3Offset};
        const double freqs[3] = {kF1, kF2, 1176450000.0};
        for (int f = 0; f < 3; ++f) {
            st::Put<uint8_t>(step, st::kStatus1 + 40 * f + i, 1);
            st::Put<uint8_t>(step, st::kSnr1 + 40 * f + i, snr);
            st::PutDouble(step, st::kCode1 + st::kFreqStride * f, i, codes[f]);
            st::PutDouble(step, st::kCarrier1 + st::kFreqStride * f, i, codes[f] * freqs[f] / kC);
        }
        return i;
    }
    int Run(uint8_t* list) { return engine.LoadEpochSats(step, list); }
    RtkSatState& State(int sat) { return *engine.FindSatState(sat); }
};

TEST(SatIntake, GoodSatellitesEnterWithTheirGeometry)
{
    Intake in;
    for (int sat : {3, 5, 9})
        in.Add(sat);
    uint8_t list[40];
    ASSERT_EQ(in.Run(list), 3);
    EXPECT_EQ(list[0], 3);
    RtkSatState& s = in.State(5);
    EXPECT_EQ(s.inUse, 1);
    EXPECT_EQ(s.hasFreq[0] + s.hasFreq[1] + s.hasFreq[2], 3);
    EXPECT_EQ(s.snr[0], 45);
    EXPECT_EQ(s.elevationDeg, 45);
    EXPECT_DOUBLE_EQ(s.carrier[0], st::Carrier(in.step, 0, 1));
    EXPECT_DOUBLE_EQ(s.snrWeight, in.engine.SatWeight(5, 45));
    double range, term, partials[4];
    ASSERT_TRUE(s.timed.Get(kT, range, term, partials));
    EXPECT_DOUBLE_EQ(range, in.model.GetEntryValue(kT, 5));
    EXPECT_DOUBLE_EQ(in.engine.GetEpochTime(), kT);
    // The list rotates within the system by the float-epoch counter.
    in.engine.SetFloatEpochs(1);
    ASSERT_EQ(in.Run(list), 0);  // the same epoch again: the records hold this time already
    in.step.epochTimeS = kT + 0.5;
    in.model.SetSystemTime(0, static_cast<int>((kT + 0.5) * 1000.0));
    for (int sat : {3, 5, 9})
        ASSERT_TRUE(in.model.Store(sat, kT + 0.5, kBase, 0.0));
    ASSERT_EQ(in.Run(list), 3);
    EXPECT_EQ(list[0], 5);
    EXPECT_EQ(list[2], 3);
}

TEST(SatIntake, CodesFarApartRejectTheSatelliteUnlessFreshlyLocked)
{
    Intake in;
    in.Add(3);
    in.Add(5, 45, 60.0, 130.0);
    uint8_t list[40];
    EXPECT_EQ(in.Run(list), 1);
    EXPECT_NE(in.Log().find("005, L1/L2/L3 is NOT good,"), std::string::npos);

    Intake fresh;
    fresh.Add(3);
    const int j = fresh.Add(5, 45, 60.0, 130.0);  // status 3: a new lock explains the jump
    st::Put<uint8_t>(fresh.step, st::kStatus1 + 40 + j, 3);
    st::Put<uint8_t>(fresh.step, st::kStatus1 + 80 + j, 3);
    EXPECT_EQ(fresh.Run(list), 2);
    EXPECT_EQ(fresh.State(5).l1CheckDue, 0);  // a new lock on L2 only flags L2 and the extra-wide lane
    EXPECT_EQ(fresh.State(5).wlCheckDue, 1);
}

// A carrier more than 1000 m from its code is re-anchored on it, and its
// held integers go. A carrier whose 32-bit count of 1/256 cycle turned over
// lies 2^24 cycles away: the whole cycles take the turn, the carrier stays
// usable and the integers stay held.
TEST(SatIntake, CarrierFarFromItsCodeIsReanchored)
{
    constexpr double kTurn = 16777216.0;
    struct Case {
        double gapCycles;
        int offset;
        bool kept;
    } cases[] = {
        {999.9 * kF1 / kC, 0, true},
        {1000.1 * kF1 / kC, static_cast<int>(-1000.1 * kF1 / kC), false},
        {kTurn + 1.3, -static_cast<int>(kTurn), true},
        {-kTurn - 0.7, static_cast<int>(kTurn), true},
        {kTurn + 1000.1 * kF1 / kC, static_cast<int>(-kTurn - 1000.1 * kF1 / kC), false},
    };
    for (const Case& c : cases) {
        Intake in;
        const int i = in.Add(5);
        // First carrier off by the gap; the others match their codes.
        st::PutDouble(in.step, st::kCarrier1, i, st::Carrier(in.step, 0, i) + c.gapCycles);
        RtkSatState* s = in.engine.GetOrCreateSatState(5);
        s->l1AmbValid = s->wlAmbValid = 1;
        in.engine.SetSolutionType(4);   // a fixed engine: its integers are held
        uint8_t list[40];
        EXPECT_EQ(in.Run(list), 1);
        const RtkSatState& r = in.State(5);
        EXPECT_EQ(r.carrierOffset[0], c.offset) << c.gapCycles;
        if (c.kept) {
            EXPECT_EQ(r.hasFreq[0], 1) << c.gapCycles;
            EXPECT_EQ(r.l1AmbValid + r.wlAmbValid, 2) << c.gapCycles;
            EXPECT_NEAR(r.carrier[0], st::Carrier(in.step, 0, i) + c.offset, 1e-6);
        } else {
            EXPECT_EQ(r.hasFreq[0], 0) << c.gapCycles;
            EXPECT_EQ(r.code[0], 0.0);
            EXPECT_EQ(r.l1AmbValid + r.wlAmbValid, 0) << c.gapCycles;
        }
    }
}

TEST(SatIntake, SignalAndThirdFrequencyGates)
{
    struct Case {
        uint8_t snr1, snr2;
        int thirdQuality;
        bool listed;
        bool third;
    };
    const Case cases[] = {
        {28, 28, 0, false, false},  // neither signal above the minimum
        {29, 28, 0, true, true},    // the second at the minimum still gives a carrier
        {45, 45, 12, true, true},
        {45, 45, 13, true, false},
    };
    for (const Case& c : cases) {
        Intake in;
        const int i = in.Add(5, 45);
        st::Put<uint8_t>(in.step, st::kSnr1 + i, c.snr1);
        st::Put<uint8_t>(in.step, st::kSnr1 + 40 + i, c.snr2);
        st::Put<uint8_t>(in.step, st::kThirdQuality + i, static_cast<uint8_t>(0x30 | c.thirdQuality));
        uint8_t list[40];
        EXPECT_EQ(in.Run(list), c.listed ? 1 : 0) << int(c.snr1) << " " << int(c.snr2);
        if (c.listed) {
            EXPECT_EQ(in.State(5).hasFreq[1], 1);
            EXPECT_EQ(in.State(5).hasFreq[2], c.third ? 1 : 0) << c.thirdQuality;
        }
    }
}

TEST(SatIntake, ElevationQualityAndBothCarrierGates)
{
    Intake in;
    in.Add(3);
    const int low = in.Add(5);
    in.step.elevationDeg[low] = 9;  // below the default epoch mask of 10
    in.Add(9);
    in.Add(12);
    const uint8_t flags[3] = {};
    const double values[3] = {};
    const int32_t counts[3] = {};
    in.model.SetEntry(9, 15, flags, values, counts);
    in.model.SetEntry(12, 10, flags, values, counts);
    uint8_t list[40];
    EXPECT_EQ(in.Run(list), 2);  // 3 and 12
    EXPECT_EQ(in.engine.GetHoldCounter(12), 3);
    EXPECT_EQ(in.engine.GetHoldCounter(3), 0);

    Intake both;
    both.ctx.SendCommand(30, 1);
    both.Add(3);
    const int i = both.Add(5);
    st::PutDouble(both.step, st::kCarrier1 + st::kFreqStride, i, 0.0);  // no second carrier
    EXPECT_EQ(both.Run(list), 1);
    EXPECT_EQ(both.State(5).inUse, 0);
}

TEST(SatIntake, LockChangesFlagHeldAmbiguities)
{
    Intake in;
    const int i = in.Add(5);
    uint8_t list[40];
    ASSERT_EQ(in.Run(list), 1);
    RtkSatState& s = in.State(5);
    in.engine.SetSolutionType(5);  // a restart would clear the held ambiguities
    s.l1AmbValid = s.wlAmbValid = 1;
    s.l1CheckDue = s.wlCheckDue = s.ewCheckDue = 0;
    in.step.epochTimeS = kT + 1.0;
    in.model.SetSystemTime(0, static_cast<int>((kT + 1.0) * 1000.0));
    ASSERT_TRUE(in.model.Store(5, kT + 1.0, kBase, 0.0));
    st::Put<uint8_t>(in.step, st::kLock1 + i, 7);  // first-frequency lock counter moved
    ASSERT_EQ(in.Run(list), 1);
    EXPECT_EQ(s.l1CheckDue, 1);
    EXPECT_EQ(s.wlCheckDue, 1);
    EXPECT_EQ(s.ewCheckDue, 0);
    EXPECT_EQ(s.obs.lock[0], 7);
}

TEST(SatIntake, GlonassNeedsBaseValuesAndCarriers)
{
    Intake in;
    in.ctx.GetEphemerisStore().MapSat(40, 20);
    const int i = in.step.satCount++;
    in.step.satIndex[i] = 40;
    in.step.elevationDeg[i] = 45;
    st::Put<uint8_t>(in.step, st::kValid + i, 1);
    uint8_t list[40];
    EXPECT_EQ(in.Run(list), 0);  // no GLONASS carriers in the plan
    EXPECT_EQ(in.State(40).hasFreq[0], 0);
}

TEST(SatIntake, FormObservationMovesGlonassToTheNominalCarrier)
{
    RtkSatState s;
    s.carrierOffset[0] = 100;
    s.carrierOffset[1] = -50;
    s.carrierOffset[2] = 7;
    s.channelWord = -3;
    EXPECT_TRUE(s.FormObservation(0, 5, false, 2.0e7, 1000.25, 1.0));
    EXPECT_DOUBLE_EQ(s.carrier[0], 1100.25);
    EXPECT_FALSE(s.FormObservation(4, 5, false, 2.0e7, 1000.25, 1.0));
    EXPECT_DOUBLE_EQ(s.carrier[0], 1100.25 + 3.0 * (2.0e7 + 1.0) * 0.0018762980354896054);
    EXPECT_TRUE(s.FormObservation(4, 6, true, 2.0e7, 10.0, 0.0));
    EXPECT_DOUBLE_EQ(s.carrier[1], -40.0 + 3.0 * 2.0e7 * 0.0014593429164919153);
    EXPECT_TRUE(s.FormObservation(4, 14, false, 2.0e7, 3.5, 0.0));
    EXPECT_DOUBLE_EQ(s.carrier[2], 10.5);
}

TEST(SatIntake, SatWeightBelowFortyDecibels)
{
    ktest::Solver solver = ktest::NewSolver();
    kinra::CRtkEngine& e = ktest::Ctx(solver).EngineA();
    tag_StepModel step{};
    step.satCount = 1;
    step.satIndex[0] = 5;
    step.elevationDeg[0] = 90;
    e.SetSatWeights(step, 0, true);
    EXPECT_DOUBLE_EQ(e.SatWeight(5, 40), 1.0);
    EXPECT_DOUBLE_EQ(e.SatWeight(5, 39), std::pow(10.0, 39.0 / 40.0) / 10.0);
    EXPECT_DOUBLE_EQ(e.SatWeight(0, 50), 1.0);
}

}  // namespace

namespace {

TEST(SatIntake, NoThirdCarrierWithoutAThirdFrequency)
{
    Intake in;
    const int i = in.Add(5);
    in.ctx.SetBaselineFreq(5, static_cast<int32_t>(kF1), static_cast<int32_t>(kF2), 0);
    uint8_t list[40];
    ASSERT_EQ(in.Run(list), 1);
    const RtkSatState& s = in.State(5);
    EXPECT_EQ(s.hasFreq[2], 0);
    EXPECT_EQ(s.carrierOffset[2], 0);
    EXPECT_EQ(s.carrier[2], 0.0);
    EXPECT_NE(st::Carrier(in.step, 2, i), 0.0);  // the record had one
}

}  // namespace
