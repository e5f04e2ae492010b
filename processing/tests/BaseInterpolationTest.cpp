// The base epoch laid between two base epochs at the rover's time: a
// satellite moving as a real one does (a range with acceleration and jerk,
// a clock and ionosphere drifting beside it) is met at every time of the
// span, and a span that a slip (on either carrier or the same count on
// both), a lock change or its length spoils gives no epoch.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/Satellites.h"
#include "processing/BaseInterpolation.h"

// Named, not anonymous: the unity build sets this file beside others whose
// file-local names are alike.
namespace laid_base_epochs {

constexpr int kGps = 5;        // a GPS satellite: L1 and L2 in slots 0 and 1
constexpr int kGalileo = 80;   // a Galileo satellite
constexpr double kWeek = 2149;
constexpr double kT0 = 475200.0;

// A satellite's range (m) at t seconds from kT0: 21000 km, 600 m/s, the
// acceleration and jerk of a GPS orbit seen from the ground.
double Range(double t) { return 2.1e7 + 600.0 * t - 0.06 * t * t + 1.5e-6 * t * t * t; }
double RangeRate(double t) { return 600.0 - 0.12 * t + 4.5e-6 * t * t; }
// What the signal holds beyond its range: a clock and ionosphere drifting
// 3 mm/s and an ambiguity; the second carrier sees the ionosphere (f1/f2)^2
// times over.
double Beyond(double t, int slot) { return 12.5 + 0.003 * t * (slot == 0 ? 1.0 : 1.6469); }

struct SatPlan {
    int sat;
    int carriers;   // signals 0 .. carriers-1 present
};

void PutSatellite(tag_StaticEpoch& e, int at, const SatPlan& plan, double t) {
    e.satIndex[at] = static_cast<uint16_t>(plan.sat);
    for (int k = 0; k < plan.carriers; ++k) {
        const double lambda = GetWavelength(k, plan.sat);
        e.codeM[k][at] = Range(t) + Beyond(t, k) + 0.3;
        e.phaseCycles[k][at] = (Range(t) + Beyond(t, k)) / lambda;
        e.modelValue[k][at] = RangeRate(t);
        e.cn0DbHz[k][at] = 45;
    }
}

std::unique_ptr<tag_StaticEpoch> EpochAt(double t, std::initializer_list<SatPlan> sats) {
    auto e = std::make_unique<tag_StaticEpoch>();
    e->gpsWeek = kWeek;
    e->secondOfWeek = kT0 + t;
    int at = 0;
    for (const SatPlan& plan : sats) PutSatellite(*e, at++, plan, t);
    e->satCount = at;
    return e;
}

TEST(BaseInterpolation, MeetsTheSatelliteAtEveryTimeOfTheSpan) {
    for (const double span : {4.0, 5.0, 10.0, 15.0}) {
        const auto before = EpochAt(0.0, {{kGps, 2}, {kGalileo, 2}, {7, 2}});
        const auto after = EpochAt(span, {{kGps, 2}, {kGalileo, 2}, {7, 2}});
        for (double t = 1.0; t < span; t += 1.0) {
            SCOPED_TRACE("span " + std::to_string(span) + " s, at " + std::to_string(t) + " s");
            const auto rover = EpochAt(t, {});
            auto out = std::make_unique<tag_StaticEpoch>();
            const BaseSpanCheck check = CheckBaseSpan(*before, *after, {});
            ASSERT_TRUE(check.laid);
            ASSERT_TRUE(LayBaseEpoch(*before, *after, check, *rover, *out));
            EXPECT_EQ(out->secondOfWeek, kT0 + t);
            for (int i = 0; i < 3; ++i) {
                for (int k = 0; k < 2; ++k) {
                    const double lambda = GetWavelength(k, out->satIndex[i]);
                    EXPECT_NEAR(out->codeM[k][i], Range(t) + Beyond(t, k) + 0.3, 0.001);
                    EXPECT_NEAR(out->phaseCycles[k][i] * lambda, Range(t) + Beyond(t, k), 0.001);
                }
            }
        }
    }
}

TEST(BaseInterpolation, ASpanItCannotVouchForIsNotLaid) {
    struct Case {
        const char* what;
        double span;
        int lockSlot;                 // -1: locks unchanged
        double l1Cycles, l2Cycles;    // slip on the after epoch
        bool onlyFirst = false;       // after a span laid, the slip is taken back instead
    } cases[] = {
        {"longer than 15 s", 16.0, -1, 0, 0},
        {"3 s, whose data are at most 2 s old", 3.0, -1, 0, 0},
        {"one cycle on L1", 10.0, -1, 1, 0, true},
        {"minus one cycle on L2", 10.0, -1, 0, -1, true},
        {"one cycle on both carriers", 10.0, -1, 1, 1},
        {"two cycles on both carriers", 10.0, -1, 2, 2},
        {"one cycle on both carriers over 15 s", 15.0, -1, 1, 1},
        {"minus one cycle on both carriers over 4 s", 4.0, -1, -1, -1},
        {"the L2 lock changed", 10.0, 1, 0, 0},
    };
    const std::initializer_list<SatPlan> sats = {{kGalileo, 2}, {kGps, 2}, {7, 2}, {9, 2}};
    for (const Case& c : cases) {
        // The span is the run's first (no satellite has a rate yet), or
        // follows a span laid before it.
        for (const bool first : {true, false}) {
            if (c.onlyFirst && !first) continue;
            SCOPED_TRACE(std::string(c.what) + (first ? ", the first span" : ", after a span laid"));
            BaseSpanRates rates;
            if (!first) {
                const BaseSpanCheck earlier = CheckBaseSpan(*EpochAt(-10.0, sats), *EpochAt(0.0, sats), {});
                ASSERT_TRUE(earlier.laid);
                rates = earlier.rates;
            }
            const auto before = EpochAt(0.0, sats);
            const auto after = EpochAt(c.span, sats);
            after->phaseCycles[0][1] += c.l1Cycles;
            after->phaseCycles[1][1] += c.l2Cycles;
            if (c.lockSlot >= 0) after->lockCount[c.lockSlot][1] = 7;
            EXPECT_FALSE(CheckBaseSpan(*before, *after, rates).laid);
        }
    }
    // Nor is a rover epoch outside the span laid.
    const auto before = EpochAt(0.0, sats), after = EpochAt(10.0, sats);
    const BaseSpanCheck check = CheckBaseSpan(*before, *after, {});
    ASSERT_TRUE(check.laid);
    auto out = std::make_unique<tag_StaticEpoch>();
    for (const double t : {0.0, 10.0, 12.0, -1.0}) EXPECT_FALSE(LayBaseEpoch(*before, *after, check, *EpochAt(t, {}), *out)) << t;
}

// A whole count on one carrier, once the satellite has its rates, is taken
// back for the laying: the laid carrier stays the before epoch's, on the
// line the unslipped carrier would take, and the after epoch keeps the
// jump for the run to meet.
TEST(BaseInterpolation, AOneCarrierSlipIsTakenBackForTheLaying) {
    const std::initializer_list<SatPlan> sats = {{kGalileo, 2}, {kGps, 2}, {7, 2}, {9, 2}};
    const double slips[][2] = {{1, 0}, {-2, 0}, {0, 1}, {0, -3}};
    for (const auto& slip : slips) {
        SCOPED_TRACE(std::to_string(slip[0]) + " cycles on L1, " + std::to_string(slip[1]) + " on L2");
        const BaseSpanCheck earlier = CheckBaseSpan(*EpochAt(-10.0, sats), *EpochAt(0.0, sats), {});
        ASSERT_TRUE(earlier.laid);
        const auto before = EpochAt(0.0, sats), after = EpochAt(10.0, sats);
        after->phaseCycles[0][1] += slip[0];
        after->phaseCycles[1][1] += slip[1];
        const BaseSpanCheck check = CheckBaseSpan(*before, *after, earlier.rates);
        ASSERT_TRUE(check.laid);
        EXPECT_EQ(check.cycles[1][0], slip[0]);
        EXPECT_EQ(check.cycles[1][1], slip[1]);
        auto out = std::make_unique<tag_StaticEpoch>();
        ASSERT_TRUE(LayBaseEpoch(*before, *after, check, *EpochAt(6.0, {}), *out));
        for (int k = 0; k < 2; ++k)
            EXPECT_NEAR(out->phaseCycles[k][1] * GetWavelength(k, kGps), Range(6.0) + Beyond(6.0, k), 0.001);
    }
}

// The ionosphere that moves a satellite's geometry-free combination by
// 45 mm over a span (as on the 1.2 m pair) lays the span once the satellite
// has a rate; in the run's first span, where a slip on both carriers could
// hide behind it, it does not.
TEST(BaseInterpolation, AMovingIonosphereIsLaidOnceItsSatelliteHasARate) {
    const std::initializer_list<SatPlan> sats = {{kGalileo, 2}, {kGps, 2}, {7, 2}, {9, 2}};
    const auto earlier = EpochAt(-10.0, sats), before = EpochAt(0.0, sats), after = EpochAt(10.0, sats);
    // 45 mm more ionosphere on L2 at the after epoch: the geometry-free
    // combination moves 45 mm, the ionosphere-free carrier not at all.
    const double lambda2 = GetWavelength(1, kGps);
    const double l1Share = 0.045 / (1.6469 - 1.0);
    after->phaseCycles[0][1] += l1Share / GetWavelength(0, kGps);
    after->phaseCycles[1][1] += 1.6469 * l1Share / lambda2;
    EXPECT_FALSE(CheckBaseSpan(*before, *after, {}).laid);
    const BaseSpanCheck first = CheckBaseSpan(*earlier, *before, {});
    ASSERT_TRUE(first.laid);
    EXPECT_TRUE(CheckBaseSpan(*before, *after, first.rates).laid);
}

TEST(BaseInterpolation, SatellitesThatCannotShowTheirCarriersAreLeftOut) {
    // One carrier only, no orbit (no range rate), or not in the after epoch;
    // three that can show theirs.
    const auto before = EpochAt(0.0, {{kGalileo, 1}, {7, 2}, {9, 2}, {kGps, 2}, {10, 2}, {12, 2}});
    const auto after = EpochAt(10.0, {{kGalileo, 1}, {7, 2}, {kGps, 2}, {10, 2}, {12, 2}});
    before->modelValue[0][1] = before->modelValue[1][1] = 0.0;
    const auto rover = EpochAt(4.0, {});
    auto out = std::make_unique<tag_StaticEpoch>();
    const BaseSpanCheck check = CheckBaseSpan(*before, *after, {});
    ASSERT_TRUE(check.laid);
    ASSERT_TRUE(LayBaseEpoch(*before, *after, check, *rover, *out));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out->satIndex[i], 0) << "position " << i;
    for (int i = 3; i < 6; ++i) {
        EXPECT_EQ(out->satIndex[i], before->satIndex[i]);
        EXPECT_NEAR(out->codeM[0][i], Range(4.0) + Beyond(4.0, 0) + 0.3, 0.001);
    }

    // Without one that can, nothing is laid.
    const auto lone = EpochAt(0.0, {{kGalileo, 1}});
    const auto loneAfter = EpochAt(10.0, {{kGalileo, 1}});
    EXPECT_FALSE(CheckBaseSpan(*lone, *loneAfter, {}).laid);
}

}  // namespace laid_base_epochs
