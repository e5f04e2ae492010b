// The solution of a baseline once all epochs are in: the approximate rover
// from the epoch vectors, the epoch interval, and the solution steps in
// their fixed order with their abort points and progress messages.
#include <cmath>
#include <new>

#include "XVectorSolve.h"

namespace basalt {

namespace {

constexpr int kStatusSolution = 30300;
constexpr int kStatusFinal = 33000;
constexpr int kStatusTooFewArcs = -5;
constexpr int kMessageProgress = 50300;
constexpr int kAbort = 30001;
constexpr int kErrTooFewArcs = -7005;
// The steps that can end a solution, as the caller is told of them.
constexpr int kErrScreening = -1001;
constexpr int kErrWideLanePass = -1002;
constexpr int kErrFinalPass = -1003;
constexpr int kPairedGroups = 4;
constexpr int kSplitGapSeconds = 120;
constexpr int kMaxArcRows = 60;
constexpr double kWeek = 604800.0;

int32_t RoundedSeconds(const CStaticTimeLoop& table, int k)
{
    return table.Row(k) ? int32_t(std::llround(table.EpochTime(k))) : 0;
}

}  // namespace

int XVectorSolve::ListArcs(SolutionPasses& passes)
{
    for (int g = 0; g < kPairedGroups; ++g)
        for (const auto& arc : groups[g].arcs) {
            if (report.arcRows >= kMaxArcRows) break;
            if (arc->disabled || arc->sat == 0) continue;
            const int r = report.arcRows++;
            report.arcSat[r] = uint8_t(arc->sat);
            report.arcFirst[r] = arc->firstEpoch;
            report.arcLast[r] = arc->lastEpoch;
            report.arcCount[r] = arc->lastEpoch - arc->firstEpoch + 1;
            report.arcFirstTime[r] = RoundedSeconds(*this, arc->firstEpoch);
            report.arcLastTime[r] = RoundedSeconds(*this, arc->lastEpoch);
        }
    int usable = 0;
    for (int g = 0; g < kPairedGroups; ++g) usable += passes.TrimArcs(groups[g]);
    if (usable < 3) {
        settings.statusWord = kStatusTooFewArcs;
        report.errorCode = kErrTooFewArcs;
        report.errorValue = usable;
        return 0;
    }
    settings.statusWord = kStatusSolution;
    for (int g = 0; g < kPairedGroups; ++g) groups[g].RecordSatelliteUsage(*this);
    return 1;
}

int XVectorSolve::RunSolution(SolutionPasses& passes)
{
    const int n = vectorCount;
    if (n <= 0) return -1;
    solutionEpochs = n;
    for (int c = 0; c < 3; ++c) {
        vectorSum[c] /= n;   // the mean vector, in place
        roverPosition[c] = basePosition[c] + vectorSum[c];
    }
    if (n < settings.minEpochs) {
        report.errorCode = -3;
        report.errorValue = n;
        return -2;
    }
    const int32_t first = RoundedSeconds(*this, 0);
    const int32_t last = RoundedSeconds(*this, n - 1);
    settings.firstTime = first;
    settings.lastTime = last;
    int32_t intervalMs = 1000;
    if (n >= 2) {
        double span = double(last) - double(first);
        if (last < first) span += kWeek;
        intervalMs = int32_t(int64_t(span * 1000.0) / (n - 1));
    }
    settings.intervalMs = intervalMs;
    report.interval = intervalMs / 1000.0;
    report.statusCode = kStatusSolution;
    PostProgress(kStatusSolution, kMessageProgress, &report);   // an abort here leaves the solve at once
    weightScale = 3.5;

    // A step that ends the solution before any result row is written
    // leaves the vector without a solution: the caller hears which step it
    // was (callback kind 2), so that it can say why. Once a row stands the
    // vector carries that float solution and the end is silent.
    const auto stepEnd = [this](int code) { return results.empty() ? code : kAbort; };
    int result = 0;
    try {
        ListGlonassSlots();
        for (int g = 0; g < kPairedGroups; ++g) groups[g].PruneArcs(false, *this, n);
        result = ListArcs(passes);
        for (int carrier : {1, 2, 5}) passes.RepairPhaseByGeometry(carrier);
        ForEachGroupPairs(settings.maxEpochs);
        for (int g = 0; g < kPairedGroups; ++g)
            groups[g].SplitArcs(settings.minEpochs, settings.maxEpochs, *this, kSplitGapSeconds);
        for (int g = 0; g < kPairedGroups; ++g) groups[g].PruneArcs(true, *this, n);
        if ((result = passes.ScreenArcs()) <= 0) throw stepEnd(kErrScreening);
        double value = 0.0;
        if ((result = passes.WideLaneFixPass(value)) <= 0) throw stepEnd(kErrWideLanePass);
        if ((result = passes.FinalFixPass(value)) <= 0) throw stepEnd(kErrFinalPass);
    } catch (int code) {
        if (code < 0) Notify(kCallbackError, uintptr_t(intptr_t(code)), 0);
    } catch (const std::bad_alloc&) {
        // Memory ran out inside a step: the solution ends here, reported by
        // the final message like any other end.
    }
    report.statusCode = kStatusSolution;
    PostProgress(kStatusFinal, kMessageProgress, &report);
    return result;
}

}  // namespace basalt
