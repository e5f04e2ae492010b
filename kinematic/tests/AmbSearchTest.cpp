// The integer search of engine A's float ambiguities: which states a
// search takes, the mode it runs in, when the geometry refuses it, the
// wide-lane cross-check and the report it writes.
#include "FixCheckScene.h"

#include "ambiguity/AmbSearchResult.h"
#include "engine/ObsKindName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using kinra::AmbSearchResult;
using kinra::CRtkEngine;
using kinra::RtkSatState;
using ktest::FixCheckScene;

constexpr double kT = FixCheckScene::kT;

// Offsets (cycles) of the float states from the true integers.
struct Offsets {
    double l1 = 0.04;
    double wide = -0.03;
};

// A float filter over n GPS satellites (the first the reference): one L1
// and one wide-lane state per satellite, tracked for 30 s, at the true
// double differences plus the given offsets (cycles), each with a
// variance of 0.0004 cycles².
struct SearchRig {
    FixCheckScene scene;
    int ref = 0;
    std::vector<int> sats;
    std::vector<double> values;
    AmbSearchResult result;
    int rotation = 0;

    explicit SearchRig(int n = 8, Offsets offset = Offsets(), int type = 5, double floatSeconds = 30.0)
    {
        scene.AddGpsSky(n);
        CRtkEngine& e = scene.engine;
        ref = e.BuilderOfSystem(0)->GetRefIndex();
        e.InitKalman(kT - floatSeconds, 1000, 20, 0);
        kinra::CRtkKalman& k = e.GetKalman();
        const RtkSatState& r = *e.FindSatState(ref);
        for (int i = 1; i <= n; ++i) {
            if (i == ref)
                continue;
            RtkSatState& s = *e.FindSatState(i);
            s.l1AmbValid = s.wlAmbValid = 0;
            k.AddAmbState(i, 5, kT, s.ambL1 - r.ambL1 + offset.l1, 30, 45, 0);
            k.AddAmbState(i, 6, kT, s.ambWL - r.ambWL + offset.wide, 30, 45, 0);
            k.SetAmbStartTime(i, 5, kT - 30.0);
            k.SetAmbStartTime(i, 6, kT - 30.0);
            sats.push_back(i);
        }
        kinra::CDMatrix& q = k.GetCovariance();
        const int first = k.FirstAmbIndex();
        for (int i = first; i < k.GetStateCount(); ++i)
            q.At(i, i) = 0.0004;
        k.CountUpdate();
        k.CountUpdate();
        k.SetStartTime(kT - floatSeconds);
        k.SetLastTime(kT);
        e.SetSolutionType(type);
        values.assign(CStateListCapacity(), 1e99);
    }

    static int CStateListCapacity() { return kinra::CStateList::kCapacity; }

    // The search of the epoch at t: every state was read at t.
    int Resolve(double t = kT)
    {
        kinra::CRtkKalman& k = scene.engine.GetKalman();
        for (int i = 0; i < k.AmbList().Count(); ++i)
            k.GetAmbEstimate(t, i, 0);
        k.SetLastTime(t);
        scene.ClearLog();
        result.Reset(0.0);
        return scene.engine.ResolveAmbs(0, 0, 1, t, scene.engine.SatMarks(), &rotation, &result, values.data());
    }

    bool Logged(const std::string& text) const { return scene.Log().find(text) != std::string::npos; }

    // The value handed back for a satellite's state of the kind.
    double ValueOf(int sat, int kind) const
    {
        const kinra::CStateList& ambs = scene.engine.GetKalman().AmbList();
        for (int i = 0; i < ambs.Count(); ++i) {
            if (ambs.GetAt(i).sat == sat && ambs.GetAt(i).kind == kind)
                return values[i];
        }
        return 1e99;
    }
};

// Float epochs, case by case: what the selection leaves and whether the
// search may run on it.
TEST(AmbSearch, AFloatSearchNeedsFiveSettledHighIntegersOfOneKind)
{
    const struct {
        const char* name;
        int satellites;
        int heldBack;        // satellites (from the second) with a hold count
        int lowSatellites;   // satellites (from the last) seen from 8 degrees
        bool young;          // states just created
        int answer;
        const char* line;
    } cases[] = {
        {"eight satellites", 8, 0, 0, false, 1, "Amb Resolution, N:14, Mode: 0\n"},
        {"six satellites", 6, 0, 0, false, 1, "nSatL1 5, nSatLW 5\n"},
        {"five satellites", 5, 0, 0, false, -206, "nSatL1 4, nSatLW 4\n"},
        {"three of eight held back", 8, 3, 0, false, -206, "[1]"},
        {"three of eight low", 8, 0, 3, false, -206, "[2]"},
        {"states tracked for no time", 8, 0, 0, true, -205, "[3]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SearchRig rig(c.satellites);
        kinra::CRtkKalman& k = rig.scene.engine.GetKalman();
        for (int i = 0; i < c.heldBack; ++i)
            rig.scene.engine.SatMarks()[rig.sats[i]] = 2;
        for (int i = 0; i < c.lowSatellites; ++i) {
            const int sat = rig.sats[rig.sats.size() - 1 - i];
            k.FindAmbState(sat, 5, 8);
            k.FindAmbState(sat, 6, 8);
        }
        if (c.young) {
            for (int sat : rig.sats) {
                k.SetAmbStartTime(sat, 5, kT);
                k.SetAmbStartTime(sat, 6, kT);
            }
        }
        EXPECT_EQ(rig.Resolve(), c.answer) << rig.scene.Log();
        EXPECT_TRUE(rig.Logged(c.line)) << rig.scene.Log();
        if (c.answer == 1) {
            const RtkSatState& r = *rig.scene.engine.FindSatState(rig.ref);
            for (int sat : rig.sats) {
                const RtkSatState& s = *rig.scene.engine.FindSatState(sat);
                EXPECT_EQ(rig.ValueOf(sat, 5), s.ambL1 - r.ambL1) << sat;
                EXPECT_EQ(rig.ValueOf(sat, 6), s.ambWL - r.ambWL) << sat;
            }
            // Six wide lanes and more are searched on their own as well, and
            // confirm the full search; five are too few for that.
            EXPECT_EQ(rig.result.accepted, c.satellites > 6 ? 1 : 0);
        }
    }
}

// Hold counts keep a satellite out for that many ticks of the search
// interval; then it takes part again.
TEST(AmbSearch, AHeldBackSatelliteReturnsAfterItsTicks)
{
    SearchRig rig(8);
    CRtkEngine& e = rig.scene.engine;
    const int sat = rig.sats[0];
    e.SatMarks()[sat] = 3;
    for (int tick = 1; tick <= 3; ++tick) {
        rig.Resolve(kT + tick - 1);
        EXPECT_TRUE(rig.Logged(" " + std::to_string(sat) + "[1]")) << "tick " << tick;
        e.TickSatCounters(tick);
    }
    EXPECT_EQ(rig.Resolve(kT + 3), 1);
    EXPECT_FALSE(rig.Logged("[1]"));
}

// A fixed engine lets at most four states it does not hold yet into one
// search, and a search needs five integers: seven new satellites are not
// taken at once. A search list never exceeds forty states.
TEST(AmbSearch, AFixedEngineTakesFourNewStatesAndNoListPassesForty)
{
    SearchRig fixed(8, {}, 4);
    EXPECT_EQ(fixed.Resolve(), -203);
    EXPECT_TRUE(fixed.Logged("nSatL1 2, nSatLW 2\n")) << fixed.scene.Log();

    SearchRig many(24);
    EXPECT_EQ(many.Resolve(), 1) << many.scene.Log();
    EXPECT_TRUE(many.Logged("Amb Resolution, N:40, Mode: 0\n"));
}

// First-frequency floats half a cycle off leave the full search without a
// clear answer; the wide lanes alone are clear, so their search replaces
// it: only the wide-lane integers come back.
TEST(AmbSearch, ClearWideLanesStandWhereTheFullSearchIsAmbiguous)
{
    SearchRig rig(8, {0.5, -0.03});
    EXPECT_EQ(rig.Resolve(), 1) << rig.scene.Log();
    EXPECT_EQ(rig.result.partial, 1);
    const RtkSatState& r = *rig.scene.engine.FindSatState(rig.ref);
    for (int sat : rig.sats) {
        const RtkSatState& s = *rig.scene.engine.FindSatState(sat);
        EXPECT_EQ(rig.ValueOf(sat, 5), 1e99) << sat;
        EXPECT_EQ(rig.ValueOf(sat, 6), s.ambWL - r.ambWL) << sat;
    }
}

// A float run over its time limit whose search gives nothing worth taking
// starts the filter's states again (E202); inside the limit the search is
// merely refused.
TEST(AmbSearch, AnOverlongFloatRunWithoutAnAnswerRestartsTheStates)
{
    const struct {
        const char* name;
        double floatSeconds;
        int answer;
    } cases[] = {
        {"within the limit", 30.0, -219},
        {"beyond the limit", 400.0, -202},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A Wide-Fix engine with no first frequency fixed searches the wide
        // lanes alone as a full set; half a cycle off they give no ratio.
        SearchRig rig(8, {0.04, 0.5}, 3, c.floatSeconds);
        EXPECT_EQ(rig.Resolve(), c.answer) << rig.scene.Log();
        EXPECT_TRUE(rig.Logged("Mode: 2\n"));
        EXPECT_EQ(rig.scene.engine.GetKalman().AmbList().Count() == 0, c.answer == -202);
    }
}

// The mode of each solution type: the epoch step passes modeFlag 0, so
// Float and Fix always search in mode 0.
TEST(AmbSearch, SearchModeOfEachType)
{
    const struct {
        int type;
        uint8_t resolvable, spread, modeFlag;
        int tracked, wide, l1Flagged, corrected;
        int mode;
    } cases[] = {
        {3, 1, 1, 0, 10, 0, 4, 0, 2},    // fewer than half the satellites wide-fixed
        {3, 1, 1, 0, 10, 0, 6, 6, 3},    // corrections for more than five
        {3, 1, 1, 0, 10, 0, 6, 5, 1},
        {3, 1, 0, 0, 10, 0, 6, 6, 1},    // corrections spread too thin
        {3, 0, 1, 0, 10, 0, 6, 6, 0},    // not resolvable
        {3, 0, 1, 1, 10, 0, 6, 6, 2},
        {3, 1, 1, 0, 24, 0, 12, 6, 1},   // from twelve the limit is half
        {3, 1, 1, 0, 24, 0, 12, 7, 3},
        {5, 1, 1, 0, 10, 8, 0, 8, 0},
        {5, 1, 1, 1, 10, 8, 0, 6, 13},
        {5, 1, 1, 1, 10, 8, 0, 5, 11},
        {5, 1, 0, 1, 10, 8, 0, 6, 11},
        {4, 1, 1, 0, 10, 3, 0, 0, 0},
        {4, 1, 1, 1, 10, 3, 0, 0, 1},
        {4, 1, 1, 1, 10, 4, 0, 0, 2},
        {2, 1, 1, 1, 10, 4, 6, 6, 0},
    };
    FixCheckScene scene;
    for (const auto& c : cases) {
        scene.engine.SetSolutionType(c.type);
        EXPECT_EQ(scene.engine.ChooseSearchMode(c.resolvable, c.spread, c.modeFlag, c.tracked, c.wide, c.l1Flagged,
                                                c.corrected),
                  c.mode)
            << "type " << c.type << " flagged " << c.l1Flagged << " corrected " << c.corrected;
    }
}

// The report: one line per ambiguity with the kind's name, best and second
// integer (flagged when they differ), tracked time, float value and sigma.
TEST(AmbSearch, TheReportListsEachAmbiguity)
{
    SearchRig rig(8);
    ASSERT_EQ(rig.Resolve(), 1);
    const std::string log = rig.scene.Log();
    EXPECT_NE(log.find("ObsL1, "), std::string::npos) << log;
    EXPECT_NE(log.find("ObsL2, "), std::string::npos);
    EXPECT_NE(log.find("T:     30.00;"), std::string::npos);
    EXPECT_NE(log.find("Qa: 0.020;\n"), std::string::npos);
    EXPECT_NE(log.find(", !;  T:"), std::string::npos) << "a second-best integer differs from the best";

    const struct {
        int kind;
        int size;
        const char* name;
    } names[] = {{0, 16, "ObsAuto"}, {1, 16, "ObsLW"}, {4, 16, "ObsR5"}, {5, 16, "ObsL1"}, {6, 16, "ObsL2"},
                 {7, 16, ""},        {14, 16, ""},      {-1, 16, ""},     {5, 4, "Obs"}};
    for (const auto& c : names) {
        char out[16] = "x";
        kinra::ObsKindName(c.kind, out, c.size);
        EXPECT_STREQ(out, c.name) << c.kind;
    }
}

// With twelve satellites or more besides GLONASS a float engine searches
// only the higher ones: from 30 degrees while eighteen states stand that
// high, else from 20 or 15; with fewer satellites 10 degrees will do.
TEST(AmbSearch, AFloatEngineWithManySatellitesSearchesOnlyTheHighOnes)
{
    const struct {
        const char* name;
        int satellites;
        int elev;        // of the last three satellites' states
        bool refused;    // those states marked [2]
    } cases[] = {
        {"seven satellites, three at 25 degrees", 8, 25, false},
        {"fifteen satellites, three at 25 degrees", 16, 25, true},
        {"fifteen satellites, three at 31 degrees", 16, 31, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SearchRig rig(c.satellites);
        kinra::CRtkKalman& k = rig.scene.engine.GetKalman();
        for (int i = 0; i < 3; ++i) {
            const int sat = rig.sats[rig.sats.size() - 1 - i];
            k.FindAmbState(sat, 5, static_cast<uint8_t>(c.elev));
            k.FindAmbState(sat, 6, static_cast<uint8_t>(c.elev));
        }
        EXPECT_EQ(rig.Resolve(), 1) << rig.scene.Log();
        const int low = rig.sats.back();
        EXPECT_EQ(rig.Logged(" " + std::to_string(low) + "[2]"), c.refused) << rig.scene.Log();
    }
}

}  // namespace
