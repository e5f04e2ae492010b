// Code checks against the predicted ranges: once the carriers hold a fix,
// the codes of an epoch are compared with the ranges at the fixed position
// with nothing but a clock per satellite system left to estimate, so a code
// several metres off (multipath, a wrong lock) is found and zeroed before
// the code rows of the next update take it. The residuals of the last
// checked epoch go to the context's quality list.
#include "engine/RtkEngine.h"

#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/CheckSolver.h"
#include "engine/SatQualityList.h"

#include <cmath>
#include <cstdlib>

namespace kinra {
namespace {

// A code this far (m) from its range after the clock solution is dropped.
constexpr double kCodeRangeLimitM = 6.0;
// Check solver parameters of the clock-only solve: entries beyond the gross
// limit (m) are switched off at once, the outlier test works on normalised
// residuals above 2, and a solution with an rms above kMaxCheckRmsM cannot
// judge single codes.
constexpr int kMinRedundancy = 1;
constexpr double kGrossLimitM = 300.0;
constexpr double kOutlierThreshold = 2.0;
constexpr double kSigmaFloor = 0.4;
constexpr double kReadmitLimit = 2.0;
constexpr double kMaxCheckRmsM = 3.0;

// Epoch events of the code residuals of frequencies 1, 2 and 3.
constexpr int kEventCodeL1 = 12;
constexpr int kEventCodeL2 = 13;
constexpr int kEventCodeL3 = 14;
// Epoch event of a satellite's external correction; its code byte when the
// correction is missing.
constexpr int kEventCorrection = 16;
constexpr uint8_t kNoCorrection = 128;

// The codes of the three frequencies as the callers name them.
constexpr int kCodeOfFrequency[3] = {1, 2, 5};

// The residual (dm) truncated toward zero; beyond what an int holds it
// saturates (a residual that large is refused anyway).
int32_t ResidualDm(double r)
{
    const double dm = r * 10.0;
    if (!std::isfinite(dm))
        return 0;
    if (dm >= 2147483647.0)
        return 2147483647;
    if (dm <= -2147483647.0)
        return -2147483647;
    return static_cast<int32_t>(dm);
}

// The 16-bit value of a residual (dm): saturated, never wrapped, so a far
// residual keeps its sign in the quality list.
int16_t Residual16(int32_t dm)
{
    if (dm > 32767)
        return 32767;
    if (dm < -32768)
        return -32768;
    return static_cast<int16_t>(dm);
}

}  // namespace

int CRtkEngine::AssignSystemClocks(int count, const uint8_t* sats, const double* observed, int* columns) const
{
    int perSystem[kSystemCount] = {};
    for (int i = 0; i < count; ++i) {
        const int system = SatSystemOf(sats[i]);
        if (system >= 0 && system < kSystemCount && observed[i] != 0.0)
            ++perSystem[system];
    }
    int columnOf[kSystemCount];
    int c = 0;
    for (int system = 0; system < kSystemCount; ++system)
        columnOf[system] = perSystem[system] > 0 ? c++ : -1;
    for (int i = 0; i < count; ++i) {
        const int system = SatSystemOf(sats[i]);
        columns[i] = (system >= 0 && system < kSystemCount && observed[i] != 0.0) ? columnOf[system] : -1;
    }
    return c;
}

int CRtkEngine::SolveClockOnly(int count, const uint8_t* sats, const double* observed, const double* computed,
                               double limit, CCheckSolver& solver) const
{
    const int n = count < kMaxEpochSats ? count : kMaxEpochSats;
    int columns[kMaxEpochSats];
    const int clocks = AssignSystemClocks(n, sats, observed, columns);
    if (clocks == 0)
        return -1;
    solver.Reset(clocks, kMinRedundancy, kGrossLimitM, kOutlierThreshold, kSigmaFloor, kReadmitLimit, limit);
    for (int i = 0; i < n; ++i) {
        if (columns[i] < 0)
            continue;
        double row[CCheckSolver::kMaxUnknowns] = {};
        row[columns[i]] = 1.0;
        solver.AddObs(sats[i], observed[i], computed[i], 1.0, CCheckSolver::kUsed, columns[i], clocks, row);
    }
    const int excluded = solver.Solve(clocks);
    return (solver.GetObsCount() - excluded <= clocks || !(solver.GetVariance() <= kMaxCheckRmsM)) ? 0 : 1;
}

int CRtkEngine::SolveCodeCheck(int code, double limit, int count, const uint8_t* sats, const double* observed,
                               const double* computed)
{
    int f = 0;
    int event = kEventCodeL1;
    switch (code) {
    case 1: f = 0; event = kEventCodeL1; break;
    case 2: f = 1; event = kEventCodeL2; break;
    case 5: f = 2; event = kEventCodeL3; break;
    default: return 0;
    }
    CCheckSolver solver;
    const int judged = SolveClockOnly(count, sats, observed, computed, limit, solver);
    if (judged < 0)
        return count;
    if (judged == 0)
        return 0;

    for (int i = 0; i < solver.GetObsCount(); ++i) {
        int sat = 0;
        int kind = 0;
        double r = 0.0;
        solver.GetObsInfo(i, &sat, &kind, nullptr, &r);
        RtkSatState* s = FindSatState(sat);
        if (s == nullptr)
            continue;
        uint8_t bad = 0;
        if (!(std::fabs(r) < limit)) {
            bad = static_cast<uint8_t>(kind);
            s->code[f] = 0.0;
        }
        s->codeResDeci[f] = ResidualDm(r);
        AddEpochEventC(event, sat, bad != 0, r / 10.0);
    }
    return count;
}

void CRtkEngine::FillQualityList(int count, const uint8_t* sats)
{
    if (m_context == nullptr)
        return;
    CSatQualityList& list = m_context->QualityList();
    list.Clear();
    for (int i = 0; i < count && i < kMaxEpochSats; ++i) {
        const RtkSatState* s = FindSatState(sats[i]);
        if (s == nullptr)
            continue;
        list.Push(sats[i], Residual16(s->codeResDeci[0]), Residual16(s->codeResDeci[1]),
                  Residual16(s->codeResDeci[2]));
    }
}

int CRtkEngine::CheckCodeRanges(int count, const uint8_t* sats)
{
    uint8_t kept[kMaxEpochSats];
    double predicted[kMaxEpochSats];
    int k = 0;
    for (int i = 0; i < count && i < kMaxEpochSats; ++i) {
        RtkSatState* s = FindSatState(sats[i]);
        if (s == nullptr || s->hasFreq[0] == 0)
            continue;
        s->codeResDeci[0] = s->codeResDeci[1] = s->codeResDeci[2] = 0;
        double range = 0.0;
        double term = 0.0;
        if (s->timed.Get(m_epochTime, range, term, nullptr)) {
            kept[k] = sats[i];
            predicted[k++] = range;
        }
    }
    for (int f = 0; f < 3; ++f) {
        uint8_t list[kMaxEpochSats];
        double observed[kMaxEpochSats];
        double computed[kMaxEpochSats];
        int n = 0;
        for (int j = 0; j < k; ++j) {
            const RtkSatState* s = FindSatState(kept[j]);
            if (s == nullptr || s->code[f] == 0.0)
                continue;
            list[n] = kept[j];
            observed[n] = s->code[f];
            computed[n++] = predicted[j];
        }
        SolveCodeCheck(kCodeOfFrequency[f], kCodeRangeLimitM, n, list, observed, computed);
    }
    FillQualityList(k, kept);
    return 0;
}

int CRtkEngine::RecordCorrectionEvents(double /*t*/, int count, const uint8_t* sats, const uint8_t* present,
                                       const int16_t* valuesMm)
{
    int withCorrection = 0;
    for (int i = 0; i < count && i < kMaxEpochSats; ++i) {
        const RtkSatState* s = FindSatState(sats[i]);
        if (s == nullptr)
            continue;
        const bool has = present[i] != 0;
        AddEpochEventB(kEventCorrection, sats[i], has ? 0 : kNoCorrection, valuesMm[i] / 1000.0, 0, s->ionoL1);
        if (has)
            ++withCorrection;
    }
    return withCorrection;
}

}  // namespace kinra
