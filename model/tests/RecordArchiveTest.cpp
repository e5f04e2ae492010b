// The epoch solution's archive record against bytes written by hand in the
// newest schema, the loads of the three older schemas, stored counts beyond
// the 40 slots, and its items in the properties pane.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "ModelTestSupport.h"
#include "StationTestSupport.h"
#include "model/Record.h"
#include "platform/ui/MemoryPropertyGrid.h"

namespace {

using mtest::ByteWriter;
using mtest::Bytes;

ByteWriter& F32(ByteWriter& w, float v) {
    uint32_t u = 0;
    std::memcpy(&u, &v, 4);
    return w.U32(u);
}

ByteWriter& I16(ByteWriter& w, int16_t v) { return w.U16(static_cast<uint16_t>(v)); }

// The record a solver result of this content makes.
std::unique_ptr<CRecord> FilledRecord() {
    const XYZ base(4157177.06580187, 671230.476590636, 4774767.03105544);
    auto s = mtest::Solution(14, 9, 2244, 36010.5, 0.85, 0.16, 330.25);
    s.rms = 0.031;
    s.pdop = 2.5f;
    s.entryCount = 2;
    s.satelliteIds[0] = 5;
    s.satelliteIds[1] = 150;
    s.elevations[0] = 35;
    s.elevations[1] = 70;
    s.azimuths[0] = 310;
    s.azimuths[1] = -5;
    s.signalStrength[0][0] = 45;
    s.signalStrength[1][0] = 38;
    s.signalStrength[0][1] = 41;
    s.signalStrength[1][1] = 33;
    s.usedCounts[0] = 2;
    s.usedLists[0][0] = 5;
    s.usedLists[0][1] = 150;
    s.usedCounts[2] = 1;
    s.usedLists[2][0] = 5;
    s.speed[0] = 1200;
    s.speed[1] = -300;
    s.speed[2] = 45;
    auto r = std::make_unique<CRecord>();
    EXPECT_TRUE(r->FillFromSolution(base, base, s));
    r->SetName("PT7");
    r->SetMarker("P1");
    r->SetKind(1);
    r->SetAntennaHeight(1.8);
    r->UpdateScreenPos(MapTransform{0.85, 0.16, 1000.0, 40, 60});
    return r;
}

// Items 4-33 of a record; the same in every schema.
ByteWriter& Common(ByteWriter& w, const CRecord& r, int16_t entryCount, int32_t count1, int32_t type = 5) {
    const BLH p = r.GetPositionRecord();
    w.F64(p.B).F64(p.L).F64(p.H);
    I16(w, entryCount);
    const int entries = entryCount > 40 ? 40 : entryCount;
    for (int i = 0; i < entries; ++i) {
        I16(w, static_cast<int16_t>(i < 2 ? r.GetSatelliteId(i) : 60 + i));
        w.U8(static_cast<uint8_t>(i < 2 ? r.GetElevation(i) : 1));
        I16(w, static_cast<int16_t>(i < 2 ? r.GetAzimuth(i) : 2));
        w.U8(static_cast<uint8_t>(i < 2 ? r.GetSignalStrength(0, i) : 3));
        w.U8(static_cast<uint8_t>(i < 2 ? r.GetSignalStrength(1, i) : 4));
        w.U8(0);
    }
    w.I32(count1);
    const int used = count1 > 40 ? 40 : count1;
    for (int i = 0; i < used; ++i) w.U8(static_cast<uint8_t>(i < 2 ? r.GetUsed(0, i) : 9));
    w.I32(0);
    w.I32(1).U8(5);
    F32(w, 2.5f);
    for (int i = 0; i < 8; ++i) w.F64(0);
    w.Str("");  // line name
    w.I32(0).I32(0).F64(0).F64(0).F64(0).I32(0).F64(0).I32(0);
    w.I32(type).I32(0);  // solution type, shown
    w.I32(0).I32(0).I32(0);
    w.Str("").Str("P1").I32(1).I32(0);
    w.F64(36010.5).I32(9).F64(0.031).I32(0);
    w.Str("PT7").F64(1.8);
    const XYZ v = r.GetVector();
    int x = 0, y = 0;
    r.GetScreenPoint(x, y);
    w.F64(v.X).F64(v.Y).F64(v.Z).I32(x).I32(y);
    return w;
}

TEST(RecordArchive, StoresTheNewestSchemaAsWrittenByHand) {
    const auto r = FilledRecord();
    ByteWriter w;
    w.NewClass(4, "CRecord").I32(2244).I32(1200).I32(-300).I32(45).F64(0).F64(0).F64(0);
    Common(w, *r, 2, 2);
    EXPECT_EQ(mtest::Store(*r), w.Get());

    const auto back = mtest::Load<CRecord>(w.Get());
    ASSERT_TRUE(back);
    EXPECT_EQ(mtest::Store(*back), w.Get()) << "every archived field comes back";
    EXPECT_EQ(back->GetSolutionTypeName(), "Float");
    EXPECT_EQ(back->GetName(), "PT7");
    EXPECT_EQ(back->GetMarker(), "P1");
}

TEST(RecordArchive, OlderSchemasLackLeadingItems) {
    const auto r = FilledRecord();
    struct Case {
        uint16_t schema;
        int week;
        int32_t vx;
    };
    for (const Case c : {Case{3, 0, 1200}, Case{2, 0, 0}, Case{1, 0, 0}}) {
        SCOPED_TRACE(c.schema);
        ByteWriter w;
        w.NewClass(c.schema, "CRecord");
        if (c.schema >= 3) w.I32(1200).I32(-300).I32(45);
        if (c.schema >= 2) w.F64(0).F64(0).F64(0);
        Common(w, *r, 2, 2);
        const auto back = mtest::Load<CRecord>(w.Get());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetWeek(), c.week);
        double v[3];
        back->GetVelocity(v[0], v[1], v[2]);
        EXPECT_EQ(v[0] * 1000, c.vx);
        EXPECT_EQ(back->GetTime(), 36010.5);
        EXPECT_EQ(back->GetEntryCount(), 2);
        EXPECT_EQ(back->GetAzimuth(1), -5);
        EXPECT_EQ(back->GetPdop(), 2.5f);
        EXPECT_EQ(back->GetVector().X, r->GetVector().X);
    }
}

TEST(RecordArchive, StoredCountsBeyondFortyReadFortyAndStopThere) {
    const auto r = FilledRecord();
    ByteWriter w;
    w.NewClass(4, "CRecord").I32(2244).I32(0).I32(0).I32(0).F64(0).F64(0).F64(0);
    Common(w, *r, 45, 300);
    const auto back = mtest::Load<CRecord>(w.Get());  // checks that every byte is used, none more
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetEntryCount(), 40);
    EXPECT_EQ(back->GetUsedCount(0), 40) << "a list count is clamped to its list";
    EXPECT_EQ(back->GetSatelliteId(39), 99);
    int gps = 0, glo = 0, bds = 0, gal = 0;
    back->CountSatellitesBySystem(gps, glo, bds, gal);
    EXPECT_EQ(back->GetName(), "PT7");
}

TEST(RecordArchive, StoredSolverCodesAreNormalised) {
    const auto r = FilledRecord();
    for (const auto& [stored, name] : {std::pair{6, "Fix"}, std::pair{100, "NULL"}, std::pair{13, "Single"}}) {
        ByteWriter w;
        w.NewClass(1, "CRecord");
        Common(w, *r, 0, 0, stored);
        const auto back = mtest::Load<CRecord>(w.Get());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetSolutionTypeName(), name) << stored;
    }
}

TEST(RecordArchive, AnUnknownSchemaReadsNothing) {
    const auto back = mtest::Load<CRecord>(ByteWriter().NewClass(5, "CRecord").Get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetSolutionType(), 0);
    EXPECT_EQ(back->GetName(), "");
    EXPECT_EQ(back->GetPdop(), kNoPdop);
}

TEST(RecordArchive, TruncatedRecordIsAnArchiveError) {
    const auto r = FilledRecord();
    Bytes bytes = mtest::Store(*r);
    for (size_t cut : {bytes.size() - 1, bytes.size() / 2, size_t{20}}) {
        platform::Archive ar(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_THROW(ar.ReadObject<CRecord>(), platform::ArchiveError) << cut;
    }
}

TEST(RecordPresentation, PropertiesPaneAndScreenPosition) {
    const auto r = FilledRecord();
    platform::MemoryPropertyGrid grid;
    EXPECT_EQ(r->FillPropertyGrid(&grid), 0);
    EXPECT_EQ(grid.GroupNames(), (std::vector<std::string>{"常规", "Speed"}));
    const auto general = grid.PropertiesOf("常规");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"GPS时间", "36010.500"}, {"标识点", "P1"}, {"解", "Float"}, {"RMS", "0.031"}, {"卫星", "9"}};
    ASSERT_EQ(general.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(general[i].name, expected[i].first);
        EXPECT_EQ(std::get<std::string>(general[i].value), expected[i].second);
        EXPECT_FALSE(general[i].editable);
        EXPECT_EQ(general[i].description, general[i].name);
    }
    const auto speed = grid.PropertiesOf("Speed");
    ASSERT_EQ(speed.size(), 3u);
    EXPECT_EQ(speed[1].name, "Y Speed");
    EXPECT_EQ(std::get<std::string>(speed[1].value), "-0.300");
    EXPECT_EQ(speed[2].description, "Relative Z Speed in WGS-84.");

    // The map places the record by its latitude and longitude.
    CRecord atOrigin;
    atOrigin.UpdateScreenPos(MapTransform{0, 0, 1, 17, 23});
    int x = 0, y = 0;
    atOrigin.GetScreenPoint(x, y);
    EXPECT_EQ(x, 17);
    EXPECT_EQ(y, 23);
    EXPECT_EQ(atOrigin.HitTest(22, 23), 1);
    EXPECT_EQ(atOrigin.HitTest(20, 26), 0);
    atOrigin.SetHidden(1);
    EXPECT_EQ(atOrigin.HitTest(17, 23), 0);
}

}  // namespace
