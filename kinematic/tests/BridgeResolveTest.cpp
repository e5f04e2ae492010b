// Decisions of the bridge re-solves, their extensions and checks, the
// driver's lists and the float filter's seeding operations, on small
// slot-D scenes built by hand.
#include "RtkContext.h"
#include "SatIndex.h"
#include "SolverHandle.h"
#include "ambiguity/BridgeSolver.h"
#include "BridgeFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kinra::BridgeEpochSlot;
using kinra::BridgeSatEntry;
using kinra::CBridgeSolver;
using kinra::kKindEwl;
using kinra::kKindL1;
using kinra::kKindWl;
using kinra::Vec3;

constexpr double kLightSpeed = 299792458.0;
constexpr int32_t kF[3] = {1575420000, 1227600000, 1176450000};

struct Scene {
    Scene() : solver(ktest::NewSolver()), bridge(ktest::Ctx(solver).Bridge())
    {
        bridge.SetSatSource(&source);
        bridge.AttachLog(log, sizeof log);
        for (int sat = 1; sat <= 106; ++sat)
            bridge.SetCarriers(sat, kF[0], kF[1], kF[2]);
    }

    // Slot D entry of a satellite whose carrier and code changes follow a
    // range change `range`, a position correction `delta` (seen along
    // the line of sight) and whole-cycle slips.
    BridgeSatEntry& Add(int sat, double range, const Vec3& los, const Vec3& delta, const int slips[3])
    {
        BridgeEpochSlot& d = bridge.SlotD();
        BridgeSatEntry& e = d.entries[d.count++];
        e.Clear();
        e.used = 1;
        e.satellite = static_cast<uint8_t>(sat);
        const double moved = range + los.x * delta.x + los.y * delta.y + los.z * delta.z + kClock;
        for (int k = 0; k < 3; ++k) {
            e.valid[k] = 1;
            e.signal[k] = 45;
            e.carrier[k] = moved * kF[k] / kLightSpeed + slips[k];
            e.code[k] = moved;
            e.fixed[k] = 1;
        }
        e.range = range;
        e.lineOfSight[0] = los.x;
        e.lineOfSight[1] = los.y;
        e.lineOfSight[2] = los.z;
        e.weight = 1.0;
        return e;
    }

    // n satellites of one system spread over the sky.
    void AddSystem(int firstSat, int n, const Vec3& delta, const std::vector<std::array<int, 3>>& slips)
    {
        for (int i = 0; i < n; ++i) {
            const double az = 2.0 * M_PI * i / n;
            const double el = (20.0 + 60.0 * ((i * 7) % n) / n) * M_PI / 180.0;
            const Vec3 los{-std::cos(el) * std::sin(az), -std::cos(el) * std::cos(az), -std::sin(el)};
            Add(firstSat + i, 30.0 + 11.0 * i, los, delta, slips[i % slips.size()].data());
        }
    }

    static constexpr double kClock = 17.25;
    ktest::Solver solver;
    CBridgeSolver& bridge;
    ktest::FakeSatSource source;
    char log[16384] = {};
};

const std::vector<std::array<int, 3>> kSlips = {{0, 0, 0}, {3, 1, 2}, {-2, 4, 4}, {5, 5, -1}, {1, -3, 0}};

TEST(BridgeResolve, CheckL1FixCountsTheGivenSatellitesInItsPassLine)
{
    Scene s;
    const Vec3 delta{0.04, -0.03, 0.02};
    s.AddSystem(1, 12, delta, kSlips);
    uint8_t sats[12];
    double ints[12];
    for (int i = 0; i < 12; ++i) {
        sats[i] = static_cast<uint8_t>(1 + i);
        ints[i] = kSlips[i % kSlips.size()][0] - kSlips[0][0];
    }
    // Three wrong integers: 9 of the 12 pass.
    ints[3] += 3;
    ints[7] -= 4;
    ints[10] += 5;
    Vec3 pos;
    double variance = 0.0;
    const int n = s.bridge.CheckL1Fix(0, 12, sats, ints, Vec3{}, &pos, &variance);
    const std::string log = s.log;
    EXPECT_EQ(n, 9) << log;
    EXPECT_NE(log.find("; Pass[12]\n## Bridge Check L1 Fix:\n"), std::string::npos) << log;
    EXPECT_NE(log.find("   4!"), std::string::npos) << log;
    EXPECT_LT(pos.Minus(delta).Norm(), 1e-3);
    EXPECT_TRUE(s.bridge.SlotD().entries[0].bridged[kKindL1]);
    EXPECT_FALSE(s.bridge.SlotD().entries[3].bridged[kKindL1]);
}

TEST(BridgeResolve, TooFewObservationsForTheSystemsFailShort)
{
    // Two systems of two satellites: 4 observations, 5 unknowns.
    Scene s;
    s.AddSystem(1, 2, Vec3{}, kSlips);
    s.AddSystem(71, 2, Vec3{}, kSlips);
    uint8_t sats[4] = {1, 2, 71, 72};
    double ints[4] = {0, 2, 0, 2};
    double variance = 0.0;
    EXPECT_EQ(s.bridge.SolveL1(0, 4, sats, ints, nullptr, &variance), 0);
    EXPECT_EQ(variance, 99.9);
    EXPECT_EQ(std::string(s.log), "-- Bridge Sovle L1: Sat=4, Slip=0, System=2\n");
}

TEST(BridgeResolve, EwlGeometryAgainstCodeDisagreements)
{
    // Geometry and code agree except on the disagreeing satellites (code
    // off by one extra-wide-lane wavelength); two satellites have no code
    // and are taken from the geometry alone.
    struct Case {
        int disagreeing;
        bool keepsGeometryOnly;
        uint8_t retrySwitch;
    };
    const double lambdaE = kLightSpeed / (kF[1] - kF[2]);
    for (const Case c : {Case{3, true, 1}, Case{4, false, 0}}) {
        SCOPED_TRACE(c.disagreeing);
        Scene s;
        s.AddSystem(1, 12, Vec3{}, kSlips);
        BridgeEpochSlot& d = s.bridge.SlotD();
        for (int i = 0; i < c.disagreeing; ++i)
            for (double& code : d.entries[2 + i].code)
                code += lambdaE;
        for (int i = 10; i < 12; ++i)
            for (double& code : d.entries[i].code)
                code = 0.0;
        uint8_t sats[40];
        double ints[40];
        double variance = 0.0;
        s.bridge.SolveEwl(&variance, sats, ints, nullptr);
        const std::string log = s.log;
        EXPECT_EQ(s.bridge.GetFlag(CBridgeSolver::kFlagRetryDirect), c.retrySwitch);
        if (c.keepsGeometryOnly) {
            // Nine observations: the three disagreeing satellites dropped.
            EXPECT_NE(log.find("  11 "), std::string::npos) << log;
            EXPECT_EQ(log.find("   3"), std::string::npos) << log;
            EXPECT_NE(log.find("; Pass[9]\n"), std::string::npos) << log;
        } else {
            // Ten: the two without code dropped, the four disagreeing kept
            // with their code integers, which the solve then refuses.
            EXPECT_NE(log.find(" Sat=10, Bad="), std::string::npos) << log;
        }
    }
}

TEST(BridgeExtend, WideLaneAndL1Limits)
{
    struct Case {
        bool wideLane;
        double sigma;
        double fraction;
        int expectedLength;
    };
    const Case cases[] = {
        {true, 0.2, 3.19, 2},  {true, 0.2, 3.21, 1},  {false, 0.2, 3.21, 2},
        {false, 0.2, 3.29, 2}, {false, 0.21, 3.19, 0}, {true, 0.21, 3.19, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        Scene s;
        const int none[3] = {0, 0, 0};
        BridgeSatEntry& ref = s.Add(1, 0.0, Vec3{}, Vec3{}, none);
        BridgeSatEntry& sat = s.Add(2, 0.0, Vec3{}, Vec3{}, none);
        for (BridgeSatEntry* e : {&ref, &sat}) {
            e->carrier[0] = 5.0;
            e->carrier[1] = 5.0;
            e->range = 0.0;
        }
        ref.bridged[c.wideLane ? kKindWl : kKindL1] = 1;
        sat.carrier[0] += c.fraction;
        uint8_t sats[40];
        double values[40];
        const int n = c.wideLane ? s.bridge.ExtendWideLane(c.sigma, 0, sats, values, Vec3{})
                                 : s.bridge.ExtendL1(c.sigma, 0, sats, values, Vec3{});
        ASSERT_EQ(n, c.expectedLength);
        if (n == 2) {
            EXPECT_EQ(sats[1], 2);
            EXPECT_EQ(values[1], 3.0);
        }
    }

    // A system without any bridged entry: its first usable entry is the
    // reference and listed with 0; GLONASS and weak entries are skipped.
    Scene s;
    const int none[3] = {0, 0, 0};
    s.Add(38, 0.0, Vec3{}, Vec3{}, none);
    s.Add(71, 0.0, Vec3{}, Vec3{}, none).signal[0] = 27;
    s.Add(72, 0.0, Vec3{}, Vec3{}, none);
    s.Add(73, 0.0, Vec3{}, Vec3{}, none);
    uint8_t sats[40];
    double values[40];
    ASSERT_EQ(s.bridge.ExtendL1(0.1, 0, sats, values, Vec3{}), 2);
    EXPECT_EQ(sats[0], 72);
    EXPECT_EQ(values[0], 0.0);
    EXPECT_EQ(sats[1], 73);
}

TEST(BridgeExtend, PositionsAgreeNearTheSavedPosition)
{
    Scene s;  // reference position: the origin
    struct Case {
        Vec3 first;
        Vec3 second;
        bool agree;
    };
    const Case cases[] = {
        {{0.19, 0, 0}, {0, 0, 0}, true},      // within 0.2 m
        {{0.25, 0, 0}, {0, 0, 0}, true},      // 0.25 m apart, second at the saved position
        {{0.45, 0, 0}, {0.2, 0, 0}, false},   // second 0.2 m from the saved position
        {{0.44, 0, 0}, {0.19, 0, 0}, true},
        {{0.31, 0, 0}, {0, 0, 0}, false},     // beyond 0.3 m
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.bridge.PositionsAgree(c.first, c.second), c.agree) << c.first.x << " " << c.second.x;
}

// Slot D entries with a fixed and bridged L1 and engine states whose
// first-frequency carriers give the listed values (cycles).
struct ConsistencyScene : Scene {
    void AddState(int sat, double value, bool geometry = true)
    {
        const int none[3] = {0, 0, 0};
        BridgeSatEntry& e = Add(sat, 0.0, Vec3{}, Vec3{}, none);
        e.bridged[kKindL1] = e.bridged[kKindWl] = e.bridged[kKindEwl] = 1;
        if (!geometry)
            return;
        kinra::BridgeSatReading& r = source.Add(sat, value, 2.0e7);
        r.range = 0.0;
        r.lineOfSight[2] = 0.0;
        list.push_back(static_cast<uint8_t>(sat));
    }
    int Check(int value = 0, double sigma = 0.01)
    {
        return bridge.CheckL1Consistency(static_cast<int>(list.size()), list.data(), value, 0, 0, 0, sigma);
    }
    std::vector<uint8_t> list;
};

TEST(BridgeExtend, L1ConsistencyNeedsThreeQuartersToAgree)
{
    struct Case {
        int agreeing;
        int result;
    };
    for (const Case c : {Case{6, 0}, Case{7, 1}}) {
        SCOPED_TRACE(c.agreeing);
        ConsistencyScene s;
        for (int i = 0; i < 8; ++i)
            s.AddState(1 + i, i < c.agreeing ? 0.04 * i : 1.0 + i);
        EXPECT_EQ(s.Check(), c.result);
        if (c.result == 1) {
            EXPECT_EQ(s.bridge.GetSatListCount(), 7);
            EXPECT_EQ(s.bridge.SlotD().entries[7].bridged[kKindL1], 0);
            EXPECT_EQ(s.bridge.SlotD().entries[7].bridged[kKindEwl], 0);
            EXPECT_EQ(s.bridge.SlotD().entries[6].bridged[kKindL1], 1);
        }
    }

    ConsistencyScene s;
    for (int i = 0; i < 8; ++i)
        s.AddState(1 + i, 5.0 * i);
    EXPECT_EQ(s.Check(10001, 0.05), 1);   // trusted at once
    EXPECT_EQ(s.Check(10001, 0.051), 0);  // refused whatever the value
    EXPECT_EQ(s.Check(10000, 0.05), 0);

    ConsistencyScene none;
    none.list = {1, 2, 3};
    EXPECT_EQ(none.Check(), 0);  // no values at all
}

TEST(BridgeExtend, L1ConsistencyWaitsForASystemsOwnReference)
{
    // Galileo's first satellite has no geometry for the epoch: the next
    // Galileo satellite becomes the reference instead of being compared
    // with the GPS reference (against which it would be off by 5.4 cycles).
    ConsistencyScene s;
    for (int i = 0; i < 4; ++i)
        s.AddState(1 + i, 0.02 * i);
    s.AddState(71, 0.0, false);
    s.list.push_back(71);
    s.AddState(72, 5.4);
    s.AddState(73, 5.5);
    ASSERT_EQ(s.Check(), 1) << s.log;
    const std::vector<uint8_t> kept(s.bridge.GetSatList(), s.bridge.GetSatList() + s.bridge.GetSatListCount());
    EXPECT_EQ(kept, (std::vector<uint8_t>{1, 2, 3, 4, 72, 73}));
}

TEST(BridgeExtend, IonoLogAndWideLaneFromEwl)
{
    Scene s;
    const int none[3] = {0, 0, 0};
    for (int sat : {1, 2, 71}) {
        BridgeSatEntry& e = s.Add(sat, 0.0, Vec3{}, Vec3{}, none);
        e.bridged[kKindL1] = e.bridged[kKindWl] = 1;
    }
    s.bridge.SlotD().entries[1].carrier[0] += 1.0;  // one cycle on L1 only: 0.19 m of change
    const uint8_t list[3] = {1, 2, 71};
    EXPECT_EQ(s.bridge.LogIonoCheck(3, list), 1);
    EXPECT_EQ(std::string(s.log), "## Bridge Check Iono:\n#   2      0.190\n");

    // GPS, selector 1: the combination -6 f1 + f2 + 5 f3 (kHz).
    const double F = (-6.0 * 1575420 + 1227600 + 5.0 * 1176450) * 1000.0;
    int out = 0;
    const double range = 3.0 * kLightSpeed / F;  // three whole cycles of that lane
    EXPECT_TRUE(CBridgeSolver::WideLaneFromEwl(1, 0, 1575420, 1227600, 1176450, range, 2, 0.0, 0.0, 0.0, 0.3, &out));
    EXPECT_EQ(out, 5 * 2 - 3);
    EXPECT_FALSE(CBridgeSolver::WideLaneFromEwl(1, 0, 1575420, 1227600, 1176450, range, 2, 0.0, 0.35, 0.0, 0.3, &out));
    EXPECT_FALSE(CBridgeSolver::WideLaneFromEwl(1, 4, 1602000, 1246000, 0, range, 2, 0.0, 0.0, 0.0, 0.3, &out));
}

TEST(BridgeExtend, StoredIntegersSectorsAndStoredAmbiguities)
{
    Scene s;
    s.bridge.StoreInteger(5, 12, 1);
    s.bridge.StoreInteger(6, -3, 2);
    struct Case {
        int sat;
        int kind;
        bool found;
        int value;
    };
    for (const Case& c : {Case{5, 1, true, 12}, Case{5, 2, false, 77}, Case{6, 2, true, -3}, Case{7, 1, false, 77},
                          Case{0, 1, false, 77}, Case{204, 1, false, 77}}) {
        int value = 77;
        int slot = 0;
        EXPECT_EQ(s.bridge.GetStoredInteger(c.sat, c.kind, &value, &slot), c.found) << c.sat;
        EXPECT_EQ(value, c.value);
    }

    struct Sector {
        int azimuth;
        int sector;
        uint8_t inside;
    };
    for (const Sector& c : {Sector{10, 350020, 1}, Sector{355, 350020, 1}, Sector{180, 350020, 0},
                            Sector{50, 40060, 1}, Sector{40, 40060, 0}, Sector{50, 50050, 0}}) {
        uint8_t inside = 9;
        const double w = kinra::SectorElevationWeight(30.0, c.azimuth, 0, c.sector, &inside);
        EXPECT_EQ(inside, c.inside) << c.azimuth << " " << c.sector;
        EXPECT_NEAR(w, 0.25 + 0.3 * 0.75, 1e-12);
    }

    // Stored ambiguities: bridged integer plus saved value against the
    // engine's held bridge value, one common integer per system.
    const int none[3] = {0, 0, 0};
    for (int sat = 1; sat <= 4; ++sat) {
        BridgeSatEntry& e = s.Add(sat, 0.0, Vec3{}, Vec3{}, none);
        e.bridged[kKindL1] = e.bridged[kKindWl] = 1;
        e.bridgedIntegers[kKindL1] = sat;
        e.l1Value = 10.0;
        kinra::BridgeSatReading& r = s.source.Add(sat);
        r.l1BridgeSet = r.wlBridgeSet = 1;
        r.l1Bridge = 10.0 + sat + 2;  // common offset -2
        r.wlBridge = 0.0;
    }
    EXPECT_EQ(s.bridge.CheckStoredAmbs(), 1);
    s.source.sats[3].l1Bridge += 1.0;
    EXPECT_EQ(s.bridge.CheckStoredAmbs(), 0);
    EXPECT_EQ(s.bridge.ProbeWideLane(Vec3{}), 1);
}

TEST(BridgeDriver, ListsAndReferenceChoice)
{
    uint8_t sats[5] = {1, 2, 71, 3, 38};
    double values[5] = {10, 20, 30, 40, 50};
    int count = 0;
    EXPECT_EQ(CBridgeSolver::KeepSystems(5, &count, sats, values, 2), 1);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(sats[2], 3);
    EXPECT_EQ(values[2], 40);

    Scene s;
    const int none[3] = {0, 0, 0};
    const double lambdaE = kLightSpeed / (kF[1] - kF[2]);
    s.Add(1, 0.0, Vec3{}, Vec3{}, none).code[0] += 0.5 * lambdaE;  // agrees with nobody
    s.Add(2, 0.0, Vec3{}, Vec3{}, none);
    s.Add(3, 0.0, Vec3{}, Vec3{}, none);
    s.Add(4, 0.0, Vec3{}, Vec3{}, none).valid[0] = 0;                // no first frequency
    s.Add(5, 0.0, Vec3{}, Vec3{}, none).signal[2] = 27;              // too weak for a candidate
    uint8_t list[40];
    ASSERT_EQ(s.bridge.CollectEwlCandidates(0, list, 28), 4);
    uint8_t marks[40];
    // Satellite 2 agrees with 3 and goes first; 4 leaves the list.
    ASSERT_EQ(s.bridge.ChooseEwlReference(4, kF[0], kF[1], kF[2], 0, list, marks), 3);
    EXPECT_EQ(list[0], 2);
    EXPECT_EQ(list[1], 1);
    // A lane over 100 MHz wide is no extra-wide lane.
    EXPECT_EQ(s.bridge.ChooseEwlReference(3, kF[0], kF[0], kF[2], 0, list, marks), 0);
    ASSERT_EQ(s.bridge.CollectWideLaneCandidates(0, list, 28), 4);
    EXPECT_EQ(s.bridge.ChooseWideLaneReference(4, kF[0], kF[1], 0, list, marks), 4);
    EXPECT_EQ(list[0], 2);
}

TEST(BridgeDriver, NothingToSolveEndsWithoutAFix)
{
    Scene s;
    EXPECT_EQ(s.bridge.FixByResolves(0), 0);
    EXPECT_EQ(s.bridge.GetState(), 0);
    const std::string log = s.log;
    EXPECT_EQ(log.rfind("-- Bridge Fixed: (xyz:         0.000          0.000          0.000, h:", 0), 0u) << log;
    EXPECT_NE(log.find("-- Bridge Sovle LE: Sat=0, Bad=0, System=0\n"), std::string::npos) << log;
}

TEST(BridgeFloatFilter, LooseSeedsSystemStatesAndSatelliteStates)
{
    kinra::CFloatAmbFilter f;
    f.Restart(1, kinra::CFloatAmbFilter::kStates);
    const int states[2] = {5, 6};
    const double values[2] = {0.4, 0.0};
    f.AddAmbsLoose(2, states, values);
    EXPECT_EQ(f.GetState(5), 0.4);
    EXPECT_EQ(f.GetCov(5, 5), 0.5);
    // A held state is inflated, not reseeded (time factor 10 s).
    f.Step(100.0);
    f.Step(110.0);
    const double again[2] = {0.9, 0.0};
    f.AddAmbsLoose(1, states, again);
    EXPECT_EQ(f.GetState(5), 0.4);
    EXPECT_NEAR(f.GetCov(5, 5), 0.5 + 2.5e-6, 1e-15);

    const double a[5] = {1, 2, 3, 4, 5};
    const double b[5] = {6, 7, 8, 9, 10};
    f.SetCovariance(3, 0, 0.7);
    f.SetSystemStates(a, b);
    EXPECT_EQ(f.GetState(3), 1.0);
    EXPECT_EQ(f.GetState(12), 10.0);
    EXPECT_EQ(f.GetCov(3, 0), 0.0);
    EXPECT_EQ(f.GetCov(12, 12), 1.0);

    // One state per satellite index after the position and system states;
    // an index whose state would fall outside the 63 has none.
    const uint8_t sats[2] = {20, 60};
    f.AddSatStates(2, sats);
    EXPECT_EQ(f.GetState(27), 0.01);
    EXPECT_EQ(f.GetCov(27, 27), 0.01);
    f.AddSatStates(1, sats);
    EXPECT_NEAR(f.GetCov(27, 27), 0.01 + 1e-3, 1e-15);
}

// A satellite source whose geometry cache misses one satellite at one
// epoch, as a state that was not refreshed for that epoch would.
class MissingGeometrySource : public ktest::FakeSatSource {
public:
    bool ReadSat(int sat, double t, kinra::BridgeSatReading& out) const override
    {
        if (sat == missingSat && t == missingTime)
            return false;
        return FakeSatSource::ReadSat(sat, t, out);
    }
    int missingSat = 0;
    double missingTime = -1.0;
};

TEST(BridgeGeometryCache, SaveAndMatchSkipASatelliteWithoutGeometry)
{
    MissingGeometrySource src;
    CBridgeSolver bridge;
    bridge.SetSatSource(&src);
    std::vector<uint8_t> sats;
    for (int sat = 1; sat <= 8; ++sat) {
        src.Add(sat, 1.0e7 + sat, 2.1e7 + 100.0 * sat).range = 2.0e7 + 1000.0 * sat;
        sats.push_back(static_cast<uint8_t>(sat));
    }
    // The save at t = 103 misses satellite 3's geometry: it is left out and
    // satellite 4 takes the next entry with its own range.
    src.missingSat = 3;
    src.missingTime = 103.0;
    for (int i = 0; i < 4; ++i)
        bridge.SaveEpoch(8, sats.data(), ktest::MakeStep(100.0 + i, 1.0, 2.0, 3.0), {});
    const BridgeEpochSlot& a = bridge.SlotA();
    ASSERT_EQ(a.count, 7);
    EXPECT_EQ(a.FindSat(3), nullptr);
    EXPECT_EQ(a.entries[2].satellite, 4);
    EXPECT_EQ(a.entries[2].range, 2.0e7 + 4000.0);

    // The match at t = 110 misses satellite 5: no entry for it, and the
    // entries after it carry their own range changes (0), not satellite 5's
    // stale geometry.
    src.missingSat = 5;
    src.missingTime = 110.0;
    for (int sat = 1; sat <= 8; ++sat)
        src.sats[sat].range += 7.0;
    EXPECT_EQ(bridge.MatchEpoch(0, 8, sats.data(), ktest::MakeStep(110.0, 1.0, 2.0, 3.0), 0, {}), 6);
    const BridgeEpochSlot& d = bridge.SlotD();
    EXPECT_EQ(d.FindSat(5), nullptr);
    for (int i = 0; i < d.count; ++i)
        EXPECT_EQ(d.entries[i].range, 7.0) << int(d.entries[i].satellite);
}

}  // namespace
