// The wide-lane mean of an arc and the search for cycle slips in its
// double-difference phases.
#include <algorithm>
#include <cmath>

#include "XVectorSolve.h"

namespace basalt {

namespace {

constexpr int kWideLanePasses = 10;
constexpr int kSlipPasses = 20;

int16_t MarkOf(double cycles)
{
    const double m = std::clamp(cycles * 1000.0, -30000.0, 30000.0);
    return int16_t(m);
}

}  // namespace

int XVectorSolve::WideLaneMean(int skip, CDimension* arc, WideLaneStats& out)
{
    if (skip || !arc) return 0;
    double lambda[3], f[3];
    if (!Wavelengths(arc->sat, lambda, f)) return 0;
    const double factor = (f[0] - f[1]) / (f[0] + f[1]);
    double sigma = 9.999, mean = 0.0, rounded = 0.0;
    int count = 0, previousOutliers = 0;
    for (int pass = 1; pass <= kWideLanePasses; ++pass) {
        const double tolerance = 3.0 * sigma;
        double sum = 0.0, squares = 0.0;
        int outliers = 0;
        count = 0;
        for (int k = arc->firstEpoch; k <= arc->lastEpoch; ++k) {
            const EntryValues v = arc->ReadEntry(k);
            if (!v.pair[0] || !v.pair[1]) continue;
            if (std::fabs(v.code[0] - v.code[1]) > 2.0) continue;
            const double w = v.phase[0] - v.phase[1] - factor * (v.code[0] / lambda[0] + v.code[1] / lambda[1]);
            if (pass > 1 && std::fabs(w - mean) > tolerance) {
                ++outliers;
                continue;
            }
            if (tag_ObsEntry* e = arc->ring.At(k)) e->mark[0] = MarkOf(w - rounded);
            squares += (w - mean) * (w - mean);
            sum += w;
            ++count;
        }
        if (count < 2) {
            sigma = mean = 0.0;
            count = 0;
        } else {
            mean = sum / count;
            rounded = std::round(mean);
            if (squares > 0.0) sigma = std::sqrt(squares / (count - 1));
        }
        const bool grew = outliers > previousOutliers;
        previousOutliers = outliers;
        if (pass >= 2 && !(grew && sigma >= 0.3)) break;
    }
    out.mean = mean;
    out.count = count;
    out.sigma = sigma;
    return count > 100 && sigma < 2.0 && std::fabs(rounded - mean) < 0.3 ? 1 : 0;
}

int XVectorSolve::CodeResidualSeries(int type, CDimension* arc, SlipRepairStats& totals)
{
    if (!arc || type < 1 || type > 3) return -1;
    const int slot = type - 1;
    double lambdas[3], f[3];
    if (!Wavelengths(arc->sat, lambdas, f)) return -1;
    const double lambda = lambdas[slot];
    const int minEpochs = settings.minEpochs;

    for (int pass = 1; pass <= kSlipPasses; ++pass) {
        int good = 0, removed = 0, repaired = 0, run = 0, bad = 0;
        double rmsSum = 0.0, reference = 0.0, correction = 0.0, previousTime = 0.0;
        bool haveReference = false;
        int previousUsed = -1;
        int smallFirst = -1;       // first epoch of the current run of small jumps
        double smallSum = 0.0;
        const auto dropDownTo = [&](int from, int toExclusive) {   // from > toExclusive
            for (int j = from; j > toExclusive; --j) {
                const EntryValues v = arc->ReadEntry(j);
                if (v.pair[slot]) ++removed;
                arc->DropPhase(type, j);
            }
        };
        for (int k = arc->lastEpoch; k >= arc->firstEpoch; --k) {
            const EntryValues v = arc->ReadEntry(k);
            if (!v.pair[slot]) {
                ++bad;
                continue;
            }
            const double o = ReceiveTime(k);
            const double h = previousUsed >= 0 ? std::max(std::fabs(o - previousTime), 5.0) : 5.0;
            const double g = v.phase[slot] - DdGeometryRow(false, *arc, k).computed / lambda;
            if (!haveReference) {
                reference = g;
                haveReference = true;
            }
            double d = g - reference;
            double whole = 0.0;
            if (std::fabs(d) <= 0.03 * h) {
                ++run;
                bad = 0;
                smallFirst = -1;
                smallSum = 0.0;
            } else if ((run > 0 && run < minEpochs) || (bad >= minEpochs && run < 3 * minEpochs)) {
                // Too short a clean run, or a long bad stretch: the arc ends here.
                if (previousUsed > k) dropDownTo(previousUsed, k);
                arc->lastEpoch = k;
                run = 1;
                bad = 0;
                d = 0.0;
                smallFirst = -1;
                smallSum = 0.0;
            } else {
                ++bad;
                const double rounded = std::round(d);
                if (rounded != 0.0 && std::fabs(d - rounded) < 0.3) {
                    ++repaired;   // a whole-cycle slip
                    whole = rounded;
                    smallFirst = -1;
                    smallSum = 0.0;
                } else if (rounded != 0.0 || std::fabs(d) >= 0.45) {
                    arc->DropPhase(type, k);
                    ++removed;
                    continue;
                } else {
                    if (smallFirst < 0) smallFirst = k;
                    smallSum += d;
                    if (std::fabs(smallSum) > 0.5) {
                        dropDownTo(smallFirst, k);
                        smallFirst = -1;
                        smallSum = 0.0;
                    }
                }
            }
            rmsSum += (d - whole) * (d - whole);
            correction += whole;
            if (tag_ObsEntry* e = arc->ring.At(k)) e->phase[slot] -= correction;
            reference = g;
            previousUsed = k;
            previousTime = o;
            ++good;
        }
        if (good > 1) totals.rms = std::sqrt(rmsSum / good);
        totals.repaired += repaired;
        totals.removed += removed;
        totals.passes = pass;
        if (good < minEpochs) return -1;
        if (repaired == 0 && removed == 0) break;
    }
    return 0;
}

}  // namespace basalt
