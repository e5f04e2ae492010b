// Integer least squares of the float ambiguities: LtDL factorisation,
// decorrelation, a depth-first search with a shrinking ellipsoid and, for
// GLONASS, a scan over trial inter-channel bias rates. All work happens in
// the workspace regions or in fixed local arrays; only a search larger than
// any before it grows the regions.
#include <cmath>
#include <limits>
#include <utility>

#include "LambdaWorkspace.h"
#include "SearchHelpers.h"

namespace basalt {
namespace {

constexpr int kSearchStepLimit = 10000;
constexpr int kBiasTrials = 100;
constexpr double kNoDistance = std::numeric_limits<double>::infinity();

inline double At(const double* m, int n, int i, int j) { return m[i + j * n]; }
inline double& At(double* m, int n, int i, int j) { return m[i + j * n]; }

inline double RoundDown(double x) { return std::floor(x + 0.5); }
inline double SignOf(double x) { return x <= 0.0 ? -1.0 : 1.0; }

bool InRange(int n) { return n >= 1 && n <= kMaxAmbiguities; }

// Ratio of the second-best to the best squared distance, capped for display.
double RatioOf(double best, double second)
{
    if (!(best > 0.0)) return 0.0;
    const double r = second / best;
    return r >= 100.0 ? 99.9 : r;
}

}  // namespace

int LambdaWorkspace::Search(double* bound, int n, int m, const double* Lm, const double* D, const double* zFloat,
                            double* zCandidates, double* distances)
{
    if (!InRange(n) || !InRange(m) || !Reserve(n, m)) return -1;
    double dist[kMaxAmbiguities];
    double zb[kMaxAmbiguities];
    double z[kMaxAmbiguities];
    double step[kMaxAmbiguities];
    double* S = this->S.data();
    for (int i = 0; i < n * n; ++i) S[i] = 0.0;

    int k = n - 1;
    dist[k] = 0.0;
    zb[k] = zFloat[k];
    z[k] = RoundDown(zb[k]);
    double y = zb[k] - z[k];
    step[k] = SignOf(y);
    int found = 0;
    int worst = 0;
    bool finished = false;
    for (int c = 0; c < kSearchStepLimit; ++c) {
        const double newdist = dist[k] + y * y / D[k];
        if (newdist < *bound) {
            if (k != 0) {
                --k;
                dist[k] = newdist;
                for (int i = 0; i <= k; ++i)
                    At(S, n, k, i) = At(S, n, k + 1, i) + (z[k + 1] - zb[k + 1]) * At(Lm, n, k + 1, i);
                zb[k] = zFloat[k] + At(S, n, k, k);
                z[k] = RoundDown(zb[k]);
                y = zb[k] - z[k];
                step[k] = SignOf(y);
            } else {
                if (found < m) {
                    if (found == 0 || newdist > distances[worst]) worst = found;
                    for (int i = 0; i < n; ++i) zCandidates[i + found * n] = z[i];
                    distances[found] = newdist;
                    ++found;
                } else {
                    if (newdist < distances[worst]) {
                        for (int i = 0; i < n; ++i) zCandidates[i + worst * n] = z[i];
                        distances[worst] = newdist;
                        worst = 0;
                        for (int i = 1; i < m; ++i)
                            if (distances[i] > distances[worst]) worst = i;
                    }
                    *bound = distances[worst];
                }
                z[0] += step[0];
                y = zb[0] - z[0];
                step[0] = -step[0] - SignOf(step[0]);
            }
        } else {
            if (k == n - 1) {
                finished = true;
                break;
            }
            ++k;
            z[k] += step[k];
            y = zb[k] - z[k];
            step[k] = -step[k] - SignOf(step[k]);
        }
    }
    // Ascending by distance; equal distances exchange, as the slots always have.
    for (int i = 0; i < m - 1; ++i) {
        for (int j = i + 1; j < m; ++j) {
            if (distances[i] < distances[j]) continue;
            std::swap(distances[i], distances[j]);
            for (int r = 0; r < n; ++r) std::swap(zCandidates[r + i * n], zCandidates[r + j * n]);
        }
    }
    return finished ? 0 : -1;
}

int LambdaWorkspace::Lambda(bool biasTrials, int n, int m, const double* floatValues, const int* biasFactors,
                            const double* Qin, double* F, AmbiguitySearchResult* result)
{
    if (!InRange(n) || !InRange(m) || !Reserve(n, m)) return -1;
    double* L = this->L.data();
    double* Z = this->Z.data();
    double* E = this->E.data();
    double* trialE = this->trialE.data();
    // A float value that is not finite would leave the search without a
    // single candidate and the slots holding whatever came before.
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(floatValues[i])) return -1;

    for (int i = 0; i < n * n; ++i) L[i] = 0.0;
    SetIdentity(Z, n);
    double D[kMaxAmbiguities];
    if (FactorLtDL(n, Qin, L, D) != 0) return -1;
    Reduce(n, L, D, Z);

    double z[kMaxAmbiguities];
    double shifted[kMaxAmbiguities];
    double distances[kMaxAmbiguities];
    for (int i = 0; i < m; ++i) distances[i] = kNoDistance;
    double bound = 1e99;
    double best = 0.0;
    double second = 0.0;
    double biasValue = 0.0;
    if (!biasTrials) {
        MatMul("TN", n, 1, n, 1.0, Z, floatValues, 0.0, z);
        const int code = Search(&bound, n, m, L, D, z, E, distances);
        if (code != 0) return code;
        best = distances[0];
        second = distances[m > 1 ? 1 : 0];
    } else {
        double bestSoFar = 1e99;
        bool succeeded = false;
        bool kept = false;
        int code = 0;
        for (int t = 0; t < kBiasTrials; ++t) {
            const double rate = -1.0 / 18.0 + t / 900.0;
            for (int i = 0; i < n; ++i) shifted[i] = floatValues[i] - biasFactors[i] * rate;
            MatMul("TN", n, 1, n, 1.0, Z, shifted, 0.0, z);
            // The bound carries over: each trial looks only inside the
            // ellipsoid that the trials before it left.
            code = Search(&bound, n, m, L, D, z, trialE, distances);
            if (code != 0) continue;
            succeeded = true;
            if (distances[0] < bestSoFar) {
                bestSoFar = distances[0];
                best = distances[0];
                second = distances[m > 1 ? 1 : 0];
                for (int i = 0; i < n * m; ++i) E[i] = trialE[i];
                biasValue = 9.0 * rate;
                kept = true;
            }
        }
        if (!succeeded) return code;
        if (!kept) return -1;
    }
    // Slots the search never filled hold no candidate: no result to report.
    if (!std::isfinite(best) || !std::isfinite(second)) return -1;

    const int code = Solve("T", Z, E, n, m, F);
    if (code != 0) return code;
    result->ratio = RatioOf(best, second);
    result->biasValue = biasValue;
    return 0;
}

int LambdaWorkspace::SearchBlock(bool biasTrials, double* candidates, int first, int count,
                                 const double* floatValues, const double* covariance, const int* biasFactors,
                                 AmbiguitySearchResult* result)
{
    if (count > kMaxAmbiguities) return -1;
    if (count < 1 || first < 0) return 0;
    if (!Reserve(count, 2)) return 0;  // memory is lacking: the search failed
    double* Q = this->Q.data();
    const int size = first + count;
    for (int j = 0; j < count; ++j)
        for (int i = 0; i < count; ++i) At(Q, count, i, j) = At(covariance, size, first + i, first + j);
    double F[2 * kMaxAmbiguities];
    if (Lambda(biasTrials, count, 2, floatValues, biasFactors, Q, F, result) != 0) return 0;
    if (!(result->ratio > result->minRatio)) return 0;
    for (int i = 0; i < 2 * count; ++i) candidates[i] = F[i];
    return count;
}

}  // namespace basalt
