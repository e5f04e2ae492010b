// The ionosphere model update: fit rows from the base observables of the
// current slots and a least-squares fit of the coefficient corrections
// through the check solver, which screens outlying satellites.
#include "engine/SatModel.h"

#include "SatIndex.h"
#include "engine/CheckSolver.h"
#include "engine/WeekTime.h"

#include <cmath>

namespace kinra {
namespace {

constexpr int kGlonass = 4;
constexpr int kMinFitGapMs = 1000;
constexpr int kMaxObservableAgeMs = 100000;
constexpr int kMinContinuityMs = 3000;
constexpr int kMinRows = 4;
constexpr int kTooFewRows = -7010;
constexpr int kBadFit = -7013;
constexpr int kSixStateRows = 13;
// Check solve parameters: one extra observation, gross limit and outlier
// mark (m), outlier threshold, sigma floor, rms limit, residual limit.
constexpr double kGrossLimitM = 333.333;
constexpr double kMaxFitSigma = 3.0;
constexpr double kMaxFirstCoefficient = 30.0;
constexpr double kNoMin = 1e99;

}  // namespace

int CSatModel::UpdateIonoModel(double t, CLogSink* log)
{
    const int ms = static_cast<int>(t * 1000.0);
    const int dt = FoldWeekMs(ms - m_lastUpdateMs);
    if (dt > kMaxObservableAgeMs)
        m_usedCount = 0;
    if (m_updateRequest == 0 || dt < kMinFitGapMs)
        return 0;
    m_updateRequest = 0;
    m_lastUpdateMs = ms;

    auto current = [&](int slot) {
        const int age = FoldWeekMs(ms - m_history.timeMs[slot]);
        return m_history.sat[slot] != 0 && age >= 0 && age <= kMaxObservableAgeMs;
    };
    double mins[kSystemCount];
    for (double& m : mins)
        m = kNoMin;
    int slots = 0;
    for (int slot = 0; slot < kMaxEpochSats; ++slot) {
        const int sys = SatSystemOf(m_history.sat[slot]);
        if (!current(slot) || sys < 0 || sys >= kSystemCount)
            continue;
        if (m_history.smoothed[slot] < mins[sys])
            mins[sys] = m_history.smoothed[slot];
        ++slots;
    }
    // Only a base epoch brings further satellites, and it asks again: the
    // request ends here.
    if (slots <= kMinRows)
        return 0;
    const double dayDelay = TecToDelay(t);
    for (double& m : mins)
        m -= dayDelay;

    double design[6 * kMaxEpochSats] = {};
    int rows = 0;
    int glonassRows = 0;
    for (int slot = 0; slot < kMaxEpochSats; ++slot) {
        const int index = m_history.sat[slot];
        const int sys = SatSystemOf(index);
        if (!current(slot) || sys < 0 || sys >= kSystemCount ||
            FoldWeekMs(ms - m_history.startMs[slot]) < kMinContinuityMs ||
            m_baseElevation[slot] < kMinModelElevation)
            continue;
        const double v = m_history.smoothed[slot] - mins[sys];
        if (BuildModelRow(index, ms, rows, m_baseAzimuth[slot], m_baseElevation[slot], v, design, mins[sys], log)) {
            ++rows;
            if (sys == kGlonass)
                ++glonassRows;
        }
    }
    // Too few rows: the request stays for the next rover epochs. A base
    // epoch's values enter only once they have run 3 s, which the first
    // base epoch's cannot at its own time; dropped, the request would come
    // again only with the next base epoch (10 or 30 s later from a
    // reference station), and the ambiguity search, which waits for the
    // first fit, with it.
    if (rows < kMinRows) {
        m_updateRequest = 1;
        return rows;
    }
    const int result = FitIonoModel(ms, rows, glonassRows, design);
    PierceStats(ms);
    PrintModel(result, mins, log);
    return result;
}

int CSatModel::FitIonoModel(int timeMs, int count, int kind4Count, const double* design)
{
    const int usable = count - kind4Count;
    if (usable <= 3)
        return kTooFewRows;
    const int states = usable < kSixStateRows ? 3 : 6;
    if (FoldWeekMs(timeMs - m_lastFitMs) < kMinFitGapMs)
        return 0;
    m_lastFitMs = timeMs;

    CCheckSolver solver;
    solver.Reset(states, 1, kGrossLimitM, 3.0, 0.4, 2.0, 6.0);
    int rowOfObs[kMaxEpochSats];
    int n = 0;
    for (int row = 0; row < count && row < kMaxEpochSats; ++row) {
        if (m_fitSystem[row] == kGlonass)
            continue;
        const double observed = m_fitResidual[row];
        const uint8_t mark = std::fabs(observed) > kGrossLimitM ? CCheckSolver::kExcluded : CCheckSolver::kUsed;
        solver.AddObs(m_fitSat[row], observed, 0.0, 1.0, mark, -1, states, design + 6 * row);
        rowOfObs[n++] = row;
    }
    m_fitStatus = solver.Solve(states);
    m_modelRms = solver.GetVariance();
    if (m_modelRms > kMaxFitSigma)
        return kBadFit;

    for (int c = 0; c < 6; ++c)
        m_coefficients[c] = (c < 3 || states == 6) ? m_coefficients[c] + solver.GetSolution(c) : 0.0;
    m_badFitCount = 0;
    for (int i = 0; i < n; ++i) {
        int sat = 0;
        int kind = 0;
        double residual = 0.0;
        solver.GetObsInfo(i, &sat, &kind, nullptr, &residual);
        m_fitResidual[rowOfObs[i]] = residual;
        if (kind != CCheckSolver::kUsed)
            m_badFitSats[m_badFitCount++] = static_cast<uint8_t>(sat);
    }
    if (std::fabs(m_coefficients[0]) > kMaxFirstCoefficient) {
        for (double& c : m_coefficients)
            c = 0.0;
    }
    ++m_usedCount;
    return count;
}

}  // namespace kinra
