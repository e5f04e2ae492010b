// The check solver's observation list and its iterated least squares with
// gross-error switching and the redundancy-number outlier test (Baarda's
// data snooping on the standardised residual).
#include "engine/CheckSolver.h"

#include "SatIndex.h"
#include "math/DMatrix.h"

#include <cmath>
#include <cstring>

namespace kinra {
namespace {

// Solve starts from a zero solution and adds one least-squares correction per round, after each of
// which FindOutlier may switch off a single observation. FindOutlier carries redundancies and
// error factors from round to round, so its rounds must count up from 0. The getters read what the
// last solve left: the solution, the residuals and the inverse normal matrix, stored with a row
// stride of kMaxUnknowns. A failed solve shows in the variance factor, which then stands near 100,
// and not in the returned count.
constexpr double kOffWeight = 1e-20;
constexpr double kNoVariance = 99.9;
constexpr double kStartVariance = 99.999;
constexpr double kNoSigma = 99.99;
constexpr double kSigmaTraceLimit = 10000.0;
constexpr double kTinyRedundancy = 1e-20;
constexpr double kFloorRedundancy = 1e-10;

}  // namespace

void CCheckSolver::AddObs(uint8_t sat, double observed, double computed, double weight, uint8_t kind, int clockIndex,
                          int rowLength, const double* row)
{
    // A full list drops the observation silently, so callers that match positions with their own
    // arrays must stay within kMaxObs.
    if (m_count >= kMaxObs)
        return;
    const int i = m_count;
    m_sats[i] = sat;
    m_observed[i] = observed;
    m_computed[i] = computed;
    m_weights[i] = weight;
    m_kinds[i] = kind;
    m_residuals[i] = 0.0;
    const int system = SatSystemOf(sat);
    if (system >= 0 && system < kSystems)
        m_clockIndex[system] = clockIndex;
    const int length = rowLength < 0 ? 0 : (rowLength > kMaxUnknowns ? kMaxUnknowns : rowLength);
    for (int j = 0; j < kMaxUnknowns; ++j)
        m_design[i][j] = (j < length && row != nullptr) ? row[j] : 0.0;
    ++m_count;
}

int CCheckSolver::Solve(int n)
{
    m_varianceFactor = kStartVariance;
    for (double& x : m_solution)
        x = 0.0;
    std::memset(m_normal, 0, sizeof m_normal);
    if (n < 1 || n > kMaxUnknowns)
        return 0;
    const double gross2 = 1000.0 * m_residualLimit;
    uint8_t entryKind[kMaxObs];
    double entryWeight[kMaxObs];
    for (int i = 0; i < m_count; ++i) {
        entryKind[i] = m_kinds[i];
        entryWeight[i] = m_weights[i];
    }
    int off = 0;
    // One round for each observation that can be spared, plus a final one: 8 observations, 4
    // unknowns and 1 extra give 8 - 4 - 1 + 1 = 4 rounds. With too few observations the loop never
    // runs and the start variance remains.
    const int iterations = m_count - m_unknowns - m_minExtra + 1;
    for (int it = 0; it < iterations; ++it) {
        double normal[kMaxUnknowns * kMaxUnknowns] = {};
        double rhs[kMaxUnknowns] = {};
        off = 0;
        for (int i = 0; i < m_count; ++i) {
            double v = m_observed[i] - m_computed[i];
            for (int j = 0; j < n; ++j)
                v -= m_design[i][j] * m_solution[j];
            if (m_kinds[i] == 2) {
                m_weights[i] = kOffWeight;
                if (std::fabs(v) > gross2) {
                    m_kinds[i] = 1;
                    v = 0.0;
                }
                ++off;
            } else if (m_kinds[i] == 1) {
                // Only an observation that entered this solve as switched off can return here. One
                // that went off by the gross limit has entry kind 0, and an outlier gets its entry
                // kind set to 0, so both stay out and the rounds can't swing back and forth.
                if (std::fabs(v) < m_rmsLimit && entryKind[i] == 1) {
                    m_weights[i] = entryWeight[i];
                    m_kinds[i] = 0;
                } else {
                    m_weights[i] = kOffWeight;
                    if (std::fabs(v) > gross2)
                        v = 0.0;
                    ++off;
                }
            } else if (std::fabs(v) > m_grossLimit) {
                m_kinds[i] = 1;
                m_weights[i] = kOffWeight;
                v = 0.0;
                ++off;
            }
            m_residuals[i] = v;
            const double w = m_weights[i];
            for (int a = 0; a < n; ++a) {
                rhs[a] += w * v * m_design[i][a];
                for (int b = 0; b < n; ++b)
                    normal[a * n + b] += w * m_design[i][a] * m_design[i][b];
            }
        }
        // The solution keeps the sum of the earlier rounds here; the variance factor alone tells
        // the caller to reject it.
        if (m_count - off < n + m_minExtra) {
            m_varianceFactor = kNoVariance;
            break;
        }
        double inverse[kMaxUnknowns * kMaxUnknowns];
        const CDMatrix normalView(normal, n, n, false);
        CDMatrix inverseView(inverse, n, n, false);
        if (!normalView.Invert(inverseView)) {
            // A singular geometry gives no solution rather than a made-up one.
            m_varianceFactor = kNoVariance;
            break;
        }
        inverseView.Detach();
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                m_normal[a * kMaxUnknowns + b] = inverse[a * n + b];
        double dx[kMaxUnknowns] = {};
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                dx[a] += inverse[a * n + b] * rhs[b];

        double largest = 0.0;
        double sum = 0.0;
        for (int i = 0; i < m_count; ++i) {
            for (int j = 0; j < n; ++j)
                m_residuals[i] -= m_design[i][j] * dx[j];
            if (m_kinds[i] == 0 && std::fabs(m_residuals[i]) > largest)
                largest = std::fabs(m_residuals[i]);
            sum += m_residuals[i] * m_residuals[i] * m_weights[i];
        }
        // Despite its name this is a square root, and GetCovariance squares it again. The divisor
        // counts switched-off observations as well.
        m_varianceFactor = std::sqrt(sum / (m_count - n));
        for (int j = 0; j < n; ++j)
            m_solution[j] += dx[j];

        // A residual beyond three sigma blocks the stop only above the sigma floor: with a floor
        // of 0.04, a factor of 0.03 and a largest residual of 0.095 don't count as a violation.
        const bool threeSigma = largest > 3.0 * m_varianceFactor && m_varianceFactor > m_sigmaFloor;
        if (m_rmsLimit > m_varianceFactor && m_residualLimit > largest && !threeSigma && it > 0)
            break;
        const int k = FindOutlier(it, n);
        if (k >= 0) {
            m_kinds[k] = 1;
            entryKind[k] = 0;  // never readmitted
            m_weights[k] = kOffWeight;
            ++off;
        } else if (it > 0) {
            // Without an outlier, round 0 still goes on to a second round, since switched-off
            // observations can be tested for readmission only against a solution that is no longer
            // zero.
            break;
        }
    }
    return off;
}

int CCheckSolver::FindOutlier(int iteration, int n)
{
    for (int i = 0; i < m_count; ++i) {
        const double w = m_weights[i];
        if (iteration == 0) {
            double q = 0.0;
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b)
                    q += m_design[i][a] * m_normal[a * kMaxUnknowns + b] * m_design[i][b];
            m_redundancy[i] = 1.0 - w * q;
            if (m_redundancy[i] < kTinyRedundancy)
                m_redundancy[i] = kFloorRedundancy;
        } else if (m_kinds[i] != 0) {
            // The error factor was formed at the former weight, and this gives the redundancy at
            // the present one: 0.75 at weight 1 stores 0.25 / 0.75 = 0.333, which returns 0.75 at
            // weight 1 and nearly 1 at the off weight.
            m_redundancy[i] = 1.0 / (m_errorFactor[i] * w + 1.0);
        }
    }
    int k = -1;
    double best = 0.0;
    for (int i = 0; i < m_count; ++i) {
        // The off weight of 1e-20 scales a switched-off residual by about 1e-10, so in practice a
        // used observation wins the maximum.
        const double statistic = std::fabs(m_residuals[i] / std::sqrt(m_redundancy[i] / m_weights[i]));
        if (statistic > best) {
            best = statistic;
            k = i;
        }
    }
    for (int i = 0; i < m_count; ++i)
        m_errorFactor[i] = (1.0 - m_redundancy[i]) / (m_redundancy[i] * m_weights[i]);
    if (k < 0)
        return -1;
    const double t = std::fabs(m_residuals[k] / (m_redundancy[k] * m_weights[k]));
    return m_outlierThreshold > t ? -1 : k;
}

double CCheckSolver::GetSigma() const
{
    // The diagonal of the three coordinates at stride 11 is elements 0, 12 and 24. An inverse that
    // is still cleared gives trace 0 and so reads as no sigma.
    const double trace = m_normal[0] + m_normal[kMaxUnknowns + 1] + m_normal[2 * kMaxUnknowns + 2];
    return (trace > 0.0 && trace < kSigmaTraceLimit) ? std::sqrt(trace) : kNoSigma;
}

void CCheckSolver::GetCovariance(double out[9]) const
{
    const double scale = m_varianceFactor * m_varianceFactor;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            out[3 * a + b] = scale * m_normal[a * kMaxUnknowns + b];
}

int CCheckSolver::GetSystemClocks(double out[kSystems]) const
{
    int present = 0;
    for (int s = 0; s < kSystems; ++s) {
        // A negative index counts as a system without a clock unknown.
        const int index = m_clockIndex[s];
        if (index >= 0 && 3 + index < kMaxUnknowns) {
            out[s] = m_solution[3 + index];
            ++present;
        } else {
            out[s] = 0.0;
        }
    }
    return present;
}

void CCheckSolver::GetObsInfo(int i, uint8_t& sat, uint8_t& kind, int& clockIndex, double& residual) const
{
    if (i < 0 || i >= m_count)
        return;
    sat = m_sats[i];
    kind = m_kinds[i];
    const int system = SatSystemOf(sat);
    clockIndex = (system >= 0 && system < kSystems) ? m_clockIndex[system] : -1;
    residual = m_residuals[i];
}

double CCheckSolver::Dot(int i) const
{
    if (i < 0 || i >= m_count)
        return 0.0;
    double sum = 0.0;
    for (int j = 0; j < m_unknowns && j < kMaxUnknowns; ++j)
        sum += m_design[i][j] * m_solution[j];
    return sum;
}

void CCheckSolver::GetRow(int i, int length, double* out) const
{
    if (i < 0 || i >= m_count)
        return;
    for (int j = 0; j < length && j < kMaxUnknowns; ++j)
        out[j] = m_design[i][j];
}

}  // namespace kinra
