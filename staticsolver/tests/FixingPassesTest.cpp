// The two ambiguity fixing passes on the real GEONET 3040 -> 0759 baseline,
// for each processing mode they treat differently, against RTKLIB's fixed
// solution; and the ends a failed iteration or too few arcs give.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "DdBaselineSupport.h"
#include "SolverCallback.h"

namespace basalt {
namespace {

using ddtest::Distance;
using ddtest::kPeer;

TEST(FixingPasses, EachModeFixesTheBaselineAtRtklibsAnswer)
{
    DD_REQUIRE_GEONET();
    // Mode 5 drops the two arcs whose wide-lane means are not tight enough;
    // its ionosphere-free narrow lane carries about three times the phase
    // noise. The three double differences left place an epoch with none to
    // spare, so no epoch of its position series is judged (the one redundant
    // observation an epoch once had was a double difference counted twice).
    struct Case { int mode; int wideLaneDone; double toleranceM; int acceptedPct; int leastJudged; };
    const Case cases[] = {
        {1, 0, 0.02, 90, 100},   // first carrier
        {2, 0, 0.02, 90, 100},   // second carrier: the position series holds its integers to the second carrier's phases
        {4, 0, 0.02, 90, 100},   // both carriers with the ionosphere
        {5, 1, 0.03, 70, 0},     // rounded wide-lane means
        {6, 1, 0.02, 90, 100},   // searched wide lane, then the narrow lane
        {8, 1, 0.02, 90, 100},   // searched wide lane, then both carriers with the ionosphere held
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
        EXPECT_GE(judged, c.leastJudged) << c.mode;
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
        // Four double differences are left; 19 sets at epoch 79 and 7 rises
        // at 24, so 56 epochs carry all four.
        const int judged = s->acceptedEpochs + s->rejectedEpochs;
        EXPECT_GE(judged, 50) << mode;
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
        {3, 0, false},   // two arcs left: the pass ends before any row
    };
    for (const Case& c : cases) {
        auto s = ddtest::LoadPairedBaseline(1);
        int n = 0;
        while (s->ArcAt(n)) ++n;
        ASSERT_EQ(n, 5) << "six satellites, each double difference once";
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

namespace basalt {
namespace {

// The residual records of a solver, byte for byte.
std::vector<std::vector<uint8_t>> ResidualBytes(const XVectorSolve& s)
{
    std::vector<std::vector<uint8_t>> bytes;
    for (const auto& r : s.residuals) {
        const auto* p = reinterpret_cast<const uint8_t*>(r.get());
        bytes.emplace_back(p, p + sizeof *r);
    }
    return bytes;
}

// What the solver shows at the float solution's progress message, and the
// lines of its log.
struct FloatMoment {
    std::vector<std::vector<uint8_t>> residuals;
    double rover[3] = {};
    std::vector<std::string> log;
};
FloatMoment g_floatMoment;

int RecordFloatMoment(void* owner, int kind, uintptr_t a, uintptr_t)
{
    auto* s = static_cast<XVectorSolve*>(owner);
    if (kind == 1 && a) g_floatMoment.log.emplace_back(reinterpret_cast<const char*>(a));
    if (kind == 3 && s && s->settings.statusWord == 30600) {
        g_floatMoment.residuals = ResidualBytes(*s);
        std::copy(s->roverPosition, s->roverPosition + 3, g_floatMoment.rover);
    }
    return 0;
}

bool LogSays(const std::vector<std::string>& log, const char* text)
{
    for (const std::string& line : log)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST(FixingPasses, IntegersTheFloatCannotCarryAreNotReportedFixed)
{
    DD_REQUIRE_GEONET();
    struct Unhook {
        ~Unhook() { SetSolveCallback(nullptr); }
    } unhook;
    SetSolveCallback(&RecordFloatMoment);
    // Windows of a few minutes: the ratio test passes (3.1 and 2.2), but
    // the float is decimetres off and far too loose for its narrow-lane
    // integers (the first case fixed 0.65 m from RTKLIB's answer). With
    // codes a metre worse than the receivers' the searched wide lanes pass
    // their ratio (10) while the codes cannot tell them. One carrier alone
    // over five minutes of setting satellites passes its ratio (3.4 and
    // 2.7) with integers that put the rover 0.39 and 0.48 m off: only the
    // satellites' motion tells them apart.
    struct Case { int mode; int first; int count; double codeNoiseM; const char* reason; };
    const Case cases[] = {
        {6, 60, 10, 0.0, "模糊度固定成功率"},
        {8, 40, 6, 0.0, "模糊度固定成功率"},
        {6, 60, 10, 1.0, "宽巷模糊度固定成功率"},
        {1, 96, 10, 0.0, "模糊度固定成功率"},
        {2, 96, 10, 0.0, "模糊度固定成功率"},
    };
    for (const Case& c : cases) {
        auto s = ddtest::LoadPairedBaseline(c.mode, 0, c.first, c.count);
        s->owner = s.get();
        g_floatMoment = {};
        // The same uniform error on both codes of an epoch, from a fixed seed.
        uint32_t seed = 7;
        for (int i = 0; CDimension* arc = s->ArcAt(i); ++i)
            for (int e = arc->firstEpoch; e <= arc->lastEpoch; ++e)
                if (tag_ObsEntry* entry = arc->ring.At(e)) {
                    seed = seed * 1103515245u + 12345u;
                    const double u = double((seed >> 8) % 2001) / 1000.0 - 1.0;
                    entry->code[0] += c.codeNoiseM * u;
                    entry->code[1] += c.codeNoiseM * u;
                }
        int done = -1;
        ASSERT_EQ(s->WideLaneFixPass(&done), 1) << c.mode << " " << c.first;
        ASSERT_EQ(s->FinalFixPass(done), 1) << c.mode << " " << c.first;
        EXPECT_EQ(s->results.back().solutionType, 3)
            << c.mode << " " << c.first << ": " << Distance(s->roverPosition, kPeer) << " m from RTKLIB's answer";
        EXPECT_TRUE(LogSays(g_floatMoment.log, c.reason)) << c.mode << " " << c.first;
        EXPECT_TRUE(s->positions.empty()) << c.mode << " " << c.first;
    }
}

TEST(FixingPasses, ARefusedFixLeavesTheFloatSolutionsReportResidualsAndRover)
{
    DD_REQUIRE_GEONET();
    struct Unhook {
        ~Unhook() { SetSolveCallback(nullptr); }
    } unhook;
    SetSolveCallback(&RecordFloatMoment);
    struct Case { int mode; int first; int count; const char* reason; };
    const Case cases[] = {
        // The last ten minutes hold the setting satellites: on the first
        // carrier their integers pass the ratio test and the success rate,
        // yet hold the rover centimetres away from where the float allows it.
        {1, 100, 20, "基线按浮动解输出"},
        // Minutes 40 to 50 with the first carrier's integers searched alone
        // (the second taken from the wide lane): the search cannot tell its
        // best integers from the second (ratio 1.2), and the vector is the
        // float, not iterations held to integers nothing confirms.
        {8, 80, 20, "模糊度搜索比率"},
    };
    for (const Case& c : cases) {
        auto s = ddtest::LoadPairedBaseline(c.mode, 0, c.first, c.count);
        s->owner = s.get();
        g_floatMoment = {};
        int done = -1;
        ASSERT_EQ(s->WideLaneFixPass(&done), 1) << c.mode;
        ASSERT_EQ(s->FinalFixPass(done), 1) << c.mode;
        ASSERT_FALSE(g_floatMoment.residuals.empty()) << c.mode;
        ASSERT_EQ(s->results.size(), 1u) << c.mode << ": only the float row";
        EXPECT_EQ(s->results.back().solutionType, 3) << c.mode;
        EXPECT_EQ(s->results.back().ratioX10, -10) << c.mode;
        EXPECT_TRUE(LogSays(g_floatMoment.log, c.reason)) << c.mode;

        EXPECT_EQ(ResidualBytes(*s), g_floatMoment.residuals) << c.mode;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(s->roverPosition[k], g_floatMoment.rover[k]) << c.mode << " " << k;
        EXPECT_TRUE(s->positions.empty()) << c.mode;
        EXPECT_EQ(s->report.seriesAccepted, 0) << c.mode;
        EXPECT_EQ(s->report.seriesRejected, 0) << c.mode;
        for (int i = 0; i < s->report.summaryRows; ++i) EXPECT_NE(s->report.summaryKind[i], 2) << c.mode << " " << i;
        EXPECT_EQ(s->settings.statusWord, 30700) << c.mode;
    }
}

TEST(FixingPasses, BothCarriersOfAShortSessionFixAtRtklibsAnswer)
{
    DD_REQUIRE_GEONET();
    // Minutes 0 to 5, 5 to 10 and 40 to 50 on both carriers, which RTKLIB
    // fixes (rnx2rtkp -p 3 -f 2 -m 20 -sys G on the same epochs: ratio 38,
    // 19 and 88, within 10 mm of its hour). Each satellite's ionosphere
    // held to a quiet one's, the two carriers tell its integers apart in
    // every epoch; held loosely, the search left them undecided (ratio 2.0
    // and 1.2 in the first two). Minutes 40 to 50 found the right integers,
    // then refused them as too far from a float that counts both carriers
    // as two independent looks at the satellites' motion (chi-square 29.6).
    struct Case { int first; int count; };
    for (const Case& c : {Case{0, 10}, Case{10, 10}, Case{80, 20}}) {
        auto s = ddtest::LoadPairedBaseline(4, 0, c.first, c.count);
        int done = -1;
        ASSERT_EQ(s->WideLaneFixPass(&done), 1) << c.first;
        ASSERT_EQ(s->FinalFixPass(done), 1) << c.first;
        ASSERT_FALSE(s->results.empty()) << c.first;
        EXPECT_EQ(s->results.back().solutionType, 5) << c.first;
        EXPECT_GT(s->results.back().ratioX10, 40) << c.first;
        EXPECT_LT(Distance(s->roverPosition, kPeer), 0.008) << c.first;
    }
}

}  // namespace
}  // namespace basalt
