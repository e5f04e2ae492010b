// What the fixing passes leave in and take out of the arcs: residual records
// built from the arcs' marks, the wide-lane integers and the fixed
// ambiguities, checked field by field.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ArcTestSupport.h"
#include "SolutionOutput.h"

namespace basalt {
namespace {

using arctest::EpochValues;
using arctest::FillArc;
using arctest::FillTimes;
using arctest::MakeSolver;
using arctest::Plain;

TEST(ResidualRecords, OneRecordPerEpochWithMarksInTheGroup)
{
    auto s = MakeSolver();
    FillTimes(*s, 10, 1000.0, 30.0);
    // Arcs in list order; a fourth arc beyond the usable count.
    CDimension* a = FillArc(*s, 3, 0, 9, Plain);
    CDimension* b = FillArc(*s, 7, 0, 9, Plain);
    CDimension* c = FillArc(*s, 12, 0, 9, Plain);
    CDimension* hidden = FillArc(*s, 20, 0, 9, Plain);
    ASSERT_TRUE(a && b && c && hidden);
    SatelliteGroup& g = s->groups[kSysGps];
    ASSERT_EQ(g.arcs.back().get(), hidden);
    g.usableCount = g.Size() - 1;

    a->ring.markStart = 0;
    a->ring.At(2)->mark[0] = 30000;
    a->ring.At(2)->mark[1] = -12345;
    a->ring.At(2)->mark[2] = 999;   // the third series is never filled
    a->ring.At(8)->mark[0] = 4;     // 0.4 mm: truncated to 0
    b->ring.At(2)->mark[0] = 1000;  // no mark span: ignored
    c->ring.markEnd = 5;
    c->ring.At(0)->mark[0] = 700;   // ring position 0: ignored
    c->ring.At(2)->mark[1] = 500;
    c->ring.At(4)->mark[1] = -31000;
    hidden->ring.markStart = 0;
    hidden->ring.At(6)->mark[0] = 100;
    s->residuals.clear();

    g.AddResidualRecords(*s, 10, *s);
    ASSERT_EQ(s->residuals.size(), 3u);
    const tag_ServerResidual& r2 = *s->residuals[0];
    EXPECT_EQ(r2.recordSize, 556);
    EXPECT_EQ(r2.timeMs, 1060000);
    EXPECT_EQ(r2.hasResiduals, 4);
    EXPECT_EQ(r2.satCount, 2);
    EXPECT_EQ(r2.sats[0], 3);
    EXPECT_EQ(r2.sats[1], 12);
    EXPECT_EQ(r2.firstPresent, 1);
    EXPECT_EQ(r2.secondPresent, 1);
    EXPECT_EQ(r2.zero72, 0);
    EXPECT_EQ(r2.firstMm[0], 3000);
    EXPECT_EQ(r2.secondMm[0], -1234);
    EXPECT_EQ(r2.firstMm[1], -32768);
    EXPECT_EQ(r2.secondMm[1], 50);
    for (int j = 0; j < 60; ++j) EXPECT_EQ(r2.thirdMm[j], -32768);
    for (int j = 2; j < 60; ++j) EXPECT_EQ(r2.sats[j], 0);

    const tag_ServerResidual& r4 = *s->residuals[1];
    EXPECT_EQ(r4.timeMs, 1120000);
    EXPECT_EQ(r4.satCount, 1);
    EXPECT_EQ(r4.sats[0], 12);
    EXPECT_EQ(r4.firstPresent, 0);
    EXPECT_EQ(r4.secondMm[0], -3100);

    const tag_ServerResidual& r8 = *s->residuals[2];
    EXPECT_EQ(r8.timeMs, 1240000);
    EXPECT_EQ(r8.firstMm[0], 0);
    EXPECT_EQ(r8.firstPresent, 1);
}

TEST(ResidualRecords, EpochsOutsideTheTableAndAnArcOutsideItsSpan)
{
    auto s = MakeSolver();
    FillTimes(*s, 3, 500.0, 1.0);
    CDimension* arc = FillArc(*s, 5, 1, 6, Plain);
    arc->ring.markStart = 1;
    arc->ring.At(5)->mark[0] = -2500;
    arc->lastEpoch = 4;   // the mark at 5 lies beyond the arc
    arc->ring.At(4)->mark[1] = 1;
    s->groups[kSysGps].AddResidualRecords(*s, 8, *s);
    ASSERT_EQ(s->residuals.size(), 1u);
    EXPECT_EQ(s->residuals[0]->timeMs, 0);   // epoch 4 has no table row
    EXPECT_EQ(s->residuals[0]->secondMm[0], 0);
    EXPECT_EQ(s->residuals[0]->secondPresent, 1);
}

// Three usable GPS arcs, listed as satellites 0, 1, 2 in group order.
std::unique_ptr<XVectorSolve> ThreeArcs(std::array<CDimension*, 3>& order)
{
    auto s = MakeSolver();
    for (int sat : {4, 5, 6}) FillArc(*s, sat, 0, 9, Plain)->wideLaneInteger = 5;
    for (int i = 0; i < 3; ++i) order[size_t(i)] = s->groups[kSysGps].ItemAt(i);
    return s;
}

TEST(ArcAmbiguities, FixedAmbiguitiesByKind)
{
    struct Case { int kind; double first[3]; double second[3]; };
    const double values[6] = {11.0, -3.0, 7.0, 21.0, 22.0, 23.0};
    const Case cases[] = {
        {4, {11, -3, 7}, {21, 22, 23}},
        {1, {11, -3, 7}, {0.5, 0.5, 0.5}},
        {2, {0.5, 0.5, 0.5}, {11, -3, 7}},
        {3, {11, -3, 7}, {6, -8, 2}},   // the second from the wide-lane integer 5
        {0, {11, -3, 7}, {6, -8, 2}},
    };
    for (const Case& c : cases) {
        std::array<CDimension*, 3> arc{};
        auto s = ThreeArcs(arc);
        for (CDimension* a : arc) a->fixedAmbiguity[0] = a->fixedAmbiguity[1] = 0.5;
        const int flags[3] = {0, 2, 0};
        s->StoreFixedAmbiguities(c.kind, values, flags, 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(arc[size_t(i)]->fixedAmbiguity[0], c.first[i]) << c.kind << " " << i;
            EXPECT_EQ(arc[size_t(i)]->fixedAmbiguity[1], c.second[i]) << c.kind << " " << i;
            EXPECT_EQ(arc[size_t(i)]->disabled != 0, i == 1);
        }
    }
    // A shorter count leaves the later arcs alone.
    std::array<CDimension*, 3> arc{};
    auto s = ThreeArcs(arc);
    const int none[1] = {0};
    s->StoreFixedAmbiguities(1, values, none, 1);
    EXPECT_EQ(arc[0]->fixedAmbiguity[0], 11.0);
    EXPECT_EQ(arc[1]->fixedAmbiguity[0], 0.0);
}

TEST(ArcAmbiguities, WideLaneIntegersRoundHalfAwayFromZero)
{
    std::array<CDimension*, 3> arc{};
    auto s = ThreeArcs(arc);
    const double values[3] = {2.5, -2.5, 1e30};
    const int flags[3] = {0, 0, 1};
    s->StoreWideLaneIntegers(values, flags, 3);
    EXPECT_EQ(arc[0]->wideLaneInteger, 3);
    EXPECT_EQ(arc[1]->wideLaneInteger, -3);
    EXPECT_EQ(arc[2]->wideLaneInteger, INT32_MAX);   // saturates instead of overflowing
    EXPECT_EQ(arc[0]->disabled, 0);
    EXPECT_NE(arc[2]->disabled, 0);
}

// Wide-lane values alternating +-0.4 cycles about a mean.
void FillWideLane(XVectorSolve& s, int sat, double mean)
{
    const double f1 = 1575.42e6, f2 = 1227.60e6;
    const double factor = (f1 - f2) / (f1 + f2);
    const double code = 3.0;
    const double narrow = factor * (code * f1 / kSpeedOfLight + code * f2 / kSpeedOfLight);
    FillArc(s, sat, 0, 149, [&](int k) {
        EpochValues v;
        v.code[0] = v.code[1] = code;
        v.phase[1] = 100.0;
        v.phase[0] = 100.0 + mean + narrow + (k % 2 ? 0.4 : -0.4);
        return v;
    });
}

TEST(ArcAmbiguities, CollectedWideLaneIntegersAndFailures)
{
    auto s = MakeSolver();
    FillWideLane(*s, 6, 12.2);
    FillWideLane(*s, 7, 12.4);   // too far from an integer
    FillWideLane(*s, 8, -3.1);
    double values[4] = {-99, -99, -99, -99};
    int flags[4] = {-1, -1, -1, -1};
    EXPECT_EQ(s->CollectWideLaneIntegers(values, flags, 4), 1);
    const SatelliteGroup& g = s->groups[kSysGps];
    ASSERT_EQ(g.ItemAt(0)->sat, 6);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(values[0], 12.0);
    EXPECT_EQ(flags[1], 0);
    EXPECT_NE(g.ItemAt(1)->disabled, 0);
    EXPECT_EQ(flags[2], 1);
    EXPECT_EQ(values[2], -3.0);
    EXPECT_EQ(flags[3], -1);   // nothing written past the arcs

    // The caller's capacity bounds the writes.
    auto t = MakeSolver();
    FillWideLane(*t, 6, 12.2);
    FillWideLane(*t, 5, 12.2);
    double one[1] = {0};
    int oneFlag[1] = {0};
    EXPECT_EQ(t->CollectWideLaneIntegers(one, oneFlag, 1), 0);
    EXPECT_EQ(one[0], 12.0);
}

}  // namespace
}  // namespace basalt
