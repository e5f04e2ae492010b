// Single-frequency data in engine A: the per-system statistics mark a
// system without second-frequency carriers, and the float run of such a
// system keeps its reference and its first-frequency ambiguities from
// epoch to epoch instead of starting over.
#include "CarrierMath.h"
#include "engine/RtkEngine.h"
#include "engine/RtkSatState.h"
#include "engine/SystemDDBuilder.h"
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using kinra::CRtkEngine;
using kinra::RtkSatState;

constexpr double kT = 1000.0;
constexpr int32_t kF1 = 1575420000;
constexpr int32_t kF2 = 1227600000;
constexpr double kC = 299792458.0;

struct StatsEngine : CRtkEngine {
    void SetType(int type) { m_solutionType = type; }
    void SetStations(const kinra::Vec3& base, const kinra::Vec3& step)
    {
        m_basePos = base;
        m_stepPosition = step;
    }
    int Stat(int i) const { return m_systemStats[i]; }
};

using ktest::Sky;
constexpr const Sky (&kSky)[7] = ktest::kSevenGpsSky;

// Seven GPS satellites over an engine with a bound filter; a static rover
// 38 m from the base whose step position lies 2.7 m off.
struct Rig {
    Rig()
    {
        engine->Reset(nullptr, 0, nullptr, scratch.get());
        for (int32_t& slot : map)
            slot = -1;
        engine->SetSatIndexMap(map);
        engine->LogSink().Open(log.get(), kLogSize);
        engine->SetDynamics(2);
        base.FromBlh(35.0 * M_PI / 180.0, 135.0 * M_PI / 180.0, 50.0);
        truth = kinra::Vec3{base.x + 30.0, base.y - 20.0, base.z + 15.0};
        start = kinra::Vec3{truth.x + 2.0, truth.y - 1.5, truth.z + 1.0};
        engine->SetStations(base, start);
        for (const Sky& k : kSky) {
            double los[3];
            ktest::EngineFixture::LineOfSight(k.az, k.el, 35.0, 135.0, los);
            satPos.push_back(kinra::Vec3{base.x - 2.2e7 * los[0], base.y - 2.2e7 * los[1], base.z - 2.2e7 * los[2]});
            if (map[k.index] < 0)
                map[k.index] = nextSlot++;
            RtkSatState& s = *engine->GetOrCreateSatState(k.index);
            s.snr[0] = s.snr[1] = 45;
            s.snrWeight = 1.0;
            s.elevationDeg = static_cast<uint8_t>(k.el);
            engine->SetCarriers(k.index, kF1, kF2, 0);
            engine->BuilderOfSystem(0)->AddSat(k.index);
        }
    }

    // The observations of epoch k: codes with a decimetre-level error and
    // exact carriers with arbitrary ambiguities on the listed frequencies.
    void Observe(int k, int dualCount)
    {
        const double t = kT + k;
        const double lambda[2] = {kC / kF1, kC / kF2};
        auto dist = [](const kinra::Vec3& a, const kinra::Vec3& b) { return a.Minus(b).Norm(); };
        for (size_t i = 0; i < satPos.size(); ++i) {
            RtkSatState& s = *engine->FindSatState(kSky[i].index);
            const kinra::Vec3& p = satPos[i];
            const double sdTrue = dist(p, truth) - dist(p, base);
            const double sdModel = dist(p, start) - dist(p, base);
            const double los[3] = {(start.x - p.x) / dist(p, start), (start.y - p.y) / dist(p, start),
                                   (start.z - p.z) / dist(p, start)};
            s.timed.Set(t, sdModel, 0.0, los, 1.0);
            const double codeError = 0.3 * std::sin(1.7 * k + 2.3 * static_cast<double>(i));
            for (int f = 0; f < 2; ++f) {
                const bool present = f == 0 || static_cast<int>(i) < dualCount;
                s.code[f] = present ? sdTrue + codeError : 0.0;
                s.carrier[f] = present ? sdTrue / lambda[f] + 1000.0 * static_cast<double>(i + 1) + 17.0 * f : 0.0;
                s.hasFreq[f] = present ? 1 : 0;
            }
            s.inUse = 1;
            s.updated = 1;
        }
    }

    static constexpr int kLogSize = 1 << 16;
    std::unique_ptr<double[]> scratch = std::make_unique<double[]>(90 * 90);
    std::unique_ptr<StatsEngine> engine = std::make_unique<StatsEngine>();
    std::unique_ptr<char[]> log = std::make_unique<char[]>(kLogSize);
    int32_t map[kinra::kSatTableSize];
    int nextSlot = 0;
    kinra::Vec3 base, truth, start;
    std::vector<kinra::Vec3> satPos;
};

// The statistics come from the builders' own counts, and the same pass
// keeps each builder's dual-frequency shortage flag.
TEST(SingleFrequencyStats, TheBuildersCountAndMarkASystemWithoutSecondCarriers)
{
    struct Case {
        const char* name;
        int dualCount;  // satellites of the seven with a second frequency
        int shortage;
        bool singleFrequency;
    };
    const Case cases[] = {
        {"first frequency only", 0, 1, true},
        {"two of seven with both: below three, not below 7 / 3", 2, 1, false},
        {"one of seven with both", 1, 1, true},
        {"three of seven with both", 3, 0, false},
        {"all with both frequencies", 7, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.engine->SetType(5);
        rig.engine->SetEpochTime(kT);
        rig.Observe(0, c.dualCount);
        rig.engine->ComputeSystemStats();
        EXPECT_EQ(rig.engine->BuilderOfSystem(0)->GetValue188(), c.shortage);
        EXPECT_EQ(rig.engine->IsSingleFrequency(), c.singleFrequency);
        EXPECT_EQ(rig.engine->Stat(0), 1) << "one system with satellites";
        EXPECT_EQ(rig.engine->Stat(1), 7) << "first-frequency codes";
        EXPECT_EQ(rig.engine->Stat(2), c.dualCount) << "second-frequency codes";
        EXPECT_EQ(rig.engine->Stat(4), 7) << "first-frequency code and carrier";
        EXPECT_EQ(rig.engine->Stat(5), c.dualCount) << "both frequencies";
    }
}

// A float run on first-frequency carriers alone: every epoch the
// statistics run before the solve, as in the pipeline. The reference and
// the ambiguity states of the other satellites live through the run, so
// the ambiguities keep what the epochs taught them.
TEST(SingleFrequencyFloat, TheFloatRunKeepsItsReferenceAndAmbiguities)
{
    Rig rig;
    rig.engine->InitKalman(kT - 1.0, 38, 20, 0);
    rig.engine->GetKalman().SetStartState(rig.start.Minus(rig.base), kinra::Vec3{});
    rig.engine->SetType(5);
    int firstRef = -1;
    double firstError = 0.0;
    double lastError = 0.0;
    for (int k = 0; k < 120; ++k) {
        rig.engine->SetEpochTime(kT + k);
        rig.engine->SetDataAgeMs(1000);
        rig.Observe(k, 0);
        rig.engine->ComputeSystemStats();
        uint8_t sats[16];
        int n = 0;
        for (const Sky& s : kSky)
            sats[n++] = static_cast<uint8_t>(s.index);
        int checkCount = 0;
        uint8_t checkSats[40] = {};
        double checkRms = 0.0;
        tag_RtkResult result{};
        ASSERT_EQ(rig.engine->SolveEpoch(0, n, sats, 0.5, &checkCount, checkSats, &checkRms, result), 0) << k;
        const int ref = rig.engine->BuilderOfSystem(0)->GetRefIndex();
        if (k == 0)
            firstRef = ref;
        ASSERT_GT(ref, 0) << "epoch " << k;
        EXPECT_EQ(ref, firstRef) << "epoch " << k << ": the reference stays";
        const kinra::Vec3 solved{result.positionM[0], result.positionM[1], result.positionM[2]};
        lastError = solved.Minus(rig.truth).Norm();
        if (k == 0)
            firstError = lastError;
    }
    const kinra::CStateList& ambs = rig.engine->GetKalman().AmbList();
    ASSERT_EQ(ambs.Count(), 6) << "one first-frequency ambiguity per satellite besides the reference";
    for (int i = 0; i < ambs.Count(); ++i) {
        EXPECT_EQ(ambs.GetAt(i).kind, 5);
        EXPECT_EQ(ambs.GetAt(i).startMs, static_cast<int>(kT * 1000.0)) << "satellite " << int(ambs.GetAt(i).sat)
                                                                          << " started over";
    }
    EXPECT_EQ(rig.engine->GetKalman().GetEpochCount(), 120);
    EXPECT_GT(firstError, 1.0);
    EXPECT_LT(lastError, 0.5 * firstError) << "the run learns from its epochs: " << firstError << " m, then " << lastError << " m";
}

}  // namespace
