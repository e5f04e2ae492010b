#include "processing/BaseInterpolation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Satellites.h"
#include "model/Epoch.h"

// The file's own names sit in a namespace of their own: the unity build
// puts this file beside the driver's, whose anonymous names are alike.
namespace span_laying {

constexpr int kSlots = 3;
constexpr double kAbsent = 1e-20;
constexpr double kWeekS = 604800.0;
constexpr double kSpeedOfLight = 299792458.0;

// A satellite's carriers are shown continuous over a span where the moves
// of their geometry-free and ionosphere-free combinations off what the
// spans beside it show lie within kJumpSigmas of their uncertainty, and
// every slip of whole or half cycles on either carrier or both lies beyond
// kSlipSigmas of them. One cycle on both carriers moves the
// ionosphere-free combination by 0.105 to 0.113 m (every system's pair of
// carriers) and the geometry-free one by 0.05 to 0.06 m; one carrier's
// slips, and counts such as 4 and 3 or 9 and 7 that the geometry-free
// combination hardly sees, move the ionosphere-free one by 0.2 m and
// more.
constexpr double kJumpSigmas = 3.0;
constexpr double kSlipSigmas = 4.0;
constexpr int kLargestSlipCycles = 12;
// The uncertainty of the moves: the carriers' noise over the four epochs
// that judge them, and on the 1.2 m pair's base the ionosphere-free
// combination's multipath over a minute.
constexpr double kGeometryFreeFloorM = 0.008;
constexpr double kIonosphereFreeFloorM = 0.015;
// How far a rate may change unseen (m/s): over a span with one side the
// change of the rate that side shows, and without a side the rate itself
// (the ionosphere-free combination holds still within a few mm/s: the
// satellites' clocks, the base position's error along the turning lines
// of sight; the geometry-free one moves with the ionosphere).
constexpr double kOneSideIonosphereFreeRate = 0.0005;
constexpr double kOneSideGeometryFreeRate = 0.0005;
constexpr double kUnknownIonosphereFreeRate = 0.002;
constexpr double kUnknownGeometryFreeRate = 0.002;
// A code that left its carrier's course by more than this (m) over a span
// while its carriers held is a damaged value.
constexpr double kDamagedCodeM = 50.0;
// A span's laying error from that of spans twice as long: a value that
// bends steadily leaves its chord by the square of the span, one that
// wanders (a clock, multipath) by its root, which is taken.
constexpr double kMisfitSpanPower = 0.5;
// A misfit beyond this many times its system's median, and beyond
// kSlipMisfitM, is a slip beside the span, not the laying's wander.
constexpr double kSlipMisfitFactor = 5.0;
constexpr double kSlipMisfitM = 0.03;
// The laying's error (m) per second of span where the base's own data do
// not show it.
constexpr double kUnmeasuredLayingRate = 0.0005;
// The fewest satellites a laid epoch holds.
constexpr int kFewestLaidSatellites = 4;
// The largest change of a range's acceleration (m/s^3) any satellite shows
// from the ground: what the laying leaves where no third base epoch gives
// it.
constexpr double kLargestJerk = 3e-5;

bool Present(double v) { return std::fabs(v) > kAbsent && std::isfinite(v); }

int SatCount(const tag_StaticEpoch& e) { return std::clamp(e.satCount, 0, 60); }

double AbsoluteSeconds(const tag_StaticEpoch& e) { return static_cast<double>(e.gpsWeek) * kWeekS + e.secondOfWeek; }

int PositionOf(const tag_StaticEpoch* e, int sat) {
    if (e == nullptr || sat == 0) return -1;
    const int n = SatCount(*e);
    for (int i = 0; i < n; ++i)
        if (e->satIndex[i] == sat) return i;
    return -1;
}

bool SignalIn(const tag_StaticEpoch& e, int k, int i) {
    return Present(e.codeM[k][i]) && Present(e.phaseCycles[k][i]) && e.modelValue[k][i] != 0.0;
}

// The two carriers and the range rate the judging needs.
bool Judgeable(const tag_StaticEpoch& e, int i, int sat) {
    const double l0 = GetWavelength(0, sat), l1 = GetWavelength(1, sat);
    return i >= 0 && SignalIn(e, 0, i) && SignalIn(e, 1, i) && l0 > 0.0 && l1 > 0.0 && l0 != l1;
}

// The receiver marked the lock of a carrier lost since the epoch before
// `to`, or its lock count (a lock time) started again.
bool LockLost(const tag_StaticEpoch& from, int i, const tag_StaticEpoch& to, int j, int slots) {
    for (int k = 0; k < slots; ++k) {
        if (!SignalIn(from, k, i) || !SignalIn(to, k, j)) continue;
        if ((to.signalFlag[k][j] & kSignalLockLost) != 0) return true;
        if (to.lockCount[k][j] < from.lockCount[k][i]) return true;
    }
    return false;
}

double GeometryFree(const tag_StaticEpoch& e, int p, int sat, int second) {
    return GetWavelength(0, sat) * e.phaseCycles[0][p] - GetWavelength(second, sat) * e.phaseCycles[second][p];
}

double IonosphereFree(const tag_StaticEpoch& e, int p, int sat) {
    const double l0 = GetWavelength(0, sat), l1 = GetWavelength(1, sat);
    return (e.phaseCycles[0][p] / l0 - e.phaseCycles[1][p] / l1) / (1.0 / (l0 * l0) - 1.0 / (l1 * l1));
}

// The range's change over h (s) from its rates va and vb at both ends, with
// the change of its acceleration: the trapezoid misses a cubic's share.
double RangeMove(double va, double vb, double h, double jerk) {
    return 0.5 * h * (va + vb) - jerk * h * h * h / 12.0;
}

// One satellite's carriers over two base epochs.
struct PairMove {
    bool shown = false;        // both epochs hold its two carriers and range rates
    bool lockLost = false;
    bool third = false;        // both hold a third carrier
    double h = 0.0;
    double geometryFree = 0.0;
    double geometryFree2 = 0.0;
    double ionosphereFree = 0.0;   // beyond the range's move (m)
    double codeOff = 0.0;          // the first code's move off its carrier's (m)
};

PairMove MoveOver(const tag_StaticEpoch& x, int i, const tag_StaticEpoch& y, int j, int sat, double jerk) {
    PairMove m;
    if (!Judgeable(x, i, sat) || !Judgeable(y, j, sat)) return m;
    m.shown = true;
    m.h = AbsoluteSeconds(y) - AbsoluteSeconds(x);
    m.lockLost = LockLost(x, i, y, j, kSlots);
    const double va = x.modelValue[0][i], vb = y.modelValue[0][j];
    // The range rates are taken with the satellite where it stands at the
    // reception: over the signal's travel time it moved its rate by the
    // range's acceleration, (vb - va) / h.
    const double travelS = x.codeM[0][i] / kSpeedOfLight;
    m.geometryFree = GeometryFree(y, j, sat, 1) - GeometryFree(x, i, sat, 1);
    m.ionosphereFree = IonosphereFree(y, j, sat) - IonosphereFree(x, i, sat) - RangeMove(va, vb, m.h, jerk) +
                       travelS * (vb - va);
    const double l2 = GetWavelength(2, sat);
    m.third = SignalIn(x, 2, i) && SignalIn(y, 2, j) && l2 > 0.0 && l2 != GetWavelength(0, sat);
    if (m.third) m.geometryFree2 = GeometryFree(y, j, sat, 2) - GeometryFree(x, i, sat, 2);
    const double l0 = GetWavelength(0, sat);
    m.codeOff = (y.codeM[0][j] - x.codeM[0][i]) - l0 * (y.phaseCycles[0][j] - x.phaseCycles[0][i]);
    return m;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The receiver clocks' share of the ionosphere-free moves of a pair of
// epochs, which every satellite carries alike (the median over those shown).
double CommonMove(const tag_StaticEpoch* x, const tag_StaticEpoch* y) {
    if (x == nullptr || y == nullptr) return 0.0;
    std::vector<double> moves;
    const int n = SatCount(*x);
    for (int i = 0; i < n; ++i) {
        const int sat = x->satIndex[i];
        const int j = PositionOf(y, sat);
        if (j < 0) continue;
        const PairMove m = MoveOver(*x, i, *y, j, sat, 0.0);
        if (m.shown && !m.lockLost) moves.push_back(m.ionosphereFree);
    }
    return Median(moves);
}

// The change of the range's acceleration from its rates at the base epochs
// that hold it (m/s^3); 0 from fewer than three.
double JerkOf(const BaseSpanEpochs& e, int sat, bool& known) {
    double t[4], v[4];
    int n = 0;
    for (const tag_StaticEpoch* x : {e.earlier, e.before, e.after, e.later}) {
        const int p = PositionOf(x, sat);
        if (p < 0 || x->modelValue[0][p] == 0.0) continue;
        t[n] = AbsoluteSeconds(*x);
        v[n++] = x->modelValue[0][p];
    }
    known = n >= 3;
    if (!known) return 0.0;
    double sum = 0.0;
    int count = 0;
    for (int a = 0; a + 2 < n; ++a) {
        const double d1 = (v[a + 1] - v[a]) / (t[a + 1] - t[a]);
        const double d2 = (v[a + 2] - v[a + 1]) / (t[a + 2] - t[a + 1]);
        sum += 2.0 * (d2 - d1) / (t[a + 2] - t[a]);
        ++count;
    }
    return sum / count;
}

// A value at the fraction s of the span h from `a` (rate va) to `b` (rate
// vb): the straight line between them less the parabola's bow, which the
// change of the rate over the span gives, and the cubic's share, which
// the change of the acceleration gives. What the value holds beyond the
// range (clocks, ionosphere, the base position's error) rides the line.
double Between(double a, double b, double va, double vb, double h, double s, double jerk) {
    return a + s * (b - a) - 0.5 * (vb - va) * h * s * (1.0 - s) +
           jerk * h * h * h / 12.0 * s * (1.0 - s) * (1.0 - 2.0 * s);
}

// How a combination moved over the judged span against the spans beside
// it: its move off the rate they show, and how uncertain that is (m, one
// sigma): the noise of its own two ends (floor), the sides' noise carried
// over the judged span (floor h / a side's span; the sides weighed by
// it), and how far the sides' rates part over the span beyond that, or
// with one side or none how far an unseen rate may move it.
struct Judged {
    double jump = 0.0;
    double sigma = 0.0;
};

Judged JudgeMove(double move, double h, const PairMove* left, double leftMove, const PairMove* right,
                 double rightMove, double oneSideRate, double unknownRate, double floor) {
    Judged j;
    const double rateL = left ? leftMove / left->h : 0.0;
    const double rateR = right ? rightMove / right->h : 0.0;
    const double noiseL = left ? floor * h / left->h : 0.0;
    const double noiseR = right ? floor * h / right->h : 0.0;
    double sides = 0.0, unseen = 0.0;
    if (left && right) {
        const double wl = 1.0 / (noiseL * noiseL), wr = 1.0 / (noiseR * noiseR);
        j.jump = move - h * (wl * rateL + wr * rateR) / (wl + wr);
        sides = 1.0 / std::sqrt(wl + wr);
        unseen = 0.5 * std::max(std::fabs(rateR - rateL) * h - std::hypot(noiseL, noiseR), 0.0);
    } else if (left || right) {
        j.jump = move - h * (left ? rateL : rateR);
        sides = left ? noiseL : noiseR;
        unseen = oneSideRate * h;
    } else {
        j.jump = move;
        unseen = unknownRate * h;
    }
    j.sigma = std::sqrt(floor * floor + sides * sides + unseen * unseen);
    return j;
}

// The verdict on moves gf and if (m) of uncertainties sgf and sif: a slip
// where they lie beyond kJumpSigmas, unshown where a slip of whole or half
// cycles lies within kSlipSigmas of them.
SpanVerdict SlipVerdict(double gf, double sgf, double ifm, double sif, int sat) {
    const double d0 = std::hypot(gf / sgf, ifm / sif);
    if (!(d0 <= kJumpSigmas)) return SpanVerdict::Jumped;
    const double l0 = GetWavelength(0, sat), l1 = GetWavelength(1, sat);
    const double g = (l1 / l0) * (l1 / l0);
    // Half cycles are counted as halves: 2 * n.
    for (int a = -2 * kLargestSlipCycles; a <= 2 * kLargestSlipCycles; ++a)
        for (int b = -2 * kLargestSlipCycles; b <= 2 * kLargestSlipCycles; ++b) {
            if (a == 0 && b == 0) continue;
            // Half a cycle on one carrier at a time, whole ones together.
            if ((a % 2 != 0 || b % 2 != 0) && !((a % 2 != 0 && b == 0) || (b % 2 != 0 && a == 0))) continue;
            const double n0 = 0.5 * a, n1 = 0.5 * b;
            const double cgf = n0 * l0 - n1 * l1;
            const double cif = (n0 * l0 * g - n1 * l1) / (g - 1.0);
            if (std::hypot((gf - cgf) / sgf, (ifm - cif) / sif) < kSlipSigmas) return SpanVerdict::Unshown;
        }
    return SpanVerdict::Laid;
}

// How far the base epoch `mid` lies off what the epochs either side of it
// lay at its time, satellite by satellite, on the first carrier (m; less
// what all satellites share, the receivers' clocks): what laying carries
// over a span as long as theirs, shown in the base's own data. Satellites
// whose carriers did not hold over both sides get nothing.
struct Misfits {
    bool any = false;
    double spanS = 0.0;
    double value[60] = {};   // by the positions of `mid`
    bool shown[60] = {};
    int satIndex[60] = {};
};

Misfits MisfitsOf(const tag_StaticEpoch* x, const tag_StaticEpoch& mid, const tag_StaticEpoch* y,
                  const BaseSpanEpochs& epochs) {
    Misfits m;
    if (x == nullptr || y == nullptr) return m;
    const double h = AbsoluteSeconds(*y) - AbsoluteSeconds(*x);
    const double s = (AbsoluteSeconds(mid) - AbsoluteSeconds(*x)) / h;
    if (!(h > 0.0 && s > 0.0 && s < 1.0)) return m;
    m.spanS = h;
    std::vector<double> all;
    const int n = SatCount(mid);
    for (int i = 0; i < n; ++i) {
        const int sat = mid.satIndex[i];
        const int a = PositionOf(x, sat), b = PositionOf(y, sat);
        if (a < 0 || b < 0 || !Judgeable(*x, a, sat) || !Judgeable(mid, i, sat) || !Judgeable(*y, b, sat)) continue;
        if (LockLost(*x, a, mid, i, 2) || LockLost(mid, i, *y, b, 2)) continue;
        bool known = false;
        const double jerk = JerkOf(epochs, sat, known);
        const double lambda = GetWavelength(0, sat);
        const double laid = Between(x->phaseCycles[0][a], y->phaseCycles[0][b], x->modelValue[0][a] / lambda,
                                    y->modelValue[0][b] / lambda, h, s, jerk / lambda);
        m.value[i] = (laid - mid.phaseCycles[0][i]) * lambda;
        m.shown[i] = true;
        m.satIndex[i] = sat;
        all.push_back(m.value[i]);
    }
    if (all.size() < 3) return Misfits{};
    const double common = Median(all);
    for (int i = 0; i < n; ++i)
        if (m.shown[i]) m.value[i] -= common;
    m.any = true;
    return m;
}

// The laying's error over a span of h (m, at its middle) for the
// satellites of a system: the root mean square of the system's misfits at
// both ends of the span, each brought from its span, twice as long, to h as
// a wandering value's (by the root of the spans), less the misfits of
// satellites that slipped beside the span. One satellite's misfit says
// little of its own laying; its system's together say how far laying
// wanders here. -1 where the base's data show none.
double PooledMisfit(const Misfits& atBefore, const Misfits& atAfter, double h, int system) {
    std::vector<double> sizes;
    for (const Misfits* m : {&atBefore, &atAfter}) {
        if (!m->any) continue;
        const double scale = std::pow(h / m->spanS, kMisfitSpanPower);
        for (int p = 0; p < 60; ++p)
            if (m->shown[p] && GetSatSystem(m->satIndex[p]) == system) sizes.push_back(std::fabs(m->value[p]) * scale);
    }
    if (sizes.size() < 3) return -1.0;
    std::vector<double> sorted = sizes;
    std::sort(sorted.begin(), sorted.end());
    const double gross = std::max(kSlipMisfitFactor * sorted[sorted.size() / 2], kSlipMisfitM);
    double sum = 0.0;
    int n = 0;
    for (const double v : sizes)
        if (v <= gross) {
            sum += v * v;
            ++n;
        }
    return n > 0 ? std::sqrt(sum / n) : -1.0;
}

}  // namespace span_laying

BaseSpanCheck CheckBaseSpan(const BaseSpanEpochs& epochs) {
    using namespace span_laying;
    BaseSpanCheck check;
    if (epochs.before == nullptr || epochs.after == nullptr) return check;
    const tag_StaticEpoch& before = *epochs.before;
    const tag_StaticEpoch& after = *epochs.after;
    const double h = AbsoluteSeconds(after) - AbsoluteSeconds(before);
    check.spanS = h;
    const int n = SatCount(before);
    for (int i = 0; i < n; ++i) check.verdict[i] = SpanVerdict::Missing;
    if (!(h > 0.0 && h <= kLongestLaidSpanS + 0.025)) return check;
    // What laying over the spans beside this one, twice as long, misses at
    // the span's own epochs.
    const Misfits atBefore = MisfitsOf(epochs.earlier, before, &after, epochs);
    const Misfits atAfter = MisfitsOf(&before, after, epochs.later, epochs);
    // The receiver clocks' share of each pair's moves.
    const double commonSpan = CommonMove(&before, &after);
    const double commonLeft = CommonMove(epochs.earlier, &before);
    const double commonRight = CommonMove(&after, epochs.later);
    // Each satellite's moves against its sides; the receivers' clocks
    // leave a share of the ionosphere-free ones that every satellite
    // judged by the same sides carries alike, taken out below.
    struct Judging {
        bool judged = false;
        bool jerkKnown = false;
        int sides = 0;   // bit 0 left, bit 1 right
        Judged q, g, g2;
        bool third = false, sideThirds = false;
    };
    Judging judging[60];
    for (int i = 0; i < n; ++i) {
        const int sat = before.satIndex[i];
        const int j = PositionOf(&after, sat);
        if (sat == 0 || j < 0) continue;
        Judging& x = judging[i];
        const double jerk = JerkOf(epochs, sat, x.jerkKnown);
        check.jerk[i] = jerk;
        const PairMove span = MoveOver(before, i, after, j, sat, jerk);
        if (!span.shown) continue;
        if (span.lockLost) {
            check.verdict[i] = SpanVerdict::LockLost;
            continue;
        }
        // A code far off its carriers' course: a damaged value at one end.
        if (!(std::fabs(span.codeOff) <= kDamagedCodeM)) {
            check.verdict[i] = SpanVerdict::Damaged;
            continue;
        }
        // The spans beside it, where its carriers held over them.
        PairMove leftMove, rightMove;
        const int e = PositionOf(epochs.earlier, sat);
        if (e >= 0) leftMove = MoveOver(*epochs.earlier, e, before, i, sat, jerk);
        const int l = PositionOf(epochs.later, sat);
        if (l >= 0) rightMove = MoveOver(after, j, *epochs.later, l, sat, jerk);
        const PairMove* left = leftMove.shown && !leftMove.lockLost ? &leftMove : nullptr;
        const PairMove* right = rightMove.shown && !rightMove.lockLost ? &rightMove : nullptr;
        x.judged = true;
        x.sides = (left ? 1 : 0) | (right ? 2 : 0);
        check.driftRate[i] = static_cast<float>((span.ionosphereFree - commonSpan) / h);
        x.q = JudgeMove(span.ionosphereFree - commonSpan, h, left, leftMove.ionosphereFree - commonLeft, right,
                        rightMove.ionosphereFree - commonRight, kOneSideIonosphereFreeRate, kUnknownIonosphereFreeRate,
                        kIonosphereFreeFloorM);
        x.g = JudgeMove(span.geometryFree, h, left, leftMove.geometryFree, right, rightMove.geometryFree,
                        kOneSideGeometryFreeRate, kUnknownGeometryFreeRate, kGeometryFreeFloorM);
        x.third = span.third;
        if (span.third) {
            x.sideThirds = (!left || left->third) && (!right || right->third);
            x.g2 = JudgeMove(span.geometryFree2, h, left && left->third ? left : nullptr, leftMove.geometryFree2,
                             right && right->third ? right : nullptr, rightMove.geometryFree2, kOneSideGeometryFreeRate,
                             kUnknownGeometryFreeRate, kGeometryFreeFloorM);
        }
    }
    // The clocks' share, by the sides judged against: the median of those
    // satellites' moves (a slipped satellite's alone lies far from it).
    for (int sides = 0; sides < 4; ++sides) {
        std::vector<double> jumps;
        for (int i = 0; i < n; ++i)
            if (judging[i].judged && judging[i].sides == sides) jumps.push_back(judging[i].q.jump);
        if (jumps.size() < 3) continue;
        const double common = Median(jumps);
        for (int i = 0; i < n; ++i)
            if (judging[i].judged && judging[i].sides == sides) judging[i].q.jump -= common;
    }
    for (int i = 0; i < n; ++i) {
        const Judging& x = judging[i];
        if (!x.judged) continue;
        const int sat = before.satIndex[i];
        check.jumpIonosphereFreeM[i] = static_cast<float>(x.q.jump);
        check.jumpGeometryFreeM[i] = static_cast<float>(x.g.jump);
        const SpanVerdict verdict = SlipVerdict(x.g.jump, x.g.sigma, x.q.jump, x.q.sigma, sat);
        if (verdict != SpanVerdict::Laid) {
            check.verdict[i] = verdict;
            continue;
        }
        // The third carrier is laid where its geometry-free move with the
        // first holds as well, and half a cycle on it would show.
        if (x.third)
            check.thirdCarrier[i] = x.sideThirds && std::fabs(x.g2.jump) <= kJumpSigmas * x.g2.sigma &&
                                    0.5 * GetWavelength(2, sat) >= (kSlipSigmas + kJumpSigmas) * x.g2.sigma;
        // The laying's error at the middle of the span, as the base's own
        // data show it (PooledMisfit); without such data, as the data sets
        // showed it at most.
        const double pooled = PooledMisfit(atBefore, atAfter, h, GetSatSystem(sat));
        double error = pooled >= 0.0 ? pooled : kUnmeasuredLayingRate * h;
        if (!x.jerkKnown) error += kLargestJerk * h * h * h * 0.0096;
        check.errorM[i] = static_cast<float>(error);
        check.verdict[i] = SpanVerdict::Laid;
        check.laid = true;
    }
    // Where most satellites jumped together, an epoch of the span is off
    // as a whole (dated a second late, its clock jumped), not their
    // carriers; and fewer than four satellites carry no solution. Neither
    // span is laid.
    int laid = 0, jumped = 0;
    for (int i = 0; i < n; ++i) {
        laid += check.verdict[i] == SpanVerdict::Laid ? 1 : 0;
        jumped += check.verdict[i] == SpanVerdict::Jumped ? 1 : 0;
    }
    if (laid < kFewestLaidSatellites || jumped > laid) check.laid = false;
    return check;
}

bool LayBaseEpoch(const tag_StaticEpoch& before, const tag_StaticEpoch& after, const BaseSpanCheck& check,
                  int roverWeek, double roverSecondOfWeek, tag_StaticEpoch& out) {
    using namespace span_laying;
    const double h = AbsoluteSeconds(after) - AbsoluteSeconds(before);
    const double s = (static_cast<double>(roverWeek) * kWeekS + roverSecondOfWeek - AbsoluteSeconds(before)) / h;
    if (!check.laid || !(s > 0.0 && s < 1.0)) return false;
    out = before;
    out.gpsWeek = roverWeek;
    out.secondOfWeek = roverSecondOfWeek;
    const int n = SatCount(before);
    for (int i = 0; i < n; ++i) {
        const int sat = before.satIndex[i];
        const int j = check.verdict[i] == SpanVerdict::Laid ? PositionOf(&after, sat) : -1;
        for (int k = 0; k < kSlots; ++k) {
            out.signalFlag[k][i] = 0;
            const bool carried = k < 2 || check.thirdCarrier[i];
            if (j < 0 || !carried || !SignalIn(before, k, i) || !SignalIn(after, k, j)) {
                out.codeM[k][i] = out.phaseCycles[k][i] = out.modelValue[k][i] = 0.0;
                continue;
            }
            const double va = before.modelValue[k][i], vb = after.modelValue[k][j];
            const double lambda = GetWavelength(k, sat);
            const double jerk = check.jerk[i];
            out.codeM[k][i] = Between(before.codeM[k][i], after.codeM[k][j], va, vb, h, s, jerk);
            out.phaseCycles[k][i] = Between(before.phaseCycles[k][i], after.phaseCycles[k][j], va / lambda,
                                            vb / lambda, h, s, jerk / lambda);
            out.modelValue[k][i] = va + s * (vb - va);
        }
        // The slots past the three carried signals are not laid between. A
        // satellite left out stays in the epoch without signals: the
        // library then holds no base data for it, where without it (with
        // all the others of its system) it would carry on with its system's
        // last base epoch, of an older time.
        for (int k = kSlots; k < 9; ++k) out.codeM[k][i] = out.phaseCycles[k][i] = 0.0;
    }
    return true;
}

double LaidErrorAt(const BaseSpanCheck& check, int position, double s) {
    if (position < 0 || position >= 60 || check.verdict[position] != SpanVerdict::Laid) return 0.0;
    // A wandering value leaves its chord as a bridge does: by the root of
    // s (1 - s), the most at the middle.
    const double t = std::clamp(s, 0.0, 1.0);
    return check.errorM[position] * 2.0 * std::sqrt(t * (1.0 - t));
}

double AgedErrorOf(const BaseSpanCheck& check, int position, double ageS) {
    if (position < 0 || position >= 60 || check.verdict[position] != SpanVerdict::Laid || !(check.spanS > 0.0))
        return -1.0;
    const double age = std::max(ageS, 0.0);
    return std::fabs(check.driftRate[position]) * age + check.errorM[position] * std::sqrt(2.0 * age / check.spanS);
}

const char* SpanVerdictName(SpanVerdict verdict) {
    switch (verdict) {
    case SpanVerdict::Laid: return "laid";
    case SpanVerdict::Missing: return "missing at one end";
    case SpanVerdict::LockLost: return "its lock lost";
    case SpanVerdict::Jumped: return "its carriers jumped";
    case SpanVerdict::Unshown: return "its carriers not shown continuous";
    case SpanVerdict::Damaged: return "a damaged value";
    }
    return "";
}
