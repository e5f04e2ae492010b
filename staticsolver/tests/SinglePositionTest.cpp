// Single point positions of real station epochs against published station
// coordinates and an independent per-epoch solution.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Atmosphere.h"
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

std::unique_ptr<XVectorSolve> ArlmSolver(double cutoffDeg)
{
    auto solver = Solver(cutoffDeg);
    for (const auto& e : vtest::ReadNav(vtest::TestDataFile("sp3/arlm_2015_200/arlm2000.15n"), 17).broadcast)
        solver->AddBroadcastEphemeris(e);
    return solver;
}

// The computed range rates written into the Doppler slots match the
// receiver's measured Doppler (range rate = -D1 x L1 wavelength) once the
// receiver's clock drift, common to all satellites, is removed.
TEST(SinglePosition, RangeRatesMatchTheMeasuredDoppler)
{
    const auto obsPath = vtest::TestDataFile("sp3/arlm_2015_200/arlm200b.15o");
    VTEST_REQUIRE_DATA(obsPath);
    auto solver = ArlmSolver(10.0);
    vtest::ObsFile obs = vtest::ReadObs(obsPath);
    const double lambda1 = kSpeedOfLight / 1575.42e6;
    double worst = 0.0;
    int checked = 0;
    for (size_t k = 0; k < obs.epochs.size(); k += 10) {
        tag_StaticEpoch& e = *obs.epochs[k];
        double measured[60], doppler[60];
        for (int i = 0; i < e.satCount; ++i) {
            doppler[i] = e.modelValue[0][i];
            measured[i] = -doppler[i] * lambda1;
        }
        tag_SinglePosition out;
        std::memset(&out, 0, sizeof out);
        ASSERT_EQ(solver->SinglePosition(e, out), 1);
        // The navigation file lacks two of the satellites tracked: their
        // Doppler slots keep the measurement.
        bool covered[60] = {};
        int n = 0;
        double drift = 0.0;
        for (int i = 0; i < e.satCount; ++i) {
            covered[i] = solver->orbit.Covers(e.satIndex[i], e.secondOfWeek, 17.0);
            if (!covered[i]) {
                EXPECT_EQ(e.modelValue[0][i], doppler[i]);
                continue;
            }
            drift += measured[i] - e.modelValue[0][i];
            ++n;
        }
        ASSERT_GE(n, 5);
        drift /= n;
        for (int i = 0; i < e.satCount; ++i) {
            if (!covered[i]) continue;
            worst = std::max(worst, std::fabs(measured[i] - e.modelValue[0][i] - drift));
            EXPECT_EQ(e.modelValue[1][i], e.modelValue[0][i]);   // P2 present: slot 1 gets it too
            EXPECT_EQ(e.modelValue[2][i], 0.0);                  // no third code: left alone
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
    EXPECT_LT(worst, 0.5);   // m/s
}

// Elevations and azimuths written into the epoch agree with the geometry seen
// from the station, and satellites below the cut-off are left out.
TEST(SinglePosition, CutOffAnglesAndWrittenGeometry)
{
    const auto obsPath = vtest::TestDataFile("sp3/arlm_2015_200/arlm200b.15o");
    VTEST_REQUIRE_DATA(obsPath);
    vtest::ObsFile obs = vtest::ReadObs(obsPath);
    tag_StaticEpoch low = *obs.epochs[0];
    tag_StaticEpoch high = *obs.epochs[0];
    auto all = ArlmSolver(0.0);
    auto masked = ArlmSolver(30.0);
    tag_SinglePosition a, b;
    std::memset(&a, 0, sizeof a);
    std::memset(&b, 0, sizeof b);
    ASSERT_EQ(all->SinglePosition(low, a), 1);
    ASSERT_EQ(masked->SinglePosition(high, b), 1);
    int above30 = 0, covered = 0;
    for (int i = 0; i < low.satCount; ++i) {
        if (!all->orbit.Covers(low.satIndex[i], low.secondOfWeek, 17.0)) continue;
        ++covered;
        EXPECT_EQ(low.elevationDeg[i], high.elevationDeg[i]);
        EXPECT_LT(low.azimuthDeg[i], 360);
        const ElevationAzimuthResult ea =
            all->ElevationAzimuth(low.secondOfWeek, {low.approxXyzM[0], low.approxXyzM[1], low.approxXyzM[2]},
                                  low.satIndex[i]);
        EXPECT_EQ(int(low.elevationDeg[i]), int(ea.elevation * 180.0 / 3.14159265358979323846));
        above30 += ea.elevation * 180.0 / 3.14159265358979323846 >= 30.0;
    }
    EXPECT_EQ(a.satsUsed, covered);
    EXPECT_EQ(b.satsUsed, above30);
    EXPECT_LT(b.satsUsed, a.satsUsed);
}

TEST(SinglePosition, RefusalsAndTheSmoothingInterval)
{
    const auto obsPath = vtest::TestDataFile("sp3/arlm_2015_200/arlm200b.15o");
    VTEST_REQUIRE_DATA(obsPath);
    vtest::ObsFile obs = vtest::ReadObs(obsPath);
    auto solver = ArlmSolver(0.0);
    tag_SinglePosition out;
    std::memset(&out, 0x5A, sizeof out);
    const tag_SinglePosition untouched = out;

    // Four satellites: -1, and the record is not touched.
    tag_StaticEpoch four = *obs.epochs[0];
    four.satCount = 4;
    EXPECT_EQ(solver->SinglePosition(four, out), -1);
    EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);

    // The ionosphere estimate is smoothed over ten minutes and restarts after a longer gap.
    solver->sppLastTime = -9999.0;
    tag_StaticEpoch first = *obs.epochs[0];
    ASSERT_EQ(solver->SinglePosition(first, out), 1);
    const int sat = first.satIndex[0];
    const double raw = solver->sppIonoDelay[sat];
    EXPECT_GT(raw, 0.5);
    tag_StaticEpoch next = *obs.epochs[1];   // 30 s later
    ASSERT_EQ(solver->SinglePosition(next, out), 1);
    const double smoothed = solver->sppIonoDelay[sat];
    tag_StaticEpoch again = *obs.epochs[1];
    solver->sppLastTime = again.secondOfWeek - 601.0;
    ASSERT_EQ(solver->SinglePosition(again, out), 1);
    const double restarted = solver->sppIonoDelay[sat];
    // Smoothed: 0.95 of the first value and 0.05 of the new one.
    EXPECT_NEAR(smoothed, 0.95 * raw + 0.05 * restarted, 1e-9);
    // Going back in time restarts it as well.
    tag_StaticEpoch earlier = *obs.epochs[0];
    ASSERT_EQ(solver->SinglePosition(earlier, out), 1);
    EXPECT_EQ(solver->sppIonoDelay[sat], raw);

    // Without an approximate position: no angles, no rates, no cut-off, and
    // the atmosphere options are back after the call.
    tag_StaticEpoch blind = *obs.epochs[0];
    std::memset(blind.approxXyzM, 0, sizeof blind.approxXyzM);
    std::memset(blind.elevationDeg, 0xEE, sizeof blind.elevationDeg);
    std::memset(blind.modelValue, 0, sizeof blind.modelValue);
    solver->ionoOption = 1;
    solver->tropoOption = 2;
    auto masked = ArlmSolver(80.0);
    ASSERT_EQ(masked->SinglePosition(blind, out), 1);
    int covered = 0;
    for (int i = 0; i < blind.satCount; ++i) covered += masked->orbit.Covers(blind.satIndex[i], blind.secondOfWeek, 17.0);
    EXPECT_EQ(out.satsUsed, covered);   // an 80 degree cut-off is not applied without angles
    EXPECT_LT(Distance(out.xyzM, obs.approx), 20.0);
    for (int i = 0; i < blind.satCount; ++i) {
        EXPECT_EQ(blind.elevationDeg[i], 0xEE);
        EXPECT_EQ(blind.modelValue[0][i], 0.0);
    }
    ASSERT_EQ(solver->SinglePosition(blind, out), 1);
    EXPECT_EQ(solver->ionoOption, 1);
    EXPECT_EQ(solver->tropoOption, 2);
}

TEST(SinglePosition, VisibilityCountsForTheQualityCheck)
{
    const auto obsPath = vtest::TestDataFile("sp3/arlm_2015_200/arlm200b.15o");
    VTEST_REQUIRE_DATA(obsPath);
    vtest::ObsFile obs = vtest::ReadObs(obsPath);
    auto solver = ArlmSolver(10.0);
    tag_SinglePosition out;
    std::memset(&out, 0, sizeof out);
    const tag_StaticEpoch& e = *obs.epochs[0];
    EXPECT_EQ(solver->SinglePositionForAnalyse(e, out), 1);
    EXPECT_GE(out.gpsWithOrbit, e.satCount - 2);   // the epoch's receiver tracks nearly all it can see
    EXPECT_LE(out.gpsObserved, out.gpsWithOrbit);
    EXPECT_GE(out.gpsObserved, 8);
    for (int i = 0; i < e.satCount; ++i) {
        if (out.observed[e.satIndex[i]]) {
            EXPECT_EQ(out.aboveCutoff[e.satIndex[i]], 1);
        }
    }
    EXPECT_EQ(out.gloAbove + out.galAbove + out.bdsWithOrbit, 0);
    // Counts add up over calls.
    const int16_t once = out.gpsObserved;
    solver->SinglePositionForAnalyse(e, out);
    EXPECT_EQ(out.gpsObserved, 2 * once);
}

// An epoch made from the day's multi-system broadcast orbits with a different
// receiver clock for each system: the solution finds the station and one
// clock per system present, in the order GPS, BDS, GLONASS, Galileo.
class MultiSystemEpoch : public testing::Test {
protected:
    void SetUp() override
    {
        const auto path = vtest::TestDataFile("sp3/mgex_2020_177/ESBC00DNK_R_20201770000_01D_MN.rnx.gz");
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "test data not found: " << path;
        solver = Solver(10.0);
        const vtest::NavData nav = vtest::ReadNav(path, 18);
        for (const auto& e : nav.broadcast) solver->AddBroadcastEphemeris(e);
        for (const auto& g : nav.glonass) solver->AddGlonassEphemeris(g);
    }

    // Codes of up to `perSystem[sys]` satellites of each system at `station`.
    tag_StaticEpoch Epoch(const int perSystem[4])
    {
        tag_StaticEpoch e;
        std::memset(&e, 0, sizeof e);
        e.secondOfWeek = kTime;
        e.approxXyzM[0] = station.x + 40.0;
        e.approxXyzM[1] = station.y - 25.0;
        e.approxXyzM[2] = station.z + 30.0;
        const Blh geo = XyzToBlh(station);
        int taken[4] = {};
        for (int index = 1; index <= 203 && e.satCount < 60; ++index) {
            const int sys = SystemOf(index);
            if (sys < 0 || taken[sys] >= perSystem[sys] || !solver->orbit.Covers(index, kTime, 18.0)) continue;
            if (solver->ElevationAzimuth(kTime, station, index).elevation < 15.0 * kDegToRad) continue;
            const TransmitResult t = solver->orbit.SatPosAtTransmit(index, true, kTime, station, solver->SqrtGm(), 18.0);
            if (!t.ok) continue;
            CarrierTriple f{};
            solver->carriers.CarrierOf(index, f);
            const AtmosphereResult a = AtmosphereDelays(solver->orbit, kTime, t.position, station, geo, 1, true, f.f1Hz);
            e.satIndex[e.satCount] = uint16_t(index);
            e.codeM[0][e.satCount] =
                t.range - t.clock + a.troposphereAndRelativity + a.ionosphere + kClock[sys] * kSpeedOfLight;
            ++e.satCount;
            ++taken[sys];
        }
        return e;
    }

    static constexpr double kTime = 4 * 86400.0 + 43200.0;   // 2020-06-25 12:00
    static constexpr double kClock[4] = {1e-4, 1.5e-4, 0.7e-4, 1.2e-4};   // GPS, BDS, GLONASS, Galileo
    const Xyz station = BlhToXyz({55.49 * kDegToRad, 8.45 * kDegToRad, 40.0});
    std::unique_ptr<XVectorSolve> solver;
};

TEST_F(MultiSystemEpoch, OneClockPerSystemInItsOrder)
{
    const int all[4] = {6, 4, 5, 5};
    tag_StaticEpoch e = Epoch(all);
    ASSERT_GE(e.satCount, 16);
    tag_SinglePosition out;
    std::memset(&out, 0, sizeof out);
    ASSERT_EQ(solver->SinglePosition(e, out), 1);
    const double truth[3] = {station.x, station.y, station.z};
    EXPECT_LT(Distance(out.xyzM, truth), 0.01);
    EXPECT_LT(out.sigma0M, 0.01);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(out.clockS[c], kClock[c], 1e-10) << "clock " << c;

    // Without BDS the clocks close up: GPS, GLONASS, Galileo.
    const int noBds[4] = {6, 0, 5, 5};
    e = Epoch(noBds);
    ASSERT_EQ(solver->SinglePosition(e, out), 1);
    EXPECT_NEAR(out.clockS[0], kClock[0], 1e-10);
    EXPECT_NEAR(out.clockS[1], kClock[2], 1e-10);
    EXPECT_NEAR(out.clockS[2], kClock[3], 1e-10);
}

TEST_F(MultiSystemEpoch, UnknownsAgainstObservations)
{
    tag_SinglePosition out;
    std::memset(&out, 0, sizeof out);
    // Four GPS and one BDS: five observations for five unknowns, solved with sigma 100.
    const int fiveForFive[4] = {4, 1, 0, 0};
    tag_StaticEpoch e = Epoch(fiveForFive);
    ASSERT_EQ(e.satCount, 5);
    EXPECT_EQ(solver->SinglePosition(e, out), 1);
    EXPECT_EQ(out.sigma0M, 100.0);
    // Three GPS, one BDS and one Galileo: five observations, six unknowns.
    const int fiveForSix[4] = {3, 1, 0, 1};
    e = Epoch(fiveForSix);
    ASSERT_EQ(e.satCount, 5);
    EXPECT_EQ(solver->SinglePosition(e, out), -7004);
    // Five GPS and one Galileo: five unknowns, one redundant observation.
    const int sixForFive[4] = {5, 0, 0, 1};
    e = Epoch(sixForFive);
    ASSERT_EQ(solver->SinglePosition(e, out), 1);
    EXPECT_LT(out.sigma0M, 0.01);
}

}  // namespace
}  // namespace basalt
