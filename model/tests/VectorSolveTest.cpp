// The vector as a line: strategy, exact epoch pairing, the intake of the
// solver's outputs, the swap of its ends, and a whole solve of a real
// baseline through the static solver library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "LibraryRoad.h"
#include "LineTestSupport.h"
#include "model/LineEndFile.h"
#include "model/Residual.h"
#include "model/Satellite.h"
#include "model/SatelliteList.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "platform/testing/TestData.h"
#include "support/NavReader.h"

namespace {

using mtest::MemoryLineEndFile;

constexpr int kWeek = 1316;

tag_StaticEpoch EpochAt(double second) {
    tag_StaticEpoch e{};
    e.gpsWeek = kWeek;
    e.secondOfWeek = second;
    return e;
}

TEST(VectorStrategy, FollowsFrequencyClassSpanAndDistance) {
    struct Case {
        int startClass, endClass;
        int spanS;
        double distanceM;
        int strategy;
    };
    const Case cases[] = {
        {1, 1, 599, 100000, 8},   // 9 min 59 s: short span whatever the distance
        {1, 2, 600, 4999, 1},
        {2, 1, 600, 5000, 6},
        {1, 0, 3600, 100, 1},     // a single-band end
        {0, 2, 60, 100000, 1},
    };
    for (const Case& c : cases) {
        MemoryLineEndFile a("a", "A"), b("b", "B");
        a.frequencyClass = c.startClass;
        b.frequencyClass = c.endClass;
        a.firstDay = b.firstDay = 9214;
        a.lastSecond = b.lastSecond = c.spanS;
        a.xyz = XYZ(-3978241.0, 3382840.0, 3649900.0);
        b.xyz = a.xyz + XYZ(0, 0, c.distanceM);
        CVector v;
        ASSERT_TRUE(v.Create(&a, &b, 0, 1000, nullptr));
        auto info = std::make_unique<tagSOLVEINFO>();
        std::memset(info.get(), 0, sizeof *info);
        info->processingKind = 2;
        EXPECT_TRUE(v.FillSolveInfoFor(*info));
        EXPECT_EQ(info->processingMode, c.strategy) << c.spanS << " s, " << c.distanceM << " m";
        EXPECT_EQ(info->processingKind, 0);
        info->processingMode = 9;
        v.FillSolveInfoFor(*info);
        EXPECT_EQ(info->processingMode, 9) << "the settings' strategy stays";
    }
}

TEST(VectorEpochPair, TakesOnlyAStartEpochAtTheSameTime) {
    CVector v;
    const tag_StaticEpoch end = EpochAt(1.0);
    tag_StaticEpoch start = EpochAt(99);
    int64_t next = 0;
    const int64_t base = int64_t(kWeek) * 604800 * 1000;
    ASSERT_TRUE(v.GetEpochPair(5000, end, EpochAt(1.0), EpochAt(2.0), next, start));
    EXPECT_EQ(start.secondOfWeek, 1.0);
    EXPECT_EQ(next, base + 6000);
    ASSERT_TRUE(v.GetEpochPair(5000, end, EpochAt(0.5), EpochAt(1.0), next, start));
    EXPECT_EQ(next, base + 6000);
    start = EpochAt(99);
    EXPECT_FALSE(v.GetEpochPair(5000, end, EpochAt(0.9), EpochAt(1.1), next, start));
    EXPECT_EQ(next, base + 1100);
    EXPECT_EQ(start.secondOfWeek, 99) << "no epoch is copied out";
}

TEST(VectorEpochPair, AStartEpochAMillisecondEarlyIsTheSameInstant) {
    // A free-running receiver clock tags 518760 s as 518759.999 s (GEONET 3040).
    CVector v;
    tag_StaticEpoch start{};
    int64_t next = 0;
    EXPECT_TRUE(v.GetEpochPair(30000, EpochAt(60.0), EpochAt(59.999), EpochAt(89.999), next, start));
    EXPECT_EQ(start.secondOfWeek, 59.999);
    EXPECT_TRUE(v.GetEpochPair(30000, EpochAt(60.0), EpochAt(30.0), EpochAt(60.025), next, start));
    EXPECT_FALSE(v.GetEpochPair(30000, EpochAt(60.0), EpochAt(30.0), EpochAt(60.026), next, start));
}

TEST(VectorEpochPair, TheIntervalGridAllowsTheSameMilliseconds) {
    EXPECT_TRUE(IsOnIntervalGrid(518760000, 30000));
    EXPECT_TRUE(IsOnIntervalGrid(518759999, 30000));
    EXPECT_TRUE(IsOnIntervalGrid(518760025, 30000));
    EXPECT_FALSE(IsOnIntervalGrid(518760026, 30000));
    EXPECT_FALSE(IsOnIntervalGrid(518761000, 30000));
    EXPECT_TRUE(IsOnIntervalGrid(518761000, 0));
}

tag_ServerResidual ResidualRecord(int timeMs, const std::vector<int>& sats, bool l1, bool l2, bool l5) {
    tag_ServerResidual r{};
    r.recordSize = 556;
    r.timeMs = timeMs;
    r.satCount = static_cast<uint8_t>(sats.size());
    for (size_t i = 0; i < sats.size() && i < 60; ++i) {
        r.sats[i] = static_cast<uint8_t>(sats[i]);
        r.firstMm[i] = static_cast<int16_t>(10 + i);
        r.secondMm[i] = static_cast<int16_t>(20 + i);
        r.thirdMm[i] = static_cast<int16_t>(30 + i);
    }
    r.firstPresent = l1;
    r.secondPresent = l2;
    r.zero72 = l5;
    return r;
}

TEST(VectorResiduals, ARecordBecomesOneResidualWithAWordPerSatelliteAndBand) {
    CVector v;
    v.AddResidualRecord(ResidualRecord(30000, {7, 3}, true, false, true));
    ASSERT_EQ(v.GetResiduals().size(), 1u);
    const CResidual& r = *v.GetResiduals()[0];
    EXPECT_EQ(r.GetTime(), 30000);
    EXPECT_EQ(r.Keys(), (std::vector<uint16_t>{SatelliteBandWord(7, 106), SatelliteBandWord(7, 108),
                                               SatelliteBandWord(3, 106), SatelliteBandWord(3, 108)}));
    EXPECT_EQ(r.Values(), (std::vector<int16_t>{10, 30, 11, 31}));
    EXPECT_EQ(v.GetSatelliteBands(), (std::vector<uint16_t>{SatelliteBandWord(3, 106), SatelliteBandWord(3, 108),
                                                            SatelliteBandWord(7, 106), SatelliteBandWord(7, 108)}));
    v.AddResidualRecord(ResidualRecord(60000, {}, true, true, true));
    EXPECT_EQ(v.GetResiduals().size(), 1u) << "a record without satellites adds nothing";
}

TEST(VectorResiduals, ACountPastTheRecordsSixtySlotsReadsOnlyThose) {
    CVector v;
    std::vector<int> sats(60);
    for (int i = 0; i < 60; ++i) sats[static_cast<size_t>(i)] = i + 1;
    tag_ServerResidual r = ResidualRecord(0, sats, true, false, false);
    r.satCount = 200;
    v.AddResidualRecord(r);
    EXPECT_EQ(v.GetResiduals()[0]->Keys().size(), 60u);
}

// Solver outputs held in memory.
class RecordedResults : public StaticSolveResults {
public:
    bool GetResidual(int i, tag_ServerResidual& r) override { return Take(residuals, i, r); }
    bool GetResult(int i, tag_ServerResult& r) override { return Take(results, i, r); }
    bool GetPositionError(int i, tag_ServerPosition& r) override { return Take(errors, i, r); }
    int GetSatelliteUsedAbstract(int sat) override { return sat == 5 ? 2 : (sat == 12 ? 0 : -1); }
    void GetSatelliteUsedMsg(int, uint16_t* codes, uint32_t* times) override {
        codes[0] = 1;
        codes[1] = 2;
        times[0] = 100;
        times[1] = 200;
    }
    std::vector<tag_ServerResidual> residuals;
    std::vector<tag_ServerResult> results;
    std::vector<tag_ServerPosition> errors;

private:
    template <class T>
    static bool Take(const std::vector<T>& list, int i, T& out) {
        if (i < 0 || i >= static_cast<int>(list.size())) return false;
        out = list[static_cast<size_t>(i)];
        return true;
    }
};

class SolvedVector : public ::testing::Test {
protected:
    void SetUp() override {
        for (int s = 100; s <= 110; ++s) {
            start.AddEpoch(kWeek, s, {5, 12, 20});
            end.AddEpoch(kWeek, s, {5, 12, 20});
        }
        start.Scan();
        end.Scan();
        ASSERT_TRUE(v.Attach(&start, &end, 0, 100, nullptr));
        recorded.residuals = {ResidualRecord(100000, {5}, true, true, false),
                              ResidualRecord(101000, {5, 12}, true, false, false)};
        tag_ServerResult row{};
        row.solutionType = 5;
        row.ratioX10 = 40;
        row.rmsM = 0.01;
        recorded.results = {row};
        tag_ServerPosition p{};
        p.timeS = 100;
        recorded.errors = {p, p};
    }
    MemoryLineEndFile start{"s", "S"}, end{"e", "E"};
    CVector v;
    RecordedResults recorded;
};

TEST_F(SolvedVector, CopyResultsTakesEveryOutput) {
    // Satellite 20 is third and outside the count handed in.
    EXPECT_EQ(v.CopyResults(recorded, 2), 0);
    EXPECT_EQ(v.GetResultRecordCount(), 2);
    EXPECT_EQ(v.GetResiduals().size(), 2u);
    EXPECT_EQ(v.GetResults().size(), 1u);
    EXPECT_EQ(v.GetPositionErrors().size(), 2u);
    const CSatellite* five = v.GetSatellite(0);
    ASSERT_EQ(five->GetId(), 5);
    EXPECT_EQ(five->UsageCodes(), (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(five->UsageTimes(), (std::vector<uint32_t>{100, 200}));
    EXPECT_FALSE(v.GetSatellite(1)->HasData()) << "a usage count of 0 leaves the satellite as it was";
    EXPECT_TRUE(v.IsAccepted());
}

TEST_F(SolvedVector, SatellitesCountBySystemOnceTheSolverUsedThem) {
    int gps = -1, glonass = -1, bds = -1, galileo = -1;
    v.CountSatellitesBySystem(gps, glonass, bds, galileo);
    EXPECT_EQ(gps, 0) << "no usage yet";
    v.CopyResults(recorded, 3);
    v.CountSatellitesBySystem(gps, glonass, bds, galileo);
    EXPECT_EQ(gps, 1);
    EXPECT_EQ(glonass + bds + galileo, 0);
}

TEST_F(SolvedVector, ALineOnOneFileTakesEveryOneOfItsSatellites) {
    CVector self;
    self.BuildFileSatellites(start);
    ASSERT_EQ(self.GetSatelliteCount(), 3);
    EXPECT_EQ(self.GetSatellite(2)->GetId(), 20);
    EXPECT_EQ(self.GetSatellite(0)->Band(0), start.GetSatelliteList().GetAt(0)->Band(0));
}

TEST_F(SolvedVector, ClearSolutionEmptiesEverythingTheSolverLeft) {
    v.CopyResults(recorded, 3);
    tag_BaselineReport report{};
    report.statusCode = 7;
    v.SetReport(report);
    v.ClearSolution();
    EXPECT_TRUE(v.GetResults().empty());
    EXPECT_TRUE(v.GetPositionErrors().empty());
    EXPECT_TRUE(v.GetResiduals().empty());
    EXPECT_TRUE(v.GetSatelliteBands().empty());
    EXPECT_FALSE(v.GetSatellite(0)->HasData());
    EXPECT_EQ(v.GetReport().statusCode, 0);
}

TEST_F(SolvedVector, SwappingTheEndsDropsTheRowsAndSwapsThePaths) {
    v.CopyResults(recorded, 3);
    v.SwapEnds();
    EXPECT_EQ(v.GetStartFile(), &end);
    EXPECT_EQ(v.GetEndFile(), &start);
    EXPECT_EQ(v.GetStartFilePath(), end.GetFilePath()) << "the stored path follows, so a reload keeps the swap";
    EXPECT_TRUE(v.GetResults().empty());
    EXPECT_FALSE(v.IsAccepted());
    EXPECT_EQ(v.GetPositionErrors().size(), 2u) << "position errors and residuals stay";
    EXPECT_EQ(v.GetResiduals().size(), 2u);
}

TEST_F(SolvedVector, ScreenPointsComeFromTheStations) {
    CStation a, b;
    a.SetPosition(0.001, 0.002, 0);
    b.SetPosition(0.003, 0.001, 0);
    start.station = &a;
    MapTransform t;
    t.scale = 10000.0;
    t.screenX = 50;
    t.screenY = 500;
    v.UpdateScreenPos(t);
    int x1, y1, x2, y2;
    v.GetScreenPoints(x1, y1, x2, y2);
    EXPECT_EQ(x1, 70);
    EXPECT_EQ(y1, 490);
    EXPECT_EQ(x2, 0) << "an end without a station sits at (0, 0)";
    EXPECT_EQ(y2, 0);
    end.station = &b;
    v.UpdateScreenPos(t);
    v.GetScreenPoints(x1, y1, x2, y2);
    EXPECT_EQ(x2, 60);
    EXPECT_EQ(y2, 470);
}

struct Notes : LineChangeSink {
    void UpdateAllViews(int hint, CMyObject* object) override { seen.push_back({hint, 0, object}); }
    void OnObjectChanged(CMyObject* object, int select, int hint) override { seen.push_back({hint, select, object}); }
    struct Note {
        int hint, select;
        CMyObject* object;
    };
    std::vector<Note> seen;
};

TEST_F(SolvedVector, OnSolvedTellsTheViewsAndThePanes) {
    Notes notes;
    v.OnSolved(&notes);
    ASSERT_EQ(notes.seen.size(), 2u);
    EXPECT_EQ(notes.seen[0].hint, 127);
    EXPECT_EQ(notes.seen[0].object, &v);
    EXPECT_EQ(notes.seen[1].hint, 127);
    EXPECT_EQ(notes.seen[1].select, 1);
}

TEST(VectorRealSolve, TheGeonetPairSolvesIntoTheVectorAtRtklibsAnswer) {
    VTEST_REQUIRE_DATA(mtest::GeonetDir() / "07590920.05o");
    mtest::GeonetPair files = mtest::LoadGeonetPair();
    const XYZ base = mtest::kGeonetBase, peer = mtest::kGeonetPeer;
    CVector v;
    mtest::LibraryRoad road;
    auto info = std::make_unique<tagSOLVEINFO>();
    ASSERT_TRUE(mtest::SolveGeonetPair(files, v, road, *info));

    EXPECT_EQ(road.solved, 0);
    EXPECT_EQ(road.removed, 1) << "the solver is removed after the run";
    EXPECT_EQ(road.satellites, v.GetSatelliteCount());
    EXPECT_GE(road.pairs, 100);
    EXPECT_EQ(info->processingMode, 1) << "3.3 km over an hour of two-band data";

    ASSERT_EQ(v.GetResults().size(), 2u);
    int type = -1;
    VectorSolution s;
    ASSERT_TRUE(v.GetResultRowEx(type, s));
    EXPECT_EQ(type, 5);
    EXPECT_NEAR(s.dX, peer.X - base.X, 0.02);
    EXPECT_NEAR(s.dY, peer.Y - base.Y, 0.02);
    EXPECT_NEAR(s.dZ, peer.Z - base.Z, 0.02);
    EXPECT_NEAR(s.length, (peer - base).Length(), 0.02);
    EXPECT_TRUE(v.IsAccepted());
    EXPECT_GE(v.GetPositionErrors().size(), 100u);
    EXPECT_GE(v.GetResultRecordCount(), 1);
    EXPECT_EQ(v.GetResultRecordCount(), static_cast<int>(v.GetResiduals().size()));
    EXPECT_FALSE(v.GetSatelliteBands().empty());
    int used = 0;
    for (int i = 0; i < v.GetSatelliteCount(); ++i) used += v.GetSatellite(i)->HasData();
    EXPECT_GE(used, 4) << "the satellites took the solver's usage";
}

}  // namespace
