// Synthetic dual-frequency arcs: code multipath of a known sinusoid, an
// injected L1 slip, and the noise window around it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Satellites.h"
#include "obsio/ObsFile.h"
#include "obsio/ObsFileServices.h"
#include "tools/quality/ObsQualityStats.h"

namespace {

constexpr double kC = 299792458.0;
constexpr double kPi = 3.141592653589793;
constexpr int kEpochs = 200;
constexpr double kStart = 3600.0;

class KeepAll : public QualityCheckContext {
public:
    bool IsCancelled() const override { return false; }
    void SetProgress(int) override {}
    bool IsExcluded(int) const override { return false; }
};

// Satellite `sat` at epoch i: a slowly changing range, a constant L1
// ambiguity (so the ionospheric residual is not zero), code multipath of
// amplitude `a` and period `period` epochs on P1, and `slipCycles` added to
// L1 from epoch `slipAt` on.
struct Arc {
    int sat;
    double a;
    int period;
    int slipAt = -1;
    double slipCycles = 0.0;

    void At(int i, double p[2], double l[2]) const {
        const double f1 = GetFrequencyBand1(sat), f2 = GetFrequencyBand2(sat);
        const double range = 2.2e7 + 150.0 * i + sat * 1000.0;
        p[0] = range + a * std::sin(2 * kPi * i / period);
        p[1] = range;
        l[0] = range * f1 / kC + 1000.0 + (slipAt >= 0 && i >= slipAt ? slipCycles : 0.0);
        l[1] = range * f2 / kC;
    }
};

tag_StaticEpoch Epoch(const std::vector<Arc>& arcs, int i) {
    tag_StaticEpoch e;
    std::memset(&e, 0, sizeof e);
    e.secondOfWeek = kStart + i;
    for (const Arc& arc : arcs) {
        const int k = e.satCount++;
        double p[2], l[2];
        arc.At(i, p, l);
        e.satIndex[k] = static_cast<uint16_t>(arc.sat);
        for (int j = 0; j < 2; ++j) {
            e.codeM[j][k] = p[j];
            e.phaseCycles[j][k] = l[j];
            e.cn0DbHz[j][k] = 45;
        }
    }
    return e;
}

// A file whose satellites carry the arcs as analysed observations.
std::unique_ptr<CObsFile> FileOf(const std::vector<Arc>& arcs) {
    auto file = std::make_unique<CObsFile>();
    int b1 = 0, b2 = 0, b3 = 0;
    const tag_StaticEpoch first = Epoch(arcs, 0);
    file->GetSatelliteList().AddEpoch(first, 1.0, b1, b2, b3);
    for (int s = 0; s < file->GetSatelliteCount(); ++s) {
        CSatellite* sat = file->GetSatellite(s);
        const Arc* arc = nullptr;
        for (const Arc& a : arcs)
            if (a.sat == sat->GetId()) arc = &a;
        std::vector<SatellitePhase>& phases = sat->PhaseRecords();
        phases.clear();
        for (int i = 0; i < kEpochs; ++i) {
            SatellitePhase e{};
            e.time = static_cast<uint32_t>(kStart + i);
            double p[2], l[2];
            arc->At(i, p, l);
            e.pseudorange[0] = p[0];
            e.pseudorange[1] = p[1];
            e.phase[0] = l[0];
            e.phase[1] = l[1];
            e.used = 1;
            phases.push_back(e);
        }
    }
    return file;
}

TEST(ObsQualityMultipath, SinusoidGivesTwoAOverPi) {
    for (const double a : {0.3, 1.0}) {
        SCOPED_TRACE(a);
        const std::vector<Arc> arcs = {{5, a, 10}, {12, a, 10}};
        auto file = FileOf(arcs);
        ObsQualityStats stats;
        KeepAll keep;
        stats.ComputeMultipathStats(*file, keep);
        const GroupQualityStats& gps = stats.GetGroup(kQualityGps);
        EXPECT_EQ(gps.slips, 0);
        EXPECT_GT(gps.samples, 100);
        EXPECT_NEAR(gps.mp1, 2 * a / kPi, 0.03 * a);
        EXPECT_NEAR(stats.GetSatellite(5).mp1, 2 * a / kPi, 0.03 * a);
        EXPECT_LT(gps.mp2, 1e-6);  // P2 carries none
    }
}

TEST(ObsQualityMultipath, InjectedL1SlipIsOneSlipAndLeavesTheNoiseWindow) {
    const int k = 120;
    const std::vector<Arc> arcs = {{5, 0.5, 10, k, 10.0}, {12, 0.5, 10}};
    auto file = FileOf(arcs);
    ObsQualityStats stats;
    KeepAll keep;
    stats.ComputeMultipathStats(*file, keep);
    EXPECT_EQ(stats.GetGroup(kQualityGps).slips, 1);
    EXPECT_EQ(stats.GetSatellite(5).slips, 1);
    ASSERT_EQ(stats.GetSlipEpochs().size(), 1u);
    EXPECT_EQ(*stats.GetSlipEpochs().begin(), static_cast<int>(kStart) + k);

    for (int i = 0; i < kEpochs; ++i) {
        const bool used = stats.AddNoiseEpoch(Epoch(arcs, i));
        if (i == k || i == k + 1) {
            EXPECT_FALSE(used) << i;
            EXPECT_EQ(stats.GetNoiseWindowSize(), 0) << i;
        } else {
            EXPECT_TRUE(used) << i;
        }
    }
    // The window refills from k + 2: three more epochs before a sample.
    stats.FinishNoise();
    EXPECT_EQ(stats.GetNoiseSamples(5, 0), (k - 3) + (kEpochs - (k + 2) - 3));
    EXPECT_GT(stats.GetCodeNoise(kSysGps, 0), 0.0);
}

// The noise window wants even spacing, the same satellites and at least two
// satellites of a system with code and phase of the signal.
TEST(ObsQualityNoise, WindowRules) {
    const std::vector<Arc> two = {{5, 0.5, 10}, {12, 0.5, 10}};
    struct Case {
        const char* what;
        std::vector<int> epochs;
        std::vector<Arc> arcs;
        int samples;
    };
    const std::vector<Case> cases = {
        {"even", {0, 1, 2, 3, 4}, two, 2},
        {"uneven 1 1 2", {0, 1, 2, 4}, two, 0},
        {"one satellite", {0, 1, 2, 3}, {{5, 0.5, 10}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObsQualityStats stats;
        for (int i : c.epochs) stats.AddNoiseEpoch(Epoch(c.arcs, i));
        EXPECT_EQ(stats.GetNoiseSamples(5, 0), c.samples);
    }
    // A change of the satellite set gives no sample.
    ObsQualityStats stats;
    const std::vector<Arc> three = {{5, 0.5, 10}, {12, 0.5, 10}, {20, 0.5, 10}};
    stats.AddNoiseEpoch(Epoch(two, 0));
    stats.AddNoiseEpoch(Epoch(two, 1));
    stats.AddNoiseEpoch(Epoch(three, 2));
    stats.AddNoiseEpoch(Epoch(two, 3));
    EXPECT_EQ(stats.GetNoiseSamples(5, 0), 0);
    // Satellites of the further set take no part at all.
    ObsQualityStats further;
    EXPECT_FALSE(further.AddNoiseEpoch(Epoch({{401, 0.5, 10}, {402, 0.5, 10}}, 0)));
}

}  // namespace
