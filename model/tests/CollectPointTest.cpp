// Collected points: time spans across the week change, record comparison,
// means and statistics of their epochs, and their archive records.
#include "model/CollectPoint.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ModelTestSupport.h"
#include "StationTestSupport.h"
#include "model/ModelClasses.h"
#include "model/Record.h"
#include "model/Station.h"

namespace {

using mtest::ByteWriter;
using mtest::Bytes;

const XYZ kBase(4157177.06580187, 671230.476590636, 4774767.03105544);

std::unique_ptr<CRecord> Epoch(int type, int week, double second, XYZ vector, double rms = 0.01) {
    const BLH end(kBase + vector);
    auto s = mtest::Solution(type, 7, week, second, end.B, end.L, end.H);
    s.rms = rms;
    s.pdop = 2.0f;
    s.entryCount = 3;
    s.satelliteIds[0] = 3;
    s.satelliteIds[1] = 75;
    s.satelliteIds[2] = 150;
    s.speed[2] = 100;
    auto r = std::make_unique<CRecord>();
    r->FillFromSolution(kBase, kBase, s);
    return r;
}

TEST(CollectPoint, TimeSpanAcrossTheWeekChange) {
    const CCollectPoint p("P1", 2000, 604500, 2001, 300, 0);
    struct Case {
        int week;
        double second;
        int inside;
    };
    for (const Case c : {Case{2001, 100, 1}, Case{2000, 604700, 1}, Case{2001, 300, 0}, Case{2000, 604499, 0},
                         Case{2002, 100, 0}, Case{2000, 100, 0}}) {
        EXPECT_EQ(p.ContainsTime(c.week, c.second), c.inside) << c.week << " " << c.second;
    }
    EXPECT_EQ(p.GetDuration(), 600);
    const CCollectPoint q("Q", 2000, 100, 2000, 160, 0);
    EXPECT_EQ(q.ContainsTime(2000, 100), 1);
    EXPECT_EQ(q.ContainsTime(2000, 160), 0);
    EXPECT_EQ(q.GetDuration(), 60);
}

TEST(CollectPoint, ComparesRecordsWithItsShiftedEnd) {
    CCollectPoint p("P1", 2000, 900, 2000, 1001, 1.0);
    EXPECT_EQ(p.GetStartOrShiftedEnd(1), 1000.0);
    EXPECT_EQ(p.GetStartOrShiftedEnd(0), 900.0);
    EXPECT_EQ(p.GetWeek(1), 2000);
    struct Case {
        int week;
        double second;
        int result;
    };
    for (const Case c : {Case{2000, 1000.0005, 0}, Case{2000, 1000.002, 1}, Case{2000, 999.998, 2},
                         Case{1999, 605000, 2}, Case{2001, 0, 1}}) {
        const auto r = Epoch(4, c.week, c.second, XYZ(1, 2, 3));
        EXPECT_EQ(p.CompareRecord(r.get()), c.result) << c.second;
    }
}

TEST(CollectPoint, MeanOfFixedEpochsElseOfAll) {
    std::vector<std::unique_ptr<CRecord>> epochs;
    epochs.push_back(Epoch(4, 2000, 1, XYZ(10, 0, 0)));
    epochs.push_back(Epoch(5, 2000, 2, XYZ(100, 0, 0)));
    epochs.push_back(Epoch(4, 2000, 3, XYZ(20, 0, 0)));
    epochs.push_back(Epoch(5, 2000, 4, XYZ(200, 0, 0)));
    epochs.push_back(Epoch(5, 2000, 5, XYZ(300, 0, 0)));
    CCollectPoint p("P1", 2000, 0, 2000, 10, 0);
    p.UpdateMean();
    EXPECT_EQ(p.GetFixedCount(), 0) << "a point without records keeps its values";
    for (auto& e : epochs) p.AddRecord(e.get());
    EXPECT_EQ(epochs[0]->GetKind(), 1);
    EXPECT_EQ(epochs[0]->GetMarker(), "P1");
    EXPECT_EQ(p.GetSolutionTypeName(), "Fix");
    p.UpdateMean();
    EXPECT_EQ(p.GetFixedCount(), 2);
    EXPECT_TRUE(p.HasFixedRecords());
    EXPECT_NEAR(p.GetMeanVector().X, 15, 1e-6);

    CCollectPoint floats("F", 2000, 0, 2000, 10, 0);
    for (size_t i : {1u, 3u, 4u}) floats.AddRecord(epochs[i].get());
    floats.UpdateMean();
    EXPECT_EQ(floats.GetFixedCount(), 0);
    EXPECT_NEAR(floats.GetMeanVector().X, 200, 1e-6);
}

TEST(CollectPoint, MeanPositionAndStatistics) {
    mtest::FakeStationFile file("B", BLH(kBase), 0.0);
    CStation base;
    base.AttachObsFile(&file);
    CCollectPoint empty("E", 1, 0, 1, 10, 0);
    double a = 7, b = 7, c = 7;
    EXPECT_FALSE(empty.GetMeanPosition(&base, kCoordEcef, a, b, c));
    EXPECT_EQ(a, 7);
    CollectPointStatistics stats;
    EXPECT_FALSE(empty.GetStatistics(&base, kCoordEcef, stats));

    const auto r1 = Epoch(4, 2000, 1, XYZ(10, 20, 30), 0.02);
    const auto r2 = Epoch(5, 2000, 2, XYZ(30, 40, 50), 0.04);
    CCollectPoint p("P", 2000, 0, 2000, 10, 0);
    p.AddRecord(r1.get());
    p.AddRecord(r2.get());
    ASSERT_TRUE(p.GetMeanPosition(&base, kCoordEcef, a, b, c));
    EXPECT_NEAR(a, kBase.X + 20, 1e-4);
    EXPECT_NEAR(c, kBase.Z + 40, 1e-4);

    ASSERT_TRUE(p.GetStatistics(&base, kCoordEcef, stats));
    EXPECT_EQ(stats.typeName, "Float") << "of the last record";
    EXPECT_EQ(stats.satellites, 7);
    EXPECT_EQ(stats.gps, 1);
    EXPECT_EQ(stats.galileo, 1);
    EXPECT_EQ(stats.bds, 1);
    EXPECT_NEAR(stats.meanRms, 0.03, 1e-15);
    EXPECT_EQ(stats.meanPdop, 2.0);
    EXPECT_NEAR(stats.coordinates[1], kBase.Y + 30, 1e-4);
    EXPECT_NEAR(stats.speed[2], 0.1, 1e-15);
    // The Z speed at the mean latitude: north cos B, up sin B.
    const BLH at(kBase + XYZ(20, 30, 40));
    EXPECT_NEAR(stats.north, 0.1 * std::cos(at.B), 1e-9);
    EXPECT_NEAR(stats.up, 0.1 * std::sin(at.B), 1e-9);
    EXPECT_NEAR(stats.east, 0, 1e-12);
    EXPECT_NEAR(stats.horizontal, std::fabs(stats.north), 1e-12);
}

TEST(CollectPoint, ScreenPointAndCopy) {
    CCollectPoint p("P", 1, 2, 3, 4, 5);
    p.SetScreenPoint(MapTransform{100, 200, 0.5, 10, 20}, 150, 230);
    int x, y;
    p.GetScreenPoint(x, y);
    EXPECT_EQ(x, 25);
    EXPECT_EQ(y, -5);
    const auto r = Epoch(4, 1, 3, XYZ());
    p.AddRecord(r.get());
    CCollectPoint copy;
    copy.CopyFrom(p);
    EXPECT_EQ(copy.GetLabel(), "P");
    EXPECT_EQ(copy.GetOffset(), 5);
    ASSERT_EQ(copy.GetRecordCount(), 1);
    EXPECT_EQ(copy.GetRecord(0), r.get()) << "records are shared";
}

TEST(CollectPointArchive, StoresSchemaTwoAndReadsSchemaOne) {
    RegisterModelClasses();
    CCollectPoint p("P9", 2100, 3600.5, 2100, 3660.5, 2.5);
    const auto r = Epoch(4, 2100, 3660, XYZ(1, 2, 3));
    p.AddRecord(r.get());
    p.UpdateMean();
    p.SetScreenPoint(MapTransform{0, 0, 1, 11, 12}, 0, 0);
    const Bytes bytes = mtest::Store(p);
    const XYZ m = p.GetMeanVector();
    ByteWriter head;
    head.NewClass(2, "CCollectPoint").Str("P9").Str("").I32(2100).F64(3600.5).I32(2100).F64(3660.5).I32(0).I32(1);
    head.F64(m.X).F64(m.Y).F64(m.Z).I32(11).I32(12).F64(2.5).U16(1);
    ASSERT_GT(bytes.size(), head.Get().size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head.Get().size())), head.Get());

    auto back = mtest::Load<CCollectPoint>(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetOffset(), 2.5);
    ASSERT_EQ(back->GetRecordCount(), 1);
    EXPECT_EQ(back->GetRecord(0)->GetMarker(), "P9");
    auto taken = back->ReleaseLoadedRecords();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].get(), back->GetRecord(0)) << "the track takes the very records the point points at";

    // Schema 1 has no offset; schema 0 only the records.
    ByteWriter one;
    one.NewClass(1, "CCollectPoint").Str("OLD").Str("x").I32(1).F64(2).I32(1).F64(9).I32(0).I32(0);
    one.F64(0).F64(0).F64(0).I32(0).I32(0).U16(0);
    const auto old = mtest::Load<CCollectPoint>(one.Get());
    ASSERT_TRUE(old);
    EXPECT_EQ(old->GetLabel(), "OLD");
    EXPECT_EQ(old->GetOffset(), 0);
    EXPECT_EQ(old->GetEndSecond(), 9);
    const auto bare = mtest::Load<CCollectPoint>(ByteWriter().NewClass(0, "CCollectPoint").U16(0).Get());
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->GetLabel(), "");
}

TEST(CollectPointArchive, CollectLineIsReadWhole) {
    RegisterModelClasses();
    const Bytes line = ByteWriter()
                           .NewClass(1, "CCollectLine")
                           .Str("L1")
                           .Str("L2")
                           .I32(1)
                           .F64(2)
                           .I32(3)
                           .F64(4)
                           .I32(5)
                           .I32(6)
                           .Get();
    EXPECT_TRUE(mtest::Load<CCollectLine>(line));
    EXPECT_TRUE(mtest::Load<CCollectLine>(ByteWriter().NewClass(0, "CCollectLine").Get()));
}

}  // namespace
