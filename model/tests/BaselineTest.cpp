// The kinematic baseline: its part of the solver record, the intake of the
// solver's per-epoch results into its trajectory and residuals (fed with a
// recorded kinematic solution of the GEONET pair), the collected points
// that gather their epochs, and its project-file record in every schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "BaselineTestSupport.h"
#include "LineTestSupport.h"
#include "ModelTestSupport.h"
#include "model/Baseline.h"
#include "model/CollectPointLog.h"
#include "model/KinematicContext.h"
#include "model/ModelClasses.h"
#include "model/Record.h"
#include "model/Residual.h"
#include "platform/testing/RecordingCanvas.h"
#include "platform/testing/TestData.h"

namespace {

using mtest::ByteWriter;
using mtest::Bytes;
using mtest::MemoryLineEndFile;

constexpr int kWeek = mtest::kGeonetWeek;
constexpr double kSaturday = 6 * 86400.0;  // second of week at 00:00 of the session
// GEONET 3040 (base), its RINEX header position.
const XYZ kBase(-3978242.4348, 3382841.1715, 3649902.7667);

// Two files on one day, 00:00-01:00 of the session.
struct Ends {
    Ends() {
        for (MemoryLineEndFile* f : {&base, &rover}) {
            f->firstDay = kWeek * 7 + 6;
            f->firstSecond = static_cast<int>(kSaturday);
            f->lastSecond = static_cast<int>(kSaturday) + 3600;
        }
        base.xyz = kBase;
        rover.xyz = kBase + XYZ(3000.0, 0, 0);
    }
    MemoryLineEndFile base{"30400920", "3040"};
    MemoryLineEndFile rover{"07590920", "0759"};
};

KinematicEpochSolution Epoch(int solverType, double second) {
    KinematicEpochSolution s;
    s.typeAndCount = (7 << 16) | solverType;
    s.week = kWeek;
    s.secondOfWeek = second;
    s.latitude = 0.6136;
    s.longitude = 2.4367;
    s.height = 70.0;
    s.rms = 0.01;
    for (auto& band : s.residuals)
        for (int16_t& v : band) v = -32768;
    return s;
}

std::vector<KinematicEpochSolution> RecordedRun() {
    return mtest::ReadRtklibDmsPositions(mtest::GeonetKinematicPositions(), kWeek);
}

// ---------------------------------------------------------------- intake

TEST(BaselineIntake, ARecordedRunBecomesTheTrajectoryAndItsCounts) {
    VTEST_REQUIRE_DATA(mtest::GeonetKinematicPositions());
    const std::vector<KinematicEpochSolution> run = RecordedRun();
    ASSERT_EQ(run.size(), 115u);  // the file's epoch lines, all fixed (Q 1)
    Ends e;
    CBaseline b;
    ASSERT_TRUE(b.Attach(&e.base, &e.rover, 0, 100, nullptr));
    for (const KinematicEpochSolution& s : run) b.AddSolutionRecord(kBase, &s, nullptr);
    b.OnSolved(nullptr);

    EXPECT_TRUE(b.IsSolved());
    ASSERT_EQ(b.GetRecordCount(), 115);
    EXPECT_EQ(b.GetTotalCount(), 115);
    EXPECT_EQ(b.GetFixedCount(), 115);
    EXPECT_EQ(b.GetFloatCount() + b.GetWideLaneCount() + b.GetExtraWideLaneCount() + b.GetOtherCount(), 0);
    EXPECT_EQ(b.GetExportedCount(), 115);
    // Each epoch keeps the solver's time and position, in the solver's order.
    for (int i : {0, 57, 114}) {
        const CRecord* r = b.GetRecord(i);
        EXPECT_EQ(r->GetParent(), &b);
        EXPECT_EQ(r->GetWeek(), kWeek);
        EXPECT_DOUBLE_EQ(r->GetTime(), run[static_cast<size_t>(i)].secondOfWeek);
        const BLH p = r->GetPositionRecord();
        EXPECT_NEAR(p.B, run[static_cast<size_t>(i)].latitude, 1e-11);
        EXPECT_NEAR(p.L, run[static_cast<size_t>(i)].longitude, 1e-11);
        EXPECT_NEAR(p.H, run[static_cast<size_t>(i)].height, 1e-4);
    }
    // The recorded run carries no residuals: no series is kept.
    EXPECT_TRUE(b.GetResiduals().empty());
}

TEST(BaselineIntake, AnEpochAtTheLastRecordsTimeRefillsIt) {
    Ends e;
    CBaseline b;
    b.SetEnds(&e.base, &e.rover);
    KinematicEpochSolution first = Epoch(5, kSaturday + 30);
    first.residuals[0][0] = 12;
    first.entryCount = 1;
    first.satelliteIds[0] = 5;
    b.AddSolutionRecord(kBase, &first, nullptr);
    KinematicEpochSolution again = Epoch(4, kSaturday + 30);
    again.rms = 0.004;
    again.residuals[0][0] = 99;
    again.entryCount = 1;
    again.satelliteIds[0] = 5;
    b.AddSolutionRecord(kBase, &again, nullptr);

    ASSERT_EQ(b.GetRecordCount(), 1);
    EXPECT_EQ(b.GetRecord(0)->GetSolutionType(), kSolutionFix);
    ASSERT_EQ(b.GetResiduals().size(), 1u);  // none for the refill
}

TEST(BaselineIntake, ResidualsKeepEveryValueButTheEmptyMark) {
    Ends e;
    CBaseline b;
    b.SetEnds(&e.base, &e.rover);
    KinematicEpochSolution s = Epoch(4, kSaturday + 10.0005);
    s.entryCount = 3;
    s.satelliteIds[0] = 5;
    s.satelliteIds[1] = 0x10D;  // only the low byte names the satellite in the word
    s.satelliteIds[2] = 12;
    s.residuals[0][0] = -7;
    s.residuals[0][1] = 3;
    s.residuals[1][2] = 0;      // a zero residual is a value
    s.residuals[2][0] = 15;
    b.AddSolutionRecord(kBase, &s, nullptr);

    ASSERT_EQ(b.GetResiduals().size(), 1u);
    const CResidual& r = *b.GetResiduals()[0];
    EXPECT_EQ(r.GetTime(), static_cast<int32_t>(std::round((kSaturday + 10.0005) * 1000)));
    for (uint16_t word : {SatelliteBandWord(5, 106), SatelliteBandWord(0x0D, 106), SatelliteBandWord(12, 107),
                          SatelliteBandWord(5, 109)})
        EXPECT_TRUE(r.HasKey(word)) << word;
    EXPECT_FALSE(r.HasKey(SatelliteBandWord(12, 106)));
    EXPECT_EQ(b.GetSatelliteBands().size(), 4u);

    // Only empty marks: the epoch is kept, the residual is not.
    KinematicEpochSolution empty = Epoch(4, kSaturday + 11);
    empty.entryCount = 3;
    b.AddSolutionRecord(kBase, &empty, nullptr);
    EXPECT_EQ(b.GetRecordCount(), 2);
    EXPECT_EQ(b.GetResiduals().size(), 1u);
}

TEST(BaselineIntake, ARefusedFillStillCountsAsAnEmptyEpoch) {
    Ends e;
    e.rover.antennaHeight = 1.5;
    CBaseline b;
    ASSERT_TRUE(b.Attach(&e.base, &e.rover, 0, 100, nullptr));
    KinematicEpochSolution good = Epoch(4, kSaturday + 1);
    KinematicEpochSolution refused = Epoch(0, kSaturday + 2);  // a code the record refuses
    b.AddSolutionRecord(kBase, &good, nullptr);
    b.AddSolutionRecord(kBase, &refused, nullptr);
    b.OnSolved(nullptr);

    ASSERT_EQ(b.GetRecordCount(), 2);
    const CRecord* r = b.GetRecord(1);
    EXPECT_EQ(r->GetSolutionType(), kSolutionNone);
    EXPECT_EQ(r->GetSolutionTypeName(), "NULL");
    EXPECT_EQ(r->GetVector().X, 0.0);
    EXPECT_EQ(r->GetPositionRecord().B, 0.0);
    EXPECT_EQ(r->GetAntennaHeight(), 0.0) << "nothing else is filled";
    EXPECT_EQ(b.GetTotalCount(), 2);
    EXPECT_EQ(b.GetOtherCount(), 1);
}

TEST(BaselineIntake, TheAntennaHeightComesFromTheRoversSetUpsElseTheFile) {
    Ends e;
    e.rover.antennaHeight = 1.5;
    e.rover.collectPoints->AddAntSetup(kWeek, kSaturday + 100, 2.0f);
    CBaseline b;
    b.SetEnds(&e.base, &e.rover);
    for (double t : {50.0, 150.0}) {
        const KinematicEpochSolution s = Epoch(4, kSaturday + t);
        b.AddSolutionRecord(kBase, &s, nullptr);
    }
    EXPECT_EQ(b.GetRecord(0)->GetAntennaHeight(), 2.0);
    EXPECT_EQ(b.GetRecord(1)->GetAntennaHeight(), 1.5);
}

TEST(BaselineIntake, DeletingARecordAlsoTakesItFromThePoints) {
    VTEST_REQUIRE_DATA(mtest::GeonetKinematicPositions());
    Ends e;
    e.rover.collectPoints->AddCollectPoint("P1", kWeek, kSaturday + 290, kWeek, kSaturday + 400, 0.0);
    CBaseline b;
    b.SetEnds(&e.base, &e.rover);        // two files: the points take their span's epochs
    b.Solve(nullptr, nullptr, nullptr);  // copies the rover's points
    for (const KinematicEpochSolution& s : RecordedRun()) b.AddSolutionRecord(kBase, &s, nullptr);
    b.OnSolved(nullptr);
    CCollectPoint& p = *b.GetCollectPoints().GetPointAt(0);
    ASSERT_EQ(p.GetRecordCount(), 4);
    CRecord* doomed = p.GetRecord(1);
    const int index = b.IndexOfRecord(doomed);
    EXPECT_EQ(b.DeleteRecord(doomed), index);
    EXPECT_EQ(p.GetRecordCount(), 3);
    EXPECT_EQ(b.DeleteRecord(doomed), -1);
    b.ClearSolution();
    EXPECT_EQ(p.GetRecordCount(), 0);
    EXPECT_EQ(b.GetRecordCount(), 0);
}

// ------------------------------------------------------- collected points

class BaselinePoints : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(mtest::GeonetKinematicPositions()))
            GTEST_SKIP() << "test data not found: " << mtest::GeonetKinematicPositions();
        run = RecordedRun();
    }
    void Feed(CBaseline& b) {
        for (const KinematicEpochSolution& s : run) b.AddSolutionRecord(kBase, &s, nullptr);
    }
    std::vector<KinematicEpochSolution> run;
    Ends e;
};

TEST_F(BaselinePoints, StopAndGoPointsTakeTheEpochAtTheirEndOrAnInterpolatedOne) {
    auto& log = *e.rover.collectPoints;
    log.AddCollectPoint("early", kWeek, kSaturday - 100, kWeek, kSaturday - 10, 0.0);
    // The recorded epochs lie a quarter millisecond past the whole second.
    log.AddCollectPoint("onEpoch", kWeek, kSaturday + 500, kWeek, kSaturday + 600, 0.0);
    log.AddCollectPoint("between", kWeek, kSaturday + 700, kWeek, kSaturday + 820, 5.0);  // T = 815
    log.AddCollectPoint("late", kWeek, kSaturday + 4000, kWeek, kSaturday + 4100, 0.0);
    log.AddCollectPoint("later", kWeek, kSaturday + 4200, kWeek, kSaturday + 4300, 0.0);
    CBaseline b;
    ASSERT_TRUE(b.Attach(&e.base, &e.rover, 0, 100, nullptr));
    ASSERT_EQ(b.GetKind(), kBaselineStopAndGo);
    b.Solve(nullptr, nullptr, nullptr);
    Feed(b);
    b.OnSolved(nullptr);

    CollectPointLog& points = b.GetCollectPoints();
    ASSERT_EQ(points.GetPointCount(), 2);
    const CCollectPoint& onEpoch = *points.GetPointAt(0);
    ASSERT_EQ(onEpoch.GetRecordCount(), 1);
    EXPECT_EQ(b.IndexOfRecord(onEpoch.GetRecord(0)), 20);  // 600 s / 30 s
    EXPECT_EQ(onEpoch.GetRecord(0)->GetKind(), 1);
    EXPECT_EQ(onEpoch.GetRecord(0)->GetMarker(), "onEpoch");

    const CCollectPoint& between = *points.GetPointAt(1);
    ASSERT_EQ(between.GetRecordCount(), 1);
    const CRecord* made = between.GetRecord(0);
    EXPECT_EQ(b.GetRecordCount(), 116);  // one epoch inserted
    EXPECT_EQ(b.IndexOfRecord(made), 28);
    EXPECT_DOUBLE_EQ(made->GetTime(), kSaturday + 815);
    EXPECT_EQ(made->GetMarker(), "between");
    // Halfway in time between the two recorded epochs it lies between.
    const double h27 = b.GetRecord(27)->GetVector().Z, h29 = b.GetRecord(29)->GetVector().Z;
    EXPECT_NEAR(made->GetVector().Z, (h27 + h29) / 2, 2e-3);
}

TEST_F(BaselinePoints, PointsCopiedToATwoFileBaselineTakeTheEpochsOfTheirSpan) {
    auto& log = *e.rover.collectPoints;
    log.AddCollectPoint("P1", kWeek, kSaturday + 290, kWeek, kSaturday + 400, 0.0);
    log.AddCollectPoint("P2", kWeek, kSaturday + 5000, kWeek, kSaturday + 5100, 0.0);
    CBaseline b;
    b.SetEnds(&e.base, &e.rover);  // two files: the points come from the rover at solve time
    b.Solve(nullptr, nullptr, nullptr);
    Feed(b);
    b.OnSolved(nullptr);

    ASSERT_EQ(b.GetCollectPoints().GetPointCount(), 1);  // P2 caught no epoch
    const CCollectPoint& p = *b.GetCollectPoints().GetPointAt(0);
    ASSERT_EQ(p.GetRecordCount(), 4);  // 300, 330, 360, 390
    EXPECT_EQ(p.GetFixedCount(), 4);
    // The rover's own points keep no epochs of the baseline.
    EXPECT_EQ(e.rover.collectPoints->GetPointAt(0)->GetRecordCount(), 0);
    EXPECT_TRUE(b.EndFileHasPoints());
}

TEST_F(BaselinePoints, EpochsAboveTheRmsLimitStayOutOfAPoint) {
    CBaseline b;
    b.SetEnds(&e.base, &e.rover);
    Feed(b);
    CollectPointLog points;
    points.AddCollectPoint("P1", kWeek, kSaturday + 290, kWeek, kSaturday + 400, 0.0);
    const double limit = b.GetRecord(11)->GetRms();
    b.AssignRecordsToPoints(limit, &points);
    int kept = 0;
    for (int i = 10; i <= 13; ++i) kept += b.GetRecord(i)->GetRms() <= limit;
    ASSERT_EQ(points.GetPointCount(), kept > 0 ? 1 : 0);
    EXPECT_EQ(points.GetPointAt(0)->GetRecordCount(), kept);
}

// ----------------------------------------------------------- solver record

TEST(BaselineSolveInfo, ModeAndAutomaticStrategy) {
    struct Case {
        const char* what;
        bool singleFile;
        int frequencyClass;
        double lengthM;
        int strategy;  // 0 automatic
        int mode, expected;
    };
    const Case cases[] = {
        {"single file, two bands", true, 1, 0, 0, 1, 4},
        {"two files 12 km", false, 1, 12000, 0, 2, 6},
        {"two files 30 km", false, 1, 30000, 0, 2, 5},
        {"two files 9.9 km", false, 2, 9900, 0, 2, 4},
        {"single band", false, 0, 30000, 0, 2, 1},
        {"a chosen strategy", false, 1, 30000, 3, 2, 3},
    };
    for (const Case& c : cases) {
        Ends e;
        e.base.frequencyClass = c.frequencyClass;
        e.rover.xyz = kBase + XYZ(0, c.lengthM, 0);
        e.base.antennaXyz = kBase + XYZ(0, 0, 1.5);
        CBaseline b;
        if (c.singleFile)
            ASSERT_TRUE(b.AttachFile(&e.base, 0, 100, nullptr)) << c.what;
        else
            ASSERT_TRUE(b.Attach(&e.base, &e.rover, 0, 100, nullptr)) << c.what;
        auto info = std::make_unique<tagSOLVEINFO>();
        info->zero104 = 9;
        info->one132 = 9;
        info->zero136 = 9;
        info->processingMode = c.strategy;
        ASSERT_TRUE(b.FillSolveInfoFor(*info));
        EXPECT_EQ(info->processingKind, c.mode) << c.what;
        EXPECT_EQ(info->processingMode, c.expected) << c.what;
        EXPECT_EQ(info->kinematicStrategy, c.expected) << c.what;
        EXPECT_EQ(info->zero104, 0);
        EXPECT_EQ(info->one132, 1);
        EXPECT_EQ(info->zero136, 0);
        EXPECT_EQ(info->baseAntennaXyzM[2], kBase.Z + 1.5);
        if (!c.singleFile) {
            EXPECT_EQ(info->rover.markerXyzM[1], e.rover.xyz.Y) << c.what;
        }
    }
}

// A rover epoch pairs with the last base epoch before it (across a gap in
// the base file too), unless the next one is the same epoch: receivers
// whose clocks drift tag their epochs milliseconds off the whole second,
// a base tagged 518790.000 s with a rover tagged 518789.999 s (the GEONET
// pair with 3040 as the rover).
TEST(BaselineSolveInfo, ARoverEpochPairsWithTheLastBaseEpochBeforeIt) {
    struct Case {
        double end, before, after, paired;
    } cases[] = {
        {1000.0, 940.0, 1060.0, 940.0},           // a minute-long gap in the base file
        {518789.999, 518760.0, 518790.0, 518790.0},
        {518789.999, 518760.0, 518790.024, 518790.024},
        {518789.999, 518760.0, 518790.025, 518760.0},
    };
    Ends e;
    CBaseline b;
    auto epochs = std::make_unique<tag_StaticEpoch[]>(4);
    tag_StaticEpoch &end = epochs[0], &before = epochs[1], &after = epochs[2], &start = epochs[3];
    for (const Case& c : cases) {
        end.gpsWeek = before.gpsWeek = after.gpsWeek = kWeek;
        end.secondOfWeek = c.end;
        before.secondOfWeek = c.before;
        after.secondOfWeek = c.after;
        int64_t next = 0;
        EXPECT_TRUE(b.GetEpochPair(30000, end, before, after, next, start));
        EXPECT_EQ(start.secondOfWeek, c.paired) << c.end << " with " << c.before << ", " << c.after;
        EXPECT_EQ(next, EpochTimeMs(end) + 30000);
    }
}

// The raw-message copy of a run is named from the two file titles; titles
// come from outside (file names, converted marker names), so each becomes
// one component of a path inside the project folder.
TEST(BaselineSolveInfo, TheMessageCopyStaysInsideTheProjectFolder) {
    struct Case {
        const char* start;
        const char* end;
        const char* folder;
        const char* expected;  // null: no file
    } cases[] = {
        {"30400920", "07590920", "/p/", "/p/30400920-07590920.bin"},
        {"30400920", "07590920", "/p", "/p/30400920-07590920.bin"},
        {"../../etc/cron", "x", "/p/", "/p/.._.._etc_cron-x.bin"},
        {"a\\b:c", "d\ne", "/p/", "/p/a_b_c-d_e.bin"},
        {"..", "x", "/p/", nullptr},
        {"", "x", "/p/", nullptr},
        {"x", ".", "/p/", nullptr},
    };
    for (const Case& c : cases) {
        MemoryLineEndFile start{c.start, "A"}, end{c.end, "B"};
        CBaseline b;
        b.SetEnds(&start, &end);
        const auto name = b.GetDiffFileName(c.folder);
        if (!c.expected) {
            EXPECT_FALSE(name) << c.start << " " << c.end;
            continue;
        }
        ASSERT_TRUE(name) << c.start << " " << c.end;
        EXPECT_EQ(name->string(), c.expected);
    }
}

// ----------------------------------------------------------------- archive

// Items 2-14 of the newest layout and the empty lists after them.
ByteWriter& Counters(ByteWriter& w, int extraWide, int kind, int exported, int total, int fixed, int wide,
                     int floats, int other, int solved) {
    w.I32(0).I32(extraWide).I32(0).I32(kind).I32(exported).I32(total).I32(fixed).I32(wide).I32(floats);
    return w.I32(other).I32(solved).I32(0).Str("");
}

TEST(BaselineArchive, AnEmptySolvedBaselineStoresTheNewestLayout) {
    RegisterModelClasses();
    CBaseline b;
    b.SetName("3040-0759");
    const Bytes stored = mtest::Store(b);
    ByteWriter expected;
    expected.NewClass(4, "CBaseline");
    mtest::LineCommonBlock(expected, "3040-0759", 1, "", "", 0, 0);
    Counters(expected, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    expected.U16(0).U16(0).U16(0);  // collected lines, points, track
    EXPECT_EQ(stored, expected.Get());
}

TEST(BaselineArchive, EverySchemaReadsItsOwnItems) {
    RegisterModelClasses();
    struct Case {
        int schema;
        int extraWide;  // expected
    };
    for (const Case c : {Case{1, 0}, Case{2, 7}, Case{3, 7}, Case{4, 7}}) {
        ByteWriter w;
        w.NewClass(static_cast<uint16_t>(c.schema), "CBaseline");
        mtest::LineCommonBlock(w, "old", 1, "", "", 0, 0);
        if (c.schema >= 3) w.I32(0);
        if (c.schema >= 2) w.I32(7);
        w.I32(0).I32(kBaselineStopAndGo).I32(11).I32(10).I32(6).I32(2).I32(3).I32(4).I32(1).I32(0);
        w.Str(c.schema == 4 ? "" : "x");
        if (c.schema <= 3) {  // the old route display block, 80 bytes
            for (int i = 0; i < 17; ++i) w.I32(1);
            w.F64(1.0).I32(1);
        }
        w.U16(0).U16(0).U16(0);
        const auto b = mtest::Load<CBaseline>(w.Get());
        ASSERT_TRUE(b) << c.schema;
        EXPECT_EQ(b->GetExtraWideLaneCount(), c.extraWide) << c.schema;
        EXPECT_EQ(b->GetKind(), kBaselineStopAndGo) << c.schema;
        EXPECT_EQ(b->GetExportedCount(), 11) << c.schema;
        EXPECT_EQ(b->GetTotalCount(), 10) << c.schema;
        EXPECT_EQ(b->GetFixedCount(), 6) << c.schema;
        EXPECT_EQ(b->GetWideLaneCount(), 2) << c.schema;
        EXPECT_EQ(b->GetFloatCount(), 3) << c.schema;
        EXPECT_EQ(b->GetOtherCount(), 4) << c.schema;
        EXPECT_TRUE(b->IsSolved()) << c.schema;
        // The newest layout is stored again byte for byte.
        if (c.schema == 4) {
            EXPECT_EQ(mtest::Store(*b), w.Get());
        }
    }
}

TEST(BaselineArchive, AnOldBlockCutShortIsRefused) {
    RegisterModelClasses();
    ByteWriter w;
    w.NewClass(2, "CBaseline");
    mtest::LineCommonBlock(w, "old", 1, "", "", 0, 0);
    w.I32(7).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).Str("");
    for (int i = 0; i < 10; ++i) w.I32(1);  // the display block ends early
    platform::Archive ar(w.Get());
    EXPECT_THROW(ar.ReadObject<CBaseline>(), platform::ArchiveError);
}

TEST_F(BaselinePoints, TheTrackAndThePointsShareTheirEpochsThroughTheFile) {
    RegisterModelClasses();
    e.rover.collectPoints->AddCollectPoint("P1", kWeek, kSaturday + 290, kWeek, kSaturday + 400, 0.0);
    CBaseline b;
    b.SetEnds(&e.base, &e.rover);
    b.Solve(nullptr, nullptr, nullptr);
    Feed(b);
    b.OnSolved(nullptr);
    ASSERT_EQ(b.GetCollectPoints().GetPointAt(0)->GetRecordCount(), 4);

    const Bytes stored = mtest::Store(b);
    const auto loaded = mtest::Load<CBaseline>(stored);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->GetRecordCount(), 115);
    ASSERT_EQ(loaded->GetCollectPoints().GetPointCount(), 1);
    const CCollectPoint& p = *loaded->GetCollectPoints().GetPointAt(0);
    ASSERT_EQ(p.GetRecordCount(), 4);
    // The point's epochs are the track's own records, not copies.
    EXPECT_EQ(loaded->IndexOfRecord(p.GetRecord(0)), 10);
    EXPECT_EQ(p.GetRecord(0)->GetParent(), loaded.get());
    EXPECT_EQ(p.GetRecord(0)->GetMarker(), "P1");
    EXPECT_EQ(mtest::Store(*loaded), stored);
}

TEST(BaselineArchive, ATrackReferringToAnEpochItCannotOwnIsRefused) {
    RegisterModelClasses();
    // A point without epochs, then a track whose second entry refers back
    // to its first: one record would have two owners.
    CBaseline b;
    const KinematicEpochSolution s = Epoch(4, kSaturday + 1);
    Ends e;
    b.SetEnds(&e.base, &e.rover);
    b.AddSolutionRecord(kBase, &s, nullptr);
    Bytes bytes = mtest::Store(b);
    // The track's count is the last-but-record block: find the count 1 just
    // before the record's class tag and make it 2, then append a reference
    // to that record (object index: class table entry 1 is CBaseline, 2 the
    // baseline, 3 CRecord's class, 4 the record).
    const std::string tag = "CRecord";
    auto it = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    ASSERT_NE(it, bytes.end());
    const size_t classTag = static_cast<size_t>(it - bytes.begin()) - 6;
    ASSERT_EQ(bytes[classTag - 2], 1);
    bytes[classTag - 2] = 2;
    bytes.push_back(4);
    bytes.push_back(0);
    platform::Archive ar(bytes);
    EXPECT_THROW(ar.ReadObject<CBaseline>(), platform::ArchiveError);
}

// ----------------------------------------------------- records of the line

const KinematicContext* TestContextOf(CVestrelDoc* doc) { return reinterpret_cast<const KinematicContext*>(doc); }

struct TestContext : KinematicContext {
    const RouteDisplay* GetRouteDisplay() const override { return &display; }
    double GetKinematicThreshold() const override { return 3.0; }
    std::string GetGeoidFilePath() const override { return {}; }
    RouteDisplay display;
};

TEST(BaselineRecords, ARecordAsksItsBaselineForTheWindowAndDrawsWithTheDocumentsSettings) {
    Ends e;
    CBaseline b;
    ASSERT_TRUE(b.Attach(&e.base, &e.rover, 0, 100, nullptr));
    const KinematicEpochSolution s = Epoch(4, kSaturday + 1);
    b.AddSolutionRecord(kBase, &s, nullptr);
    CRecord* r = b.GetRecord(0);
    EXPECT_EQ(r->GetLineStartTime(), static_cast<int>(kSaturday));
    EXPECT_EQ(r->GetLineEndTime(), static_cast<int>(kSaturday) + 3600);
    CRecord orphan;
    EXPECT_EQ(orphan.GetLineStartTime(), 0);
    EXPECT_EQ(orphan.GetLineEndTime(), 0);

    TestContext context;
    context.display.fixColour = 0x123456;
    auto* doc = reinterpret_cast<CVestrelDoc*>(&context);  // the lookup below turns it back
    vtest::RecordingCanvas dc;
    r->DrawOnMap(&dc, 0, false, doc);
    EXPECT_TRUE(dc.Ops().empty()) << "no lookup installed: nothing to draw with";
    InstallKinematicContextLookup(TestContextOf);
    r->DrawOnMap(&dc, 0, false, doc);
    InstallKinematicContextLookup(nullptr);
    ASSERT_FALSE(dc.Ops().empty());
    EXPECT_EQ(dc.Ops()[0].state.pen.color, 0x123456u);
}

}  // namespace

// A baseline whose observation files are not attached (a project whose
// files went missing) neither fills a solve record nor breaks on a result.
TEST(BaselineWithoutFiles, RefusesTheSolveRecordAndStillKeepsResults) {
    CBaseline b;
    auto info = std::make_unique<tagSOLVEINFO>();
    EXPECT_FALSE(b.FillSolveInfoFor(*info));
    KinematicEpochSolution s{};
    s.typeAndCount = (6 << 16) | 4;
    s.week = 2300;
    s.secondOfWeek = 10;
    b.AddSolutionRecord(XYZ(4157177.0, 671230.0, 4774767.0), &s, nullptr);
    EXPECT_EQ(b.GetRecordCount(), 1);
}

namespace {

// The completion of a solve takes the RMS limit of the document the run
// was solved for, not the default 3 m.
TEST(BaselineRecords, TheCompletionUsesTheSolvedDocumentsThreshold) {
    struct Limit : TestContext {
        double GetKinematicThreshold() const override { return limit; }
        double limit = 3.0;
    };
    for (const double limit : {3.0, 0.005}) {
        Ends e;
        e.rover.collectPoints->AddCollectPoint("P1", kWeek, kSaturday + 1, kWeek, kSaturday + 5, 0.0);
        CBaseline b;
        b.SetEnds(&e.base, &e.rover);
        Limit context;
        context.limit = limit;
        InstallKinematicContextLookup(TestContextOf);
        b.Solve(nullptr, reinterpret_cast<CVestrelDoc*>(&context), nullptr);
        InstallKinematicContextLookup(nullptr);
        for (int i = 1; i <= 3; ++i) {
            const KinematicEpochSolution s = Epoch(4, kSaturday + i);  // rms 0.01
            b.AddSolutionRecord(kBase, &s, nullptr);
        }
        b.OnSolved(nullptr);
        EXPECT_EQ(b.GetCollectPoints().GetPointCount(), limit > 0.01 ? 1 : 0) << "limit " << limit;
    }
}

}  // namespace
