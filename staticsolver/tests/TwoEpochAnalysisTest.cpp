// The observation-analysis road: real epoch pairs of a 3.3 km baseline
// (GEONET 3040 -> 0759, 2005, 30 s, GPS L1/L2) compared with the double
// differences of RTKLIB's fixed solution, the reference choice on small
// synthetic epochs, and calls that must be refused without harm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "SolverCallback.h"
#include "XVectorSolve.h"
#include "platform/testing/TestData.h"
#include "support/NavReader.h"
#include "support/ObsReader.h"

namespace basalt {
namespace {

constexpr double kBase[3] = {-3978241.958, 3382840.234, 3649900.853};   // 3040
// RTKLIB's fixed solution of the rover (reference/rnx2rtkp_static_ecef.pos).
constexpr double kPeer[3] = {-3976219.1880, 3382371.6059, 3652511.1427};
constexpr double kDeg = 0.017453292519943295;
constexpr double kC = 299792458.0;
constexpr double kLambda1 = kC / 1575.42e6;
constexpr double kOmega = 7.2921151467e-5;

std::vector<PairAnalysisRecord> g_records;
int g_otherKinds = 0;

int Collect(void* /*owner*/, int kind, uintptr_t a, uintptr_t b)
{
    if (kind == 1 && a != 0 && b == 0)
        g_records.push_back(*reinterpret_cast<const PairAnalysisRecord*>(a));
    else
        ++g_otherKinds;
    return 0;
}

struct CallbackScope {
    CallbackScope()
    {
        g_records.clear();
        g_otherKinds = 0;
        SetSolveCallback(&Collect);
    }
    ~CallbackScope() { SetSolveCallback(nullptr); }
};

std::unique_ptr<tagSOLVEINFO> Settings(uint32_t systemMask, double cutoffDeg, int refSatellite)
{
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    info->systemMask = systemMask;
    info->maxEpochs = 400;
    info->minEpochs = 5;
    info->elevationCutoffRad = cutoffDeg * kDeg;
    info->refSatellite = refSatellite;
    return info;
}

struct Geonet {
    std::unique_ptr<XVectorSolve> solver;
    vtest::ObsFile base, rover;
};

Geonet LoadGeonet(int refSatellite)
{
    const auto dir = vtest::TestDataFile("static/geonet_0759_3040_2005");
    Geonet g;
    g.solver.reset(XVectorSolve::Create(*Settings(0x80808080u, 15.0, refSatellite), nullptr));
    for (const auto& e : vtest::ReadNav(dir / "30400920.05n", 13).broadcast) g.solver->AddBroadcastEphemeris(e);
    g.base = vtest::ReadObs(dir / "30400920.05o");
    g.rover = vtest::ReadObs(dir / "07590920.05o");
    std::memcpy(g.solver->basePosition, kBase, sizeof kBase);
    std::memcpy(g.solver->roverPosition, g.rover.approx, sizeof g.solver->roverPosition);
    EXPECT_TRUE(g.solver->AllocateEpochTable(400));
    return g;
}

// Range from a station to a satellite at the signal's transmission, with
// the earth's rotation during the flight.
double Range(XVectorSolve& s, int sat, double t, const double* station)
{
    double tau = 0.075, range = 0.0;
    for (int it = 0; it < 3; ++it) {
        double p[3];
        EXPECT_EQ(s.GetSatellitePos(sat, t - tau, &p[0], &p[1], &p[2]), 1);
        const double a = kOmega * tau;
        const double x = p[0] * std::cos(a) + p[1] * std::sin(a);
        const double y = -p[0] * std::sin(a) + p[1] * std::cos(a);
        range = std::sqrt((x - station[0]) * (x - station[0]) + (y - station[1]) * (y - station[1]) +
                          (p[2] - station[2]) * (p[2] - station[2]));
        tau = range / kC;
    }
    return range;
}

// Double-difference range at each station's own receive time: the time tag
// minus the station clock (a millisecond off moves a double difference by
// up to a metre).
double DdRange(XVectorSolve& s, int sat, int ref, double baseTime, double roverTime)
{
    return (Range(s, sat, roverTime, kPeer) - Range(s, sat, baseTime, kBase)) -
           (Range(s, ref, roverTime, kPeer) - Range(s, ref, baseTime, kBase));
}

double ReceiveTime(XVectorSolve& s, const tag_StaticEpoch& e, const double* station)
{
    auto copy = std::make_unique<tag_StaticEpoch>(e);
    EXPECT_GT(s.EstimateStationClock(station[0], station[1], station[2], copy.get()), 0);
    return e.secondOfWeek - copy->clockOffsetS;
}

// Elevation of a satellite at t over a station, radians (WGS-84 normal).
double Elevation(XVectorSolve& s, int sat, double t, const double* station)
{
    double p[3];
    EXPECT_EQ(s.GetSatellitePos(sat, t, &p[0], &p[1], &p[2]), 1);
    const double a = 6378137.0, e2 = 6.69437999014e-3;
    const double rho = std::hypot(station[0], station[1]);
    double lat = std::atan2(station[2], rho * (1.0 - e2));
    for (int it = 0; it < 5; ++it) {
        const double n = a / std::sqrt(1.0 - e2 * std::sin(lat) * std::sin(lat));
        lat = std::atan2(station[2] + e2 * n * std::sin(lat), rho);
    }
    const double lon = std::atan2(station[1], station[0]);
    const double up[3] = {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
    const double v[3] = {p[0] - station[0], p[1] - station[1], p[2] - station[2]};
    return std::asin((v[0] * up[0] + v[1] * up[1] + v[2] * up[2]) / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
}

// The automatic reference among the analysed satellites of one epoch: in
// slot order, the last satellite that raised the best rover signal or the
// best mean elevation (whole degrees).
int ExpectedReference(XVectorSolve& s, const tag_StaticEpoch& b, const tag_StaticEpoch& r, const std::set<int>& sats)
{
    int bestSnr = 0, bestElevation = 0, reference = 0;
    for (int i = 0; i < b.satCount; ++i) {
        const int sat = b.satIndex[i];
        if (!sats.count(sat)) continue;
        int j = 0;
        while (j < r.satCount && r.satIndex[j] != sat) ++j;
        const int snr = r.cn0DbHz[0][j];
        const int elevation =
            int((Elevation(s, sat, b.secondOfWeek, kBase) + Elevation(s, sat, r.secondOfWeek, kPeer)) * 90.0 /
                3.141592653589793);
        if (snr > bestSnr) {
            bestSnr = snr;
            reference = sat;
        }
        if (elevation > bestElevation) {
            bestElevation = elevation;
            reference = sat;
        }
    }
    return reference;
}

TEST(TwoEpochAnalysis, RealPairsMatchTheDoubleDifferencesOfTheKnownBaseline)
{
    VTEST_REQUIRE_DATA(vtest::TestDataFile("static/geonet_0759_3040_2005/07590920.05o"));
    Geonet g = LoadGeonet(0);
    XVectorSolve& s = *g.solver;
    CallbackScope scope;
    constexpr int kEpochs = 20;
    // Phase minus range per satellite pair: a constant ambiguity while no slip occurs.
    std::map<std::pair<int, int>, std::vector<double>> ambiguity;
    double codeSquares = 0.0;
    int codeCount = 0;
    double startTime = 0.0;
    for (int k = 0; k < kEpochs; ++k) {
        const tag_StaticEpoch& b = *g.base.epochs[size_t(k)];
        g_records.clear();
        ASSERT_EQ(s.AnalyseEpochPair(12, &b, g.rover.epochs[size_t(k)].get()), k + 1);
        const double t = std::round(b.secondOfWeek * 1000.0) / 1000.0;
        const double baseTime = ReceiveTime(s, b, kBase);
        const double roverTime = ReceiveTime(s, *g.rover.epochs[size_t(k)], kPeer);
        if (k == 0) startTime = t;
        ASSERT_GE(g_records.size(), 4u) << "epoch " << k;
        std::set<int> sats;
        for (const PairAnalysisRecord& r : g_records) {
            EXPECT_EQ(r.refSat, g_records[0].refSat);   // one GPS reference per epoch
            EXPECT_NE(r.sat, r.refSat);
            EXPECT_TRUE(sats.insert(r.sat).second) << "satellite " << r.sat << " reported twice";
            EXPECT_EQ(r.kind, 7);
            EXPECT_EQ(r.codes[0], 101);
            EXPECT_EQ(r.codes[3], 106);
            EXPECT_DOUBLE_EQ(r.time, t);
            EXPECT_EQ(r.seconds, int(t - startTime));
            const double dd = DdRange(s, r.sat, r.refSat, baseTime, roverTime);
            ASSERT_NE(r.values[0], 0.0);
            ASSERT_NE(r.values[3], 0.0);
            const double codeResidual = r.values[0] - dd;
            EXPECT_LT(std::fabs(codeResidual), 5.0) << "satellite " << r.sat << " epoch " << k;
            codeSquares += codeResidual * codeResidual;
            ++codeCount;
            ambiguity[{r.sat, r.refSat}].push_back(r.values[3] * kLambda1 - dd);
        }
        EXPECT_EQ(g_otherKinds, 0);
        sats.insert(g_records[0].refSat);
        EXPECT_EQ(g_records[0].refSat, ExpectedReference(s, b, *g.rover.epochs[size_t(k)], sats)) << "epoch " << k;
    }
    EXPECT_LT(std::sqrt(codeSquares / codeCount), 1.5);
    int series = 0;
    for (const auto& [pair, values] : ambiguity) {
        if (values.size() < 5) continue;
        ++series;
        // The phase double difference follows the geometry to centimetres.
        for (double v : values) EXPECT_NEAR(v, values[0], 0.05) << pair.first << "-" << pair.second;
        // An ambiguity is a whole number of cycles apart from noise; the
        // fractional part is not tested since receivers start at any phase.
    }
    EXPECT_GE(series, 4);
    EXPECT_EQ(s.storedEpochs, kEpochs);
    EXPECT_EQ(s.vectorCount, 0);   // this road never adds a code vector
    ASSERT_NE(s.Row(kEpochs - 1), nullptr);
    EXPECT_DOUBLE_EQ(s.Row(kEpochs - 1)->baseClock, g.base.epochs[kEpochs - 1]->clockOffsetS);
}

// Two satellites of the further slots (no orbit needed) joined to a real epoch.
void AddFurtherSlots(tag_StaticEpoch& e, bool rover)
{
    for (int extra = 0; extra < 2; ++extra) {
        const int i = e.satCount++;
        ASSERT_LT(i, 60);
        e.satIndex[i] = uint16_t(401 + extra);
        e.codeM[0][i] = 2.1e7 + extra + (rover ? 1.0 : 0.0);
        e.phaseCycles[0][i] = 1.1e8 + extra + (rover ? 0.5 : 0.0);
        e.cn0DbHz[0][i] = uint8_t(40 + extra);
    }
}

TEST(TwoEpochAnalysis, AGivenReferenceServesItsClassAndNoOther)
{
    VTEST_REQUIRE_DATA(vtest::TestDataFile("static/geonet_0759_3040_2005/07590920.05o"));
    // Each road gets the same real epoch with two further-slot satellites.
    struct Run {
        int refSetting;
        std::vector<PairAnalysisRecord> records;
        int furtherArcs = 0;
    };
    const auto run = [](int refSetting) {
        Run out{refSetting, {}, 0};
        Geonet g = LoadGeonet(refSetting);
        AddFurtherSlots(*g.base.epochs[0], false);
        AddFurtherSlots(*g.rover.epochs[0], true);
        CallbackScope scope;
        EXPECT_EQ(g.solver->AnalyseEpochPair(12, g.base.epochs[0].get(), g.rover.epochs[0].get()), 1);
        out.records = g_records;
        out.furtherArcs = g.solver->groups[kFifthGroup].Size();
        return out;
    };
    const Run automatic = run(0);
    int chosen = 0, further = 0;
    for (const PairAnalysisRecord& r : automatic.records) {
        if (r.sat >= 401) {
            ++further;
            EXPECT_EQ(r.sat, 401);
            EXPECT_EQ(r.refSat, 402);   // the stronger signal
        } else {
            chosen = r.sat;   // some GPS satellite other than the automatic reference
        }
    }
    EXPECT_EQ(further, 1);
    EXPECT_EQ(automatic.furtherArcs, 2);
    ASSERT_NE(chosen, 0);

    const Run given = run(chosen);
    EXPECT_EQ(given.records.size(), automatic.records.size() - 1);   // the further pair drops out
    for (const PairAnalysisRecord& r : given.records) {
        EXPECT_EQ(r.refSat, chosen);
        EXPECT_NE(r.sat, chosen);
        EXPECT_LT(r.sat, 401);
    }
    EXPECT_EQ(given.furtherArcs, 0);   // other classes are not even stored
}

TEST(TwoEpochAnalysis, TheLastSatelliteToRaiseSignalOrElevationIsTheReference)
{
    VTEST_REQUIRE_DATA(vtest::TestDataFile("static/geonet_0759_3040_2005/07590920.05o"));
    std::set<int> sats;
    {
        Geonet g = LoadGeonet(0);
        CallbackScope scope;
        ASSERT_EQ(g.solver->AnalyseEpochPair(12, g.base.epochs[0].get(), g.rover.epochs[0].get()), 1);
        ASSERT_GE(g_records.size(), 3u);
        for (const PairAnalysisRecord& r : g_records) sats.insert(r.sat);
        sats.insert(g_records[0].refSat);
    }
    // Each satellite in turn gets the one strong signal of the epoch: it
    // wins unless a higher satellite comes after it in slot order.
    std::set<int> references;
    for (int strong : sats) {
        SCOPED_TRACE(strong);
        Geonet g = LoadGeonet(0);
        tag_StaticEpoch& rover = *g.rover.epochs[0];
        for (int j = 0; j < rover.satCount; ++j) rover.cn0DbHz[0][j] = rover.satIndex[j] == strong ? 60 : 10;
        CallbackScope scope;
        ASSERT_EQ(g.solver->AnalyseEpochPair(12, g.base.epochs[0].get(), &rover), 1);
        ASSERT_FALSE(g_records.empty());
        EXPECT_EQ(g_records[0].refSat, ExpectedReference(*g.solver, *g.base.epochs[0], rover, sats));
        references.insert(g_records[0].refSat);
    }
    EXPECT_GE(references.size(), 2u);   // both rules decided somewhere
}

// Synthetic epochs on the further slots (401-801), which need no orbit and
// are kept below the elevation mask, so only the signal strength decides.
struct Slot {
    int sat;
    uint8_t snr0;
    bool phase0, phase1;
};

void Fill(tag_StaticEpoch& e, const std::vector<Slot>& slots, double t, bool rover)
{
    std::memset(&e, 0, sizeof e);
    e.satCount = int32_t(slots.size());
    e.secondOfWeek = t;
    for (size_t i = 0; i < slots.size(); ++i) {
        e.satIndex[i] = uint16_t(slots[i].sat);
        // Single differences: code 3.5 + 0.5 i m, phase 0.25 + 0.125 i cycles.
        e.codeM[0][i] = 2.0e7 + 1000.0 * double(i) + (rover ? 3.5 + 0.5 * double(i) : 0.0);
        e.codeM[1][i] = e.codeM[0][i] + 2.0;
        if (slots[i].phase0) e.phaseCycles[0][i] = 1.0e8 + double(i) + (rover ? 0.25 + 0.125 * double(i) : 0.0);
        if (slots[i].phase1) e.phaseCycles[1][i] = 8.0e7 + double(i) + (rover ? 0.5 : 0.0);
        if (rover) e.cn0DbHz[0][i] = slots[i].snr0;
    }
}

struct SyntheticCase {
    const char* name;
    int refSetting;
    std::vector<Slot> slots;
    int result;                        // of the call
    int reference;                     // refSat of every record
    std::vector<int> reported;         // satellites reported, in order
};

TEST(TwoEpochAnalysis, ReferenceChoiceAndPhaseRequirement)
{
    const SyntheticCase cases[] = {
        {"strongest signal is the reference", 0,
         {{401, 30, true, true}, {402, 45, true, true}, {403, 40, true, true}}, 1, 402, {401, 403}},
        {"a given reference outranks the signal", 402,
         {{401, 30, true, true}, {402, 20, true, true}, {403, 40, true, true}}, 1, 402, {401, 403}},
        {"phase only on the second carrier uses no epoch", 0,
         {{401, 30, false, true}, {402, 45, false, true}}, 0, 0, {}},
        {"the second carrier's phase still counts once the epoch is used", 0,
         {{401, 30, true, true}, {402, 45, false, true}, {403, 20, true, false}}, 1, 402, {401, 403}},
    };
    for (const SyntheticCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<XVectorSolve> s(XVectorSolve::Create(*Settings(0x80808080u, 15.0, c.refSetting), nullptr));
        ASSERT_TRUE(s->AllocateEpochTable(400));
        s->basePosition[0] = s->roverPosition[0] = 6378137.0;
        auto b = std::make_unique<tag_StaticEpoch>();
        auto r = std::make_unique<tag_StaticEpoch>();
        Fill(*b, c.slots, 345600.0004, false);
        Fill(*r, c.slots, 345600.0, true);
        CallbackScope scope;
        EXPECT_EQ(s->AnalyseEpochPair(12, b.get(), r.get()), c.result);
        EXPECT_EQ(s->storedEpochs, c.result);
        std::vector<int> reported;
        for (const PairAnalysisRecord& rec : g_records) {
            reported.push_back(rec.sat);
            EXPECT_EQ(rec.refSat, c.reference);
            EXPECT_EQ(rec.codes[0], 701);
            EXPECT_DOUBLE_EQ(rec.time, 345600.0);
            int is = -1, ir = -1;
            for (size_t i = 0; i < c.slots.size(); ++i) {
                if (c.slots[i].sat == rec.sat) is = int(i);
                if (c.slots[i].sat == rec.refSat) ir = int(i);
            }
            ASSERT_GE(is, 0);
            ASSERT_GE(ir, 0);
            // An arc keeps a carrier's code only together with its phase.
            const bool bothPhases = c.slots[size_t(is)].phase0 && c.slots[size_t(ir)].phase0;
            EXPECT_NEAR(rec.values[0], bothPhases ? 0.5 * (is - ir) : 0.0, 1e-6);
            EXPECT_NEAR(rec.values[3], bothPhases ? 0.125 * (is - ir) : 0.0, 1e-6);
        }
        EXPECT_EQ(reported, c.reported);
    }
}

TEST(TwoEpochAnalysis, BadCallsAreRefusedWithTheirCodes)
{
    std::unique_ptr<tagSOLVEINFO> info = Settings(0x80808080u, 15.0, 0);
    auto epoch = std::make_unique<tag_StaticEpoch>();
    std::memset(epoch.get(), 0, sizeof *epoch);
    {
        CBasaltdll none;
        EXPECT_EQ(none.AnalyseTwoEpoch(12, epoch.get(), epoch.get()), 0);   // no baseline
    }
    CBasaltdll dll;
    ASSERT_TRUE(dll.CreateBaseline(nullptr, info.get(), nullptr));
    struct Case {
        const char* name;
        uint16_t type;
        bool nullBase, nullRover;
        double time;
        int32_t satCount;
        uint16_t sat;
        int expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"solution type", 11, false, false, 100.0, 0, 0, -1},
        {"null base", 12, true, false, 100.0, 0, 0, -1},
        {"null rover", 12, false, true, 100.0, 0, 0, -1},
        {"time before the week", 12, false, false, -0.5, 0, 0, -1},
        {"time after the week", 12, false, false, 604800.5, 0, 0, -1},
        {"time not a number", 12, false, false, nan, 0, 0, -1},
        {"negative satellite count", 12, false, false, 100.0, -7, 401, 0},
        {"satellite count beyond the slots", 12, false, false, 100.0, 100000, 401, 0},
        {"index beyond the satellite range", 12, false, false, 100.0, 1, 900, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(epoch.get(), 0, sizeof *epoch);
        epoch->secondOfWeek = c.time;
        epoch->satCount = c.satCount;
        for (int i = 0; i < 60; ++i) {
            epoch->satIndex[i] = c.sat;
            epoch->codeM[1][i] = 2.0e7;
            epoch->phaseCycles[1][i] = 1.0e8;   // second carrier only: never an analysed epoch
        }
        epoch->phaseCycles[0][0] = c.sat == 900 ? 1.0e8 : 0.0;
        EXPECT_EQ(dll.AnalyseTwoEpoch(c.type, c.nullBase ? nullptr : epoch.get(),
                                      c.nullRover ? nullptr : epoch.get()),
                  c.expected);
    }
}

TEST(TwoEpochAnalysis, NoEpochIsTakenAtTheEpochLimit)
{
    std::unique_ptr<tagSOLVEINFO> info = Settings(0x80808080u, 15.0, 0);
    info->maxEpochs = 0;
    std::unique_ptr<XVectorSolve> s(XVectorSolve::Create(*info, nullptr));
    auto b = std::make_unique<tag_StaticEpoch>();
    auto r = std::make_unique<tag_StaticEpoch>();
    Fill(*b, {{401, 30, true, true}, {402, 45, true, true}}, 100.0, false);
    Fill(*r, {{401, 30, true, true}, {402, 45, true, true}}, 100.0, true);
    CallbackScope scope;
    EXPECT_EQ(s->AnalyseEpochPair(12, b.get(), r.get()), 0);
    EXPECT_EQ(s->storedEpochs, 0);
    EXPECT_TRUE(g_records.empty());
}

}  // namespace
}  // namespace basalt
