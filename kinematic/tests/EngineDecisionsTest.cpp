// The decisions around engine A's Kalman update: the ambiguity counts that
// move the solution type, the due test of the integer search, the short
// satellite streak that restarts the filter, the reference choice and the
// acceptance of a fix.
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kinra::CSystemDDBuilder;
using kinra::RtkSatState;

// Fixed-row counters of a builder: second, first, wide lane, third.
constexpr int kFixedL2 = 0;
constexpr int kFixedL1 = 1;
constexpr int kFixedWide = 2;

TEST(EngineDecisions, AmbiguityCountsMoveTheSolutionType)
{
    struct Case {
        int type;
        int l1, l2, wide;   // fixed rows in the GPS builder
        int rows;           // code and carrier rows of each kind
        int expectedType;
        int expectedResult;
    };
    const Case cases[] = {
        {5, 4, 4, 4, 6, 4, 1},    // four fixed L1 in one system: Fix
        {5, 3, 3, 4, 6, 3, 1},    // three L1 but four wide lanes: Wide-Fix
        {5, 3, 3, 3, 6, 5, 1},    // too few of both: Float stays
        {4, 3, 4, 4, 6, 3, 1},    // a Fix down to three L1 with four L2: Wide-Fix
        {4, 3, 3, 3, 6, 5, 0},    // three and three: the fix is given up
        {3, 2, 2, 3, 6, 5, 0},    // Wide-Fix below four wide lanes: Float
        {5, 4, 4, 4, 2, 4, -3},   // too few carrier rows: builders reset (the caller ends the epoch)
        {2, 0, 0, 0, 0, 2, -3},   // Diff without code rows
    };
    for (const Case& c : cases) {
        ktest::EngineFixture f;
        f.engine->SetSolutionType(c.type);
        CSystemDDBuilder& gps = *f.engine->BuilderOfSystem(0);
        for (int i = 0; i < c.l1; ++i)
            gps.AddFixedRow(kFixedL1);
        for (int i = 0; i < c.l2; ++i)
            gps.AddFixedRow(kFixedL2);
        for (int i = 0; i < c.wide; ++i)
            gps.AddFixedRow(kFixedWide);
        for (int table : {0, 1, 2, 3})
            for (int i = 0; i < c.rows; ++i)
                gps.IncrementRowCount(table);
        int nL1 = 0, nL2 = 0, nL5 = 0, nWide = 0;
        const int r = f.engine->CheckAmbCounts(100.0, &nL1, &nL2, &nL5, &nWide);
        EXPECT_EQ(r, c.expectedResult) << c.type << " " << c.l1 << " " << c.l2 << " " << c.wide;
        EXPECT_EQ(f.engine->GetSolutionType(), c.expectedType) << c.type << " " << c.l1 << " " << c.l2;
        EXPECT_EQ(nL1, c.l1);
        EXPECT_EQ(nWide, c.wide);
    }
}

TEST(EngineDecisions, RowCountsByKind)
{
    ktest::EngineFixture f;
    f.engine->BuilderOfSystem(0)->IncrementRowCount(2);
    f.engine->BuilderOfSystem(4)->IncrementRowCount(2);
    f.engine->BuilderOfSystem(4)->IncrementRowCount(8);
    f.engine->BuilderOfSystem(3)->IncrementRowCount(8);
    EXPECT_EQ(f.engine->CountRows(5), 2);
    EXPECT_EQ(f.engine->CountRows(14), 1);   // GLONASS has no third frequency
    EXPECT_EQ(f.engine->CountRows(7), 0);
}

TEST(EngineDecisions, TheSearchIsDueOnItsIntervalOrAfterAGap)
{
    ktest::EngineFixture f;
    EXPECT_TRUE(f.engine->IsSolveEpoch(10.0004, 1000));   // 10000 ms after rounding
    EXPECT_TRUE(f.engine->IsSolveEpoch(10.5, 1000));      // 1.1 s since the remembered 0
    EXPECT_FALSE(f.engine->IsSolveEpoch(11.5, 1000));     // 1.0 s later
    EXPECT_TRUE(f.engine->IsSolveEpoch(11.7, 1000));      // 1.2 s later
    EXPECT_TRUE(f.engine->IsSolveEpoch(12.0, 200));
}

TEST(EngineDecisions, TooFewCarriersBeyondTheSystemsRestartTheFilter)
{
    struct Case {
        int systems, c1, c12;
        bool shortStreak;
    };
    const Case cases[] = {
        {1, 3, 3, true},    // two beyond the one system on both counts
        {1, 4, 2, false},   // three first carriers beyond it
        {2, 4, 4, true},
        {2, 4, 5, false},
    };
    for (const Case& c : cases) {
        ktest::EngineFixture f;
        const int32_t stats[7] = {c.systems, 0, 0, 0, c.c1, c.c12, 0};
        f.engine->SetSystemStats(stats);
        EXPECT_EQ(f.engine->IsStreakShort(), c.shortStreak) << c.systems << " " << c.c1 << " " << c.c12;
    }
}

// A GPS builder with reference 10 and satellites 12, 14, 16 on both
// frequencies; the reference's elevation decides whether it is weak.
struct RefRig {
    ktest::EngineFixture f;
    CSystemDDBuilder& gps = *f.engine->BuilderOfSystem(0);

    RefRig(int refElevation, const int snr[3])
    {
        f.engine->SetEpochTime(1000.0);
        Add(10, refElevation, 45);
        const int sats[3] = {12, 14, 16};
        for (int i = 0; i < 3; ++i) {
            Add(sats[i], 40, snr[i]);
            gps.AddSat(sats[i]);
        }
        gps.SetRefIndex(10);
    }
    void Add(int index, int elevation, int snr)
    {
        RtkSatState& s = f.Sat(index);
        s.elevationDeg = static_cast<uint8_t>(elevation);
        s.hasFreq[0] = s.hasFreq[1] = 1;
        s.code[0] = 100.0 + index;
        s.code[1] = 101.0 + index;
        s.carrier[0] = s.carrier[1] = 1.0;
        s.snr[0] = s.snr[1] = static_cast<uint8_t>(snr);
    }
};

TEST(EngineDecisions, ReferenceChoiceAndChange)
{
    struct Case {
        int refElevation;
        int snr[3];
        uint8_t refresh;          // the ten-second refresh is due
        int expected;
    };
    // The reference's own signal is 45 dB-Hz on both frequencies.
    const Case cases[] = {
        {60, {45, 50, 40}, 0, 10},   // a sound reference stays
        {15, {45, 50, 40}, 0, 14},   // a low reference gives way to the strongest signal
        {15, {48, 44, 47}, 0, 12},   // the runner-up only wins with a third carrier
        {60, {45, 50, 40}, 1, 14},   // a refresh hands a sound reference to a stronger signal
        {60, {44, 42, 40}, 1, 10},   // but not to a weaker one
    };
    for (const Case& c : cases) {
        RefRig rig(c.refElevation, c.snr);
        const uint8_t list[4] = {10, 12, 14, 16};
        const int ref = rig.gps.ChooseReference(nullptr, rig.f.engine.get(), 5, 0, 4, c.refresh, list);
        EXPECT_EQ(ref, c.expected) << c.refElevation << " refresh " << int(c.refresh);
        EXPECT_EQ(rig.gps.GetRefIndex(), c.expected);
        // The old reference is back among the satellites, the new one out.
        EXPECT_EQ(rig.gps.IndexOfSat(c.expected, rig.gps.GetSatCount()), -1);
        EXPECT_EQ(rig.gps.GetSatCount(), 3);
        if (c.expected != 10) {
            EXPECT_EQ(rig.f.engine->RowStateOf(c.expected).refTimeS, 1000);
        }
    }
}

// The first-fix comparison: two attempts whose offsets from the predicted
// position agree confirm the fix while the references stay; a reference
// change within a minute refuses it, an offset that moved refuses it.
TEST(EngineDecisions, AFirstFixIsConfirmedByTheNextAttemptWithTheSameReferences)
{
    struct Case {
        const char* name;
        int secondRef;          // reference of system 0 at the second attempt
        double secondT;
        double secondShiftM;    // change of the offset between the attempts
        int expected;
    };
    const Case cases[] = {
        {"same references, offset kept", 13, 101.0, 0.05, 1},
        {"same references, offset moved", 13, 101.0, 0.5, -102},
        {"reference changed within a minute", 14, 101.0, 0.05, -100},
        {"reference changed a minute ago", 14, 161.0, 0.05, 1},
    };
    for (const Case& c : cases) {
        ktest::EngineFixture f;
        const kinra::Vec3 predicted{-3749943.5, 3683398.2, 3600629.5};
        f.engine->SetPredictedPos(predicted);
        int refs[5] = {13, -1, -1, -1, -1};
        const kinra::Vec3 first{predicted.x + 1.0, predicted.y, predicted.z};
        f.engine->CompareWithSaved(0, 8, 100.0, refs, first);
        f.engine->SaveRefs(refs);
        refs[0] = c.secondRef;
        const kinra::Vec3 second{first.x + c.secondShiftM, first.y, first.z};
        EXPECT_EQ(f.engine->CompareWithSaved(0, 8, c.secondT, refs, second), c.expected) << c.name;
    }
}

// The judgement after the update, on an epoch without carrier residuals
// (rms 0.99): a Wide-Fix is too noisy at once, a fix only once it has been
// validated; a float run goes on and forgets the Wide-Fix start.
TEST(EngineDecisions, TheWideTimeJudgementByType)
{
    struct Case {
        int type;
        int fixEpochs;
        int expected;
        const char* text;
    };
    const Case cases[] = {
        {5, 0, 1, nullptr},
        {4, 0, 1, nullptr},
        {4, 3, -401, "E0401, t =      100.0, Wide Time =  0, RmsP(C) = 0.990, \r\n"},
        {3, 0, -502, "E0502, t =      100.0, Wide Time =  0, RmsP(C) = 0.990, \r\n"},
    };
    for (const Case& c : cases) {
        ktest::EngineFixture f;
        f.engine->SetFixEpochs(c.fixEpochs);
        double rms = 0.0;
        const int r = f.engine->CheckWideTime(0, c.type, 0, 0.01, 100.0, kinra::Vec3{}, &rms);
        EXPECT_EQ(r, c.expected) << c.type;
        EXPECT_DOUBLE_EQ(rms, 0.99);
        const std::string log = f.Log();
        if (c.text != nullptr) {
            EXPECT_NE(log.find(c.text), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("E0"), std::string::npos) << log;
        }
        if (c.type == 3) {
            EXPECT_DOUBLE_EQ(f.engine->GetWideFixStartTime(), 100.0);
        } else if (c.type == 5) {
            EXPECT_DOUBLE_EQ(f.engine->GetWideFixStartTime(), -1.0);
        }
    }
}

}  // namespace
