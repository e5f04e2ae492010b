// What the lane checks share: the closing line, the check solver's rows,
// the triple-frequency wide-lane candidate, the triple-frequency gate of
// the satellite model, and the small records the checks keep in the engine.
#include "engine/LaneCheck.h"

#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/CheckSolver.h"
#include "engine/RtkEngine.h"
#include "engine/WeekTime.h"
#include "KinraTrace.h"

#include <cstdio>

namespace kinra {
namespace {


// Appends a formatted text at *used within size bytes (terminating zero
// included); a text that does not fit is cut.
template <class... Args>
void AppendBounded(char* buffer, int size, int* used, const char* format, Args... args)
{
    // One byte is kept for the terminating zero, so nothing more is written once used has reached
    // size - 1.
    if (*used >= size - 1)
        return;
    const int n = std::snprintf(buffer + *used, static_cast<size_t>(size - *used), format, args...);
    // snprintf returns the length the whole text would have had, not what was written, so the sum
    // is capped: with size 512, used 500 and n 40 the result is 511, not 540.
    if (n > 0)
        *used = (*used + n < size - 1) ? *used + n : size - 1;
}

// Coefficients (o, m) of the triple-frequency combination by system code.
bool TripleCoefficients(int system, int& o, int& m)
{
    // In each supported case the two coefficients and the 1 on the remaining carrier sum to zero
    // (1 - 6 + 5); TripleWideCandidate relies on that to get from the combination's integer to the
    // wide lane.
    switch (system) {
    case 0:
    case 3: o = -6; m = 5; return true;
    case 1: o = 4; m = -5; return true;
    case 2: o = -3; m = 2; return true;
    default: o = 0; m = 0; return false;
    }
}

}  // namespace

namespace lane {

// Bad entries are handed over too, with their flag, so solver index i stays entry i; RunL1Check
// reads the residuals back by that index. The returned count includes entries the caller had
// already flagged.
int FillSolver(CCheckSolver& solver, Entry* entries, int n, int unknowns)
{
    int bad = 0;
    for (int i = 0; i < n; ++i) {
        Entry& e = entries[i];
        double row[CCheckSolver::kMaxUnknowns] = {};
        for (int k = 0; k < 3; ++k)
            row[k] = e.row[k];
        row[3 + e.column] = 1.0;
        if (std::fabs(e.obs - e.computed) > kGrossLimitM)
            e.bad = 1;
        if (e.bad != 0)
            ++bad;
        solver.AddObs(e.sat, e.obs, e.computed, e.weight, e.bad, e.column, unknowns, row);
    }
    return bad;
}

int FillExtraWideSolver(CCheckSolver& solver, Entry* entries, int n, int unknowns)
{
    solver.Reset(unknowns, 2, kGrossLimitM, 1.0, 0.08, 0.4, 1.0);
    return FillSolver(solver, entries, n, unknowns);
}

}  // namespace lane

int CRtkEngine::FormatCheckLine(char* buffer, int size, char lane, int n, int unknowns, int bad, int errors,
                                double rms, double pdop, double x, double y, double z, double h,
                                const double* clocks)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    // Emptied before the log test, so the caller holds a valid string even when no line is built.
    buffer[0] = '\0';
    // The line goes only to the log: a run without one leaves it empty.
    if (CLogSink::TextDropped())
        return 0;
    int used = 0;
    AppendBounded(buffer, size, &used, "L%c check, Sat=%2d, Sys=%1d, Bad=%2d, Error=%2d, rms=%10.3lf, PDOP=%4.1lf, ",
                  lane, n, unknowns, bad, errors, rms, pdop);
    AppendBounded(buffer, size, &used, "(x,y,z,h): (%10.3lf, %10.3lf, %10.3lf, %10.3lf), ", x, y, z, h);
    if (clocks != nullptr) {
        for (int i = 0; i < kSystemCount; ++i) {
            if (std::fabs(clocks[i]) > 1e-20)
                AppendBounded(buffer, size, &used, "c%d:%10.3lf, ", i, clocks[i]);
        }
    }
    AppendBounded(buffer, size, &used, "%s", "\n");
    return used;
}

bool CRtkEngine::TripleWideCandidate(uint8_t partner, int system, int f1kHz, int f2kHz, int f3kHz, double ewlRange,
                                     int ewlAmb, double l1, double l2, double l3, double limit, int* wideLane)
{
    int o = 0;
    int m = 0;
    if (!TripleCoefficients(system, o, m))
        TraceOut("TripleWideCandidate: no combination for system %d", system);
    double combination = 0.0;
    double frequencyKHz = 0.0;
    if (partner == 0) {
        combination = l1 + o * l2 + m * l3;
        frequencyKHz = f1kHz + static_cast<double>(o) * f2kHz + static_cast<double>(m) * f3kHz;
    } else {
        combination = o * l1 + l2 + m * l3;
        frequencyKHz = static_cast<double>(o) * f1kHz + f2kHz + static_cast<double>(m) * f3kHz;
    }
    if (!(std::fabs(frequencyKHz) > 0.0)) {
        *wideLane = 0;
        return false;
    }
    // The frequencies are in kHz. With o = -6, m = 5 and 1575420, 1227600 and 1176450 kHz the
    // combination has 92070 kHz, a wavelength of about 3.26 m.
    const double wavelength = kSpeedOfLight / (frequencyKHz * 1000.0);
    const double g = combination - ewlRange / wavelength;
    // As o = -(1 + m), the integer of l1 + o*l2 + m*l3 is (N1 - N2) - m*(N2 - N3), so adding m
    // times an ewlAmb of N2 - N3 leaves N1 - N2. With m = 5, r = -7 and ewlAmb = 2 the wide lane
    // is 3. For the other partner the first two carriers swap roles.
    const int r = RoundToInt(g);
    *wideLane = r + m * ewlAmb;
    // The candidate is written even when it misses the limit; only the return value tells whether
    // to use it.
    return std::fabs(g - r) < limit;
}

// Distance decides alone at both ends; between them the counter gives hysteresis. It moves one
// step per judged call, so going from -30 to 30 takes 60 calls, and until an end is reached the
// current state stands.
uint8_t CSatModel::UpdateTripleFastFix(int timeMs, uint8_t current, int distanceM)
{
    // A repeated call within the same second must not count twice, as both forms of the L1 check
    // may call this in one epoch.
    if (FoldWeekMs(timeMs - m_tripleGateMs) < 1000)
        return current;
    m_tripleGateMs = timeMs;
    if (distanceM > m_distanceLimitM)
        return 1;
    if (distanceM < m_longBaselineM || !(std::fabs(m_ionoA) > 1e-20))
        return 0;
    if (m_ionoA > 0.05) {
        if (m_tripleGateCounter < 30)
            ++m_tripleGateCounter;
        if (m_tripleGateCounter > 29)
            return 1;
    } else {
        if (m_tripleGateCounter > -30)
            --m_tripleGateCounter;
        if (m_tripleGateCounter < -29)
            return 0;
    }
    return current;
}

// Works as UpdateTripleFastFix does, but with its own time and counter, a lower limit and ends at
// 60 either way, so a full swing takes 120 judged calls.
bool CSatModel::UpdateIonoGate(int timeMs, bool current, int distanceM)
{
    if (FoldWeekMs(timeMs - m_ionoGateMs) < 1000)
        return current;
    m_ionoGateMs = timeMs;
    if (distanceM > m_distanceLimitM)
        return true;
    if (distanceM < m_longBaselineM || !(std::fabs(m_ionoA) > 1e-20))
        return false;
    if (m_ionoA > 0.04) {
        if (m_ionoGateCounter < 60)
            ++m_ionoGateCounter;
        if (m_ionoGateCounter >= 60)
            return true;
    } else {
        if (m_ionoGateCounter > -60)
            --m_ionoGateCounter;
        if (m_ionoGateCounter <= -60)
            return false;
    }
    return current;
}

int CRtkEngine::CheckSetting(int id, int fallback) const
{
    // The fallback serves only a missing context; a setting that reads zero is returned as zero.
    return m_context != nullptr ? m_context->GetSetting(id) : fallback;
}

int CRtkEngine::MinSignal() const
{
    // The minimum signal strength of the satellite intake (setting 27).
    return CheckSetting(27, 28);
}

void CRtkEngine::SaveEWPosition(double t, const Vec3& pos)
{
    m_ewCheckTimeMs = static_cast<int32_t>(t * 1000.0);
    m_ewCheckPos = pos;
}

bool CRtkEngine::CountFixedSats()
{
    int n = 0;
    const int rows = CountDDSats();
    for (int i = 0; i < rows; ++i) {
        const RtkSatState* s = GetSatByIndex(i);
        if (s != nullptr && lane::InDD(*s) && s->l1AmbValid != 0)
            ++n;
    }
    return n > 3;
}

void CRtkEngine::AddSavedAmb(int sat, int kind, double previous)
{
    StateDescriptor d;
    d.sat = static_cast<uint8_t>(sat);
    d.kind = static_cast<uint8_t>(kind);
    // The index is taken before Add raises the count, and a value is stored only if Add accepts,
    // which keeps descriptors and values paired by index.
    const int i = m_savedAmbs.Count();
    if (m_savedAmbs.Add(d))
        m_savedAmbValues[i] = previous;
}

void CRtkEngine::UndoFixAttempt(double t)
{
    // A negative type means nothing is saved. The 0.0005 ms keeps a time just under a whole
    // millisecond from truncating one too low: 1.005 * 1000 is 1004.9999999999999 in doubles.
    if (m_savedFixType < 0 || static_cast<int32_t>(t * 1000.0 + 0.0005) != m_savedFixTimeMs)
        return;
    for (int i = 0; i < m_savedAmbs.Count(); ++i) {
        const StateDescriptor& d = m_savedAmbs.GetAt(i);
        RtkSatState* s = FindSatState(d.sat);
        if (s == nullptr)
            continue;
        if (d.kind == 1) {
            s->wlAmbValid = 0;
            s->ambWL = m_savedAmbValues[i];
        } else if (d.kind == 5) {
            s->l1AmbValid = 0;
            s->ambL1 = m_savedAmbValues[i];
        }
    }
    for (int i = 0; i < 6; ++i)
        m_solutionCovariance[i] = m_savedCovariance[i];
    m_solutionType = m_savedFixType;
    m_savedAmbs.Clear();
    // With the type cleared, a second call for the same epoch returns at once.
    m_savedFixType = -1;
}

}  // namespace kinra
