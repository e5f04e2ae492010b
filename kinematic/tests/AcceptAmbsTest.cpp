// Taking searched integers into the satellites: which new fixes stand,
// which satellites are marked, and the solution type the epoch ends in.
#include "FixCheckScene.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kinra::CRtkEngine;
using kinra::RtkSatState;
using ktest::FixCheckScene;


struct AcceptRig {
    FixCheckScene scene;
    int ref = 0;
    std::vector<int> sats;   // every satellite but the reference
    std::vector<double> values;
    int marks[kinra::kSatTableSize] = {};

    // Eight GPS satellites, none fixed, one L1 and one wide-lane state each
    // in a float filter that started at start (s), the searched values the
    // true double differences plus the given L1 shifts.
    explicit AcceptRig(const std::vector<double>& l1Shift, double startS = FixCheckScene::kT - 30.0,
                       bool withValues = true)
    {
        scene.AddGpsSky(8);
        CRtkEngine& e = scene.engine;
        ref = e.BuilderOfSystem(0)->GetRefIndex();
        e.InitKalman(startS, 1000, 20, 0);
        const RtkSatState& r = *e.FindSatState(ref);
        for (int i = 1; i <= 8; ++i) {
            if (i == ref)
                continue;
            RtkSatState& s = *e.FindSatState(i);
            const double l1 = s.ambL1 - r.ambL1;
            const double wide = s.ambWL - r.ambWL;
            s.l1AmbValid = s.wlAmbValid = 0;
            const double shift = sats.size() < l1Shift.size() ? l1Shift[sats.size()] : 0.0;
            e.GetKalman().AddAmbState(i, 5, FixCheckScene::kT, l1, 30, 45, 0);
            e.GetKalman().AddAmbState(i, 6, FixCheckScene::kT, wide, 30, 45, 0);
            values.push_back(withValues ? l1 + shift : 1e99);
            values.push_back(withValues ? wide : 1e99);
            sats.push_back(i);
        }
        e.SetSolutionType(5);
    }

    int Accept(int typeBefore = 5) { return scene.engine.AcceptAmbs(0, 0, 0, typeBefore, values.data(), marks); }

    int L1Held() const
    {
        int n = 0;
        for (int i : sats)
            n += scene.engine.FindSatState(i)->l1AmbValid != 0 ? 1 : 0;
        return n;
    }

    int Marked() const
    {
        int n = 0;
        for (int i : sats)
            n += marks[i] == 3 ? 1 : 0;
        return n;
    }
};

// A Float epoch whose search gave seven satellites' integers: true ones
// make it Fix; integers a cycle off on L1 imply an ionosphere a 1 km
// baseline cannot have, so those satellites are marked and unfixed; when
// their misfits lift the set's ionosphere rms over the limit (three of
// seven) or they outnumber the good ones, the whole epoch's fixes go.
TEST(AcceptAmbs, NewFixesStandOrFallOnTheirIonosphere)
{
    const struct {
        const char* name;
        std::vector<double> l1Shift;
        int type;
        int held;
        int marked;
    } cases[] = {
        {"true integers", {}, 4, 7, 0},
        {"two L1 integers a cycle off", {1, -1}, 4, 5, 2},
        {"three L1 integers a cycle off", {0, 0, 0, 0, 1, 1, 1}, 5, 0, 3},
        {"four L1 integers a cycle off", {1, 1, 1, 1}, 5, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AcceptRig rig(c.l1Shift);
        EXPECT_EQ(rig.Accept(), 1);
        EXPECT_EQ(rig.scene.engine.GetSolutionType(), c.type) << rig.scene.Log();
        EXPECT_EQ(rig.L1Held(), c.held);
        EXPECT_EQ(rig.Marked(), c.marked);
    }
}

// No integer came out of the search: inside the float time limit the
// epoch stays Float with nothing fixed; a float run beyond the limit
// (320 s on a 1 km baseline) is ended and the engine drops to Diff.
TEST(AcceptAmbs, AFloatRunThatOverranItsTimeIsEnded)
{
    const struct {
        const char* name;
        double floatSeconds;
        int answer;
        int type;
    } cases[] = {
        {"within the limit", 300.0, 1, 5},
        {"beyond the limit", 330.0, -2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AcceptRig rig({}, FixCheckScene::kT - c.floatSeconds, false);
        EXPECT_EQ(rig.Accept(), c.answer);
        EXPECT_EQ(rig.scene.engine.GetSolutionType(), c.type);
        EXPECT_EQ(rig.L1Held(), 0);
        EXPECT_EQ(rig.scene.Log().find("Float time is overflow") != std::string::npos, c.answer == -2);
    }
}

// A Fix engine whose filter sits at the truth takes a rising satellite's
// integers only when they fit its carriers there. Seventy-seven L1 and
// sixty second-frequency cycles are the same length on both carriers, so the
// ionosphere the pair implies does not move: only the carrier residual
// shows them.
TEST(AcceptAmbs, AFixedEngineTestsNewIntegersAgainstItsCarriers)
{
    const struct {
        const char* name;
        double l1Shift;
        double wideShift;
        bool taken;
    } cases[] = {
        {"true integers", 0.0, 0.0, true},
        {"seventy-seven and sixty cycles off", 77.0, 17.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AcceptRig rig({});
        CRtkEngine& e = rig.scene.engine;
        const kinra::Vec3 truth = rig.scene.Truth();
        const kinra::Vec3 base = e.GetBasePos();
        kinra::CDVector& x = e.GetKalman().GetStates();
        x[0] = truth.x - base.x;
        x[1] = truth.y - base.y;
        x[2] = truth.z - base.z;
        // Every satellite but the last is held; the last one rises.
        for (size_t k = 0; k + 1 < rig.sats.size(); ++k) {
            RtkSatState& s = *e.FindSatState(rig.sats[k]);
            s.ambL1 = rig.values[2 * k];
            s.ambWL = rig.values[2 * k + 1];
            s.l1AmbValid = s.wlAmbValid = 1;
        }
        rig.values[rig.values.size() - 2] += c.l1Shift;
        rig.values[rig.values.size() - 1] += c.wideShift;
        e.SetSolutionType(4);
        EXPECT_EQ(rig.Accept(4), 1);
        const RtkSatState& rising = *e.FindSatState(rig.sats.back());
        EXPECT_EQ(rising.l1AmbValid != 0, c.taken) << rig.scene.Log();
        EXPECT_EQ(rig.marks[rig.sats.back()] == 3, !c.taken);
        EXPECT_EQ(e.GetSolutionType(), 4);
    }
}

}  // namespace
