// Satellite tracking data: spans built epoch by epoch, the week-end
// adjustment, common spans of two satellites, excluded times, and the
// archive record against bytes written by hand.
#include "model/Satellite.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ModelTestSupport.h"

namespace {

using mtest::ByteWriter;
using mtest::Bytes;
using Spans = std::vector<uint32_t>;

struct SpanCase {
    const char* what;
    double gapS;
    std::vector<double> times;
    Spans band0;
};

TEST(Satellite, ObservationsGrowSpansOrStartNewOnes) {
    const SpanCase cases[] = {
        {"30 s apart with gap 30 extends", 30, {100, 130}, {100, 130}},
        {"31 s apart with gap 30 starts a new span", 30, {100, 131}, {100, 100, 131, 131}},
        {"1 s apart always extends, even with gap 0", 0, {100, 101}, {100, 101}},
        {"2 s apart with gap 0 starts a new span", 0, {100, 102}, {100, 100, 102, 102}},
        {"the next week continues the span", 30, {604790, 10}, {604790, 10}},
        {"times are truncated", 30, {100.9, 110.99}, {100, 110}},
        {"a short step back moves the end back", 30, {100, 120, 110}, {100, 110}},
    };
    for (const SpanCase& c : cases) {
        CSatellite sat(5);
        for (const double t : c.times) sat.AddObservation(c.gapS, t, 2.0e7, 40, 0.0, 0, 0.0, 0);
        EXPECT_EQ(sat.Band(0), c.band0) << c.what;
        EXPECT_EQ(sat.Band(1), c.band0) << c.what;
        EXPECT_TRUE(sat.Band(2).empty()) << c.what;
    }
}

TEST(Satellite, BandsFollowTheirPseudorangesAndSignalToNoiseIsKeptPerEpoch) {
    CSatellite sat(3);
    sat.AddObservation(30, 100.5, 2.1e7, 45, 2.1e7, 38, 0.0, 300);
    sat.AddObservation(30, 101.49, 0.0, 44, 2.1e7, 37, 2.1e7, 30);
    EXPECT_EQ(sat.Band(0), (Spans{100, 101}));
    EXPECT_EQ(sat.Band(1), (Spans{100, 100}));
    EXPECT_EQ(sat.Band(2), (Spans{100, 101}));
    EXPECT_EQ(sat.Band(3), (Spans{101, 101}));
    ASSERT_EQ(sat.SignalToNoise().size(), 2u);
    EXPECT_EQ(sat.SignalToNoise()[0].time, 101u) << "rounded";
    EXPECT_EQ(sat.SignalToNoise()[1].time, 101u);

    int cn[3] = {};
    ASSERT_TRUE(sat.GetFirstSN(cn[0], cn[1], cn[2]));
    EXPECT_EQ(cn[0], 45);
    EXPECT_EQ(cn[1], 38);
    EXPECT_EQ(cn[2], 300 & 0xFF);
    ASSERT_TRUE(sat.GetNextSN(cn[0], cn[1], cn[2]));
    EXPECT_EQ(cn[2], 30);
    EXPECT_FALSE(sat.GetNextSN(cn[0], cn[1], cn[2]));
}

TEST(Satellite, WeekAdjustmentOfSpans) {
    CSatellite sat(1);
    sat.AddBandSpan(0, 604000, 500);
    sat.AddBandSpan(1, 1000, 2000);
    sat.AddBandSpan(2, 400000, 500000);
    uint32_t a = 0, b = 0;

    ASSERT_TRUE(sat.GetBandSpan(0, 1, a, b));
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(604000u, 500u)) << "no crossing, no adjustment";

    sat.SetWeekCrossing(1);
    struct Case {
        int band, adjust;
        uint32_t first, last;
    };
    for (const Case& c : {Case{0, 1, 604000, 605300}, Case{1, 1, 605800, 606800}, Case{2, 1, 400000, 500000},
                          Case{1, 0, 1000, 2000}}) {
        ASSERT_TRUE(sat.GetBandSpan(c.band, c.adjust, a, b));
        EXPECT_EQ(std::make_pair(a, b), std::make_pair(c.first, c.last)) << "band " << c.band;
        ASSERT_TRUE(sat.GetFirstSpan(c.band, c.adjust, a, b));
        EXPECT_EQ(std::make_pair(a, b), std::make_pair(c.first, c.last)) << "band " << c.band;
    }
    EXPECT_FALSE(sat.GetBandSpan(3, 1, a, b));
    EXPECT_FALSE(sat.GetFirstSpan(3, 1, a, b));
}

TEST(Satellite, SpanWalkStopsAtAStartWithoutEnd) {
    // An odd list only comes from a file; band 0 here holds 100-200 and a lone 300.
    const Bytes record = ByteWriter()
                             .NewClass(3, "CSatellite")
                             .U16(0)                                    // reserved list
                             .U16(3).U32(100).U32(200).U32(300)         // band 0
                             .U16(0).U16(0).U16(0)
                             .Get();
    const auto sat = mtest::Load<CSatellite>(record);
    ASSERT_TRUE(sat);
    uint32_t s = 0, e = 0;
    ASSERT_TRUE(sat->GetFirstSpan(0, 0, s, e));
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(100u, 200u));
    EXPECT_FALSE(sat->GetNextSpan(s, e));
    EXPECT_EQ(s, 300u) << "the start is written";
    EXPECT_FALSE(sat->GetNextSpan(s, e));
}

struct IntersectCase {
    const char* what;
    Spans a, b;
    bool crossA, crossB;
    bool result;
    Spans common;
};

TEST(Satellite, IntersectBuildsTheCommonSpans) {
    const IntersectCase cases[] = {
        {"touching spans", {100, 200}, {200, 300}, false, false, true, {200, 200}},
        {"nested", {100, 900}, {300, 400}, false, false, true, {300, 400}},
        {"two spans against one", {0, 100, 200, 300}, {50, 250}, false, false, true, {50, 100, 200, 250}},
        {"one against two, ends cut", {50, 250}, {0, 100, 200, 300}, false, false, true, {50, 100, 200, 250}},
        {"disjoint", {100, 200}, {300, 400}, false, false, false, {}},
        {"gaps only overlap overall", {0, 100, 400, 500}, {200, 300}, false, false, false, {}},
        {"across the week end", {604000, 500}, {604500, 1000}, true, true, true, {604500, 500}},
    };
    for (const IntersectCase& c : cases) {
        CSatellite a(7), b(7);
        for (size_t i = 0; i + 1 < c.a.size(); i += 2) a.AddBandSpan(0, c.a[i], c.a[i + 1]);
        for (size_t i = 0; i + 1 < c.b.size(); i += 2) b.AddBandSpan(0, c.b[i], c.b[i + 1]);
        a.AddBandSpan(1, 0, 100000);
        b.AddBandSpan(1, 50000, 60000);
        a.AddBandSpan(4, 1, 2);
        a.SetWeekCrossing(c.crossA);
        b.SetWeekCrossing(c.crossB);
        CSatellite common;
        EXPECT_EQ(common.IntersectSatellites(a, b), c.result) << c.what;
        EXPECT_EQ(common.Band(0), c.common) << c.what;
        EXPECT_TRUE(common.Band(4).empty()) << c.what;
        if (c.result) {
            EXPECT_EQ(common.GetId(), 7) << c.what;
            EXPECT_EQ(common.GetWeekCrossing(), int(c.crossA)) << c.what;
            if (!c.crossA) {
                EXPECT_EQ(common.Band(1), (Spans{50000, 60000})) << c.what;
            }
        } else {
            EXPECT_EQ(common.GetId(), 0) << c.what << ": nothing else changes";
            EXPECT_TRUE(common.Band(1).empty()) << c.what;
        }
    }
}

TEST(Satellite, CopyBandsAppendsBandsZeroToThree) {
    CSatellite from(33);
    from.SetWeekCrossing(1);
    for (int band = 0; band < 5; ++band) from.AddBandSpan(band, 10u * band, 10u * band + 5);
    CSatellite to(2);
    to.AddBandSpan(0, 1, 2);
    to.CopyBands(from);
    EXPECT_EQ(to.GetId(), 33);
    EXPECT_EQ(to.GetWeekCrossing(), 1);
    EXPECT_EQ(to.Band(0), (Spans{1, 2, 0, 5}));
    EXPECT_EQ(to.Band(3), (Spans{30, 35}));
    EXPECT_TRUE(to.Band(4).empty());
}

TEST(Satellite, ExcludedTimes) {
    CSatellite sat(9);
    sat.AddBandSpan(4, 604790, 10);  // across the week end
    sat.AddBandSpan(4, 1000, 2000);
    struct Case {
        int64_t t;
        bool excluded;
    };
    for (const Case& c : {Case{604795, true}, Case{5, true}, Case{302400, false}, Case{604790, true}, Case{10, true},
                          Case{12, false}, Case{999, true}, Case{2001, true}, Case{998, false}, Case{2002, false}}) {
        EXPECT_EQ(sat.IsExcluded(c.t), c.excluded) << c.t;
    }
    EXPECT_FALSE(CSatellite(1).IsExcluded(100));
}

TEST(Satellite, UsageEntries) {
    CSatellite sat(4);
    EXPECT_FALSE(sat.HasData());
    const uint16_t codes[] = {1, 2};
    const uint32_t times[] = {100, 200};
    sat.AddUsage(2, codes, times);
    EXPECT_TRUE(sat.HasData());
    EXPECT_EQ(sat.UsageTimes(), (Spans{100, 200}));
    sat.ClearTracking();
    EXPECT_FALSE(sat.HasData());
    EXPECT_TRUE(sat.UsageTimes().empty());
}

// A satellite with something in every stored field, and its record.
CSatellite MakeFilled() {
    CSatellite sat(141);
    RAET p;
    p.range = 2.2e7;
    p.azimuth = 1.25;
    p.elevation = 0.5;
    p.time = 345600.0;
    sat.Track().push_back(p);
    sat.SetChartMark(1, 1);
    sat.AddObservation(30, 345600.0, 2.2e7, 41, 2.2e7, 35, 0.0, 0);
    sat.AddObservation(30, 345630.0, 2.2e7, 42, 0.0, 0, 0.0, 0);
    const uint16_t codes[] = {7};
    const uint32_t times[] = {345600};
    sat.AddUsage(1, codes, times);
    sat.AddBandSpan(4, 345610, 345620);
    sat.SetWeekCrossing(1);  // not stored
    sat.PhaseRecords().push_back(SatellitePhase{});  // not stored
    return sat;
}

Bytes FilledRecordSchema2() {
    return ByteWriter()
        .NewClass(2, "CSatellite")
        .U16(1).I64(0).F64(2.2e7).F64(1.25).F64(0.5).F64(345600.0)   // track
        .U8(0).U8(1).U8(0)                                          // chart marks
        .U16(2).U32(345600).U8(41).U8(35).U8(0).U8(0)               // signal-to-noise
        .U32(345630).U8(42).U8(0).U8(0).U8(0)
        .U16(2).U32(345600).U32(345630)                             // band 1
        .U16(2).U32(345600).U32(345600)                             // band 2
        .U16(0)                                                     // band 3
        .U16(141).U16(0)                                            // index, reserved
        .U16(0)                                                     // reserved list
        .U16(2).U32(345600).U32(345630)                             // band 0
        .U16(1).U16(7)                                              // usage codes
        .U16(1).U32(345600)                                         // usage times
        .U16(2).U32(345610).U32(345620)                             // band 4
        .Get();
}

TEST(SatelliteArchive, StoresSchema2AsWrittenByHand) {
    CSatellite sat = MakeFilled();
    EXPECT_EQ(mtest::Store(sat), FilledRecordSchema2());
}

TEST(SatelliteArchive, RoundTripKeepsStoredFieldsOnly) {
    CSatellite sat = MakeFilled();
    const auto back = mtest::Load<CSatellite>(mtest::Store(sat));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetId(), 141);
    ASSERT_EQ(back->Track().size(), 1u);
    EXPECT_EQ(back->Track()[0].azimuth, 1.25);
    EXPECT_EQ(back->Track()[0].time, 345600.0);
    EXPECT_EQ(back->GetChartMark(1), 1);
    for (int band = 0; band < CSatellite::kBandCount; ++band) EXPECT_EQ(back->Band(band), sat.Band(band)) << band;
    EXPECT_EQ(back->UsageCodes(), sat.UsageCodes());
    EXPECT_EQ(back->SignalToNoise().size(), 2u);
    EXPECT_EQ(back->GetWeekCrossing(), 0);
    EXPECT_TRUE(back->PhaseRecords().empty());
}

TEST(SatelliteArchive, Schema1HasNoTrack) {
    Bytes record = FilledRecordSchema2();
    // Schema word after the new-class tag; the 2 + 40-byte track goes.
    record[2] = 1;
    const size_t header = 6 + std::string_view("CSatellite").size();
    record.erase(record.begin() + static_cast<std::ptrdiff_t>(header),
                 record.begin() + static_cast<std::ptrdiff_t>(header + 42));
    const auto sat = mtest::Load<CSatellite>(record);
    ASSERT_TRUE(sat);
    EXPECT_TRUE(sat->Track().empty());
    EXPECT_EQ(sat->GetId(), 141);
    EXPECT_EQ(sat->Band(1), (Spans{345600, 345630}));
    EXPECT_EQ(sat->Band(4), (Spans{345610, 345620}));
    EXPECT_EQ(sat->SignalToNoise().size(), 2u);
}

TEST(SatelliteArchive, OtherSchemasReadTheLastFiveItemsOnly) {
    for (const uint16_t schema : {0, 3}) {
        const Bytes record = ByteWriter()
                                 .NewClass(schema, "CSatellite")
                                 .U16(2).U16(0xAAAA).U16(0xBBBB)       // reserved list, dropped
                                 .U16(2).U32(10).U32(20)               // band 0
                                 .U16(1).U16(3)                        // usage codes
                                 .U16(1).U32(15)                       // usage times
                                 .U16(0)                               // band 4
                                 .Get();
        const auto sat = mtest::Load<CSatellite>(record);
        ASSERT_TRUE(sat) << schema;
        EXPECT_EQ(sat->GetId(), 0);
        EXPECT_EQ(sat->Band(0), (Spans{10, 20}));
        EXPECT_EQ(sat->UsageCodes(), (std::vector<uint16_t>{3}));
        EXPECT_TRUE(sat->Band(1).empty());
    }
}

TEST(SatelliteArchive, DamagedRecordsAreRefused) {
    Bytes truncated = FilledRecordSchema2();
    truncated.resize(truncated.size() - 1);
    const Bytes hugeTrack = ByteWriter().NewClass(2, "CSatellite").U16(0xFFFF).U32(100000).I64(0).Get();
    for (const Bytes& bytes : {truncated, hugeTrack}) {
        platform::Archive ar(bytes);
        EXPECT_THROW(ar.ReadObject<CSatellite>(), platform::ArchiveError);
    }
}

}  // namespace
