// The wide-lane and fixed-ambiguity iterations on a real baseline against
// RTKLIB's fixed solution, with the integers taken from the float solution,
// and their unknown layouts and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DdBaselineSupport.h"
#include "FloatSolution.h"

namespace basalt {
namespace {

using ddtest::Distance;
using ddtest::kPeer;

int SatelliteCount(XVectorSolve& s)
{
    int n = 0;
    while (s.ArcAt(n)) ++n;
    return n;
}

// Float solution to convergence; its ambiguities rounded into the arcs
// (carrier slot 0 and, with two carriers, slot 1).
void FixFromFloat(XVectorSolve& s, bool twoCarriers, int slot)
{
    std::vector<double> amb(kAmbiguitySlots, 0.0), iono(kAmbiguitySlots, 0.0);
    std::vector<int> bias(kBiasFactorSlots, 0);
    MATRIX N;
    VECTOR b;
    int p = 0, accepted = 0, rejected = 0;
    double sigma = 1.0;
    for (int it = 0; it < 6; ++it) {
        const int r = twoCarriers
                          ? s.FloatIterationIono(0, accepted, rejected, sigma, bias.data(), p, N, b, amb.data(),
                                                 iono.data())
                          : s.FloatIteration(0, accepted, rejected, sigma, bias.data(), p, N, b, amb.data());
        ASSERT_EQ(r, 0);
    }
    const int n = SatelliteCount(s);
    for (int i = 0; i < n; ++i) {
        CDimension& arc = *s.ArcAt(i);
        if (twoCarriers) {
            arc.fixedAmbiguity[0] = std::round(amb[size_t(i)]);
            arc.fixedAmbiguity[1] = std::round(amb[size_t(n + i)]);
        } else {
            arc.fixedAmbiguity[slot] = std::round(amb[size_t(i)]);
        }
    }
}

struct FixedRun {
    int result = 0;
    int accepted = 0, rejected = 0;
    double sigma = 0.0, bias = 0.0;
    int columns = 0;
};

FixedRun IterateFixed(XVectorSolve& s, std::vector<double>& iono, int iterations = 4, int kind = 0,
                      const double* ionoFloat = nullptr)
{
    FixedRun run;
    run.sigma = 0.01;
    MATRIX N;
    for (int it = 0; it < iterations; ++it) {
        run.result = s.FixedIteration(kind, N, run.sigma, run.bias, run.accepted, run.rejected, iono.data(), ionoFloat);
        run.columns = N.Cols();
        if (run.result != 0) break;
    }
    return run;
}

TEST(FixedIterations, IntegersFromTheFloatReachRtklibAtCentimetres)
{
    DD_REQUIRE_GEONET();
    struct Case { const char* name; int mode; int longBaseline; bool twoCarriers; int slot; };
    const Case cases[] = {
        {"L1", 1, 0, false, 0},
        {"L2", 2, 0, false, 1},
        {"L1 and L2 with ionosphere", 4, 1, true, 0},
        {"L1 and L2", 4, 0, true, 0},
    };
    for (const Case& c : cases) {
        auto s = ddtest::LoadPairedBaseline(c.mode);
        s->settings.longBaselineFlag = c.longBaseline;
        FixFromFloat(*s, c.twoCarriers, c.slot);
        // The fixed solution starts where the float one ended, as in the
        // final fixing pass.
        const int n = SatelliteCount(*s);
        std::vector<double> iono(size_t(n), 0.0);
        const FixedRun run = IterateFixed(*s, iono);
        ASSERT_EQ(run.result, 0) << c.name << " " << run.accepted << " " << run.rejected;
        EXPECT_LT(Distance(s->roverPosition, kPeer), 0.01) << c.name;
        EXPECT_LT(run.sigma, 0.01) << c.name;
        EXPECT_LE(run.rejected, run.accepted / 100) << c.name;
        // GPS only: no channel bias column; ionosphere columns only for the long baseline.
        EXPECT_EQ(run.columns, 3 + (c.longBaseline ? n : 0)) << c.name;
        EXPECT_EQ(run.bias, 0.0) << c.name;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(s->ArcAt(i)->modeWord, c.mode) << c.name;
            EXPECT_EQ(s->ArcAt(i)->kindWord, c.mode == 4 ? 2 : 0) << c.name;
            EXPECT_LT(std::fabs(iono[size_t(i)]), 0.05) << c.name;
        }
    }
}

TEST(FixedIterations, IonosphereUnknownsAreHeldToTheFloatsValue)
{
    DD_REQUIRE_GEONET();
    // The same integers solved with the ionosphere known (mode 4 under
    // 3 km), with one delay per satellite held to 0 (mode 4 beyond 3 km)
    // and in the ionosphere-parameter strategy after its wide lane (mode 8,
    // the second carrier's integers from the first and the wide lane). Free
    // delays would leave the position to the ionosphere-free combination,
    // millimetres away on this hour and centimetres on short windows.
    struct Case { const char* name; int mode; int longBaseline; int kind; };
    const Case cases[] = {
        {"ionosphere known", 4, 0, 0},
        {"two carriers, delays held", 4, 1, 0},
        {"ionosphere parameters, delays held", 8, 0, 1},
    };
    double known[3] = {};
    for (const Case& c : cases) {
        auto s = ddtest::LoadPairedBaseline(c.mode);
        s->settings.longBaselineFlag = c.longBaseline;
        FixFromFloat(*s, true, 0);
        const int n = SatelliteCount(*s);
        std::vector<double> iono(size_t(n), 0.0), held(size_t(n), 0.0);
        const FixedRun run = IterateFixed(*s, iono, 4, c.kind, held.data());
        ASSERT_EQ(run.result, 0) << c.name;
        EXPECT_LT(Distance(s->roverPosition, kPeer), 0.01) << c.name;
        if (c.longBaseline == 0 && c.mode == 4) {
            std::copy(s->roverPosition, s->roverPosition + 3, known);
            EXPECT_EQ(run.columns, 3) << c.name;
            continue;
        }
        EXPECT_EQ(run.columns, 3 + n) << c.name;
        EXPECT_LT(Distance(s->roverPosition, known), 0.001) << c.name;
        for (int i = 0; i < n; ++i) {
            EXPECT_LT(std::fabs(iono[size_t(i)]), 0.002) << c.name << " satellite " << i;
            EXPECT_EQ(s->ArcAt(i)->kindWord, 2) << c.name << ": both carriers";
        }
    }

    // The float's value, not zero, is where each delay is held.
    auto s = ddtest::LoadPairedBaseline(4);
    s->settings.longBaselineFlag = 1;
    FixFromFloat(*s, true, 0);
    const int n = SatelliteCount(*s);
    std::vector<double> iono(size_t(n), 0.0), held(size_t(n), 0.01);
    ASSERT_EQ(IterateFixed(*s, iono, 4, 0, held.data()).result, 0);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(iono[size_t(i)], 0.01, 0.002) << "satellite " << i;
}

TEST(FixedIterations, TheIonosphereWeightFollowsTheBaselineLength)
{
    struct Case { double lengthM; double weight; };
    const Case cases[] = {
        {0.0, 100.0}, {1.2, 100.0}, {3000.0, 100.0}, {3335.0, 80.9}, {30000.0, 1.0}, {300000.0, 0.01},
        {3000000.0, 0.01},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(IonosphereConstraintWeight(c.lengthM), c.weight, 0.05) << c.lengthM;
}

TEST(FixedIterations, AWrongIntegerIsRejectedOrShowsInTheSigma)
{
    DD_REQUIRE_GEONET();
    auto s = ddtest::LoadPairedBaseline();
    FixFromFloat(*s, false, 0);
    std::vector<double> iono(kAmbiguitySlots / 2, 0.0);
    const FixedRun right = IterateFixed(*s, iono);
    ASSERT_EQ(right.result, 0);
    auto t = ddtest::LoadPairedBaseline();
    FixFromFloat(*t, false, 0);
    t->ArcAt(2)->fixedAmbiguity[0] += 1.0;
    const FixedRun wrong = IterateFixed(*t, iono);
    ASSERT_EQ(wrong.result, 0);
    // One cycle (19 cm) on one satellite: its phases fail the gate or
    // inflate the sigma.
    EXPECT_TRUE(wrong.rejected > 20 || wrong.sigma > 3.0 * right.sigma)
        << wrong.rejected << " " << wrong.sigma << " " << right.sigma;

    // A phase that is not a number is refused like any outlier; it never
    // reaches the equations or the position.
    CDimension& arc = *s->ArcAt(1);
    arc.ring.At(arc.firstEpoch + 3)->phase[0] = std::nan("");
    const FixedRun bad = IterateFixed(*s, iono, 1);
    ASSERT_EQ(bad.result, 0);
    EXPECT_EQ(bad.rejected, right.rejected + 1);
    EXPECT_LT(Distance(s->roverPosition, kPeer), 0.01);
}

TEST(FixedIterations, ChannelBiasColumnFollowsGlonassAndTheReceiverKinds)
{
    DD_REQUIRE_GEONET();
    struct Case { bool glonass; int baseKind, roverKind; int columns; };
    const Case cases[] = {
        {false, 3, 4, 3},
        {true, 0, 0, 4},
        {true, 5, 5, 3},
        {true, 5, 6, 4},
    };
    for (const Case& c : cases) {
        auto s = ddtest::LoadPairedBaseline();
        FixFromFloat(*s, false, 0);
        s->baseFileKind = c.baseKind;
        s->roverFileKind = c.roverKind;
        if (c.glonass) {
            // A GLONASS arc with no observations in it.
            s->FindOrCreateArc(45, 0, 400);
            s->groups[kSysGlonass].usableCount = 1;
        }
        std::vector<double> iono(kAmbiguitySlots / 2, 0.0);
        const FixedRun run = IterateFixed(*s, iono, 1);
        EXPECT_EQ(run.columns, c.columns) << c.glonass << c.baseKind << c.roverKind;
        // Without GLONASS observations the bias column stays empty: that
        // system cannot be solved and is refused, never inverted.
        EXPECT_EQ(run.result, c.columns == 4 ? -1 : 0) << c.glonass << c.baseKind << c.roverKind;
    }
}

TEST(FixedIterations, RedundancyAndTooFewObservations)
{
    DD_REQUIRE_GEONET();
    auto s = ddtest::LoadPairedBaseline();
    FixFromFloat(*s, false, 0);
    std::vector<double> iono(kAmbiguitySlots / 2, 0.0);
    MATRIX N;
    double sigma = 0.01, bias = 0.0;
    int accepted = 0, rejected = 0;
    // One epoch of three satellites: as many observations as unknowns.
    s->groups[kSysGps].usableCount = 3;
    int epoch = 0;
    for (int i = 0; i < 3; ++i) epoch = std::max(epoch, s->ArcAt(i)->firstEpoch);
    for (int i = 0; i < 3; ++i) s->ArcAt(i)->firstEpoch = epoch;
    s->solutionEpochs = epoch + 1;
    ASSERT_EQ(s->FixedIteration(0, N, sigma, bias, accepted, rejected, iono.data()), 0);
    EXPECT_EQ(accepted, 3);
    EXPECT_EQ(sigma, 0.999);
    // No epoch at all: fewer observations than satellites, nothing moves.
    const double before[3] = {s->roverPosition[0], s->roverPosition[1], s->roverPosition[2]};
    s->solutionEpochs = 0;
    EXPECT_EQ(s->FixedIteration(0, N, sigma, bias, accepted, rejected, iono.data()), -1);
    EXPECT_EQ(Distance(before, s->roverPosition), 0.0);
}

TEST(FixedIterations, TroposphereDifferencesFollowTheRover)
{
    DD_REQUIRE_GEONET();
    auto s = ddtest::LoadPairedBaseline();
    CDimension& arc = *s->ArcAt(0);
    const int e = arc.firstEpoch + 10;
    tag_ObsEntry& entry = *arc.ring.At(e);
    const int32_t atCode = entry.roverFirst;
    ASSERT_NE(atCode, 0);
    const Blh geo = XyzToBlh(Xyz{kPeer[0], kPeer[1], kPeer[2]});
    EXPECT_EQ(s->StoreTroposphereDifferences(0, arc, e, s->EpochTime(e), 1575.42e6, kPeer, geo.lat, geo.lon, geo.h),
              0);
    // Half a metre of rover movement changes a troposphere difference by
    // well under a millimetre; the stored value is the same to that.
    EXPECT_NEAR(entry.roverFirst, atCode, 10);
    // Ten kilometres up the troposphere is nearly gone.
    const Blh high{geo.lat, geo.lon, geo.h + 9000.0};
    const Xyz up = BlhToXyz(high);
    const double upXyz[3] = {up.x, up.y, up.z};
    s->StoreTroposphereDifferences(0, arc, e, s->EpochTime(e), 1575.42e6, upXyz, high.lat, high.lon, high.h);
    EXPECT_LT(std::abs(entry.roverFirst), std::abs(atCode) / 2 + 1);
    // An unpaired entry is left alone.
    entry.refRange = 0.0;
    entry.roverFirst = 12345;
    s->StoreTroposphereDifferences(0, arc, e, s->EpochTime(e), 1575.42e6, kPeer, geo.lat, geo.lon, geo.h);
    EXPECT_EQ(entry.roverFirst, 12345);
}

TEST(WideLaneIteration, RealBaselineGivesNearIntegerWideLanes)
{
    DD_REQUIRE_GEONET();
    auto s = ddtest::LoadPairedBaseline(4);
    const int n = SatelliteCount(*s);
    std::vector<double> wl(kAmbiguitySlots, 0.0);
    std::vector<int> bias(kBiasFactorSlots, 5);
    MATRIX N;
    VECTOR b;
    int p = 0, accepted = 0, rejected = 0;
    double sigma = 1.0;
    for (int it = 0; it < 6; ++it)
        ASSERT_EQ(s->WideLaneIteration(accepted, sigma, bias.data(), p, N, b, wl.data(), rejected), 0);
    EXPECT_EQ(N.Cols(), 3 + n);
    EXPECT_LT(Distance(s->roverPosition, kPeer), 0.1);
    EXPECT_LT(sigma, 0.05);
    for (int v : bias) EXPECT_EQ(v, 0);
    for (int i = 0; i < n; ++i) EXPECT_LT(std::fabs(wl[size_t(i)] - std::round(wl[size_t(i)])), 0.15) << i;
}

TEST(WideLaneIteration, FixedWideLanesGiveTheIonosphereFreeSolution)
{
    DD_REQUIRE_GEONET();
    // Wide lanes from the wide-lane iteration, rounded; with them the
    // ionosphere-free phase in narrow-lane cycles carries the L1 integer:
    // (f1 phi1 - f2 phi2 - f2 NW) / (f1 - f2) = N1 + geometry.
    auto s = ddtest::LoadPairedBaseline(4);
    const int n = SatelliteCount(*s);
    std::vector<double> wl(kAmbiguitySlots, 0.0), amb(kAmbiguitySlots, 0.0);
    std::vector<int> bias(kBiasFactorSlots, 0);
    MATRIX N;
    VECTOR b;
    int p = 0, accepted = 0, rejected = 0;
    double sigma = 1.0;
    for (int it = 0; it < 6; ++it)
        ASSERT_EQ(s->WideLaneIteration(accepted, sigma, bias.data(), p, N, b, wl.data(), rejected), 0);
    const double f1 = 1575.42e6, f2 = 1227.60e6;
    for (int i = 0; i < n; ++i) {
        CDimension& arc = *s->ArcAt(i);
        const double NW = std::round(wl[size_t(i)]);
        for (int e = arc.firstEpoch; e <= arc.lastEpoch; ++e) {
            tag_ObsEntry& entry = *arc.ring.At(e);
            if (!HasSlotPair(entry.flags, 0) || !HasSlotPair(entry.flags, 1)) continue;
            entry.wideLane = (f1 * entry.phase[0] - f2 * entry.phase[1] - f2 * NW) / (f1 - f2);
            entry.flags |= kWideLaneUsable;
        }
    }
    // The L1 integers from an L1 float solution of the same data.
    auto l1 = ddtest::LoadPairedBaseline(1);
    FixFromFloat(*l1, false, 0);
    ASSERT_EQ(SatelliteCount(*l1), n);

    sigma = 1.0;
    for (int it = 0; it < 6; ++it)
        ASSERT_EQ(s->FloatIteration(1, accepted, rejected, sigma, bias.data(), p, N, b, amb.data()), 0);
    EXPECT_LT(Distance(s->roverPosition, kPeer), 0.05);
    // Double differences leave whole cycles: the float ambiguities are the L1 integers.
    for (int i = 0; i < n; ++i) EXPECT_NEAR(amb[size_t(i)], l1->ArcAt(i)->fixedAmbiguity[0], 0.25) << i;
    EXPECT_NE(l1->ArcAt(0)->fixedAmbiguity[0], 0.0);
    for (int i = 0; i < n; ++i) s->ArcAt(i)->fixedAmbiguity[0] = std::round(amb[size_t(i)]);
    std::vector<double> iono(size_t(n), 0.0);
    MATRIX fixedNormal;
    double glonassBias = 0.0;
    sigma = 0.01;
    for (int it = 0; it < 3; ++it)
        ASSERT_EQ(s->FixedIteration(1, fixedNormal, sigma, glonassBias, accepted, rejected, iono.data()), 0);
    EXPECT_LT(Distance(s->roverPosition, kPeer), 0.02);
    EXPECT_LT(sigma, 0.02);
}

TEST(WideLaneIteration, CodesApartByMoreThanTenMetresGiveNothing)
{
    DD_REQUIRE_GEONET();
    auto s = ddtest::LoadPairedBaseline(4);
    CDimension& victim = *s->ArcAt(1);
    for (int e = victim.firstEpoch; e <= victim.lastEpoch; ++e) victim.ring.At(e)->code[1] += 20.0;
    std::vector<double> wl(kAmbiguitySlots, 0.0);
    std::vector<int> bias(kBiasFactorSlots, 0);
    MATRIX N;
    VECTOR b;
    int p = 0, accepted = 0, rejected = 0;
    double sigma = 1.0;
    EXPECT_EQ(s->WideLaneIteration(accepted, sigma, bias.data(), p, N, b, wl.data(), rejected), 1);
    EXPECT_EQ(victim.disabled, 1);
    EXPECT_EQ(sigma, 99.0);
    for (double v : wl) EXPECT_EQ(v, 0.0);
    for (int g = 0; g < 4; ++g) s->groups[g].PruneArcs(true, *s, s->solutionEpochs);
    sigma = 1.0;
    EXPECT_EQ(s->WideLaneIteration(accepted, sigma, bias.data(), p, N, b, wl.data(), rejected), 0);
}

}  // namespace
}  // namespace basalt
