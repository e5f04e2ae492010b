// The whole feed from a real observation file through the observation
// file object into the static solver library: ephemerides, the station
// record and epochs give single point positions near an independent
// solution, and satellite tracks that agree with the solver's own geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "Basaltdll.h"
#include "core/Angle.h"
#include "obsio/ObsFile.h"
#include "obsio/tests/ObsFileTestSupport.h"
#include "platform/testing/TestData.h"

namespace fs = std::filesystem;
using obsfile_test::NoSettings;
using obsfile_test::Opened;

namespace {

// The solver port over the library, with the defaults the program's
// wrapper gives a positioning run.
class LibraryPort : public StaticSolverPort {
public:
    void InitSolveInfo(tagSOLVEINFO* info) override {
        std::memset(info, 0, sizeof *info);
        info->systemMask = 0x80808080u;
        info->maxEpochs = 9999;
        info->sampleIntervalMs = 1000;
        info->leapSeconds = 18;
        info->bdsTimeOffsetS = 14.0;
    }
    int OpenForPositioning(tagSOLVEINFO* info) override { return dll.CreateBaseline(nullptr, info, nullptr); }
    void RemoveBaseline() override { dll.RemoveBaseline(); }
    void AddEphemeris(tag_ServerEphemeris* eph) override {
        if (eph->health == 0) dll.AddEphemeris(eph);
    }
    void AddEphemerisGLO(tag_TeshGloEphemeris*) override {}
    void SendEpochOrbit(int block, int n, const uint16_t* sats, const tagEpochOrbit* orbit) override {
        dll.SendEpochOrbit(block, static_cast<uint16_t>(n), sats, orbit);
    }
    int GetSatellitePos(int sat, int, double second, double xyz[3]) override {
        return dll.GetSatellitePos(static_cast<uint8_t>(sat), second, &xyz[0], &xyz[1], &xyz[2]);
    }
    int SinglePosition(CEpoch* epoch, tag_SinglePosition* result) override {
        epoch->Record().status64 = 0;
        return dll.SinglePosition(5, &epoch->Record(), result);
    }
    int SinglePositionForAnalyse(CEpoch* epoch, tag_SinglePosition* result) override {
        epoch->Record().status64 = 0;
        return dll.SinglePositionForAnalyse(5, &epoch->Record(), result);
    }
    CBasaltdll dll;
};

class MeanPage : public AveragingPage {
public:
    bool IsCancelled() const override { return false; }
    void SetProgress(int) override {}
    void AddEpoch(const AveragedEpoch&) override { ++solved; }
    void SetResult(const XYZ& xyz, double) override { mean = xyz; }
    int solved = 0;
    XYZ mean;
};

// The processing settings of these runs: a 10 degree elevation mask.
class MaskSettings : public SolveSettings {
public:
    void FillSolveInfo(tagSOLVEINFO* info, int) const override { info->elevationCutoffRad = 10.0 * kPi / 180; }
};

// GEONET 0759, an hour of C1/P2 at 30 s; its navigation file lies beside it,
// so the ephemerides come from the file's own reader.
class GeonetThroughTheSolver : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path obsPath = vtest::TestDataFile("static/geonet_0759_3040_2005/07590920.05o");
        VTEST_REQUIRE_DATA(obsPath);
        VTEST_REQUIRE_DATA(vtest::TestDataFile("static/geonet_0759_3040_2005/07590920.05n"));
        ASSERT_TRUE(Opened(obs.OpenFile(obsPath.string(), kReaderRinex, false)));
        obs.ScanEpochs();
    }
    CObsFile obs;
    LibraryPort solver;
    MaskSettings settings;
};

TEST_F(GeonetThroughTheSolver, MeanPositionAgreesWithThePeerSolution) {
    MeanPage page;
    ASSERT_EQ(obs.ComputeSinglePointPositions(settings, &solver, &page), 1);
    EXPECT_EQ(page.solved, obs.GetEpochCount());
    // RTKLIB rnx2rtkp single-point epochs of the same hour average here
    // (antenna height 0: marker and antenna coincide).
    const XYZ rtklib(-3976220.623, 3382374.038, 3652514.189);
    EXPECT_LT((page.mean - rtklib).Length(), 1.5);

    // The import run keeps the header position, which is within 100 m.
    const BLH header = obs.GetPosition();
    EXPECT_EQ(obs.ComputeSinglePointPositions(settings, &solver), 1);
    EXPECT_EQ(obs.GetPosition().B, header.B);
}

TEST_F(GeonetThroughTheSolver, TracksAgreeWithTheSolversOwnAzimuthAndElevation) {
    ASSERT_EQ(obs.BuildSatelliteTracks(settings, &solver), nullptr);
    // The solver writes whole-degree azimuths and elevations into an epoch
    // it positions.
    ASSERT_GT(obs.OpenSolverRun(settings, &solver), 0);
    CEpoch first;
    ASSERT_TRUE(obs.ReadFirstEpoch(&first));
    tag_SinglePosition result{};
    XYZ approx;
    ASSERT_GT(obs.PositionEpoch(&first, &result, approx, &solver), 0);
    obs.CloseSolverRun(&solver);
    EXPECT_LT((approx - XYZ(-3976220.623, 3382374.038, 3652514.189)).Length(), 20.0);

    const tag_StaticEpoch& r = first.Record();
    int compared = 0;
    for (int i = 0; i < r.satCount; ++i) {
        if (r.elevationDeg[i] < 10) continue;
        for (int k = 0; k < obs.GetSatelliteCount(); ++k) {
            const CSatellite* s = obs.GetSatellite(k);
            if (s->GetId() != r.satIndex[i] || s->Track().empty()) continue;
            const RAET& t = s->Track().front();
            ASSERT_EQ(t.time, obs.GetFirstSecond());
            double azimuthDeg = t.azimuth * 180 / kPi;
            if (azimuthDeg < 0) azimuthDeg += 360;
            EXPECT_NEAR(azimuthDeg, r.azimuthDeg[i], 1.5) << s->GetId();
            EXPECT_NEAR(t.elevation * 180 / kPi, r.elevationDeg[i], 1.5) << s->GetId();
            ++compared;
        }
    }
    EXPECT_GE(compared, 5);
}

// An RTCM 3 stream without a station position (GMSD, Tanegashima, across
// the GPS week's end of 13/14 October 2012), positioned as the import does
// from a cold start: the station stands where RTKLIB's rnx2rtkp puts it
// (single point, 10 degree mask, the stream's GPS L1 ranges with
// convbin's navigation file of the stream: 242 epochs, mean 30.556608 N
// 131.015619 E, 150.6 m), not tens of kilometres up.
TEST(RtcmStationThroughTheSolver, SinglePointPositionStandsOnTheGround) {
    const fs::path path = vtest::TestDataFile("rtcm3/GMSD7_20121014.rtcm3");
    VTEST_REQUIRE_DATA(path);
    CObsFile obs;
    ASSERT_EQ(obs.OpenFile(path.string(), kReaderRtcm, false), kHeaderNeedsPosition);
    ASSERT_FALSE(obs.HasPosition());
    LibraryPort solver;
    MaskSettings settings;
    ASSERT_EQ(obs.ComputeSinglePointPositions(settings, &solver), 1);
    const XYZ rtklib(-3607667.879, 4147862.985, 3223736.787);
    EXPECT_LT((obs.GetXyz() - rtklib).Length(), 40.0);
}

}  // namespace
