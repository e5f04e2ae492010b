// The satellite list of an observation file: order by index, the epoch
// counts, the phase records of the quality analysis and the archive form.
#include "model/SatelliteList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ModelTestSupport.h"

namespace {

struct Sig {
    int sat;
    double code[3];
    double phase[3];
    uint8_t cn0[3];
};

std::unique_ptr<tag_StaticEpoch> Epoch(double sow, const std::vector<Sig>& sigs) {
    auto e = std::make_unique<tag_StaticEpoch>();
    e->secondOfWeek = sow;
    e->satCount = static_cast<int32_t>(sigs.size());
    for (size_t i = 0; i < sigs.size(); ++i) {
        e->satIndex[i] = static_cast<uint16_t>(sigs[i].sat);
        for (int b = 0; b < 3; ++b) {
            e->codeM[b][i] = sigs[i].code[b];
            e->phaseCycles[b][i] = sigs[i].phase[b];
            e->cn0DbHz[b][i] = sigs[i].cn0[b];
        }
    }
    return e;
}

Sig Full(int sat) {
    return Sig{sat, {2.1e7, 2.1e7, 2.1e7}, {1.1e8, 8.6e7, 8.2e7}, {45, 40, 35}};
}

std::vector<int> Ids(SatelliteList& list) {
    std::vector<int> ids;
    for (CSatellite* s = list.GetFirst(); s; s = list.GetNext()) ids.push_back(s->GetId());
    return ids;
}

TEST(SatelliteList, KeepsSatellitesInIndexOrder) {
    SatelliteList list;
    int c1 = 0, c2 = 0, c3 = 0;
    list.AddEpoch(*Epoch(100, {Full(12), Full(3), Full(40)}), 30, c1, c2, c3);
    EXPECT_EQ(Ids(list), (std::vector<int>{3, 12, 40}));
    EXPECT_EQ(list.GetHighestIndex(), 40);

    CSatellite* twelve = list.FindById(12);
    list.AddEpoch(*Epoch(130, {Full(7), Full(12)}), 30, c1, c2, c3);
    EXPECT_EQ(Ids(list), (std::vector<int>{3, 7, 12, 40}));
    EXPECT_EQ(list.FindById(12), twelve) << "meeting a satellite again creates nothing";
    EXPECT_EQ(twelve->Band(0), (std::vector<uint32_t>{100, 130}));
    EXPECT_EQ(list.GetAt(1)->GetId(), 7);
    EXPECT_EQ(list.GetAt(4), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    EXPECT_EQ(list.FindById(5), nullptr);

    list.AddEpoch(*Epoch(160, {}), 30, c1, c2, c3);
    EXPECT_EQ(list.GetCount(), 4);
}

TEST(SatelliteList, CountsSignalsWithPhaseAndAddsToTheCounts) {
    SatelliteList list;
    int c1 = 10, c2 = 0, c3 = 0;
    Sig codeOnly{5, {2.1e7, 2.1e7, 0}, {1e-21, 0, 0}, {40, 30, 0}};
    list.AddEpoch(*Epoch(100, {Full(1), codeOnly}), 30, c1, c2, c3);
    EXPECT_EQ(c1, 11);
    EXPECT_EQ(c2, 1);
    EXPECT_EQ(c3, 1);
    // The tracking bands follow the pseudoranges.
    EXPECT_EQ(list.FindById(5)->Band(2), (std::vector<uint32_t>{100, 100}));
    EXPECT_TRUE(list.FindById(5)->Band(3).empty());
}

TEST(SatelliteList, PhaseRecordsOfTheQualityAnalysis) {
    SatelliteList list;
    int c1 = 0, c2 = 0, c3 = 0;
    list.AddEpoch(*Epoch(100, {Full(3), Full(8)}), 1, c1, c2, c3);
    Sig tiny = Full(3);
    tiny.phase[1] = 1e-21;
    list.AddPhaseRecords(*Epoch(100.5, {tiny, Full(99)}));  // 99 is not in the list
    list.AddPhaseRecords(*Epoch(100.49, {Full(3), Full(8)}));
    const auto& p3 = list.FindById(3)->PhaseRecords();
    ASSERT_EQ(p3.size(), 2u);
    EXPECT_EQ(p3[0].time, 101u);
    EXPECT_EQ(p3[1].time, 100u);
    EXPECT_EQ(p3[0].phase[1], 0.0);
    EXPECT_EQ(p3[0].phase[0], 1.1e8);
    EXPECT_EQ(p3[0].pseudorange[2], 2.1e7);
    EXPECT_EQ(p3[0].used, 1);
    EXPECT_EQ(list.FindById(99), nullptr);
    list.ClearPhaseRecords();
    EXPECT_TRUE(list.FindById(3)->PhaseRecords().empty());
    EXPECT_TRUE(list.FindById(8)->PhaseRecords().empty());
}

TEST(SatelliteList, MarkUnusedPhasesClearsTheSatellitesThePositionLeftOut) {
    SatelliteList list;
    int c1 = 0, c2 = 0, c3 = 0;
    const auto epoch = Epoch(200, {Full(3), Full(8), Full(150), Full(290)});
    list.AddEpoch(*epoch, 1, c1, c2, c3);
    list.AddPhaseRecords(*epoch);

    auto result = std::make_unique<tag_SinglePosition>();
    result->gpsObserved = 1;  // only G03 observed above the mask
    result->observed[3] = 1;
    result->bdsSet3Observed = 1;  // not part of the count
    result->observed[290] = 1;
    list.MarkUnusedPhases(*epoch, *result);
    EXPECT_EQ(list.FindById(3)->PhaseRecords().back().used, 1);
    EXPECT_EQ(list.FindById(8)->PhaseRecords().back().used, 0);
    EXPECT_EQ(list.FindById(150)->PhaseRecords().back().used, 0);
    EXPECT_EQ(list.FindById(290)->PhaseRecords().back().used, 1) << "observed";

    // The walk ends as soon as the cleared ones make up the difference.
    SatelliteList early;
    const auto three = Epoch(230, {Full(8), Full(150), Full(3)});
    early.AddEpoch(*three, 1, c1, c2, c3);
    early.AddPhaseRecords(*three);
    auto two = std::make_unique<tag_SinglePosition>();
    two->gpsObserved = 2;
    two->observed[3] = 1;
    early.MarkUnusedPhases(*three, *two);
    EXPECT_EQ(early.FindById(8)->PhaseRecords().back().used, 0);
    EXPECT_EQ(early.FindById(150)->PhaseRecords().back().used, 1);

    // Every satellite counted: nothing happens.
    SatelliteList all;
    all.AddEpoch(*epoch, 1, c1, c2, c3);
    all.AddPhaseRecords(*epoch);
    auto full = std::make_unique<tag_SinglePosition>();
    full->gpsObserved = 2;
    full->bdsObserved = 1;
    full->gloObserved = 1;
    all.MarkUnusedPhases(*epoch, *full);
    for (int id : {3, 8, 150, 290}) EXPECT_EQ(all.FindById(id)->PhaseRecords().back().used, 1) << id;
}

TEST(SatelliteList, CountIdsAbove400) {
    EXPECT_EQ(CountIdsAbove400(*Epoch(0, {Full(5), Full(401), Full(760)})), 2);
    EXPECT_EQ(CountIdsAbove400(*Epoch(0, {Full(400)})), 0);
}

TEST(SatelliteList, ArchiveRoundTripRebuildsTheIndexMap) {
    SatelliteList list;
    int c1 = 0, c2 = 0, c3 = 0;
    list.AddEpoch(*Epoch(100, {Full(40), Full(3), Full(141)}), 30, c1, c2, c3);
    list.SetWeekCrossingAll();
    platform::Archive out;
    list.Serialize(out);

    platform::Archive in(out.Bytes());
    SatelliteList back;
    back.Serialize(in);
    EXPECT_EQ(in.BytesLeft(), 0u);
    EXPECT_EQ(Ids(back), (std::vector<int>{3, 40, 141}));
    for (int id : {3, 40, 141}) {
        ASSERT_NE(back.FindById(id), nullptr) << id;
        EXPECT_EQ(back.FindById(id)->GetId(), id);
        EXPECT_EQ(back.FindById(id)->GetWeekCrossing(), 0) << "the file sets it again after loading";
    }
    EXPECT_EQ(back.GetHighestIndex(), 0);
    // The array is of class CSatellite: its first member names the class.
    const mtest::Bytes head = mtest::ByteWriter().U16(3).NewClass(2, "CSatellite").Get();
    EXPECT_TRUE(std::equal(head.begin(), head.end(), out.Bytes().begin()));
}

}  // namespace

namespace {

TEST(SatelliteList, ANullEntryInAFileIsLeftOutAndAForeignClassRefused) {
    const mtest::Bytes withNull = mtest::ByteWriter()
                                      .U16(2)
                                      .U16(0)                                   // null entry
                                      .NewClass(0, "CSatellite")                // an old record: items 11-15
                                      .U16(0).U16(2).U32(10).U32(20).U16(0).U16(0).U16(0)
                                      .Get();
    platform::Archive in(withNull);
    SatelliteList list;
    list.Serialize(in);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.FindById(0), list.GetAt(0));

    const mtest::Bytes foreign = mtest::ByteWriter().U16(1).NewClass(1, "CResidual").Get();
    platform::Archive bad(foreign);
    SatelliteList other;
    EXPECT_THROW(other.Serialize(bad), platform::ArchiveError);
}

}  // namespace
