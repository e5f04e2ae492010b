// The position series of a fixed solution: each epoch's rover position from
// its own phases with the fixed integers held, judged against the solution.
#include <algorithm>
#include <cmath>

#include "FloatSolution.h"
#include "PositionSeries.h"
#include "XVectorSolve.h"

namespace basalt {

namespace {

constexpr int kEpochIterations = 3;
constexpr int kModeTwoCarriers = 4;
constexpr int kModeSecondCarrier = 2;
constexpr int kModeIonoFree = 6;

/// The observations of one epoch's least squares.
struct EpochEquations {
    MATRIX normal;
    VECTOR rhs;
    double sum = 0.0;
    int first = 0;    // first-carrier or ionosphere-free
    int second = 0;

    void Add(double r, const double* row)
    {
        sum += r * r;
        AccumulateNormals(normal, rhs, 3, 1.0, r, -1, 0.0, row);
    }
};

}  // namespace

int XVectorSolve::ComputePositionSeries()
{
    positions.clear();
    acceptedEpochs = rejectedEpochs = 0;
    const Xyz p0{roverPosition[0], roverPosition[1], roverPosition[2]};
    const double base[3] = {basePosition[0], basePosition[1], basePosition[2]};
    const double length = std::sqrt((p0.x - base[0]) * (p0.x - base[0]) + (p0.y - base[1]) * (p0.y - base[1]) +
                                    (p0.z - base[2]) * (p0.z - base[2]));
    PositionSeries series(p0, length, positions);
    const double gate = 3.0 * series.ThresholdM();
    const int mode = settings.processingMode;
    // Epochs are judged on the observable the fixed solution was held on.
    const bool ionosphereFree = mode == kModeIonoFree && !FixedCarriersApart(1);
    int n = 0;
    while (ArcAt(n)) ++n;

    for (int e = 0; e < solutionEpochs; ++e) {
        roverPosition[0] = p0.x;
        roverPosition[1] = p0.y;
        roverPosition[2] = p0.z;
        EpochEquations eq;
        double sigma = 0.0;
        for (int it = 0; it < kEpochIterations; ++it) {
            eq = EpochEquations{};
            StartNormals(3, eq.normal, eq.rhs);
            for (int i = 0; i < n; ++i) {
                CDimension* arc = ArcAt(i);
                if (!arc || e < arc->firstEpoch || e > arc->lastEpoch) continue;
                double lambda[3], f[3];
                if (!arc->ring.At(e) || !Wavelengths(arc->sat, lambda, f)) continue;
                const EntryValues v = arc->ReadEntry(e);
                const double dkBias = ChannelDifference(carriers, *arc) * glonassBias;
                const DdRow dd = DdGeometryRow(true, *arc, e);
                const double R = dd.computed, I = dd.secondDelay;
                const double g2 = (lambda[1] / lambda[0]) * (lambda[1] / lambda[0]);
                if (ionosphereFree) {
                    if (!v.pair[0] || !v.pair[1]) continue;
                    const double g = lambda[1] / lambda[0];
                    const double r = ((v.phase[0] - arc->fixedAmbiguity[0]) * g * g / (g * g - 1.0) -
                                      (v.phase[1] - arc->fixedAmbiguity[1]) * g / (g * g - 1.0)) *
                                         lambda[0] -
                                     R - dkBias;
                    arc->modeWord = mode;
                    if (std::fabs(r) > gate) continue;
                    eq.Add(r, dd.row);
                    ++eq.first;
                    continue;
                }
                if (mode == kModeSecondCarrier) {
                    // A second-carrier solution holds second-carrier integers:
                    // they only fit the second carrier's phases.
                    if (!v.pair[1]) continue;
                    const double r = (v.phase[1] - arc->fixedAmbiguity[1]) * lambda[1] - (R - g2 * I) - dkBias;
                    arc->modeWord = mode;
                    if (std::fabs(r) > gate) continue;
                    eq.Add(r, dd.row);
                    ++eq.first;
                    continue;
                }
                if (v.pair[0]) {
                    const double r = (v.phase[0] - arc->fixedAmbiguity[0]) * lambda[0] - (R - I) - dkBias;
                    arc->modeWord = mode;
                    if (std::fabs(r) > gate) continue;   // its second carrier is left out with it
                    eq.Add(r, dd.row);
                    ++eq.first;
                }
                if (mode == kModeTwoCarriers && v.pair[1]) {
                    const double r2 = (v.phase[1] - arc->fixedAmbiguity[1]) * lambda[1] - (R - g2 * I) - dkBias;
                    arc->kindWord = 2;
                    if (std::fabs(r2) > gate) continue;
                    eq.Add(r2, dd.row);
                    ++eq.second;
                }
            }
            const int count = eq.first + eq.second;
            if (count <= 3) continue;
            VECTOR x;
            if (!SolveNormals(eq.normal, eq.rhs, x)) {
                eq.first = eq.second = 0;   // nothing solved: no position to judge
                break;
            }
            for (int c = 0; c < 3; ++c) roverPosition[c] += *x[c];
            const double omega = std::max(0.0, eq.sum + *eq.rhs[0] * *x[0]);
            sigma = std::sqrt(omega / (count - 3));
        }
        if (eq.first > 3 || eq.second > 3) {
            const double tow = Row(e) ? EpochTime(e) : 0.0;
            series.AddEpoch(tow, Xyz{roverPosition[0], roverPosition[1], roverPosition[2]}, sigma);
        }
    }

    roverPosition[0] = p0.x;
    roverPosition[1] = p0.y;
    roverPosition[2] = p0.z;
    acceptedEpochs = series.Accepted();
    rejectedEpochs = series.Rejected();
    rejectedEpochShare = series.RejectedShare();
    return 0;
}

}  // namespace basalt
