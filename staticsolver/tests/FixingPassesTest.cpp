// The two ambiguity fixing passes on the real GEONET 3040 -> 0759 baseline,
// for each processing mode they treat differently, against RTKLIB's fixed
// solution; and the ends a failed iteration or too few arcs give.
#include <gtest/gtest.h>

#include <cmath>

#include "DdBaselineSupport.h"

namespace basalt {
namespace {

using ddtest::Distance;
using ddtest::kPeer;

TEST(FixingPasses, EachModeFixesTheBaselineAtRtklibsAnswer)
{
    DD_REQUIRE_GEONET();
    // Mode 5 drops the two arcs whose wide-lane means are not tight enough;
    // its ionosphere-free narrow lane carries about three times the phase
    // noise, and with four satellites left an epoch has one redundant
    // observation to be judged by.
    struct Case { int mode; int wideLaneDone; double toleranceM; int acceptedPct; };
    const Case cases[] = {
        {1, 0, 0.02, 90},   // first carrier
        {2, 0, 0.02, 90},   // second carrier: the position series holds its integers to the second carrier's phases
        {4, 0, 0.02, 90},   // both carriers with the ionosphere
        {5, 1, 0.03, 70},   // rounded wide-lane means
        {6, 1, 0.02, 90},   // searched wide lane, then the narrow lane
        {8, 1, 0.02, 90},   // searched wide lane, then both carriers with the ionosphere held
    };
    for (const Case& c : cases) {
        auto s = ddtest::LoadPairedBaseline(c.mode);
        s->settings.statusWord = 0;
        int done = -1;
        ASSERT_EQ(s->WideLaneFixPass(&done), 1) << c.mode;
        EXPECT_EQ(done, c.wideLaneDone) << c.mode;
        // Only the passes that put integers into the arcs tell the caller.
        EXPECT_EQ(s->settings.statusWord, c.wideLaneDone ? 30601 : 0) << c.mode;
        ASSERT_EQ(s->FinalFixPass(done), 1) << c.mode;
        EXPECT_EQ(s->settings.statusWord, 30700);

        ASSERT_FALSE(s->results.empty()) << c.mode;
        const tag_ServerResult& last = s->results.back();
        EXPECT_EQ(last.solutionType, 5) << c.mode;
        EXPECT_GT(last.ratioX10, 20) << c.mode;
        EXPECT_LT(Distance(s->roverPosition, kPeer), c.toleranceM) << c.mode;
        // One float row before the fixed one: runs of one type collapse.
        EXPECT_EQ(s->results.size(), 2u) << c.mode;
        EXPECT_EQ(s->results.front().solutionType, 3) << c.mode;

        const int judged = s->acceptedEpochs + s->rejectedEpochs;
        EXPECT_EQ(judged, int(s->positions.size())) << c.mode;
        EXPECT_GE(judged, 100) << c.mode;
        EXPECT_GE(s->acceptedEpochs * 100, judged * c.acceptedPct) << c.mode;
        EXPECT_EQ(s->report.seriesAccepted, s->acceptedEpochs);
        EXPECT_EQ(s->report.seriesRejected, s->rejectedEpochs);
        for (const tag_ServerPosition& p : s->positions)
            EXPECT_TRUE(std::isfinite(p.dHeightM) && std::isfinite(p.rmsM)) << c.mode;
        EXPECT_FALSE(s->residuals.empty()) << c.mode;
        // Summary rows: float and fixed of the final pass, after any of the wide-lane pass.
        ASSERT_GE(s->report.summaryRows, 2) << c.mode;
        EXPECT_EQ(s->report.summaryKind[s->report.summaryRows - 2], 1) << c.mode;
        EXPECT_EQ(s->report.summaryKind[s->report.summaryRows - 1], 2) << c.mode;
    }
}

TEST(FixingPasses, AFailedFloatIterationEndsWithItsCodeAndNoRows)
{
    DD_REQUIRE_GEONET();
    // One epoch cannot carry position and ambiguities.
    struct Case { int mode; bool wideLane; int code; };
    const Case cases[] = {{6, true, -1002}, {1, false, -1003}, {4, false, -1003}};
    for (const Case& c : cases) {
        auto s = ddtest::LoadPairedBaseline(c.mode);
        s->solutionEpochs = 1;
        int done = 0;
        const int r = c.wideLane ? s->WideLaneFixPass(&done) : s->FinalFixPass(0);
        EXPECT_EQ(r, c.code) << c.mode;
        EXPECT_EQ(s->report.errorCode, c.code) << c.mode;
        EXPECT_TRUE(s->results.empty()) << c.mode;
        EXPECT_TRUE(s->positions.empty()) << c.mode;
    }
}

TEST(FixingPasses, PositionSeriesHoldsEachArcToItsOwnIntegers)
{
    DD_REQUIRE_GEONET();
    // Modes that store their integers in different carriers of the arcs.
    for (int mode : {1, 2, 4}) {
        auto s = ddtest::LoadPairedBaseline(mode);
        int done = 0;
        ASSERT_EQ(s->WideLaneFixPass(&done), 1);
        ASSERT_EQ(s->FinalFixPass(done), 1);
        // An arc left out of the fix is pruned: every later arc moves up one
        // place, and its integers must move with it.
        s->ArcAt(0)->disabled = 1;
        ASSERT_GE(s->CountUsableArcs(), 4);
        EXPECT_EQ(s->ComputePositionSeries(), 0);
        const int judged = s->acceptedEpochs + s->rejectedEpochs;
        EXPECT_GE(judged, 100) << mode;
        EXPECT_GE(s->acceptedEpochs, judged * 9 / 10) << mode;
        EXPECT_EQ(s->rejectedEpochShare, double(s->rejectedEpochs) / judged) << mode;
    }
}

// Every phase of the arc unreadable: no observation of it is accepted.
void Silence(CDimension& arc)
{
    for (int e = arc.firstEpoch; e <= arc.lastEpoch; ++e)
        if (tag_ObsEntry* entry = arc.ring.At(e)) entry->phase[0] = entry->phase[1] = std::nan("");
}

TEST(FixingPasses, AnArcWithoutAcceptedObservationsLeavesTheFloatLoop)
{
    DD_REQUIRE_GEONET();
    struct Case { int silenced; int result; bool rows; };
    const Case cases[] = {
        {1, 1, true},    // the loop goes on without it and fixes the rest
        {4, 0, false},   // two arcs left: the pass ends before any row
    };
    for (const Case& c : cases) {
        auto s = ddtest::LoadPairedBaseline(1);
        int n = 0;
        while (s->ArcAt(n)) ++n;
        ASSERT_EQ(n, 6);
        for (int i = 0; i < c.silenced; ++i) Silence(*s->ArcAt(i));
        EXPECT_EQ(s->FinalFixPass(0), c.result) << c.silenced;
        EXPECT_EQ(!s->results.empty(), c.rows) << c.silenced;
        if (c.rows) {
            EXPECT_EQ(s->results.back().solutionType, 5);
            EXPECT_LT(Distance(s->roverPosition, kPeer), 0.02);
        }
    }
}

TEST(FixingPasses, AnAbortAtAProgressMessageLeavesThePass)
{
    DD_REQUIRE_GEONET();
    auto s = ddtest::LoadPairedBaseline(1);
    s->settings.cancelWord = 1;
    int code = 0;
    try {
        s->FinalFixPass(0);
    } catch (int thrown) {
        code = thrown;
    }
    EXPECT_EQ(code, 30001);
    EXPECT_EQ(s->settings.statusWord, 30600);   // the float pass's message, before the search
    EXPECT_EQ(s->report.summaryRows, 1);
}

TEST(FixingPasses, FewerThanThreeArcsEndTheWideLanePass)
{
    DD_REQUIRE_GEONET();
    auto s = ddtest::LoadPairedBaseline(5);
    int n = 0;
    while (s->ArcAt(n)) ++n;
    for (int i = 2; i < n; ++i) s->ArcAt(i)->disabled = 1;
    int done = -1;
    EXPECT_EQ(s->WideLaneFixPass(&done), 0);
    EXPECT_EQ(done, 0);
}

}  // namespace
}  // namespace basalt
