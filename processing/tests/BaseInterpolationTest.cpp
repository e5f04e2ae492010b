// The base epoch laid between two base epochs at the rover's time: a
// satellite moving as a real one does (a range with acceleration and jerk,
// a clock and ionosphere drifting beside it) is met at every time of spans
// of 1 to 60 s, and each satellite is judged on its own: one whose carriers
// slipped over the span (a whole count on either carrier or both, half a
// cycle, a receiver's loss-of-lock mark, a lock time that started again) is
// left out of it while the others are laid.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/Satellites.h"
#include "model/Epoch.h"
#include "processing/BaseInterpolation.h"

// Named, not anonymous: the unity build sets this file beside others whose
// file-local names are alike.
namespace laid_base_epochs {

constexpr int kWeek = 2149;
constexpr double kT0 = 475200.0;

// A satellite's range (m) at t seconds from kT0: 21000 km, 600 m/s, the
// acceleration and jerk of a GPS orbit seen from the ground (each satellite
// a little different).
double Range(int sat, double t) {
    const double k = 1.0 + sat / 100.0;
    return 2.1e7 + 600.0 * k * t - 0.06 * k * t * t + 1.5e-6 * k * t * t * t;
}
double RangeRate(int sat, double t) {
    const double k = 1.0 + sat / 100.0;
    return 600.0 * k - 0.12 * k * t + 4.5e-6 * k * t * t;
}

// What each signal holds beyond its range: a clock drifting 3 mm/s and an
// ambiguity, and an ionosphere of `iono` m/s on the first carrier from
// `ionoFromS` on (the second carrier sees it (f1/f2)^2 times over, codes
// delayed, carriers advanced).
struct Sky {
    double iono = 0.0;
    double ionoFromS = 0.0;
    double Clock(double t) const { return 12.5 + 0.003 * t; }
    double Ionosphere(int sat, double t, int slot) const {
        const double l0 = GetWavelength(0, sat), lk = GetWavelength(slot, sat);
        return iono * std::max(t - ionoFromS, 0.0) * (lk / l0) * (lk / l0);
    }
};

// A slip of the after epoch's carriers (cycles) and the receiver's marks.
struct Slip {
    double l1 = 0.0, l2 = 0.0;
    bool markLost = false;
    int lockTime = 0;       // the after epoch's lock time; 0: as a RINEX file gives none
};

// The range a receiver measures at t: to the satellite where it stood when
// it sent the signal, the range's time of travel earlier.
double Received(int sat, double t) { return Range(sat, t - Range(sat, t) / 299792458.0); }

void PutSatellite(tag_StaticEpoch& e, int at, int sat, double t, const Sky& sky, const Slip& slip = {}) {
    e.satIndex[at] = static_cast<uint16_t>(sat);
    for (int k = 0; k < 3; ++k) {
        const double lambda = GetWavelength(k, sat);
        const double iono = sky.Ionosphere(sat, t, k);
        e.codeM[k][at] = Received(sat, t) + sky.Clock(t) + iono + 0.3;
        e.phaseCycles[k][at] =
            (Received(sat, t) + sky.Clock(t) - iono) / lambda + (k == 0 ? slip.l1 : k == 1 ? slip.l2 : 0);
        e.modelValue[k][at] = RangeRate(sat, t);
        e.cn0DbHz[k][at] = 45;
        e.lockCount[k][at] = slip.lockTime;
        if (slip.markLost && k < 2) e.signalFlag[k][at] = kSignalLockLost;
    }
}

const std::vector<int> kSats = {5, 7, 9, 13, 17, 80, 83, 91};

std::unique_ptr<tag_StaticEpoch> EpochAt(double t, const Sky& sky = {}, int slipped = 0, const Slip& slip = {}) {
    auto e = std::make_unique<tag_StaticEpoch>();
    e->gpsWeek = kWeek;
    e->secondOfWeek = kT0 + t;
    int at = 0;
    for (const int sat : kSats) PutSatellite(*e, at++, sat, t, sky, sat == slipped ? slip : Slip{});
    e->satCount = at;
    return e;
}

// Four base epochs h apart around the span from 0 to h; the after epoch
// and the one past it carry the slip of one satellite.
struct Epochs {
    std::unique_ptr<tag_StaticEpoch> earlier, before, after, later;
    BaseSpanEpochs View(bool sides = true) const {
        return {sides ? earlier.get() : nullptr, before.get(), after.get(), sides ? later.get() : nullptr};
    }
};

Epochs AroundSpan(double h, const Sky& sky = {}, int slipped = 0, const Slip& slip = {}) {
    Slip later = slip;
    later.markLost = false;
    if (later.lockTime > 0) later.lockTime += static_cast<int>(h);
    return {EpochAt(-h, sky), EpochAt(0.0, sky), EpochAt(h, sky, slipped, slip), EpochAt(2.0 * h, sky, slipped, later)};
}

TEST(BaseInterpolation, MeetsTheSatelliteAtEveryTimeOfTheSpan) {
    const Sky sky{0.003, -1000.0};
    for (const double span : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0}) {
        const Epochs e = AroundSpan(span, sky);
        const BaseSpanCheck check = CheckBaseSpan(e.View());
        ASSERT_TRUE(check.laid);
        for (int step = 1; step < 7; ++step) {
            const double t = span * step / 7.0;
            SCOPED_TRACE("span " + std::to_string(span) + " s, at " + std::to_string(t) + " s");
            auto out = std::make_unique<tag_StaticEpoch>();
            ASSERT_TRUE(LayBaseEpoch(*e.before, *e.after, check, kWeek, kT0 + t, *out));
            EXPECT_EQ(out->secondOfWeek, kT0 + t);
            for (int i = 0; i < out->satCount; ++i) {
                const int sat = out->satIndex[i];
                EXPECT_EQ(check.verdict[i], SpanVerdict::Laid) << sat;
                for (int k = 0; k < 3; ++k) {
                    const double lambda = GetWavelength(k, sat);
                    const double iono = sky.Ionosphere(sat, t, k);
                    EXPECT_NEAR(out->codeM[k][i], Received(sat, t) + sky.Clock(t) + iono + 0.3, 0.001) << sat;
                    EXPECT_NEAR(out->phaseCycles[k][i] * lambda, Received(sat, t) + sky.Clock(t) - iono, 0.001) << sat;
                }
            }
        }
        // The data hold no wander: the laying's error is what the span's
        // curve leaves, a millimetre or two.
        for (int i = 0; i < static_cast<int>(kSats.size()); ++i) EXPECT_LT(check.errorM[i], 0.002);
    }
}

// Each kind of slip of one satellite, over spans of 2 to 30 s, with and
// without the ionosphere changing 3 mm/s from the span's middle and with
// and without the receiver's loss-of-lock mark: that satellite alone is
// left out.
TEST(BaseInterpolation, ASlippedSatelliteAloneIsLeftOut) {
    struct Kind {
        const char* what;
        double l1, l2;
    } const kinds[] = {
        {"1 cycle on L1", 1, 0},       {"-1 on L1", -1, 0},          {"2 on L1", 2, 0},        {"-2 on L1", -2, 0},
        {"1 on L2", 0, 1},             {"-1 on L2", 0, -1},          {"2 on L2", 0, 2},        {"-2 on L2", 0, -2},
        {"1 on both", 1, 1},           {"-1 on both", -1, -1},       {"2 on both", 2, 2},      {"-2 on both", -2, -2},
        {"4 and 3", 4, 3},             {"5 and 4", 5, 4},            {"9 and 7", 9, 7},        {"-9 and -7", -9, -7},
        {"half a cycle on L1", 0.5, 0}, {"minus half on L1", -0.5, 0},
    };
    for (const double span : {2.0, 5.0, 10.0, 20.0, 30.0}) {
        for (const double iono : {0.0, 0.003}) {
            for (const bool marked : {false, true}) {
                for (const Kind& kind : kinds) {
                    for (const int slipped : {5, 80}) {
                        SCOPED_TRACE(std::string(kind.what) + " of " + std::to_string(slipped) + " over " +
                                     std::to_string(span) + " s, ionosphere " + std::to_string(iono) +
                                     (marked ? ", marked" : ""));
                        const Sky sky{iono, span / 2.0};
                        const Epochs e = AroundSpan(span, sky, slipped, {kind.l1, kind.l2, marked});
                        const BaseSpanCheck check = CheckBaseSpan(e.View());
                        EXPECT_TRUE(check.laid);
                        for (int i = 0; i < static_cast<int>(kSats.size()); ++i) {
                            if (kSats[i] == slipped)
                                EXPECT_NE(check.verdict[i], SpanVerdict::Laid);
                            else
                                EXPECT_EQ(check.verdict[i], SpanVerdict::Laid) << kSats[i];
                        }
                    }
                }
            }
        }
    }
}

// A receiver's lock time grows from epoch to epoch (raw logs carry one):
// growing, it says nothing; started again, the lock was lost.
TEST(BaseInterpolation, ALockTimeThatStartedAgainLeavesItsSatelliteOut) {
    Epochs e = AroundSpan(10.0);
    for (int i = 0; i < e.before->satCount; ++i)
        for (int k = 0; k < 3; ++k) {
            e.earlier->lockCount[k][i] = 100;
            e.before->lockCount[k][i] = 110;
            e.after->lockCount[k][i] = i == 2 ? 4 : 120;
            e.later->lockCount[k][i] = i == 2 ? 14 : 130;
        }
    const BaseSpanCheck check = CheckBaseSpan(e.View());
    for (int i = 0; i < e.before->satCount; ++i)
        EXPECT_EQ(check.verdict[i], i == 2 ? SpanVerdict::LockLost : SpanVerdict::Laid) << i;
}

// Without the base epochs beside it a span's carriers show nothing of their
// rates: over 2 s an unseen rate moves them too little to hide a slip, over
// 30 s enough.
TEST(BaseInterpolation, ASpanWithoutSidesIsLaidOnlyWhereItIsShort) {
    const Sky sky{0.003, -1000.0};
    const Epochs shortSpan = AroundSpan(2.0, sky);
    EXPECT_TRUE(CheckBaseSpan(shortSpan.View(false)).laid);
    const Epochs longSpan = AroundSpan(30.0, sky);
    const BaseSpanCheck check = CheckBaseSpan(longSpan.View(false));
    EXPECT_FALSE(check.laid);
    for (int i = 0; i < longSpan.before->satCount; ++i) EXPECT_EQ(check.verdict[i], SpanVerdict::Unshown);
}

// What laying carries where the base's data wander shows in the base's own
// data: each span end laid from its neighbours misses itself.
TEST(BaseInterpolation, TheLayingsErrorIsWhatTheBaseShows) {
    Epochs e = AroundSpan(20.0);
    // A wander of every signal at the span's two ends (as a satellite's
    // clock wanders), the one end's against the other's, alternating in
    // sign over the satellites.
    constexpr double kWander = 0.005;
    for (int i = 0; i < e.before->satCount; ++i) {
        const double wander = (i % 2 == 0 ? 1.0 : -1.0) * kWander;
        for (int k = 0; k < 3; ++k) {
            const double lambda = GetWavelength(k, e.before->satIndex[i]);
            e.before->phaseCycles[k][i] += wander / lambda;
            e.before->codeM[k][i] += wander;
            e.after->phaseCycles[k][i] -= wander / lambda;
            e.after->codeM[k][i] -= wander;
        }
    }
    const BaseSpanCheck check = CheckBaseSpan(e.View());
    for (int i = 0; i < e.before->satCount; ++i) {
        ASSERT_EQ(check.verdict[i], SpanVerdict::Laid) << i;
        // Each end laid from its neighbours over 40 s misses itself by one
        // and a half wanders; over 20 s that is 0.71 of it.
        EXPECT_NEAR(check.errorM[i], 1.5 * kWander * std::sqrt(0.5), 0.0005) << i;
        EXPECT_NEAR(LaidErrorAt(check, i, 0.5), check.errorM[i], 1e-6);
        EXPECT_LT(LaidErrorAt(check, i, 0.1), check.errorM[i]);
        EXPECT_EQ(LaidErrorAt(check, i, 0.0), 0.0);
    }
}

TEST(BaseInterpolation, OnlyARoverEpochInsideTheSpanIsLaidAndTheLeftOutStayWithoutSignals) {
    const Epochs e = AroundSpan(10.0, {}, 9, {1, 0});
    const BaseSpanCheck check = CheckBaseSpan(e.View());
    ASSERT_TRUE(check.laid);
    auto out = std::make_unique<tag_StaticEpoch>();
    for (const double t : {0.0, 10.0, 12.0, -1.0})
        EXPECT_FALSE(LayBaseEpoch(*e.before, *e.after, check, kWeek, kT0 + t, *out)) << t;
    ASSERT_TRUE(LayBaseEpoch(*e.before, *e.after, check, kWeek, kT0 + 4.0, *out));
    ASSERT_EQ(out->satCount, static_cast<int>(kSats.size()));
    for (int i = 0; i < out->satCount; ++i) {
        EXPECT_EQ(out->satIndex[i], kSats[i]);
        const bool left = kSats[i] == 9;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(out->phaseCycles[k][i] == 0.0, left) << kSats[i];
    }
    // Longer than a minute, a span is the base's gap.
    const Epochs gap = AroundSpan(61.0);
    EXPECT_FALSE(CheckBaseSpan(gap.View()).laid);
}

}  // namespace laid_base_epochs
