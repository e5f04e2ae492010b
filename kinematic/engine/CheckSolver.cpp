/*
 * Estimates a few unknowns from weighted observations by iterated least squares and switches off
 * those that do not fit. The caller sets the limits with Reset, stages observations with AddObs
 * and runs a solve, which changes the shared residuals, weights and kinds in place, so a later
 * solve starts from what an earlier one left. An iteration refreshes the residuals from the
 * running solution, solves for a correction and judges what is left. The solve for a plain mean
 * uses no design rows, and the robust one lowers weights gradually. The getters read members left
 * by a solve and belong after it.
 */
#include "engine/CheckSolver.h"

#include "CarrierMath.h"
#include "SatIndex.h"
#include "math/DMatrix.h"

#include <algorithm>
#include <cmath>

namespace kinra {
namespace {

// Weight of an observation while switched off: it stays in the normal
// equations without pulling the solution.
constexpr double kOffWeight = 1e-20;
// The same idea for the mean solve, where the weights are summed directly.
constexpr double kOffWeightSequence = 1e-10;
// A redundancy below this, including a negative one from rounding, is replaced by the floor, which
// keeps the later divisions and square roots defined.
constexpr double kMinRedundancy = 1e-20;
constexpr double kRedundancyFloor = 1e-10;
// Variance factor before any iteration ran, and after too few observations.
constexpr double kNoSolveVariance = 99.999;
constexpr double kShortVariance = 99.9;
constexpr double kSequenceStartVariance = 3333333.333;
// Switched-off observations of the weighted solve keep their residual up
// to this size.
constexpr double kWeightedKeepResidual = 10000.0;
constexpr double kSigmaTraceLimit = 10000.0;
constexpr double kNoSigma = 99.99;
constexpr int kRobustIterations = 10;
// Residuals beyond 3.5 times the robust scale get weight zero.
constexpr double kRobustReject = 3.5;
// For normally distributed errors the median absolute deviation is 0.6745 sigma, so dividing by it
// turns the median into a sigma.
constexpr double kRobustMad = 0.6745;

// x = N^-1 rhs over n unknowns, N's inverse into inverse; false when N is
// singular.
bool SolveNormals(int n, double* normal, const double* rhs, double* inverse, double* x)
{
    // The product below reads the array inverse, so Q has to work directly on the caller's
    // storage. Both matrices are detached before either return.
    CDMatrix N(normal, n, n, false);
    CDMatrix Q(inverse, n, n, false);
    const bool ok = N.Invert(Q);
    N.Detach();
    Q.Detach();
    if (!ok)
        return false;
    for (int r = 0; r < n; ++r) {
        double sum = 0.0;
        for (int c = 0; c < n; ++c)
            sum += inverse[r * n + c] * rhs[c];
        x[r] = sum;
    }
    return true;
}

}  // namespace

// The gross limit of 0 would switch off any used observation with a nonzero misclosure, so real
// limits have to be set through Reset before solving.
CCheckSolver::CCheckSolver()
{
    Reset(0, 1, 0.0, 0.0, 0.01, 0.02, 0.0);
}

// Starts a new set of observations. Zero solved unknowns make GetSigma report its no-result value
// and GetCovariance zeros until normals have been solved again; the clock index -1 marks a system
// without observations.
void CCheckSolver::Reset(int unknowns, int minExtra, double grossLimit, double outlierThreshold,
                         double sigmaFloor, double rmsLimit, double residualLimit)
{
    m_count = 0;
    m_unknowns = unknowns;
    m_minExtra = minExtra;
    m_grossLimit = grossLimit;
    m_outlierThreshold = outlierThreshold;
    m_sigmaFloor = sigmaFloor;
    m_rmsLimit = rmsLimit;
    m_residualLimit = residualLimit;
    m_varianceFactor = 0.0;
    m_solvedUnknowns = 0;
    for (int32_t& index : m_clockIndex)
        index = -1;
}

int CCheckSolver::GetClockIndex(int system) const
{
    return (system >= 0 && system < kSystems) ? m_clockIndex[system] : -1;
}

// One index is kept per system, so the last observation added for a system decides it.
void CCheckSolver::ClockIndexOfSat(int sat, int clockIndex)
{
    const int system = SatSystemOf(sat);
    if (system >= 0 && system < kSystems)
        m_clockIndex[system] = clockIndex;
}

// Once kMaxObs observations are held, further ones are dropped without notice.
void CCheckSolver::AddObs(int sat, double observed, double computed, double weight, uint8_t kind,
                          int clockIndex, int rowLength, const double* row)
{
    if (m_count >= kMaxObs)
        return;
    const int i = m_count;
    m_sats[i] = static_cast<uint8_t>(sat);
    m_observed[i] = observed;
    m_computed[i] = computed;
    m_weights[i] = weight;
    m_kinds[i] = kind;
    m_residuals[i] = 0.0;
    ClockIndexOfSat(sat, clockIndex);
    // Reset leaves the old design rows in place, so the row is cleared first; columns past
    // rowLength then stay zero.
    for (int c = 0; c < kMaxUnknowns; ++c)
        m_design[i][c] = 0.0;
    // The row is written before m_count rises, so RowIndex has to admit i equal to m_count.
    SetRow(i, rowLength, row);
    ++m_count;
}

// Columns from length on keep their values; lengths above kMaxUnknowns are cut.
void CCheckSolver::SetRow(int i, int length, const double* values)
{
    if (!RowIndex(i) || values == nullptr)
        return;
    for (int c = 0; c < std::min(length, kMaxUnknowns); ++c)
        m_design[i][c] = values[c];
}

void CCheckSolver::GetRow(int i, int length, double* out) const
{
    if (!RowIndex(i) || out == nullptr)
        return;
    for (int c = 0; c < std::min(length, kMaxUnknowns); ++c)
        out[c] = m_design[i][c];
}

void CCheckSolver::CopyRow(int to, int from, int length)
{
    if (RowIndex(from))
        SetRow(to, length, m_design[from]);
}

// Each element is read before it is overwritten, so a or b may be the row i itself.
void CCheckSolver::SetRowDifference(int i, int length, const double* a, const double* b)
{
    if (!RowIndex(i) || a == nullptr || b == nullptr)
        return;
    for (int c = 0; c < std::min(length, kMaxUnknowns); ++c)
        m_design[i][c] = a[c] - b[c];
}

double CCheckSolver::DotVector(int i, int length, const double* vector) const
{
    if (!RowIndex(i) || vector == nullptr)
        return 0.0;
    double sum = 0.0;
    for (int c = 0; c < std::min(length, kMaxUnknowns); ++c)
        sum += m_design[i][c] * vector[c];
    return sum;
}

double CCheckSolver::DotSolutionN(int i, int length) const
{
    return DotVector(i, length, m_solution);
}

// Solves for m_correction, an increment to the running solution, because the right-hand side is
// built from residuals. Switched-off observations take part with their tiny weight. On success
// m_normal holds the inverse instead of the normal matrix, which QuadForm and the getters rely on.
// The caller must keep n within 1 to kMaxUnknowns.
bool CCheckSolver::NormalSolve(int n)
{
    // N and rhs from the present weights and residuals.
    for (int r = 0; r < n; ++r) {
        m_rhs[r] = 0.0;
        for (int c = 0; c < n; ++c)
            m_normal[r * n + c] = 0.0;
    }
    for (int i = 0; i < m_count; ++i) {
        const double w = m_weights[i];
        for (int r = 0; r < n; ++r) {
            const double wr = w * m_design[i][r];
            m_rhs[r] += wr * m_residuals[i];
            for (int c = 0; c < n; ++c)
                m_normal[r * n + c] += wr * m_design[i][c];
        }
    }
    double inverse[kMaxUnknowns * kMaxUnknowns];
    if (!SolveNormals(n, m_normal, m_rhs, inverse, m_correction))
        return false;
    for (int k = 0; k < n * n; ++k)
        m_normal[k] = inverse[k];
    m_solvedUnknowns = n;
    return true;
}

// A trial solve with each weight multiplied by its factor. It starts from the full misclosures, so
// out is a whole solution and not an increment, and it works on local arrays, leaving the members
// as they were. factors needs one value per stored observation.
bool CCheckSolver::SolveScaled(int n, const double* factors, double* out) const
{
    if (n < 1 || n > kMaxUnknowns)
        return false;
    double normal[kMaxUnknowns * kMaxUnknowns] = {};
    double rhs[kMaxUnknowns] = {};
    for (int i = 0; i < m_count; ++i) {
        if (m_kinds[i] != kUsed)
            continue;
        const double w = m_weights[i] * factors[i];
        const double value = m_observed[i] - m_computed[i];
        for (int r = 0; r < n; ++r) {
            const double wr = w * m_design[i][r];
            rhs[r] += wr * value;
            for (int c = 0; c < n; ++c)
                normal[r * n + c] += wr * m_design[i][c];
        }
    }
    double inverse[kMaxUnknowns * kMaxUnknowns];
    return SolveNormals(n, normal, rhs, inverse, out);
}

// Row times inverse times row: the variance of the adjusted observation for unit weight variance.
// It needs the inverse in m_normal, hence a successful NormalSolve before it.
double CCheckSolver::QuadForm(int i, int n) const
{
    double sum = 0.0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            sum += m_design[i][r] * m_normal[r * n + c] * m_design[i][c];
    return sum;
}

int CCheckSolver::UsedCount() const
{
    int used = 0;
    for (int i = 0; i < m_count; ++i)
        used += m_kinds[i] == kUsed ? 1 : 0;
    return used;
}

// Picks the observation with the largest normalised residual and returns its index if its test
// value reaches the threshold, otherwise -1. tests must be 0 on the first call of a solve, since
// that call fills the redundancies the later ones build on.
int CCheckSolver::FindOutlier(int tests, int n, double threshold)
{
    for (int i = 0; i < m_count; ++i) {
        const double w = m_weights[i];
        if (tests == 0) {
            double r = 1.0 - w * QuadForm(i, n);
            m_redundancy[i] = r < kMinRedundancy ? kRedundancyFloor : r;
        } else if (m_kinds[i] != kUsed) {
            // Inverts the error factor formula for the present weight. With redundancy 0.5 at
            // weight 1 the factor is 1; at the switched-off weight of 1e-20 the redundancy becomes
            // practically 1, without a new quadratic form.
            m_redundancy[i] = 1.0 / (m_errorFactor[i] * w + 1.0);
        }
    }
    int k = -1;
    double best = 0.0;
    for (int i = 0; i < m_count; ++i) {
        // At the switched-off weight this is about the residual times 1e-10, so such an
        // observation loses to a used one with an ordinary residual.
        const double normalised = std::fabs(m_residuals[i] / std::sqrt(m_redundancy[i] / m_weights[i]));
        if (normalised > best) {
            best = normalised;
            k = i;
        }
    }
    // Has to run before the return below: a call that names nothing can still be followed by
    // another, which reads these factors.
    for (int i = 0; i < m_count; ++i)
        m_errorFactor[i] = (1.0 - m_redundancy[i]) / (m_redundancy[i] * m_weights[i]);
    // With a single observation more than the unknowns, every normalised
    // residual is the same: the data show that something is wrong, not
    // what. The pick would fall to rounding, and the test value, which is
    // not normalised, differs from one observation to the next; the
    // variance factor is all that judges such a solve.
    if (k < 0 || UsedCount() - n < 2)
        return -1;
    // With residual 0.3, redundancy 0.5 and weight 4 this is 0.15, while the normalised value that
    // won the pick is about 0.85. A value equal to the threshold is reported.
    const double t = std::fabs(m_residuals[k] / (m_redundancy[k] * m_weights[k]));
    return threshold > t ? -1 : k;
}

// Refreshes one residual from the running solution and settles kind and weight before the normals
// are built. An off observation returns with its entry weight if readmit allows it and it fits
// within m_rmsLimit. A used one beyond the gross limit is switched off with its residual zeroed.
// off is added to, so the caller clears it per iteration.
void CCheckSolver::ScreenObs(int i, int n, bool readmit, double entryWeight, double zeroBeyond, int& off)
{
    double v = m_observed[i] - m_computed[i] - DotSolutionN(i, n);
    if (m_kinds[i] == kOff) {
        if (readmit && std::fabs(v) < m_rmsLimit) {
            m_weights[i] = entryWeight;
            m_kinds[i] = kUsed;
        } else {
            m_weights[i] = kOffWeight;
            if (std::fabs(v) > zeroBeyond)
                v = 0.0;
            ++off;
        }
    } else if (std::fabs(v) > m_grossLimit) {
        m_kinds[i] = kOff;
        m_weights[i] = kOffWeight;
        v = 0.0;
        ++off;
    }
    m_residuals[i] = v;
}

// Demands minExtra observations more than unknowns among those still on; too few of them and
// singular normals both leave the short variance.
bool CCheckSolver::SolveStep(int n, int off)
{
    if (m_count - off >= n + m_minExtra && NormalSolve(n))
        return true;
    m_varianceFactor = kShortVariance;
    return false;
}

// Turns the residuals into those after the correction, which must not yet be in m_solution being
// applied a second time. The largest residual and the count come from used observations, the sum
// from the rest too unless usedOnly is set. The three outputs are accumulated, so they must start
// at zero.
void CCheckSolver::ApplyCorrection(int n, bool usedOnly, double* maxResidual, double* sum, int* used)
{
    for (int i = 0; i < m_count; ++i) {
        m_residuals[i] -= DotVector(i, n, m_correction);
        const double wv2 = m_residuals[i] * m_residuals[i] * m_weights[i];
        if (m_kinds[i] == kUsed) {
            *maxResidual = std::max(*maxResidual, std::fabs(m_residuals[i]));
            ++*used;
        }
        *sum += m_kinds[i] == kUsed || !usedOnly ? wv2 : 0.0;
    }
}

int CCheckSolver::Solve(int n)
{
    if (n < 1 || n > kMaxUnknowns)
        return 0;
    const double gross2 = 1000.0 * m_residualLimit;
    m_varianceFactor = kNoSolveVariance;
    for (int c = 0; c < kMaxUnknowns; ++c)
        m_solution[c] = 0.0;
    uint8_t entryKind[kMaxObs];
    double entryWeight[kMaxObs];
    for (int i = 0; i < m_count; ++i) {
        entryKind[i] = m_kinds[i];
        entryWeight[i] = m_weights[i];
    }
    // Runs it = 0 .. count - unknowns - minExtra + 1: five observations of
    // four unknowns and one extra get two iterations.
    const int lastIteration = m_count - m_unknowns - m_minExtra + 1;
    int off = 0;
    for (int it = 0; it <= lastIteration; ++it) {
        off = 0;
        for (int i = 0; i < m_count; ++i) {
            if (m_kinds[i] != kExcluded) {
                ScreenObs(i, n, entryKind[i] == kOff, entryWeight[i], gross2, off);
                continue;
            }
            // An excluded observation gets the tiny weight but still a residual, so its misfit can
            // be read afterwards. Beyond gross2 it becomes switched off and its residual is
            // zeroed.
            double v = m_observed[i] - m_computed[i] - DotSolutionN(i, n);
            m_weights[i] = kOffWeight;
            if (std::fabs(v) > gross2) {
                m_kinds[i] = kOff;
                v = 0.0;
            }
            m_residuals[i] = v;
            ++off;
        }
        if (!SolveStep(n, off))
            break;
        double maxResidual = 0.0;
        double sum = 0.0;
        int used = 0;
        ApplyCorrection(n, false, &maxResidual, &sum, &used);
        // The divisor counts switched-off observations too. SolveStep has already ensured that it
        // is at least m_minExtra.
        m_varianceFactor = std::sqrt(sum / (m_count - n));
        for (int c = 0; c < n; ++c)
            m_solution[c] += m_correction[c];
        // With sigma 0.02 and a largest residual of 0.07 the solve goes on, provided the floor is
        // lower; below the floor the ratio is ignored, as tiny sigmas would make ordinary
        // residuals look large.
        const bool threeSigma = maxResidual > 3.0 * m_varianceFactor && m_varianceFactor > m_sigmaFloor;
        // The first pass screened against a zero solution, so a second one is required before the
        // result is accepted; observations off at entry then meet a real solution.
        if (m_rmsLimit > m_varianceFactor && m_residualLimit > maxResidual && !threeSigma && it > 0)
            break;
        const int k = FindOutlier(it, n, m_outlierThreshold);
        if (k >= 0) {
            m_kinds[k] = kOff;
            entryKind[k] = kUsed;   // named by the test: never readmitted
            ++off;
        } else if (it > 0) {
            break;
        }
    }
    return off;
}

// Like Solve, but with sigma taken from used observations and a second phase that brings back
// observations explained by a known jump. Such a jump is subtracted from m_observed for good, and
// the observation's index goes into list, which needs room for the repaired ones. jumps may be
// null and then counts as zero.
int CCheckSolver::SolveWeighted(int n, const double* jumps, int* listCount, int* list)
{
    if (listCount != nullptr)
        *listCount = 0;
    if (n < 1 || n > kMaxUnknowns)
        return 0;
    m_varianceFactor = kNoSolveVariance;
    for (int c = 0; c < kMaxUnknowns; ++c)
        m_solution[c] = 0.0;
    bool offAtEntry[kMaxObs];
    double entryWeight[kMaxObs];
    for (int i = 0; i < m_count; ++i) {
        if (m_kinds[i] == kExcluded)
            m_kinds[i] = kUsed;   // this solve does not honour the exclusion
        offAtEntry[i] = m_kinds[i] != kUsed;
        entryWeight[i] = m_weights[i];
    }
    const int lastIteration = m_count - m_unknowns - m_minExtra + 1;
    bool secondPhase = false;
    // Counted apart from the iterations because readmission passes skip the outlier test.
    int tests = 0;
    int off = 0;
    for (int it = 0; it <= lastIteration; ++it) {
        off = 0;
        // The wide keep limit leaves the residuals of off observations intact, so the second phase
        // can compare them with their jumps.
        for (int i = 0; i < m_count; ++i)
            ScreenObs(i, n, offAtEntry[i], entryWeight[i], kWeightedKeepResidual, off);
        if (!SolveStep(n, off))
            break;
        double maxResidual = 0.0;
        double sum = 0.0;
        int used = 0;
        ApplyCorrection(n, true, &maxResidual, &sum, &used);
        // Without more used observations than unknowns the divisor below would be zero or
        // negative.
        if (n >= used)
            break;
        m_varianceFactor = std::sqrt(sum / (used - n));
        for (int c = 0; c < n; ++c)
            m_solution[c] += m_correction[c];

        if (m_rmsLimit > m_varianceFactor && secondPhase) {
            int readmitted = 0;
            for (int i = 0; i < m_count; ++i) {
                if (m_kinds[i] != kOff)
                    continue;
                const double jump = jumps != nullptr ? jumps[i] : 0.0;
                if (std::fabs(m_residuals[i]) < m_rmsLimit) {
                    m_kinds[i] = kUsed;
                    m_weights[i] = entryWeight[i];
                    // Fits as it stands, so the observation returns unchanged; the jump is
                    // considered only when this test fails.
                    ++readmitted;
                } else if (std::fabs(m_residuals[i] - jump) < m_rmsLimit) {
                    // With a limit of 0.02, a residual of 0.195 and a jump of 0.190 leave 0.005,
                    // so the observation is repaired and used again.
                    m_observed[i] -= jump;
                    m_kinds[i] = kUsed;
                    m_weights[i] = entryWeight[i];
                    if (listCount != nullptr && list != nullptr)
                        list[(*listCount)++] = i;
                    ++readmitted;
                }
            }
            off -= readmitted;
            if (readmitted == 0)
                break;
            // The readmitted observations have not shaped the solution yet, so another iteration
            // solves with them.
            continue;
        }
        const int k = FindOutlier(tests++, n, m_outlierThreshold);
        if (k >= 0) {
            // Switched off for good as far as the residual test goes; only
            // the jump pass of the second phase may bring it back.
            m_kinds[k] = kOff;
            ++off;
        } else {
            // The second phase opens only on a good fit with something switched off; with the flag
            // already set, another open round would change nothing.
            if (secondPhase || off == 0 || m_varianceFactor > m_rmsLimit)
                break;
            secondPhase = true;
        }
    }
    return off;
}

// Weighted mean of observed minus computed, with the design rows ignored. Returns the number
// switched off, or -1 when at most one observation is left. Once off, an observation stays off
// here. Neither m_normal nor m_solvedUnknowns is set, so GetSigma does not describe this result;
// m_meanSigma does.
int CCheckSolver::SolveSequence()
{
    const double gross2 = 100.0 * m_residualLimit;
    m_meanSigma = kShortVariance;
    m_varianceFactor = kSequenceStartVariance;
    double mean = 0.0;
    const int lastIteration = m_count - m_unknowns;
    int off = 0;
    for (int it = 0; it <= lastIteration; ++it) {
        off = 0;
        double sumW = 0.0;
        double sumWv = 0.0;
        for (int i = 0; i < m_count; ++i) {
            double v = m_observed[i] - m_computed[i] - mean;
            if (m_kinds[i] == kOff) {
                m_weights[i] = kOffWeightSequence;
                if (std::fabs(v) > gross2)
                    v = 0.0;
                ++off;
            } else if (std::fabs(v) > m_grossLimit) {
                m_kinds[i] = kOff;
                m_weights[i] = kOffWeightSequence;
                v = 0.0;
                ++off;
            }
            m_residuals[i] = v;
            sumW += m_weights[i];
            sumWv += m_weights[i] * v;
        }
        if (m_count - off <= 1) {
            off = -1;
            break;
        }
        const double q = 1.0 / sumW;
        const double d = q * sumWv;
        double maxResidual = 0.0;
        double sum = 0.0;
        for (int i = 0; i < m_count; ++i) {
            m_residuals[i] -= d;
            if (m_kinds[i] == kUsed)
                maxResidual = std::max(maxResidual, std::fabs(m_residuals[i]));
            sum += m_weights[i] * m_residuals[i] * m_residuals[i];
        }
        m_varianceFactor = std::sqrt(sum / (m_count - 1));
        // The sigma of the mean from the weights alone: four observations of weight 1 give q =
        // 0.25 and 0.5, whatever their scatter.
        m_meanSigma = std::sqrt(q);
        mean += d;
        const bool threeSigma = maxResidual > 3.0 * m_varianceFactor && m_varianceFactor > m_sigmaFloor;
        // One pass already gives the mean of the current set, so unlike in Solve the first
        // iteration may end the loop.
        if (m_rmsLimit > m_varianceFactor && m_residualLimit > maxResidual && !threeSigma)
            break;

        for (int i = 0; i < m_count; ++i) {
            if (it == 0) {
                // For a mean the quadratic form reduces to q: four equal weights give a redundancy
                // of 0.75 each.
                const double r = 1.0 - q * m_weights[i];
                m_redundancy[i] = r < kMinRedundancy ? kRedundancyFloor : r;
            } else if (m_kinds[i] != kUsed) {
                m_redundancy[i] = 1.0 / (m_errorFactor[i] * m_weights[i] + 1.0);
            }
        }
        int k = -1;
        double best = 0.0;
        for (int i = 0; i < m_count; ++i) {
            const double normalised = std::fabs(m_residuals[i] / std::sqrt(m_redundancy[i] / m_weights[i]));
            if (normalised > best) {
                best = normalised;
                k = i;
            }
        }
        if (k < 0 || m_outlierThreshold >= std::fabs(m_residuals[k] / (m_redundancy[k] * m_weights[k])))
            break;
        // Can follow the test here, because the loop goes on only after an observation was named.
        for (int i = 0; i < m_count; ++i)
            m_errorFactor[i] = (1.0 - m_redundancy[i]) / (m_redundancy[i] * m_weights[i]);
        m_kinds[k] = kOff;
        ++off;
    }
    m_solution[0] = mean;
    return off;
}

// Iterative reweighting: weights follow the residual size on every pass, so a rejected observation
// can come back. Kinds are rewritten from the residuals and those set before the call are not
// honoured. Returns the number rejected in the last pass.
int CCheckSolver::SolveRobust(int n)
{
    if (n < 1 || n > kMaxUnknowns)
        return 0;
    double baseWeight[kMaxObs];
    for (int i = 0; i < m_count; ++i) {
        baseWeight[i] = m_weights[i];
        m_residuals[i] = m_observed[i] - m_computed[i];
    }
    for (int c = 0; c < kMaxUnknowns; ++c)
        m_solution[c] = 0.0;
    // So large that residuals below it keep their full weight, which makes the first pass an
    // ordinary weighted solve.
    double scale = 999.999;
    m_varianceFactor = 999.999;
    int counted = 0;
    for (int it = 0; it < kRobustIterations; ++it) {
        counted = 0;
        for (int i = 0; i < m_count; ++i) {
            m_residuals[i] = m_observed[i] - m_computed[i] - DotSolutionN(i, n);
            const double u = std::fabs(m_residuals[i] / scale);
            if (u > kRobustReject) {
                m_weights[i] = 0.0;
                m_kinds[i] = kOff;
                ++counted;
            } else {
                // Full weight up to the scale, then falling linearly to zero at 3.5: a ratio of
                // 2.25 halves the weight. It starts from the base weight, so reductions do not
                // pile up over the passes.
                m_weights[i] = u < 1.0 ? baseWeight[i] : baseWeight[i] * (kRobustReject - u) / 2.5;
                m_kinds[i] = kUsed;
            }
        }
        if (m_count - counted < n + m_minExtra || !NormalSolve(n)) {
            m_varianceFactor = kShortVariance;
            break;
        }
        double sum = 0.0;
        double scaled[kMaxObs];
        for (int i = 0; i < m_count; ++i) {
            m_residuals[i] -= DotVector(i, n, m_correction);
            sum += m_weights[i] * m_residuals[i] * m_residuals[i];
            scaled[i] = std::fabs(std::sqrt(m_weights[i]) * m_residuals[i]);
        }
        const double before = m_varianceFactor;
        m_varianceFactor = std::sqrt(sum / (m_count - n));
        std::sort(scaled, scaled + m_count);
        // A median of 0.02 gives a scale near 0.0297; a residual of 0.05 is then 1.69 times the
        // scale and keeps about 73 percent of its weight. For an even count the upper of the two
        // middle values is taken.
        scale = scaled[m_count / 2] / kRobustMad;
        for (int c = 0; c < n; ++c)
            m_solution[c] += m_correction[c];
        if (m_sigmaFloor > m_varianceFactor || std::fabs(m_varianceFactor - before) < 0.001)
            break;
    }
    return counted;
}

// The length comes from m_unknowns as set by Reset, not from the last solve; a null out asks for
// the length alone.
int CCheckSolver::GetSolutionAll(double* out) const
{
    const int n = std::clamp(m_unknowns, 0, kMaxUnknowns);
    for (int i = 0; i < n && out != nullptr; ++i)
        out[i] = m_solution[i];
    return n;
}

double CCheckSolver::GetSigma() const
{
    const int n = m_solvedUnknowns;
    if (n < 3)
        return kNoSigma;
    // The first three diagonal elements of the row-major inverse, for n = 4 at 0, 5 and 10. The
    // variance factor is not applied here, unlike in GetCovariance.
    const double trace = m_normal[0] + m_normal[n + 1] + m_normal[2 * n + 2];
    return (trace > 0.0 && trace < kSigmaTraceLimit) ? std::sqrt(trace) : kNoSigma;
}

void CCheckSolver::GetCovariance(double out[9]) const
{
    const int n = m_solvedUnknowns;
    const double f = m_varianceFactor * m_varianceFactor;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = n >= 3 ? f * m_normal[r * n + c] : 0.0;
}

int CCheckSolver::GetSystemClocks(double out[kSystems]) const
{
    int present = 0;
    for (int s = 0; s < kSystems; ++s) {
        // Clock unknowns follow the first three, so clock index 0 is column 3. A system without a
        // usable index yields 0.0 and is not counted.
        const int k = 3 + m_clockIndex[s];
        if (m_clockIndex[s] >= 0 && k < kMaxUnknowns) {
            out[s] = m_solution[k];
            ++present;
        } else {
            out[s] = 0.0;
        }
    }
    return present;
}

void CCheckSolver::GetObsInfo(int i, int* sat, int* kind, int* clockIndex, double* residual) const
{
    GetObsAt(i, sat, kind, clockIndex, nullptr, residual);
}

// An index out of range leaves the outputs untouched, so the caller should preset them; null
// pointers are skipped.
void CCheckSolver::GetObsAt(int i, int* sat, int* kind, int* clockIndex, double* weight, double* residual) const
{
    if (i < 0 || i >= m_count)
        return;
    if (sat != nullptr)
        *sat = m_sats[i];
    if (kind != nullptr)
        *kind = m_kinds[i];
    if (clockIndex != nullptr)
        *clockIndex = GetClockIndex(SatSystemOf(m_sats[i]));
    if (weight != nullptr)
        *weight = m_weights[i];
    if (residual != nullptr)
        *residual = m_residuals[i];
}

// length limits the observations examined, not the entries written. No count is returned, and
// places after the last rejected satellite keep their contents.
void CCheckSolver::ListRejected(int length, uint8_t* out) const
{
    int k = 0;
    for (int i = 0; i < std::min(length, m_count) && out != nullptr; ++i) {
        if (m_kinds[i] != kUsed)
            out[k++] = m_sats[i];
    }
}

void CCheckSolver::ExportResiduals(uint8_t* sats, uint8_t* kinds, int16_t* values) const
{
    for (int i = 0; i < m_count; ++i) {
        sats[i] = m_sats[i];
        kinds[i] = m_kinds[i];
        // Stored in hundredths, so 1.234 becomes 123. The clamp at 300 units either way keeps the
        // value within 16 bits.
        values[i] = static_cast<int16_t>(std::clamp(RoundToInt(m_residuals[i] * 100.0), -30000, 30000));
    }
}

}  // namespace kinra
