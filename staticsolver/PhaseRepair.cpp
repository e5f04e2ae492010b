// Repair of whole-cycle jumps in one carrier's phase series of every arc,
// by comparing each phase change with the change the geometry predicts.
#include <cmath>

#include "ArcScreening.h"

namespace basalt {

namespace {

constexpr double kTolerance = 0.15;     // cycles
constexpr double kAbsurd = 2e9;         // cycles
constexpr int kMaxGap = 10;             // unusable epochs bridged by a comparison

int SlotOfCarrier(int carrier) { return carrier == 1 ? 0 : carrier == 2 ? 1 : carrier == 5 ? 2 : -1; }

}  // namespace

int XVectorSolve::RepairPhaseByGeometry(int carrier)
{
    const int slot = SlotOfCarrier(carrier);
    if (slot < 0) return 0;
    int bad = 0;
    ForEachUsableArc(*this, [&](CDimension& arc) {
        double lambdas[3], f[3];
        if (!Wavelengths(arc.sat, lambdas, f) || !(lambdas[slot] > 0.0)) return;
        const double lambda = lambdas[slot];
        double correction = 0.0;   // whole cycles taken out so far
        int gap = 0;
        double checkSum = 0.0;     // m
        bool havePrevious = false;
        double prevVector[3] = {}, prevRange = 0.0, prevPhase = 0.0;
        for (int e = arc.firstEpoch; e <= arc.lastEpoch; ++e) {
            double vector[3] = {};
            double check = 0.0;
            if (const tag_EpochInfo* row = Row(e)) {
                for (int c = 0; c < 3; ++c) vector[c] = row->vector[c];
                check = row->checkValue / 1000.0;
                if (row->checkOk == 0 || gap > kMaxGap) havePrevious = false;
            } else {
                havePrevious = false;
            }
            checkSum += check;
            tag_ObsEntry* entry = arc.ring.At(e);
            if (!entry) return;
            if (!HasSlotPair(entry->flags, slot)) {
                ++gap;
                continue;
            }
            const double phase = entry->phase[slot];
            if (havePrevious) {
                double u[3] = {};
                if (entry->roverRange != 0.0) {
                    u[0] = (roverPosition[0] - entry->satX) / entry->roverRange;
                    u[1] = (roverPosition[1] - entry->satY) / entry->roverRange;
                    u[2] = (roverPosition[2] - entry->satZ) / entry->roverRange;
                }
                const double moved =
                    u[0] * (vector[0] - prevVector[0]) + u[1] * (vector[1] - prevVector[1]) +
                    u[2] * (vector[2] - prevVector[2]);
                const double d =
                    (phase + correction - prevPhase) - ((entry->sdRange - prevRange) - moved + checkSum) / lambda;
                bool good = true;
                if (!(std::fabs(d) <= kAbsurd)) {
                    good = false;
                } else if (std::fabs(d) > kTolerance) {
                    // A jump of n cycles is taken out of this and every later
                    // phase, so that the series stays continuous.
                    const double n = std::round(d);
                    correction -= n;
                    good = std::fabs(d - n) < kTolerance;
                }
                const double corrected = phase + correction;
                if (correction != 0.0 || !good) arc.ring.SetPhase(e, good, carrier, corrected);
                if (!good) ++bad;
                prevPhase = corrected;
            } else {
                prevPhase = phase;
            }
            havePrevious = true;
            for (int c = 0; c < 3; ++c) prevVector[c] = vector[c];
            prevRange = entry->sdRange;
            checkSum = 0.0;
            gap = 0;
        }
    });
    return bad;
}

}  // namespace basalt
