#include "processing/BaseInterpolation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Satellites.h"

// The file's own names sit in a namespace of their own: the unity build
// puts this file beside the driver's, whose anonymous names are alike.
namespace span_laying {

constexpr int kSlots = 3;
constexpr double kAbsent = 1e-20;
constexpr double kWeekS = 604800.0;
constexpr double kSpeedOfLight = 299792458.0;

bool Present(double v) { return std::fabs(v) > kAbsent; }

int SatCount(const tag_StaticEpoch& e) { return std::clamp(e.satCount, 0, 60); }

double AbsoluteSeconds(const tag_StaticEpoch& e) { return static_cast<double>(e.gpsWeek) * kWeekS + e.secondOfWeek; }

int PositionOf(const tag_StaticEpoch& e, int sat) {
    const int n = SatCount(e);
    for (int i = 0; i < n; ++i)
        if (e.satIndex[i] == sat) return i;
    return -1;
}

bool SignalIn(const tag_StaticEpoch& e, int k, int i) {
    return Present(e.codeM[k][i]) && Present(e.phaseCycles[k][i]) && e.modelValue[k][i] != 0.0;
}

enum class Span { Held, Slipped, Unchecked };

struct SatSpan {
    Span span = Span::Unchecked;
    double geometryFreeMove = 0.0;
    double ionosphereFreeMove = 0.0;   // beyond its range's move (m)
};

// The carriers of satellite position i (before) and j (after) over the
// span: the lock of each signal both hold, and the moves of the first and
// second carriers' combinations. A satellite without a range rate (no
// orbit) or a second carrier shows nothing either way.
SatSpan CarriersOverSpan(const tag_StaticEpoch& before, int i, const tag_StaticEpoch& after, int j, double h) {
    SatSpan out;
    const int sat = before.satIndex[i];
    for (int k = 0; k < kSlots; ++k)
        if (SignalIn(before, k, i) && SignalIn(after, k, j) && before.lockCount[k][i] != after.lockCount[k][j]) {
            out.span = Span::Slipped;
            return out;
        }
    if (!SignalIn(before, 0, i) || !SignalIn(after, 0, j) || !SignalIn(before, 1, i) || !SignalIn(after, 1, j))
        return out;
    const double l0 = GetWavelength(0, sat), l1 = GetWavelength(1, sat);
    if (!(l0 > 0.0 && l1 > 0.0) || l0 == l1) return out;
    const auto geometryFree = [&](const tag_StaticEpoch& e, int p) {
        return l0 * e.phaseCycles[0][p] - l1 * e.phaseCycles[1][p];
    };
    const auto ionosphereFree = [&](const tag_StaticEpoch& e, int p) {
        return (e.phaseCycles[0][p] / l0 - e.phaseCycles[1][p] / l1) / (1.0 / (l0 * l0) - 1.0 / (l1 * l1));
    };
    const double va = before.modelValue[0][i], vb = after.modelValue[0][j];
    // The range rates are taken with the satellite where it stands at the
    // reception: over the signal's travel time it moved its rate by the
    // range's acceleration, (vb - va) / h.
    const double travelS = before.codeM[0][i] / kSpeedOfLight;
    out.span = Span::Held;
    out.geometryFreeMove = geometryFree(after, j) - geometryFree(before, i);
    out.ionosphereFreeMove =
        ionosphereFree(after, j) - ionosphereFree(before, i) - 0.5 * h * (va + vb) + travelS * (vb - va);
    return out;
}

// A slip of a whole count on one carrier, which the moves off the rates
// show: n cycles on the first carrier move the geometry-free combination by
// n l0 and the ionosphere-free carrier by n l0 g / (g - 1), on the second
// by -n l1 and -n l1 / (g - 1), g = (l1 / l0)^2. True, with the counts,
// where exactly one such slip fits both moves.
bool OneCarrierSlip(double gfOff, double ifOff, double l0, double l1, int cycles[2]) {
    const double g = (l1 / l0) * (l1 / l0);
    const double gfPer[2] = {l0, -l1};
    const double ifPer[2] = {l0 * g / (g - 1.0), -l1 / (g - 1.0)};
    int found = 0;
    for (int k = 0; k < 2; ++k) {
        const double count = std::round(gfOff / gfPer[k]);
        if (count == 0.0 || !(std::fabs(gfOff - count * gfPer[k]) <= kBaseSlipRepairGeometryFreeM) ||
            !(std::fabs(ifOff - count * ifPer[k]) <= kBaseSlipIonosphereFreeM))
            continue;
        cycles[0] = cycles[1] = 0;
        cycles[k] = static_cast<int>(count);
        ++found;
    }
    return found == 1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// A value at the fraction s of the span h from `a` (rate va) to `b` (rate
// vb): the straight line between them less the parabola's bow, which the
// change of the rate over the span gives. What the value holds beyond the
// range (clocks, ionosphere, the base position's error) rides the line.
double Between(double a, double b, double va, double vb, double h, double s) {
    return a + s * (b - a) - 0.5 * (vb - va) * h * s * (1.0 - s);
}

}  // namespace span_laying

BaseSpanCheck CheckBaseSpan(const tag_StaticEpoch& before, const tag_StaticEpoch& after,
                            const BaseSpanRates& previous) {
    using namespace span_laying;
    BaseSpanCheck check;
    const double h = AbsoluteSeconds(after) - AbsoluteSeconds(before);
    if (!(h > kShortestInterpolatedSpanS && h <= kLongestInterpolatedSpanS)) return check;
    const int n = SatCount(before);
    SatSpan over[60];
    std::vector<double> moves;
    for (int i = 0; i < n; ++i) {
        const int j = before.satIndex[i] != 0 ? PositionOf(after, before.satIndex[i]) : -1;
        if (j < 0) continue;
        over[i] = CarriersOverSpan(before, i, after, j, h);
        if (over[i].span == Span::Slipped) return check;
        if (over[i].span == Span::Held) moves.push_back(over[i].ionosphereFreeMove);
    }
    if (moves.empty()) return check;
    // The receiver clocks' share, which every satellite carries alike.
    const double common = Median(moves);
    for (int i = 0; i < n; ++i) {
        if (over[i].span != Span::Held) continue;
        const int sat = before.satIndex[i];
        double move = over[i].ionosphereFreeMove - common;
        const auto known = previous.find(sat);
        double geometryFree = over[i].geometryFreeMove;
        if (known == previous.end()) {
            if (!(std::fabs(geometryFree) <= kBaseSlipGeometryFreeFirstM)) return BaseSpanCheck{};
        } else {
            const double l0 = GetWavelength(0, sat), l1 = GetWavelength(1, sat);
            const double gfOff = geometryFree - known->second.geometryFree * h;
            const double ifOff = move - known->second.ionosphereFree * h;
            // The same count n on both carriers moves the geometry-free
            // combination by n (l0 - l1) and the ionosphere-free carrier by
            // n c / (f0 + f1): against each other, where the ionosphere and
            // the rates' errors move both one way.
            const bool againstEachOther = (gfOff > 0.0) == ((l0 - l1) * ifOff > 0.0);
            if (againstEachOther && !(std::fabs(gfOff) <= kBaseSlipBothGeometryFreeM) &&
                !(std::fabs(ifOff) <= kBaseSlipIonosphereFreeM))
                return BaseSpanCheck{};
            if (!(std::fabs(geometryFree) <= kBaseSlipGeometryFreeM)) {
                // A whole count on one carrier (or a receiver that changed
                // the signal it gives for it) is taken back for the laying:
                // the laid carrier keeps the before epoch's, and the after
                // epoch itself shows the run the jump it meets.
                int* cycles = check.cycles[i];
                if (!OneCarrierSlip(gfOff, ifOff, l0, l1, cycles)) return BaseSpanCheck{};
                const double g = (l1 / l0) * (l1 / l0);
                geometryFree -= cycles[0] * l0 - cycles[1] * l1;
                move -= (cycles[0] * l0 * g - cycles[1] * l1) / (g - 1.0);
            }
        }
        check.held[i] = true;
        check.rates[sat] = {geometryFree / h, move / h};
    }
    check.laid = !check.rates.empty();
    return check;
}

bool LayBaseEpoch(const tag_StaticEpoch& before, const tag_StaticEpoch& after, const BaseSpanCheck& check,
                  const tag_StaticEpoch& rover, tag_StaticEpoch& out) {
    using namespace span_laying;
    const double h = AbsoluteSeconds(after) - AbsoluteSeconds(before);
    const double s = (AbsoluteSeconds(rover) - AbsoluteSeconds(before)) / h;
    if (!check.laid || !(s > 0.0 && s < 1.0)) return false;
    out = before;
    out.gpsWeek = rover.gpsWeek;
    out.secondOfWeek = rover.secondOfWeek;
    const int n = SatCount(before);
    for (int i = 0; i < n; ++i) {
        const int sat = before.satIndex[i];
        const int j = check.held[i] ? PositionOf(after, sat) : -1;
        for (int k = 0; k < kSlots; ++k) {
            if (j < 0 || !SignalIn(before, k, i) || !SignalIn(after, k, j)) {
                out.codeM[k][i] = out.phaseCycles[k][i] = out.modelValue[k][i] = 0.0;
                continue;
            }
            const double va = before.modelValue[k][i], vb = after.modelValue[k][j];
            const double lambda = GetWavelength(k, sat);
            out.codeM[k][i] = Between(before.codeM[k][i], after.codeM[k][j], va, vb, h, s);
            const double afterPhase = after.phaseCycles[k][j] - (k < 2 ? check.cycles[i][k] : 0);
            out.phaseCycles[k][i] = Between(before.phaseCycles[k][i], afterPhase, va / lambda, vb / lambda, h, s);
            out.modelValue[k][i] = va + s * (vb - va);
        }
        // The slots past the three carried signals are not laid between.
        for (int k = kSlots; k < 9; ++k) out.codeM[k][i] = out.phaseCycles[k][i] = 0.0;
        if (j < 0) out.satIndex[i] = 0;
    }
    return true;
}
