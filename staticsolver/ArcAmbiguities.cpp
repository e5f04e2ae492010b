// The integers the fixing passes settle, moved into the usable arcs: the
// rounded wide-lane means and the fixed carrier ambiguities. Satellite i is
// the i-th usable arc of the paired groups, in group order.
#include <cmath>

#include "ArcScreening.h"
#include "FixTrust.h"
#include "Truncation.h"

namespace basalt {

int XVectorSolve::CollectWideLaneIntegers(double* values, int* flags, int capacity)
{
    int i = 0, failed = 0;
    ForEachUsableArc(*this, [&](CDimension& arc) {
        if (i >= capacity) return;
        WideLaneStats stats;
        if (WideLaneMean(0, &arc, stats) == 1) {
            values[i] = std::round(stats.mean);
            flags[i] = 1;
        } else {
            flags[i] = 0;
            arc.disabled = 1;
            failed = 1;
        }
        ++i;
    });
    return failed;
}

double XVectorSolve::WideLaneRoundingSuccessRate()
{
    const double widening = AmbiguityVarianceFactor(1.0, report.interval);
    double rate = 1.0;
    ForEachUsableArc(*this, [&](CDimension& arc) {
        if (arc.disabled) return;
        WideLaneStats stats;
        WideLaneMean(0, &arc, stats);
        // Without two epochs the mean has no scatter to be judged by.
        rate *= stats.count >= 2 ? RoundingSuccessRate(stats.sigma * std::sqrt(widening / stats.count)) : 0.0;
    });
    return rate;
}

void XVectorSolve::StoreWideLaneIntegers(const double* values, const int* flags, int count)
{
    int i = 0;
    ForEachUsableArc(*this, [&](CDimension& arc) {
        if (i >= count) return;
        if (flags[i] != 0) arc.disabled = 1;
        arc.wideLaneInteger = TruncToInt32(std::round(values[i]));
        ++i;
    });
}

void XVectorSolve::StoreFixedAmbiguities(int kind, const double* values, const int* flags, int count)
{
    int i = 0;
    ForEachUsableArc(*this, [&](CDimension& arc) {
        if (i >= count) return;
        if (flags[i] != 0) arc.disabled = 1;
        switch (kind) {
        case 4:
            arc.fixedAmbiguity[0] = values[i];
            arc.fixedAmbiguity[1] = values[count + i];
            break;
        case 1: arc.fixedAmbiguity[0] = values[i]; break;
        case 2: arc.fixedAmbiguity[1] = values[i]; break;
        default:
            arc.fixedAmbiguity[0] = values[i];
            arc.fixedAmbiguity[1] = values[i] - arc.wideLaneInteger;
            break;
        }
        ++i;
    });
}

}  // namespace basalt
