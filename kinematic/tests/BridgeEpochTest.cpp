// The bridge's saved epochs: saving while static, promotion to the
// reference slot, the choice of slot by age, the rover-displacement check,
// matching into slot D, and the satellite lists and integer map.
#include "BridgeFixtures.h"
#include "SatIndex.h"
#include "ambiguity/BridgeSolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using kinra::BridgeEpochSlot;
using kinra::CBridgeSolver;
using kinra::kKindL1;
using kinra::kKindWl;
using ktest::FakeSatSource;
using ktest::MakeStep;

// Earth-fixed metres, about 6.37 million from the Earth's centre and so near its surface. The
// displacement test relies on this when it derives east and up from the position.
constexpr double kX = 4027894.0, kY = 307045.0, kZ = 4919474.0;

// A solver wired to a satellite source and a log buffer. The solver keeps the addresses of both,
// so a Bridge must stay where it was built; in return, a test can change source between calls and
// the next save or match sees it. Each satellite gets its own carrier value, so a mix-up between
// satellites shows.
struct Bridge {
    Bridge() : solver(std::make_unique<CBridgeSolver>())
    {
        solver->SetSatSource(&source);
        solver->AttachLog(log, sizeof log);
        for (int sat = 1; sat <= 32; ++sat)
            source.Add(sat, 1.0e7 + sat, 2.1e7 + 100.0 * sat);
    }
    // Both ends are included: Sats(1, 8) gives eight satellites.
    std::vector<uint8_t> Sats(int first, int last) const
    {
        std::vector<uint8_t> v;
        for (int s = first; s <= last; ++s)
            v.push_back(static_cast<uint8_t>(s));
        return v;
    }
    // Four static calls: the fourth saves.
    void SaveStatic(double t, const std::vector<uint8_t>& sats, double x = kX)
    {
        // On a new bridge the saved epoch carries the time of the fourth call, t + 3:
        // SaveStatic(1000) leaves slot A at 1003. On a bridge whose rover already stands still,
        // the count goes on from before, so the first of the four calls can save.
        for (int i = 0; i < 4; ++i)
            solver->SaveEpoch(static_cast<int>(sats.size()), sats.data(), MakeStep(t + i, x, kY, kZ), {1, 2, 3});
    }

    FakeSatSource source;
    std::unique_ptr<CBridgeSolver> solver;
    char log[4096] = {};
};

}  // namespace

TEST(BridgeSave, BeginsOnTheFourthStaticCall)
{
    Bridge b;
    const std::vector<uint8_t> sats = b.Sats(1, 8);
    // Steps of 3 cm stay below the 0.1 m limit, so the rover counts as static although it moves a
    // little.
    for (int i = 0; i < 3; ++i) {
        b.solver->SaveEpoch(8, sats.data(), MakeStep(1000.0 + i, kX + 0.03 * i, kY, kZ), {});
        EXPECT_EQ(b.solver->SlotA().count, 0) << i;
    }
    // A step float sigma above 0.3 stops before the static count.
    tag_StepModel rough = MakeStep(1003.0, kX + 0.06, kY, kZ);
    rough.floatSigmaM = 0.31f;
    // Three calls have brought the counter to 2 and the rough one must leave it there, neither
    // counting nor restarting. The next good call is then the fourth static one and saves.
    b.solver->SaveEpoch(8, sats.data(), rough, {});
    EXPECT_EQ(b.solver->GetStaticCounter(), 2);
    b.solver->SaveEpoch(8, sats.data(), MakeStep(1003.0, kX + 0.09, kY, kZ), {});
    ASSERT_EQ(b.solver->SlotA().count, 8);
    // A move of 0.1 m or more restarts the count.
    b.solver->SaveEpoch(8, sats.data(), MakeStep(1004.0, kX + 0.20, kY, kZ), {});
    // The move is 0.20 - 0.09 = 0.11 m from the last call.
    EXPECT_EQ(b.solver->GetStaticCounter(), 0);
}

TEST(BridgeSave, SlotAHoldsTheStatesAndTheLogListsThem)
{
    Bridge b;
    b.source.sats[3].fixed[kKindL1] = 0;
    b.source.sats[4].valid[1] = 0;  // single frequency: not dual
    b.source.sats[5].carrier[0] = 0.0;  // no carrier: skipped
    const std::vector<uint8_t> sats = {1, 2, 3, 4, 5, 6, 0, 250, 33};  // 33 has no state
    b.SaveStatic(2000.0, sats);
    const BridgeEpochSlot& a = b.solver->SlotA();
    EXPECT_EQ(a.id, 1);
    // Of the nine listed, 5 has no carrier and 0, 250 and 33 are passed over, which leaves 1, 2,
    // 3, 4 and 6. Satellite 4 is not dual, so dualCount is 4; fixedCount also loses 3, whose L1 is
    // not fixed, and is 3.
    EXPECT_EQ(a.count, 5);
    EXPECT_EQ(a.dualCount, 4);
    EXPECT_EQ(a.systems, 1);
    EXPECT_EQ(a.fixedCount, 3);
    EXPECT_EQ(a.statusMean, 2);
    EXPECT_EQ(a.stepCode, 7);
    EXPECT_EQ(a.time, 2003.0);
    EXPECT_EQ(a.basePos.z, 3.0);
    ASSERT_NE(a.FindSat(6), nullptr);
    EXPECT_EQ(a.FindSat(6)->carrier[0], 1.0e7 + 6);
    EXPECT_EQ(a.FindSat(5), nullptr);
    const std::string log = b.log;
    // The line lists the dual satellites only: nT is 4 and satellite 4 is absent, though slot A
    // holds it. The open L1 of satellite 3 shows as the 2 in its brackets.
    EXPECT_NE(log.find("-- Save Bridge[1] t:    2003.0 nT: 4 Ns: 2 Sig: 0.01000; 1[3 3] 2[3 3] 3[2 3] 6[3 3]\n"),
              std::string::npos)
        << log;
}

TEST(BridgeSave, GoodSavePromotesToTheReferenceSlot)
{
    Bridge b;
    b.SaveStatic(1000.0, b.Sats(1, 8));
    // The first good save fills slot A and the empty reference slot C at once; slot B stays empty
    // until a newer reference replaces this one.
    EXPECT_EQ(b.solver->SlotC().count, 8);
    EXPECT_EQ(b.solver->SlotC().id, 3);
    EXPECT_EQ(b.solver->SlotB().count, 0);
    // 2 s later: too soon for a new reference.
    b.solver->SaveEpoch(8, b.Sats(1, 8).data(), MakeStep(1005.0, kX, kY, kZ), {});
    EXPECT_EQ(b.solver->SlotC().time, 1003.0);
    // 4 s after the reference: the old reference moves to B.
    b.solver->SaveEpoch(8, b.Sats(1, 8).data(), MakeStep(1007.0, kX, kY, kZ), {});
    EXPECT_EQ(b.solver->SlotC().time, 1007.0);
    EXPECT_EQ(b.solver->SlotB().time, 1003.0);
    // The epoch takes the id of the slot it moves into, 2, and does not keep the 3 it had in slot
    // C.
    EXPECT_EQ(b.solver->SlotB().id, 2);
}

TEST(BridgeSave, EmptyReferenceSlotIsFilledInTheSecondHalfOfTheWeek)
{
    // The empty slot's time 0 would give a folded age below zero.
    Bridge b;
    // 400003 s lies past half a week (302400 s), so its age against time 0 folds to 400003 -
    // 604800 = -204797 s. Judged by that age, the slot would look too young to replace and would
    // never be filled.
    b.SaveStatic(400000.0, b.Sats(1, 8));
    EXPECT_EQ(b.solver->SlotC().count, 8);
    EXPECT_EQ(b.solver->SlotC().time, 400003.0);
}

TEST(BridgeSlots, ChooseByAgeWithWeekFoldAndModeFour)
{
    Bridge b;
    b.SaveStatic(1000.0, b.Sats(1, 8));  // slot A at 1003
    struct Case {
        int mode;
        double t;
        bool expectA;
    };
    // The limit itself is already too old: an age of 3599.9 s still gives slot A, 3600.0 s does
    // not.
    for (const Case& c : {Case{0, 1003.0 + 3599.9, true}, Case{0, 1003.0 + 3600.0, false}}) {
        const BridgeEpochSlot* s = b.solver->ChooseSlot(c.mode, c.t);
        EXPECT_EQ(s == &b.solver->SlotA(), c.expectA) << c.t;
    }
    Bridge w;
    w.SaveStatic(604000.0, w.Sats(1, 8));  // slot A at 604003
    // Across the week's end the age is 100 - 604003 + 604800 = 897 s, within the hour. At 3000 s
    // it is 3797 s, and with slot B empty no slot is left to choose.
    EXPECT_EQ(w.solver->ChooseSlot(0, 100.0), &w.solver->SlotA());
    EXPECT_EQ(w.solver->ChooseSlot(0, 3000.0), nullptr);

    // Slot B is preferred unless mode 4 with the not-in-mode-4 flag set.
    std::vector<uint8_t> block(4096, 0);
    // Puts slot B at 1500 s, so at 1600 s both slots are young enough, B at 100 s and A at 597 s,
    // and the choice rests on mode and flag alone. One satellite is enough for the block to be
    // taken.
    const int32_t ms = 1500000;
    std::memcpy(&block[4], &ms, 4);
    block[56] = 9;
    ASSERT_NE(b.solver->DecodeBaseBlock(block.data(), 4096), nullptr);
    EXPECT_EQ(b.solver->ChooseSlot(0, 1600.0), &b.solver->SlotB());
    EXPECT_EQ(b.solver->ChooseSlot(4, 1600.0), &b.solver->SlotA());
    // The flag was set without the test doing so, as the line above shows; once it is cleared,
    // mode 4 prefers slot B like mode 0.
    b.solver->SetFlag(CBridgeSolver::kFlagNotInMode4, 0);
    EXPECT_EQ(b.solver->ChooseSlot(4, 1600.0), &b.solver->SlotB());
}

TEST(BridgeSlots, RoverLeavingBySomeTwoMetresHorizontallyEmptiesTheSlots)
{
    const double r = std::sqrt(kX * kX + kY * kY + kZ * kZ);
    // East is the unit vector at right angles to the position in the equatorial plane, and up
    // points away from the Earth's centre. Moves along them are thus purely horizontal or purely
    // vertical.
    const double east[3] = {-kY / std::hypot(kX, kY), kX / std::hypot(kX, kY), 0.0};
    const double up[3] = {kX / r, kY / r, kZ / r};
    struct Case {
        const char* name;
        const double* dir;
        double metres;
        bool kept;
    };
    // The first two cases bracket the 2 m limit; the third goes just as far upwards and keeps the
    // slots, because height does not count.
    for (const Case& c : {Case{"1.9 m east", east, 1.9, true}, Case{"2.1 m east", east, 2.1, false},
                          Case{"2.1 m up", up, 2.1, true}}) {
        Bridge b;
        b.SaveStatic(1000.0, b.Sats(1, 8));  // A and C
        b.SaveStatic(1010.0, b.Sats(1, 8));  // C moves to B
        ASSERT_GT(b.solver->SlotB().count, 0);
        tag_StepModel step = MakeStep(1020.0, kX + c.metres * c.dir[0], kY + c.metres * c.dir[1],
                                      kZ + c.metres * c.dir[2]);
        step.stepCountB = 0;  // no test without the step count
        b.solver->CheckSlotsAgainstRover(step);
        // This holds for the 2.1 m east case too: with a step count of 0 the same move empties
        // nothing.
        EXPECT_GT(b.solver->SlotA().count, 0) << c.name;
        step.stepCountB = 1;
        b.solver->CheckSlotsAgainstRover(step);
        EXPECT_EQ(b.solver->SlotA().count > 0, c.kept) << c.name;
        EXPECT_EQ(b.solver->SlotC().count > 0, c.kept) << c.name;
        EXPECT_EQ(b.solver->SlotB().count > 0, c.kept) << c.name;
    }
}

TEST(BridgeMatch, DifferencesAgainstTheSavedEpoch)
{
    Bridge b;
    const std::vector<uint8_t> sats = b.Sats(1, 8);
    b.SaveStatic(1000.0, sats);
    // One hour later the rover stands 1 m along satellite 2's line of sight.
    FakeSatSource& src = b.source;
    src.sats[2].lineOfSight[0] = 0.6;
    src.sats[2].lineOfSight[1] = 0.0;
    src.sats[2].lineOfSight[2] = 0.8;
    src.sats[2].carrier[0] += 12.5;
    src.sats[2].range += 3.0;
    // The combined weight is the product over the sum: 3 * 1 / (3 + 1) = 0.75.
    src.sats[2].weight = 3.0;  // saved 1.0: combined 0.75
    src.sats[3].code[1] = 0.5;  // a code within 1 m of zero
    src.sats[4].valid[0] = src.sats[4].valid[1] = 0;  // nothing left to difference
    src.sats[4].valid[2] = 1;
    std::vector<uint8_t> list = {5, 4, 3, 2, 1, 6, 7, 8, 9};
    tag_StepModel step = MakeStep(1100.0, kX + 0.6, kY, kZ + 0.8);
    // Exactly the limit, which still passes; the call with 0.0201 at the end is refused.
    step.stepSigmaM = 0.02;
    const int n = b.solver->MatchEpoch(0, static_cast<int>(list.size()), list.data(), step, 0, {});
    // Nine are listed; 4 has nothing to difference and 9 was not in the saved epoch. Seven of the
    // eight saved are 87.5 %, enough for the match to stand.
    EXPECT_EQ(n, 7);
    EXPECT_EQ(list, (std::vector<uint8_t>{5, 4, 3, 2, 1, 6, 7, 8, 9}));  // one system: order kept
    const BridgeEpochSlot& d = b.solver->SlotD();
    EXPECT_EQ(d.count, 7);
    // The gap runs from the saved epoch at 1003 s to the step at 1100 s.
    EXPECT_EQ(d.gapMs, 97000);
    EXPECT_EQ(d.FindSat(4), nullptr);
    const kinra::BridgeSatEntry* e2 = d.FindSat(2);
    ASSERT_NE(e2, nullptr);
    EXPECT_DOUBLE_EQ(e2->carrier[0], 12.5);
    EXPECT_DOUBLE_EQ(e2->range, 3.0);
    EXPECT_DOUBLE_EQ(e2->weight, 0.75);
    // The rover moved by (0.6, 0, 0.8), which along the line of sight (0.6, 0, 0.8) is 0.36 + 0.64
    // = 1 m; the projection carries the opposite sign. The tolerance is needed because adding 0.6
    // to a coordinate of millions of metres already rounds at about 1e-10.
    EXPECT_NEAR(e2->projection, -1.0, 1e-9);
    EXPECT_EQ(e2->fixed[kKindL1], 1);
    const kinra::BridgeSatEntry* e3 = d.FindSat(3);
    ASSERT_NE(e3, nullptr);
    // A code that close to zero counts as missing, so its difference is set to 0 and not to some
    // 21 million metres. The carrier of that frequency remains usable.
    EXPECT_EQ(e3->code[1], 0.0);
    EXPECT_DOUBLE_EQ(e3->carrier[1], 0.0);
    EXPECT_EQ(e3->valid[1], 1);
    EXPECT_EQ(b.solver->GetMatchCounter(), 1);
    EXPECT_NE(std::string(b.log).find("-- Bridge[1]    1003.00  97.00:   5[3]   3[3]   2[3]"), std::string::npos)
        << b.log;
    // Slot B is still empty, so the match used slot A; the float filter notes the slot's id and
    // its time in milliseconds.
    EXPECT_EQ(b.solver->FloatFilter().GetSlotId(), 1);
    EXPECT_EQ(b.solver->FloatFilter().GetSlotTimeMs(), 1003000);

    step.stepSigmaM = 0.0201;  // above the limit: nothing is touched
    EXPECT_EQ(b.solver->MatchEpoch(0, 8, list.data(), step, 0, {}), 0);
    EXPECT_EQ(b.solver->SlotD().count, 7);
    EXPECT_EQ(b.solver->GetMatchCounter(), 1);
}

TEST(BridgeMatch, EightyFivePercentOfTheSavedSatellitesMustMatch)
{
    // 17 of 20 is exactly 85 % and passes; 16 of 20 is 80 %, and the match returns 0 with nothing
    // in slot D.
    for (int matched : {17, 16}) {
        Bridge b;
        b.SaveStatic(1000.0, b.Sats(1, 20));
        ASSERT_EQ(b.solver->SlotA().count, 20);
        std::vector<uint8_t> list = b.Sats(1, matched);
        const int n = b.solver->MatchEpoch(0, matched, list.data(), MakeStep(1010.0, kX, kY, kZ), 0, {});
        EXPECT_EQ(n, matched == 17 ? 17 : 0);
        EXPECT_EQ(b.solver->SlotD().count, n);
    }
}

TEST(BridgeMatch, GlonassNeedsBothCarriersAndListIsSortedBySystem)
{
    Bridge b;
    ASSERT_EQ(kinra::SatSystemOf(40), 4);
    ASSERT_EQ(kinra::SatSystemOf(75), 3);
    ASSERT_EQ(kinra::SatSystemOf(150), 1);
    b.source.Add(40);
    b.source.Add(41);
    b.source.Add(75);
    b.source.Add(150);
    // GLONASS satellites send on frequencies of their own, so the carriers are set per satellite,
    // in Hz. A 0 means that carrier is not known.
    b.solver->SetCarriers(40, 1602000000, 1246000000, 0);
    b.solver->SetCarriers(41, 1602562500, 0, 0);
    std::vector<uint8_t> save = {40, 1, 2, 3, 4, 5, 6, 7, 8, 41, 75, 150};
    b.SaveStatic(1000.0, save);
    EXPECT_EQ(b.solver->SlotA().count, 11);  // 41 lacks its second carrier
    std::vector<uint8_t> list = save;
    b.solver->SetCarriers(40, 1602000000, 0, 0);  // a carrier plan without 40's second
    const int n = b.solver->MatchEpoch(0, static_cast<int>(list.size()), list.data(), MakeStep(1010.0, kX, kY, kZ),
                                       0, {});
    // Of the twelve listed, 41 was never saved and 40 has now lost its second carrier. Ten of the
    // eleven saved are about 91 %, above the 85 % needed.
    EXPECT_EQ(n, 10);
    EXPECT_EQ(b.solver->SlotD().FindSat(40), nullptr);
    // Sorting covers the whole list, so 40 and 41 stay in it although neither was matched. The
    // systems follow in the order of their numbers: 150 is 1, 75 is 3, 40 and 41 are 4.
    EXPECT_EQ(list, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 150, 75, 40, 41}));
}

TEST(BridgeLists, SortRotateAndTypedLists)
{
    Bridge b;
    std::vector<uint8_t> list = {75, 3, 0, 160, 1, 40, 204, 150};
    b.solver->SortBySystem(static_cast<int>(list.size()), list.data());
    // Order within a system is kept, 3 before 1. The 0 and the 204 are dropped and zeros fill the
    // end, so the length stays 8.
    EXPECT_EQ(list, (std::vector<uint8_t>{3, 1, 150, 160, 75, 40, 0, 0}));

    // Match counter 2: a run of three moves position i to (2 + i) mod 3.
    b.SaveStatic(1000.0, b.Sats(1, 8));
    std::vector<uint8_t> m = b.Sats(1, 8);
    b.solver->MatchEpoch(0, 8, m.data(), MakeStep(1005.0, kX, kY, kZ), 0, {});
    b.solver->MatchEpoch(0, 8, m.data(), MakeStep(1006.0, kX, kY, kZ), 0, {});
    ASSERT_EQ(b.solver->GetMatchCounter(), 2);
    std::vector<uint8_t> sats = {1, 2, 3, 150, 151};
    std::vector<double> values = {10, 20, 30, 40, 50};
    b.solver->RotateBySystem(5, sats.data(), values.data());
    // Each system's run turns by itself: 1, 2, 3 become 2, 3, 1, while the run of two is unchanged
    // because 2 mod 2 is 0. The values move along with their satellites.
    EXPECT_EQ(sats, (std::vector<uint8_t>{2, 3, 1, 150, 151}));
    EXPECT_EQ(values, (std::vector<double>{20, 30, 10, 40, 50}));

    // One reference satellite per system, 0 where there is none.
    const uint8_t refs[5] = {7, 145, 0, 0, 0};
    const uint8_t typed[4] = {1, 2, 150, 151};
    const double amb[4] = {2.5, -2.5, 0.4, -7.0};
    b.solver->BuildTypedList(1, 4, typed, refs, amb);
    ASSERT_EQ(b.solver->TypedListLength(1), 6);
    // Each system's group opens with its reference at value 0, so four satellites and two
    // references make six entries. Values round to the nearest integer, halves away from zero: 2.5
    // gives 3 and -2.5 gives -3.
    const int expected[6][2] = {{7, 0}, {1, 3}, {2, -3}, {145, 0}, {150, 0}, {151, -7}};
    for (int i = 0; i < 6; ++i) {
        int sat = 0, value = 0;
        b.solver->TypedListEntry(1, i, sat, value);
        EXPECT_EQ(sat, expected[i][0]) << i;
        EXPECT_EQ(value, expected[i][1]) << i;
    }
    EXPECT_EQ(b.solver->TypedListLength(2), 0);
}

TEST(BridgeIntegers, StoreAgeAndCompare)
{
    Bridge b;
    // The last argument picks the kind, 1 for L1 and 2 for WL. Both kinds for satellite 5 share
    // one slot; satellite 0 is ignored and takes none.
    b.solver->StoreInteger(5, 12, 1);
    b.solver->StoreInteger(5, -3, 2);
    b.solver->StoreInteger(0, 1, 1);
    const kinra::SatSlotMap& map = b.solver->AmbiguityMap();
    ASSERT_EQ(map.slotOfSat[5], 0);
    EXPECT_EQ(map.l1Integer[0], 12);
    EXPECT_EQ(map.wlInteger[0], -3);
    EXPECT_EQ(map.age[0], 1);
    for (int i = 0; i < 198; ++i)
        b.solver->AgeIntegers();
    EXPECT_EQ(map.slotOfSat[5], 0);  // age 199
    b.solver->AgeIntegers();         // 200: released, integers kept
    EXPECT_EQ(map.slotOfSat[5], kinra::SatSlotMap::kNoSlot);
    EXPECT_EQ(map.l1Flag[0], 0);
    EXPECT_EQ(map.l1Integer[0], 12);
    b.solver->ResetIntegers();
    // The flag reads 0 after the reset, so the 1 found further down comes from the compare.
    EXPECT_EQ(b.solver->GetFlag(CBridgeSolver::kFlagL1Resolve), 0);

    // With an empty slot D the compare agrees trivially.
    b.solver->CompareIntegers();
    EXPECT_EQ(map.compareCount, 1);
    EXPECT_EQ(b.solver->GetFlag(CBridgeSolver::kFlagL1Resolve), 1);
    EXPECT_NE(std::string(b.log).find("-- Compare OK!\n"), std::string::npos);
}

TEST(BridgeLog, KeepsRoomAtTheEndOfTheBuffer)
{
    auto bridge = std::make_unique<CBridgeSolver>();
    bridge->Log("dropped: no buffer");
    EXPECT_EQ(bridge->LogLength(), 0);
    char buffer[300];
    bridge->AttachLog(buffer, sizeof buffer);
    const std::string line(50, 'x');
    // A line is taken only while the used length plus 256 stays below the buffer size, so room for
    // a long line is left at the end.
    bridge->Log("%s", line.c_str());  // 0 + 256 < 300
    EXPECT_EQ(bridge->LogLength(), 50);
    bridge->Log("%s", line.c_str());  // 50 + 256 >= 300: dropped
    EXPECT_EQ(bridge->LogLength(), 50);
    // The dropped line left no partial text behind, and the buffer still ends in its terminator.
    EXPECT_EQ(std::string(buffer), line);
}
