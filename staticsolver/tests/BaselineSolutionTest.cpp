// A whole static baseline through the exported calls: the real GEONET
// 3040 -> 0759 pair (3.3 km, GPS L1/L2) solved to a fixed answer and held
// against RTKLIB's fixed solution of the same data; and the fixing passes
// on that baseline for each processing mode they treat differently.
#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "DdBaselineSupport.h"
#include "SolverCallback.h"
#include "XVectorSolve.h"

namespace basalt {
namespace {

using ddtest::Distance;
using ddtest::kBase;
using ddtest::kPeer;

// What the caller sees through the callback.
struct Seen {
    std::vector<int> statuses;
    std::vector<int> errors;
    int released = 0;
    std::unique_ptr<tag_BaselineReport> last = std::make_unique<tag_BaselineReport>();
};

int Record(void* owner, int kind, uintptr_t a, uintptr_t b)
{
    if (!owner) return 0;   // a solver of another test
    Seen& seen = *static_cast<Seen*>(owner);
    if (kind == 1) ++seen.released;
    if (kind == 2) seen.errors.push_back(int(intptr_t(a)));
    if (kind == 3 && a == 50300) {
        std::memcpy(seen.last.get(), reinterpret_cast<const tag_BaselineReport*>(b), sizeof(tag_BaselineReport));
        seen.statuses.push_back(seen.last->statusCode);
    }
    return 0;
}

std::unique_ptr<tagSOLVEINFO> Settings()
{
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    info->systemMask = 0x80808080u;
    info->maxEpochs = 400;
    info->minEpochs = 5;
    info->leapSeconds = 18;
    info->bdsTimeOffsetS = 14.0;
    info->elevationCutoffRad = 15.0 * ddtest::kDeg;
    info->base.frequencyClass = 2;
    info->rover.frequencyClass = 2;
    // The published rover mark, 6 cm from the answer, as a surveyor would start.
    const double rover[3] = {-3976219.1454, 3382371.6073, 3652511.1964};
    std::memcpy(info->base.markerXyzM, kBase, sizeof kBase);
    std::memcpy(info->rover.markerXyzM, rover, sizeof rover);
    return info;
}

TEST(BaselineSolution, GeonetPairSolvesToRtklibsFixedAnswer)
{
    DD_REQUIRE_GEONET();
    const auto dir = vtest::TestDataFile("static/geonet_0759_3040_2005");
    auto info = Settings();
    Seen seen;
    CBasaltdll dll;
    ASSERT_TRUE(dll.CreateBaseline(&seen, info.get(), &Record));
    // The callback is process-wide; it must not outlive `seen`.
    struct Unhook {
        ~Unhook() { SetSolveCallback(nullptr); }
    } unhook;
    ASSERT_EQ(dll.SolveBaseline(1, nullptr), 0);
    for (const auto& e : vtest::ReadNav(dir / "30400920.05n", 13).broadcast) dll.AddEphemeris(&e);
    auto base = vtest::ReadObs(dir / "30400920.05o");
    auto rover = vtest::ReadObs(dir / "07590920.05o");
    for (size_t k = 0; k < base.epochs.size() && k < rover.epochs.size(); ++k)
        dll.AddEpoch(11, base.epochs[k].get(), rover.epochs[k].get());
    ASSERT_EQ(dll.SolveBaseline(11, nullptr), 0);

    EXPECT_TRUE(seen.errors.empty());
    EXPECT_EQ(seen.released, 1);
    // Solution start, screening, float pass, fixed pass, final message.
    EXPECT_EQ(seen.statuses, (std::vector<int>{30300, 30500, 30600, 30700, 30300}));
    EXPECT_EQ(seen.last->errorCode, 0);

    // A float row followed by the fixed row.
    tag_ServerResult rows[3] = {};
    ASSERT_EQ(dll.GetResult(0, &rows[0]), 1);
    ASSERT_EQ(dll.GetResult(1, &rows[1]), 1);
    EXPECT_EQ(dll.GetResult(2, &rows[2]), 0);
    EXPECT_EQ(rows[0].solutionType, 3);
    EXPECT_EQ(rows[0].ratioX10, -10);
    const tag_ServerResult& fixed = rows[1];
    EXPECT_EQ(fixed.solutionType, 5);
    EXPECT_GT(fixed.ratioX10, 20);
    const double solved[3] = {kBase[0] + fixed.dXyzM[0], kBase[1] + fixed.dXyzM[1], kBase[2] + fixed.dXyzM[2]};
    EXPECT_LT(Distance(solved, kPeer), 0.02);
    EXPECT_LT(fixed.rmsM, 0.01);
    EXPECT_LE(fixed.rejectedPct, 5);
    // The rover's geodetic position agrees with GeographicLib's of the answer.
    double lat = 0, lon = 0, h = 0;
    GeographicLib::Geocentric::WGS84().Reverse(solved[0], solved[1], solved[2], lat, lon, h);
    EXPECT_NEAR(fixed.roverLatRad, lat * ddtest::kDeg, 1e-9);
    EXPECT_NEAR(fixed.roverLonRad, lon * ddtest::kDeg, 1e-9);
    EXPECT_NEAR(fixed.roverHeightM, h, 1e-3);
    for (const tag_ServerResult& r : rows)
        for (double v : {r.roverLatRad, r.rmsM, r.dXyzM[0], r.varXyz[0], r.covXY}) EXPECT_FALSE(std::isnan(v));

    // Residuals and the per-epoch positions, with their counts in the report.
    EXPECT_GE(dll.GetResidualAbstract(0), 4);
    tag_ServerResidual residual{};
    EXPECT_EQ(dll.GetResidual(0, &residual), 1);
    tag_ServerPosition pos{};
    int positions = 0;
    while (dll.GetPositionError(positions, &pos) == 1) {
        EXPECT_FALSE(std::isnan(pos.rmsM));
        ++positions;
    }
    EXPECT_GE(positions, 100);
    EXPECT_EQ(seen.last->seriesAccepted + seen.last->seriesRejected, positions);
    EXPECT_GE(seen.last->seriesAccepted, positions * 9 / 10);
    EXPECT_EQ(seen.last->gloBias, 0.0);
}

}  // namespace
}  // namespace basalt
