// The float double-difference solution on a real baseline against RTKLIB,
// and its bookkeeping: weights, marks, rejected satellites, singular
// systems and the two-column accumulation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ArcTestSupport.h"
#include "DdBaselineSupport.h"
#include "FloatSolution.h"

namespace basalt {
namespace {

using ddtest::Distance;
using ddtest::kPeer;

struct FloatRun {
    int result = 0;
    int iterations = 0;
    int accepted = 0, rejected = 0;
    double sigma = 0.0;
};

// Iterates the single-observable float solution until the position settles.
FloatRun IterateFloat(XVectorSolve& s, std::vector<double>& amb, std::vector<int>& bias, int wideLaneFixed = 0)
{
    FloatRun run;
    run.sigma = 1.0;
    MATRIX N;
    VECTOR b;
    int p = 0;
    for (run.iterations = 1; run.iterations <= 10; ++run.iterations) {
        const double before[3] = {s.roverPosition[0], s.roverPosition[1], s.roverPosition[2]};
        run.result = s.FloatIteration(wideLaneFixed, run.accepted, run.rejected, run.sigma, bias.data(), p, N, b,
                                      amb.data());
        if (run.result != 0) {
            if (run.result == 1) continue;
            break;
        }
        if (Distance(before, s.roverPosition) < 1e-4) break;
    }
    return run;
}

TEST(FloatSolution, RealBaselineReachesRtklibWithinDecimetres)
{
    DD_REQUIRE_GEONET();
    auto s = ddtest::LoadPairedBaseline();
    const double start[3] = {s->roverPosition[0], s->roverPosition[1], s->roverPosition[2]};
    std::vector<double> amb(kAmbiguitySlots, 0.0);
    std::vector<int> bias(kBiasFactorSlots, 7);
    const FloatRun run = IterateFloat(*s, amb, bias);
    ASSERT_EQ(run.result, 0);
    EXPECT_LT(run.iterations, 10);
    // The code start is decimetres off; an hour of L1 phase brings the
    // float solution to centimetres.
    EXPECT_GT(Distance(start, kPeer), 0.3);
    EXPECT_LT(Distance(s->roverPosition, kPeer), 0.05);
    // Carrier noise at 3 km: millimetres to a few centimetres.
    EXPECT_GT(run.sigma, 0.0005);
    EXPECT_LT(run.sigma, 0.05);
    EXPECT_GT(run.accepted, 500);
    EXPECT_LT(run.rejected, run.accepted / 10);
    // GPS only: no channel differences.
    for (int v : bias) EXPECT_EQ(v, 0);
    // Weights are stored per arc; marks are written for the accepted phases.
    int marked = 0;
    for (int i = 0; s->ArcAt(i); ++i) {
        const CDimension& arc = *s->ArcAt(i);
        EXPECT_GT(arc.weight, std::sin(14.0 * ddtest::kDeg)) << arc.sat;
        EXPECT_LE(arc.weight, 1.0);
        for (int e = arc.firstEpoch; e <= arc.lastEpoch; ++e) {
            const int mark = s->ArcAt(i)->ring.At(e)->mark[0];
            EXPECT_LE(std::abs(mark), 30000);
            if (mark != 0) ++marked;
        }
    }
    EXPECT_GT(marked, run.accepted / 2);
}

TEST(FloatSolution, TwoCarrierBuilderReachesRtklibWithinDecimetres)
{
    DD_REQUIRE_GEONET();
    auto s = ddtest::LoadPairedBaseline(4);
    std::vector<double> amb(kAmbiguitySlots, 0.0), iono(kAmbiguitySlots / 2, 0.0);
    std::vector<int> bias(kBiasFactorSlots, 0);
    MATRIX N;
    VECTOR b;
    int p = 0, accepted = 0, rejected = 0, result = 0;
    double sigma = 1.0;
    for (int it = 0; it < 10; ++it) {
        const double before[3] = {s->roverPosition[0], s->roverPosition[1], s->roverPosition[2]};
        result = s->FloatIterationIono(0, accepted, rejected, sigma, bias.data(), p, N, b, amb.data(), iono.data());
        if (result == 1) continue;
        ASSERT_EQ(result, 0);
        if (Distance(before, s->roverPosition) < 1e-4) break;
    }
    int n = 0;
    while (s->ArcAt(n)) ++n;
    EXPECT_EQ(N.Cols(), 3 + 3 * n);
    EXPECT_EQ(p, 3);
    EXPECT_LT(Distance(s->roverPosition, kPeer), 0.2);
    EXPECT_LT(sigma, 0.05);
    // Both carriers took part for every satellite; the ionosphere of a 3 km
    // baseline stays at centimetres.
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(s->ArcAt(i)->kindWord, 2);
        EXPECT_LT(std::fabs(iono[size_t(i)]), 0.1) << i;
    }

    // Five cycles on one first-carrier phase: that epoch's first carrier is
    // refused and its second carrier with it.
    ASSERT_EQ(rejected, 0);
    CDimension& arc = *s->ArcAt(2);
    const int e = (arc.firstEpoch + arc.lastEpoch) / 2;
    arc.ring.At(e)->phase[0] += 5.0;
    ASSERT_EQ(s->FloatIterationIono(0, accepted, rejected, sigma, bias.data(), p, N, b, amb.data(), iono.data()), 0);
    EXPECT_GE(rejected, 1);
    EXPECT_LE(rejected, 3);
    EXPECT_EQ(arc.ring.At(e)->mark[0], 0);
    EXPECT_EQ(arc.ring.At(e)->mark[1], 0);
    EXPECT_NE(arc.ring.At(e + 1)->mark[1], 0);
}

TEST(FloatSolution, TroposphereUnknownTakesTheFourthColumn)
{
    DD_REQUIRE_GEONET();
    auto s = ddtest::LoadPairedBaseline(1, 2);
    std::vector<double> amb(kAmbiguitySlots, 0.0);
    std::vector<int> bias(kBiasFactorSlots, 0);
    MATRIX N;
    VECTOR b;
    int p = 0, accepted = 0, rejected = 0;
    double sigma = 1.0;
    ASSERT_EQ(s->FloatIteration(0, accepted, rejected, sigma, bias.data(), p, N, b, amb.data()), 0);
    EXPECT_EQ(p, 4);
    // The mapping partial fills the troposphere column.
    EXPECT_GT(N[3][3], 0.0);
    EXPECT_NE(s->tropoUnknown, 0.0);
    EXPECT_LT(std::fabs(s->tropoUnknown), 1.0);
}

// Cases compared with each other run on one loaded baseline: the epoch
// intake's process-wide counters make two loads differ slightly.
void ShiftCodes(XVectorSolve& s, double shift)
{
    for (int i = 0; s.ArcAt(i); ++i)
        for (int e = s.ArcAt(i)->firstEpoch; e <= s.ArcAt(i)->lastEpoch; ++e) s.ArcAt(i)->ring.At(e)->code[0] += shift;
}

TEST(FloatSolution, CodeTakesPartOnlyWhenSwitchedOnAndCloseToTheModel)
{
    DD_REQUIRE_GEONET();
    auto s = ddtest::LoadPairedBaseline();
    const double start[3] = {s->roverPosition[0], s->roverPosition[1], s->roverPosition[2]};
    struct Case { int useCode; double codeShift; };
    const Case cases[] = {{0, 0.0}, {1, 0.0}, {1, 1e4}};
    double final[3][3];
    for (int c = 0; c < 3; ++c) {
        std::memcpy(s->roverPosition, start, sizeof start);
        s->settings.useCode = cases[c].useCode;
        ShiftCodes(*s, cases[c].codeShift);
        std::vector<double> amb(kAmbiguitySlots, 0.0);
        std::vector<int> bias(kBiasFactorSlots, 0);
        ASSERT_EQ(IterateFloat(*s, amb, bias).result, 0) << c;
        ShiftCodes(*s, -cases[c].codeShift);
        // Codes weigh a hundredth of the phases: their multipath shows at
        // centimetres.
        EXPECT_LT(Distance(s->roverPosition, kPeer), 0.15) << c;
        for (int k = 0; k < 3; ++k) final[c][k] = s->roverPosition[k];
    }
    // Codes near the model pull the solution; codes 10 km off are all
    // refused while their phases still count: the phase-only result.
    EXPECT_GT(Distance(final[0], final[1]), 0.01);
    EXPECT_EQ(Distance(final[0], final[2]), 0.0);
}

TEST(FloatSolution, RoverConstraintHoldsTheSumOfTheCorrections)
{
    DD_REQUIRE_GEONET();
    auto s = ddtest::LoadPairedBaseline();
    const double codeStart[3] = {s->roverPosition[0], s->roverPosition[1], s->roverPosition[2]};
    struct Case { const char* name; int on; double divisor; double startOffset; bool held; };
    const Case cases[] = {
        {"off", 0, 1e-6, 0.0, false},
        {"on", 1, 1e-6, 0.0, true},
        {"start more than 3 m away", 1, 1e-6, 4.0, false},
        // A zero divisor would give an infinite weight: no constraint.
        {"zero divisor", 1, 0.0, 0.0, false},
    };
    double unconstrained[3] = {};
    for (const Case& c : cases) {
        std::memcpy(s->roverPosition, codeStart, sizeof codeStart);
        const double start[3] = {codeStart[0], codeStart[1] + c.startOffset, codeStart[2]};
        std::memcpy(s->roverStartPosition, start, sizeof start);
        s->extraOptionFlag = c.on;
        s->extraOptionValue = c.divisor;
        std::vector<double> amb(kAmbiguitySlots, 0.0);
        std::vector<int> bias(kBiasFactorSlots, 0);
        MATRIX N;
        VECTOR b;
        int p = 0, accepted = 0, rejected = 0;
        double sigma = 1.0;
        for (int it = 0; it < 3; ++it)
            ASSERT_EQ(s->FloatIteration(0, accepted, rejected, sigma, bias.data(), p, N, b, amb.data()), 0) << c.name;
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(std::isfinite(s->roverPosition[k])) << c.name;
        const double sum = (s->roverPosition[0] - start[0]) + (s->roverPosition[1] - start[1]) +
                           (s->roverPosition[2] - start[2]);
        if (c.held) {
            EXPECT_LT(std::fabs(sum), 1e-4) << c.name;
            EXPECT_GT(Distance(start, s->roverPosition), 0.05) << c.name;
        } else if (c.on == 0) {
            std::memcpy(unconstrained, s->roverPosition, sizeof unconstrained);
            EXPECT_GT(std::fabs(sum), 0.01) << c.name;
        } else {
            EXPECT_EQ(Distance(unconstrained, s->roverPosition), 0.0) << c.name;
        }
    }
}

TEST(FloatSolution, GlonassBiasFactorsFollowTheChannelDifference)
{
    // One GLONASS arc, channel +3, against a reference on channel -2.
    struct Case { const char* name; int mode; int builder; int factor0; int factor1; };
    enum { kFloat, kIono, kWideLane };
    const Case cases[] = {
        {"first carrier", 1, kFloat, 5 * 9, 0},
        {"second carrier", 2, kFloat, 5 * 7, 0},
        {"two carriers", 4, kIono, 5 * 9, 5 * 7},
        {"wide lane", 4, kWideLane, 5 * 2, 0},
    };
    for (const Case& c : cases) {
        auto s = arctest::MakeSolver(5, 400, c.mode);
        arctest::FillTimes(*s, 20, 1000.0, 30.0);
        ASSERT_TRUE(s->carriers.SetGlonassChannel(45, 3 + 7));
        ASSERT_TRUE(s->carriers.SetGlonassChannel(40, -2 + 7));
        CDimension* arc = arctest::FillArc(*s, 45, 0, 9, arctest::Plain);
        ASSERT_NE(arc, nullptr);
        arc->refSat = 40;
        s->groups[kSysGlonass].usableCount = 1;
        s->solutionEpochs = 10;
        EXPECT_EQ(ChannelDifference(s->carriers, *arc), 5) << c.name;
        std::vector<double> amb(kAmbiguitySlots, 0.0), iono(kAmbiguitySlots, 0.0);
        std::vector<int> bias(kBiasFactorSlots, -1);
        MATRIX N;
        VECTOR b;
        int p = 0, accepted = 0, rejected = 0;
        double sigma = 1.0;
        if (c.builder == kFloat)
            s->FloatIteration(0, accepted, rejected, sigma, bias.data(), p, N, b, amb.data());
        else if (c.builder == kIono)
            s->FloatIterationIono(0, accepted, rejected, sigma, bias.data(), p, N, b, amb.data(), iono.data());
        else
            s->WideLaneIteration(accepted, sigma, bias.data(), p, N, b, amb.data(), rejected);
        EXPECT_EQ(bias[0], c.factor0) << c.name;
        EXPECT_EQ(bias[1], c.factor1) << c.name;
        EXPECT_EQ(bias[kBiasFactorSlots - 1], 0) << c.name;
    }
    // Outside GLONASS, or without a reference, there is no difference.
    auto s = arctest::MakeSolver();
    CDimension gps(16), alone(16);
    gps.sat = 5;
    gps.refSat = 40;
    alone.sat = 45;
    alone.refSat = -1;
    EXPECT_EQ(ChannelDifference(s->carriers, gps), 0);
    EXPECT_EQ(ChannelDifference(s->carriers, alone), 0);
}

TEST(FloatSolution, WeightsMarksAndTheGlonassHalving)
{
    struct Case { int sat; uint8_t elevation; double weight; };
    const Case cases[] = {
        {5, 90, 1.0}, {5, 30, 0.5}, {38, 30, 0.5}, {39, 30, 0.25}, {60, 90, 0.5}, {61, 90, 1.0}, {5, 0, 0.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(ObservationWeight(c.sat, c.elevation), c.weight, 1e-15) << c.sat;
    struct Mark { double residual; int16_t mark; };
    const Mark marks[] = {{3.5, 30000}, {-3.5, -30000}, {3.0, 30000}, {0.01234, 123}, {-0.00005, 0}, {-1.5, -15000},
                           {std::nan(""), 0}};
    for (const Mark& m : marks) EXPECT_EQ(ResidualMark(m.residual), m.mark) << m.residual;
}

TEST(FloatSolution, AccumulationMatchesTheDesignMatrixProduct)
{
    // Two observations with both extra columns and one with the first
    // only, against A^T W A and A^T W y formed column by column.
    const int p = 3, u = 7;
    struct Obs { double w, y; int c1; double k1; int c2; double k2; double a[3]; };
    const Obs obs[] = {
        {2.0, 0.3, 0, -1.0, 2, 0.19, {0.1, -0.4, 0.7}},
        {0.5, -1.2, 1, -1.65, 3, 0.244, {-0.3, 0.2, 0.9}},
        {0.01, 0.07, 1, -1.0, -1, 0.0, {0.0, 0.0, 0.0}},
    };
    MATRIX N(u, u);
    N.Fill(0.0);
    VECTOR b(u);
    b.Fill(0.0);
    std::vector<std::vector<double>> A;
    for (const Obs& o : obs) {
        AccumulateObservation2(N, b, p, o.w, o.y, o.c1, o.k1, o.c2, o.k2, o.a);
        std::vector<double> row(u, 0.0);
        for (int j = 0; j < p; ++j) row[size_t(j)] = o.a[j];
        if (o.c1 >= 0) row[size_t(p + o.c1)] = o.k1;
        if (o.c2 >= 0) row[size_t(p + o.c2)] = o.k2;
        A.push_back(row);
    }
    for (int i = 0; i < u; ++i) {
        double bi = 0.0;
        for (size_t k = 0; k < A.size(); ++k) bi += obs[k].w * A[k][size_t(i)] * obs[k].y;
        EXPECT_NEAR(*b[i], bi, 1e-15) << i;
        for (int j = 0; j < u; ++j) {
            double nij = 0.0;
            for (size_t k = 0; k < A.size(); ++k) nij += obs[k].w * A[k][size_t(i)] * A[k][size_t(j)];
            EXPECT_NEAR(N[i][j], nij, 1e-15) << i << "," << j;
        }
    }
}

TEST(FloatSolution, AccumulationStopsAtTheMatrixEdge)
{
    // A column equal to the column count lies outside the matrix: only the
    // position block is added, nothing is written past the last column.
    MATRIX N(5, 5);
    N.Fill(0.0);
    VECTOR b(5);
    b.Fill(0.0);
    const double a[3] = {1.0, 2.0, 3.0};
    AccumulateObservation2(N, b, 3, 1.0, 1.0, 1, 1.0, 2, 1.0, a);
    EXPECT_EQ(N[2][2], 9.0);
    EXPECT_EQ(*b[2], 3.0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(N[i][4], 0.0);
        EXPECT_EQ(N[4][i], 0.0);
        EXPECT_EQ(N[3][i], 0.0);
    }
    EXPECT_EQ(*b[3], 0.0);
    EXPECT_EQ(*b[4], 0.0);
    VECTOR shortB(4);
    EXPECT_THROW(AccumulateObservation2(N, shortB, 3, 1.0, 1.0, 0, 1.0, -1, 0.0, a), int);
}

TEST(FloatSolution, SatelliteWithoutObservationsIsRejectedAndAmbiguitiesCleared)
{
    DD_REQUIRE_GEONET();
    auto s = ddtest::LoadPairedBaseline();
    // A satellite whose entries carry no elevation has no weight: none of
    // its observations is taken.
    CDimension& victim = *s->ArcAt(1);
    for (int e = victim.firstEpoch; e <= victim.lastEpoch; ++e) victim.ring.At(e)->elevation = 0;
    std::vector<double> amb(kAmbiguitySlots, 0.0);
    std::vector<int> bias(kBiasFactorSlots, 0);
    MATRIX N;
    VECTOR b;
    int p = 0, accepted = 0, rejected = 0;
    double sigma = 1.0;
    const double start[3] = {s->roverPosition[0], s->roverPosition[1], s->roverPosition[2]};
    ASSERT_EQ(s->FloatIteration(0, accepted, rejected, sigma, bias.data(), p, N, b, amb.data()), 1);
    EXPECT_EQ(sigma, 99.0);
    EXPECT_EQ(victim.disabled, 1);
    int disabled = 0;
    for (int i = 0; s->ArcAt(i); ++i) disabled += s->ArcAt(i)->disabled;
    EXPECT_EQ(disabled, 1);
    for (double v : amb) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(Distance(start, s->roverPosition), 0.0);
    // Pruned, the others solve again.
    for (int g = 0; g < 4; ++g) s->groups[g].PruneArcs(true, *s, s->solutionEpochs);
    sigma = 1.0;
    EXPECT_EQ(s->FloatIteration(0, accepted, rejected, sigma, bias.data(), p, N, b, amb.data()), 0);
}

TEST(FloatSolution, FailuresNeverStoreAPosition)
{
    DD_REQUIRE_GEONET();
    struct Case { const char* name; void (*spoil)(XVectorSolve&); };
    const Case cases[] = {
        // One epoch: n phases for 3 + n unknowns.
        {"too few observations", [](XVectorSolve& s) { s.solutionEpochs = 1; }},
        // No direction cosines: the position columns are empty, the system
        // singular although the observations are plenty.
        {"singular", [](XVectorSolve& s) {
             for (int i = 0; s.ArcAt(i); ++i)
                 for (int e = s.ArcAt(i)->firstEpoch; e <= s.ArcAt(i)->lastEpoch; ++e)
                     s.ArcAt(i)->ring.At(e)->roverRange = s.ArcAt(i)->ring.At(e)->refRange = 0.0;
         }},
        // More satellites than the 300 ambiguity slots of the caller take.
        {"more than 150 satellites", [](XVectorSolve& s) {
             for (int sat : {71, 72, 73, 74, 75, 76, 77, 78, 79, 80}) s.FindOrCreateArc(sat, 0, 400);
             s.groups[kSysGalileo].usableCount = 150;
         }},
    };
    for (const Case& c : cases) {
        auto s = ddtest::LoadPairedBaseline();
        c.spoil(*s);
        if (s->groups[kSysGalileo].usableCount > 0) {
            // Stand the ten new arcs in for 150 by repeating them.
            auto& arcs = s->groups[kSysGalileo].arcs;
            while (arcs.size() < 150) arcs.push_back(std::make_unique<CDimension>(16));
        }
        std::vector<double> amb(kAmbiguitySlots, 0.0);
        std::vector<int> bias(kBiasFactorSlots, 0);
        MATRIX N;
        VECTOR b;
        int p = 0, accepted = 0, rejected = 0;
        double sigma = 1.0;
        const double start[3] = {s->roverPosition[0], s->roverPosition[1], s->roverPosition[2]};
        EXPECT_EQ(s->FloatIteration(0, accepted, rejected, sigma, bias.data(), p, N, b, amb.data()), -1) << c.name;
        EXPECT_EQ(Distance(start, s->roverPosition), 0.0) << c.name;
        EXPECT_EQ(s->tropoUnknown, 0.0) << c.name;
        for (int i = 0; i < 10; ++i) EXPECT_TRUE(std::isfinite(amb[size_t(i)])) << c.name;
    }
}

}  // namespace
}  // namespace basalt
