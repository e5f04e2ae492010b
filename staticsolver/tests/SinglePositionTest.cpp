// Single point positions of real station epochs against published station
// coordinates and an independent per-epoch solution.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "Basaltdll.h"
#include "XVectorSolve.h"
#include "platform/testing/TestData.h"
#include "support/NavReader.h"
#include "support/ObsReader.h"
#include "support/Sp3Reader.h"
#include "support/TextFile.h"

namespace basalt {
namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

std::unique_ptr<XVectorSolve> Solver(double cutoffDeg)
{
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    info->systemMask = 0x80808080u;
    info->bdsTimeOffsetS = 14.0;
    info->elevationCutoffRad = cutoffDeg * kDegToRad;
    return std::unique_ptr<XVectorSolve>(XVectorSolve::Create(*info, nullptr));
}

double Distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

struct Summary {
    int solved = 0;
    double worst = 0.0;
    double mean[3] = {};
};

// Solves every epoch of `obs`; distances to `truth`.
Summary SolveAll(XVectorSolve& solver, vtest::ObsFile& obs, const double* truth)
{
    Summary s;
    for (auto& e : obs.epochs) {
        tag_SinglePosition out;
        std::memset(&out, 0, sizeof out);
        if (solver.SinglePosition(*e, out) != 1) continue;
        ++s.solved;
        s.worst = std::max(s.worst, Distance(out.xyzM, truth));
        for (int k = 0; k < 3; ++k) s.mean[k] += out.xyzM[k];
        EXPECT_GE(out.satsUsed, 5);
        EXPECT_LE(out.satsUsed, e->satCount);
    }
    for (double& m : s.mean) m /= s.solved;
    return s;
}

// GEONET station 0759, an hour of dual-frequency code (C1, P2) with
// broadcast orbits. The code of this receiver puts its single-point solutions
// about 4 m above the station; RTKLIB's own (rnx2rtkp 2.4.3, single mode,
// dual-frequency ionosphere, Saastamoinen, 10 degree mask, GPS) epochs of the
// same hour average to -3976220.623, 3382374.038, 3652514.189.
TEST(SinglePosition, GeonetStationAgreesWithPublishedAndPeerSolutions)
{
    const auto obsPath = vtest::TestDataFile("static/geonet_0759_3040_2005/07590920.05o");
    const auto navPath = vtest::TestDataFile("static/geonet_0759_3040_2005/07590920.05n");
    VTEST_REQUIRE_DATA(obsPath);
    VTEST_REQUIRE_DATA(navPath);
    auto solver = Solver(10.0);
    for (const auto& e : vtest::ReadNav(navPath, 13).broadcast) solver->AddBroadcastEphemeris(e);
    vtest::ObsFile obs = vtest::ReadObs(obsPath);
    ASSERT_EQ(obs.epochs.size(), 120u);
    const double published[3] = {-3976219.1454, 3382371.6073, 3652511.1964};
    const double peerMean[3] = {-3976220.623, 3382374.038, 3652514.189};
    const Summary s = SolveAll(*solver, obs, published);
    EXPECT_EQ(s.solved, 120);
    EXPECT_LT(s.worst, 10.0);
    EXPECT_LT(Distance(s.mean, published), 5.0);
    EXPECT_LT(Distance(s.mean, peerMean), 1.5);
}

// ARL1, an hour of P1/P2 code, epoch by epoch against GNSSTk PRSolve's
// solutions of the same epochs (made with the SP3 orbits and clocks of that
// day). Our solutions use either that SP3 (5-minute epochs sent as 15-minute
// blocks) or the day's broadcast ephemerides. PRSolve's own epochs scatter by
// a few metres (up to 10 m once), so single epochs are held to its weighted
// mean and the average difference to its epochs.
struct PeerCase {
    const char* name;
    bool precise;
    double epochLimit;  // m, any epoch from PRSolve's weighted mean
    double meanLimit;   // m, average of our epoch minus PRSolve's epoch
};

class ArlmPeer : public testing::TestWithParam<PeerCase> {};

TEST_P(ArlmPeer, EpochsFollowThePeerSolution)
{
    const auto obsPath = vtest::TestDataFile("sp3/arlm_2015_200/arlm200b.15o");
    const auto sp3Path = vtest::TestDataFile("sp3/arlm_2015_200/test_input_sp3_nav_2015_200.sp3");
    const auto navPath = vtest::TestDataFile("sp3/arlm_2015_200/arlm2000.15n");
    const auto logPath = vtest::TestDataFile("sp3/arlm_2015_200/PRSolve_Rinexout.log");
    for (const auto& p : {obsPath, sp3Path, navPath, logPath}) VTEST_REQUIRE_DATA(p);

    std::map<long, std::array<double, 3>> peer;   // by millisecond of week
    for (const std::string& l : vtest::ReadLines(logPath)) {
        int week = 0;
        double sow = 0, x = 0, y = 0, z = 0;
        if (std::sscanf(l.c_str(), "RPF GPS:12:WC NAV %d %lf %lf %lf %lf", &week, &sow, &x, &y, &z) == 5)
            peer[std::lround(sow * 1000.0)] = {x, y, z};
    }
    ASSERT_EQ(peer.size(), 120u);
    const double peerWeightedMean[3] = {-740290.5139, -5457071.6954, 3207245.7728};

    auto solver = Solver(0.0);
    if (GetParam().precise) {
        const auto sp3 = vtest::ReadSp3(sp3Path);
        const auto list = vtest::Sp3SatelliteList(sp3);
        for (int b = 0; b < 96; ++b) {
            const auto block = vtest::ToBlock(sp3[size_t(b) * 3], list);
            ASSERT_EQ(solver->SendEpochOrbit(b, uint16_t(list.size()), list.data(), block.get()), 1);
        }
    } else {
        for (const auto& e : vtest::ReadNav(navPath, 17).broadcast) solver->AddBroadcastEphemeris(e);
    }
    vtest::ObsFile obs = vtest::ReadObs(obsPath);
    int compared = 0;
    double worstToMean = 0.0, mean[3] = {};
    for (auto& e : obs.epochs) {
        tag_SinglePosition out;
        std::memset(&out, 0, sizeof out);
        ASSERT_EQ(solver->SinglePosition(*e, out), 1) << e->secondOfWeek;
        const auto it = peer.find(std::lround(e->secondOfWeek * 1000.0));
        if (it == peer.end()) continue;
        EXPECT_LT(Distance(out.xyzM, it->second.data()), 10.0) << e->secondOfWeek;
        worstToMean = std::max(worstToMean, Distance(out.xyzM, peerWeightedMean));
        for (int k = 0; k < 3; ++k) mean[k] += out.xyzM[k] - it->second[size_t(k)];
        ++compared;
    }
    ASSERT_EQ(compared, 120);
    for (double& m : mean) m /= compared;
    EXPECT_LT(worstToMean, GetParam().epochLimit);
    const double zero[3] = {};
    EXPECT_LT(Distance(mean, zero), GetParam().meanLimit);
}

INSTANTIATE_TEST_SUITE_P(OrbitSources, ArlmPeer,
                         testing::Values(PeerCase{"precise", true, 5.0, 0.6},
                                         PeerCase{"broadcast", false, 8.0, 1.5}),
                         [](const testing::TestParamInfo<PeerCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace basalt
