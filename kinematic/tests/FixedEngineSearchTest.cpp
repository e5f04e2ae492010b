// The searches of a fixed engine: its integers live outside the filter, so
// each of its search lists holds only the states it has not fixed, at most
// four of them new, while the wide compare refuses a list of fewer than
// five integers. Satellites that the first fix left out (with many
// satellites in view it takes only the high ones) must still join: a
// state searched once by the fixed engine no longer counts as new, and the
// next list takes it together with four new ones.
#include "FixCheckScene.h"

#include "ambiguity/AmbSearchResult.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kinra::CRtkEngine;
using kinra::RtkSatState;
using ktest::FixCheckScene;

constexpr double kT = FixCheckScene::kT;

// n GPS satellites (the first the reference), one L1 and one wide-lane
// state each, settled for 30 s a few hundredths of a cycle from the true
// integers, none of them held: the satellites a first fix left out.
struct LeftOut {
    FixCheckScene scene;
    int ref = 0;
    std::vector<int> sats;
    std::vector<double> values = std::vector<double>(kinra::CStateList::kCapacity, 1e99);
    kinra::AmbSearchResult result;
    int rotation = 0;

    LeftOut(int n, int type)
    {
        scene.AddGpsSky(n);
        CRtkEngine& e = scene.engine;
        ref = e.BuilderOfSystem(0)->GetRefIndex();
        e.InitKalman(kT - 30.0, 1000, 20, 0);
        kinra::CRtkKalman& k = e.GetKalman();
        const RtkSatState& r = *e.FindSatState(ref);
        for (int i = 1; i <= n; ++i) {
            if (i == ref)
                continue;
            RtkSatState& s = *e.FindSatState(i);
            s.l1AmbValid = s.wlAmbValid = 0;
            k.AddAmbState(i, 5, kT, s.ambL1 - r.ambL1 + 0.04, 30, 45, 0);
            k.AddAmbState(i, 6, kT, s.ambWL - r.ambWL - 0.03, 30, 45, 0);
            k.SetAmbStartTime(i, 5, kT - 30.0);
            k.SetAmbStartTime(i, 6, kT - 30.0);
            sats.push_back(i);
        }
        kinra::CDMatrix& q = k.GetCovariance();
        for (int i = k.FirstAmbIndex(); i < k.GetStateCount(); ++i)
            q.At(i, i) = 0.0004;
        k.CountUpdate();
        k.CountUpdate();
        k.SetStartTime(kT - 30.0);
        e.SetSolutionType(type);
    }

    int Resolve(double t)
    {
        kinra::CRtkKalman& k = scene.engine.GetKalman();
        for (int i = 0; i < k.AmbList().Count(); ++i)
            k.GetAmbEstimate(t, i, 0);
        k.SetLastTime(t);
        scene.ClearLog();
        result.Reset(0.0);
        return scene.engine.ResolveAmbs(0, 0, 1, t, scene.engine.SatMarks(), &rotation, &result, values.data());
    }

    // Satellites whose L1 and wide-lane integers came back, each the true one.
    int FixedSatellites() const
    {
        const kinra::CStateList& ambs = scene.engine.GetKalman().AmbList();
        const RtkSatState& r = *scene.engine.FindSatState(ref);
        int fixed = 0;
        for (int sat : sats) {
            const RtkSatState& s = *scene.engine.FindSatState(sat);
            int kinds = 0;
            for (int i = 0; i < ambs.Count(); ++i) {
                const kinra::StateDescriptor& d = ambs.GetAt(i);
                if (d.sat != sat || values[i] == 1e99)
                    continue;
                EXPECT_EQ(values[i], d.kind == 5 ? s.ambL1 - r.ambL1 : s.ambWL - r.ambWL) << sat;
                ++kinds;
            }
            fixed += kinds == 2 ? 1 : 0;
        }
        return fixed;
    }
};

// Seven satellites left out of a fix: the first search takes two of them
// (four new states) and is refused; the next takes those two again with
// two more, eight integers, and fixes all four.
TEST(FixedEngineSearch, SatellitesLeftOutOfTheFirstFixJoinTwoAtATime)
{
    LeftOut rig(8, 4);
    EXPECT_EQ(rig.Resolve(kT), -203) << rig.scene.Log();
    EXPECT_NE(rig.scene.Log().find("nSatL1 2, nSatLW 2\n"), std::string::npos) << rig.scene.Log();

    EXPECT_EQ(rig.Resolve(kT + 1.0), 1) << rig.scene.Log();
    EXPECT_NE(rig.scene.Log().find("nSatL1 4, nSatLW 4\n"), std::string::npos) << rig.scene.Log();
    EXPECT_EQ(rig.FixedSatellites(), 4);
}

// The float engine searches every state it does not hold, every epoch,
// however often the states were searched: a refused float search is tried
// again in full.
TEST(FixedEngineSearch, AFloatEngineSearchesItsStatesAgainEachEpoch)
{
    LeftOut rig(8, 5);
    for (int epoch = 0; epoch < 3; ++epoch) {
        SCOPED_TRACE(epoch);
        EXPECT_EQ(rig.Resolve(kT + epoch), 1) << rig.scene.Log();
        EXPECT_NE(rig.scene.Log().find("nSatL1 7, nSatLW 7\n"), std::string::npos) << rig.scene.Log();
        EXPECT_EQ(rig.FixedSatellites(), 7);
    }
}

}  // namespace
