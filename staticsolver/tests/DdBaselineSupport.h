// A real 3.3 km static baseline (GEONET 3040 -> 0759, 2005-04-02, 30 s, GPS
// L1/L2) taken through the epoch intake and the arc pairing as the solution
// driver does, ready for the double-difference iterations; and RTKLIB's
// fixed solution of the same pair as the oracle.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "XVectorSolve.h"
#include "platform/testing/TestData.h"
#include "support/NavReader.h"
#include "support/ObsReader.h"

namespace basalt::ddtest {

constexpr double kBase[3] = {-3978241.958, 3382840.234, 3649900.853};   // 3040, fixed
// rnx2rtkp -p 3 -f 2 -m 15 -sys G (reference/rnx2rtkp_static_ecef.pos, ratio 680).
constexpr double kPeer[3] = {-3976219.1880, 3382371.6059, 3652511.1427};
constexpr double kDeg = 0.017453292519943295;

inline double Distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

#define DD_REQUIRE_GEONET() VTEST_REQUIRE_DATA(vtest::TestDataFile("static/geonet_0759_3040_2005/07590920.05o"))

/// A solver for the pair (400 epochs at most, a 15 degree mask, processing
/// `mode`) holding 3040's broadcast ephemerides, its epoch table allocated
/// and its intake counters cleared.
inline std::unique_ptr<XVectorSolve> NewPairSolver(int mode = 1, int tropoOption = 0)
{
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    info->systemMask = 0x80808080u;
    info->maxEpochs = 400;
    info->minEpochs = 5;
    info->bdsTimeOffsetS = 14.0;
    info->elevationCutoffRad = 15.0 * kDeg;
    info->processingMode = mode;
    info->tropoOption = tropoOption;
    std::unique_ptr<XVectorSolve> s(XVectorSolve::Create(*info, nullptr));
    const auto nav = vtest::TestDataFile("static/geonet_0759_3040_2005/30400920.05n");
    for (const auto& e : vtest::ReadNav(nav, 13).broadcast) s->AddBroadcastEphemeris(e);
    EXPECT_TRUE(s->AllocateEpochTable(info->maxEpochs));
    s->ResetIntakeCounters();
    return s;
}

/// Every epoch pair fed, the rover at the mean code vector, arcs paired with
/// their references and pruned to the paired ones. `mode` is the processing
/// mode; `firstEpoch` and `epochCount` (every one when negative) cut a
/// window of the 30 s epochs.
inline std::unique_ptr<XVectorSolve> LoadPairedBaseline(int mode = 1, int tropoOption = 0, int firstEpoch = 0,
                                                        int epochCount = -1)
{
    const auto dir = vtest::TestDataFile("static/geonet_0759_3040_2005");
    std::unique_ptr<XVectorSolve> s = NewPairSolver(mode, tropoOption);
    vtest::ObsFile base = vtest::ReadObs(dir / "30400920.05o");
    vtest::ObsFile rover = vtest::ReadObs(dir / "07590920.05o");
    std::memcpy(s->basePosition, kBase, sizeof kBase);
    std::memcpy(s->roverPosition, rover.approx, sizeof s->roverPosition);
    for (size_t k = size_t(firstEpoch); k < base.epochs.size() && k < rover.epochs.size(); ++k) {
        if (epochCount >= 0 && k >= size_t(firstEpoch + epochCount)) break;
        s->AddEpochPair(11, base.epochs[k].get(), rover.epochs[k].get());
    }
    const int n = s->vectorCount;
    s->solutionEpochs = n;
    for (int c = 0; c < 3; ++c) s->roverPosition[c] = s->basePosition[c] + s->vectorSum[c] / n;
    s->weightScale = 3.5;
    s->report.interval = 30.0;   // as the solution driver leaves it
    for (int g = 0; g < 4; ++g) s->groups[g].PruneArcs(false, *s, n);
    s->ForEachGroupPairs(s->settings.maxEpochs);
    for (int g = 0; g < 4; ++g) s->groups[g].PruneArcs(true, *s, n);
    return s;
}

}  // namespace basalt::ddtest
