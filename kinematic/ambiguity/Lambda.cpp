/*
 * Finds the m integer vectors nearest to a vector of float ambiguities, with distance weighted by
 * the inverse of their covariance. Search factors the covariance into L'DL, lets Reduce
 * decorrelate it with an integer transform Z, carries the floats over with Z', walks the integer
 * tree in SearchCandidates and maps the winners back with the inverse of Z'. SearchBest2 wraps
 * this for two candidates and leaves residuals in place of the floats. Matrices are in column
 * order. Scratch matrices come from one pool held by the object, so calls on the same object must
 * not overlap, and each path out of Search returns its blocks.
 */
#include "ambiguity/Lambda.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace kinra {

namespace {

constexpr double kInitialBound = 1e99;
constexpr double kRatioCap = 99.9;

// Column-order element access.
inline double& At(double* A, int n, int i, int j) { return A[i + j * n]; }
inline double At(const double* A, int n, int i, int j) { return A[i + j * n]; }

// -1 for x <= 0, +1 above: the search steps away from the centre in this
// direction first.
inline double StepSign(double x) { return x <= 0.0 ? -1.0 : 1.0; }

// Leaves adop and ambCount as they were. A searchCount of -1 means the tree search hit its
// iteration limit or got no scratch block.
void ClearSearchNumbers(AmbSearchResult& result, int searchCount)
{
    result.searchCount = searchCount;
    result.ratio = 0.0;
    result.successPercent = 0.0;
    result.first = 0.0;
    result.second = 0.0;
}

}  // namespace

// ---- scratch pool ---------------------------------------------------------

void CLambda::ResetPool()
{
    // Frees all blocks at once, so a pointer obtained before this call may be handed out again.
    m_peakBlocks = 0;
    m_usedBlocks = 0;
    std::memset(m_usedFlag, 0, sizeof m_usedFlag);
    std::memset(m_runLength, 0, sizeof m_runLength);
}

double* CLambda::AllocBlock(int count)
{
    if (count < 0)
        return nullptr;
    // One block more than needed for an exact multiple: callers have been
    // sized to this rule, and it keeps a zero-sized request a real block.
    const int needed = count / kBlockDoubles + 1;
    if (needed > kBlocks)
        return nullptr;
    int runStart = 0;
    int runLength = 0;
    // First fit: a used block restarts the run just behind it, and the scan stops as soon as the
    // run is long enough, so runStart is the lowest start that fits.
    for (int b = 0; b < kBlocks && runLength < needed; ++b) {
        if (m_usedFlag[b]) {
            runLength = 0;
            runStart = b + 1;
        } else {
            ++runLength;
        }
    }
    if (runLength < needed)
        return nullptr;
    // The length is kept only at the first block of the run, which is where FreeBlock looks for
    // it.
    m_runLength[runStart] = needed;
    for (int b = runStart; b < runStart + needed; ++b)
        m_usedFlag[b] = 1;
    m_usedBlocks += needed;
    if (m_usedBlocks > m_peakBlocks)
        m_peakBlocks = m_usedBlocks;
    return m_pool[runStart];
}

void CLambda::FreeBlock(const double* p)
{
    for (int b = 0; b < kBlocks; ++b) {
        if (m_pool[b] != p)
            continue;
        // Only the start of a live allocation carries a run length; a
        // second free of the same pointer finds none and changes nothing.
        const int length = m_usedFlag[b] ? m_runLength[b] : 0;
        for (int i = b; i < b + length; ++i)
            m_usedFlag[i] = 0;
        m_runLength[b] = 0;
        m_usedBlocks -= length;
        return;
    }
}

// ---- matrix helpers -------------------------------------------------------

void CLambda::Zero(double* A, int rows, int cols)
{
    for (int i = 0; i < rows * cols; ++i)
        A[i] = 0.0;
}

void CLambda::Identity(double* A, int n)
{
    Zero(A, n, n);
    for (int i = 0; i < n; ++i)
        At(A, n, i, i) = 1.0;
}

void CLambda::CopyMatrix(double* dst, const double* src, int rows, int cols)
{
    std::memcpy(dst, src, sizeof(double) * static_cast<size_t>(rows) * static_cast<size_t>(cols));
}

void CLambda::MatMul(const char* tr, int n, int k, int m, double alpha, const double* A, const double* B, double beta,
                     double* C)
{
    const bool transA = tr[0] == 'T';
    const bool transB = tr[1] == 'T';
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < k; ++j) {
            double sum = 0.0;
            for (int x = 0; x < m; ++x) {
                const double a = transA ? A[x + i * m] : A[i + x * n];
                const double b = transB ? B[j + x * k] : B[x + j * m];
                sum += a * b;
            }
            double& c = C[i + j * n];
            // With beta 0 the old content of C is never read, so callers may pass an uninitialised
            // array, as Search does with z.
            c = beta == 0.0 ? alpha * sum : alpha * sum + beta * c;
        }
    }
}

// Column-by-column LU with row pivoting, done in place: U ends up on and above the diagonal, the
// multipliers of a unit-diagonal L below it. Pivots are compared after scaling each row by its
// largest element, so a row of large numbers does not win by size alone. Returns -1 for a zero row
// or a pivot that is too small, with A already partly overwritten.
int CLambda::LuDecompose(double* A, int n, int* index, double& parity, double pivotFloor)
{
    if (n <= 0 || n > kMaxAmbs)
        return -1;
    double scale[kMaxAmbs];
    parity = 1.0;
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j)
            big = std::fmax(big, std::fabs(At(A, n, i, j)));
        if (big == 0.0)
            return -1;
        scale[i] = 1.0 / big;
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = At(A, n, i, j);
            for (int x = 0; x < i; ++x)
                sum -= At(A, n, i, x) * At(A, n, x, j);
            At(A, n, i, j) = sum;
        }
        double big = 0.0;
        int pivot = j;
        for (int i = j; i < n; ++i) {
            double sum = At(A, n, i, j);
            for (int x = 0; x < j; ++x)
                sum -= At(A, n, i, x) * At(A, n, x, j);
            At(A, n, i, j) = sum;
            const double scaled = scale[i] * std::fabs(sum);
            if (scaled >= big) {
                big = scaled;
                pivot = i;
            }
        }
        if (pivot != j) {
            for (int x = 0; x < n; ++x)
                std::swap(At(A, n, pivot, x), At(A, n, j, x));
            parity = -parity;
            // Row j is finished after this step, so only the scale of the row moved down to pivot
            // must be kept.
            scale[pivot] = scale[j];
        }
        // LuBackSubstitute replays these swaps in the same order on the right-hand side.
        index[j] = pivot;
        if (At(A, n, j, j) == 0.0 || std::fabs(At(A, n, j, j)) < pivotFloor)
            return -1;
        for (int i = j + 1; i < n; ++i)
            At(A, n, i, j) /= At(A, n, j, j);
    }
    return 0;
}

// Solves A x = b in place from the factors and swaps of LuDecompose. The forward pass skips the
// leading zeros of b, which saves work on the unit vectors that Invert passes.
void CLambda::LuBackSubstitute(const double* A, int n, const int* index, double* b)
{
    int firstNonZero = -1;
    for (int i = 0; i < n; ++i) {
        const int p = index[i];
        double sum = b[p];
        b[p] = b[i];
        if (firstNonZero >= 0) {
            for (int j = firstNonZero; j < i; ++j)
                sum -= At(A, n, i, j) * b[j];
        } else if (sum != 0.0) {
            firstNonZero = i;
        }
        b[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j)
            sum -= At(A, n, i, j) * b[j];
        b[i] = sum / At(A, n, i, i);
    }
}

// Solves for one unit vector per column. The factors go into scratch, which needs n x n doubles,
// and A is overwritten only once the factorisation has succeeded, so a failure leaves it intact.
int CLambda::Invert(double* A, double* scratch, int n, double pivotFloor)
{
    int index[kMaxAmbs];
    double parity = 1.0;
    if (n <= 0 || n > kMaxAmbs)
        return -1;
    CopyMatrix(scratch, A, n, n);
    if (LuDecompose(scratch, n, index, parity, pivotFloor) != 0)
        return -1;
    double column[kMaxAmbs];
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i)
            column[i] = i == j ? 1.0 : 0.0;
        LuBackSubstitute(scratch, n, index, column);
        for (int i = 0; i < n; ++i)
            At(A, n, i, j) = column[i];
    }
    return 0;
}

// ---- decorrelation --------------------------------------------------------

int CLambda::FactorLtDL(int n, const double* Q, double* L, double* D)
{
    // work[i] = L(i, b) D(i) for the rows below the pivot being reduced.
    double work[kMaxAmbs];
    // Works from the last pivot to the first so that Q = L'DL, reading only the lower triangle of
    // Q. For Q = [4 2; 2 4], D[1] = 4 and L(1,0) = 2/4 = 0.5, then D[0] = 4 - 0.5 * 2 = 3.
    for (int b = n - 1; b >= 0; --b) {
        double d = At(Q, n, b, b);
        for (int i = b + 1; i < n; ++i) {
            work[i] = At(L, n, i, b) * D[i];
            d -= At(L, n, i, b) * work[i];
        }
        // An absolute test: it refuses a pivot so small that adding it to 1 is lost in rounding,
        // about 1e-16.
        if (d + 1.0 == 1.0)
            return -1;
        D[b] = d;
        for (int i = 0; i < b; ++i) {
            double sum = At(Q, n, b, i);
            for (int j = b + 1; j < n; ++j)
                sum -= At(L, n, j, i) * work[j];
            At(L, n, b, i) = sum / d;
        }
    }
    for (int j = 0; j < n; ++j) {
        At(L, n, j, j) = 1.0;
        for (int i = 0; i < j; ++i)
            At(L, n, i, j) = 0.0;
    }
    return 0;
}

// Subtracts a whole multiple of column i from column j, which brings L(i,j) to within half a unit
// of zero: 1.7 gives mu = 2 and leaves -0.3. The same step on Z keeps it an integer matrix with
// determinant of magnitude 1.
void CLambda::GaussTransform(int n, double* L, double* Z, int i, int j)
{
    const int mu = static_cast<int>(std::floor(At(L, n, i, j) + 0.5));
    if (mu == 0)
        return;
    // Rows above i are zero in column i of L, so they need no update; Z has no such zeros and
    // takes the full column.
    for (int r = i; r < n; ++r)
        At(L, n, r, j) -= mu * At(L, n, r, i);
    for (int r = 0; r < n; ++r)
        At(Z, n, r, j) -= mu * At(Z, n, r, i);
}

// Swaps ambiguities j and j + 1 and repairs the factors without refactoring. The product D[j] *
// D[j+1] is unchanged: with D = (1, 4) and L(j+1,j) = 0.5, del is 2, eta 0.5 and lam 1, giving D =
// (2, 2).
void CLambda::Permute(int n, double* L, double* D, int j, double del, double* Z)
{
    const double eta = D[j] / del;
    const double lam = D[j + 1] * At(L, n, j + 1, j) / del;
    D[j] = eta * D[j + 1];
    D[j + 1] = del;
    for (int k = 0; k < j; ++k) {
        const double a0 = At(L, n, j, k);
        const double a1 = At(L, n, j + 1, k);
        At(L, n, j, k) = -At(L, n, j + 1, j) * a0 + a1;
        At(L, n, j + 1, k) = eta * a0 + lam * a1;
    }
    At(L, n, j + 1, j) = lam;
    for (int k = j + 2; k < n; ++k)
        std::swap(At(L, n, k, j), At(L, n, k, j + 1));
    for (int k = 0; k < n; ++k)
        std::swap(At(Z, n, k, j), At(Z, n, k, j + 1));
}

void CLambda::Reduce(int n, double* L, double* D, double* Z)
{
    int j = n - 2;
    int k = n - 2;
    while (j >= 0) {
        if (j <= k) {
            // Rising i matters: each transform changes rows i and below, so the entries already
            // rounded stay rounded.
            for (int i = j + 1; i < n; ++i)
                GaussTransform(n, L, Z, i, j);
        }
        const double lj = At(L, n, j + 1, j);
        const double del = D[j] + lj * lj * D[j + 1];
        // The margin of 1e-6 demands a real gain from a swap, so rounding noise cannot make the
        // loop swap the same pair back and forth.
        if (del + 1e-6 < D[j + 1]) {
            Permute(n, L, D, j, del, Z);
            // After a swap the scan restarts at the end, but columns right of j are still rounded,
            // so only those up to k are transformed again.
            k = j;
            j = n - 2;
        } else {
            --j;
        }
    }
}

// ---- quality numbers ------------------------------------------------------

double CLambda::NormalPdf(double x)
{
    // Below -700 the exponential is close to underflow; this cuts off at |x| of about 37.4.
    const double e = -x * x / 2.0;
    if (e < -700.0)
        return 0.0;
    return std::exp(e) * 0.398942280401433;
}

double CLambda::NormalCdf(double x)
{
    // Abramowitz and Stegun 26.2.17 inside +-7, the Mills-ratio tail outside.
    if (x < -7.0)
        return NormalPdf(x) / std::sqrt(x * x + 1.0);
    if (x > 7.0)
        return 1.0 - NormalCdf(-x);
    // The series is evaluated for |x|, and a negative x takes the complement by symmetry.
    const double t = 1.0 / (1.0 + 0.2316419 * std::fabs(x));
    const double c =
        1.0 - NormalPdf(x) * t *
                  (0.31938153 + t * (-0.356563782 + t * (1.781477937 + t * (-1.821255978 + t * 1.330274429))));
    return x > 0.0 ? c : 1.0 - c;
}

double CLambda::SuccessRate(int n, const double* D, double& detProduct)
{
    double p = 1.0;
    detProduct = 1.0;
    // Each factor is the chance that rounding a value of variance D[i] hits the right integer: for
    // D = 0.25 it is 2 * cdf(1) - 1, about 0.683. Negative entries are left out of both products,
    // as their square root would be NaN.
    for (int i = 0; i < n; ++i) {
        if (D[i] < 0.0)
            continue;
        detProduct *= D[i];
        p *= 2.0 * NormalCdf(0.5 / std::sqrt(D[i])) - 1.0;
    }
    return p;
}

// ---- search ---------------------------------------------------------------

int CLambda::SearchCandidates(double bound, int limit, int n, int m, const double* L, const double* D,
                              const double* z, double* E, double* s)
{
    double* S = AllocBlock(n * n);
    if (S == nullptr)
        return -1;
    // The top row must be zero: the first step down reads it as the correction from levels above,
    // of which there are none.
    Zero(S, n, n);

    double dist[kMaxAmbs];
    double zb[kMaxAmbs];
    double zi[kMaxAmbs];
    double step[kMaxAmbs];
    int k = n - 1;
    dist[k] = 0.0;
    zb[k] = z[k];
    zi[k] = std::floor(zb[k] + 0.5);
    double y = zb[k] - zi[k];
    // The step makes each level zigzag outwards from its centre. For zb = 2.3 the integers come as
    // 2, 3, 1, 4, so their distances never decrease.
    step[k] = StepSign(y);

    int stored = 0;
    int worst = 0;
    int c = 0;
    for (; c < limit; ++c) {
        const double newdist = dist[k] + y * y / D[k];
        if (newdist < bound) {
            if (k != 0) {
                --k;
                dist[k] = newdist;
                // Corrects the estimate of level k for the integers fixed above it. Each level
                // keeps its own row of S, so moving back up needs no recomputation.
                for (int i = 0; i <= k; ++i)
                    At(S, n, k, i) = At(S, n, k + 1, i) + (zi[k + 1] - zb[k + 1]) * At(L, n, k + 1, i);
                zb[k] = z[k] + At(S, n, k, k);
                zi[k] = std::floor(zb[k] + 0.5);
                y = zb[k] - zi[k];
                step[k] = StepSign(y);
            } else {
                // The bound stays at its starting value while the first m candidates fill the
                // store. With m = 2, the third full vector reached is the first to tighten it.
                if (stored < m) {
                    if (stored == 0 || newdist > s[worst])
                        worst = stored;
                    for (int i = 0; i < n; ++i)
                        At(E, n, i, stored) = zi[i];
                    s[stored++] = newdist;
                } else {
                    if (newdist < s[worst]) {
                        for (int i = 0; i < n; ++i)
                            At(E, n, i, worst) = zi[i];
                        s[worst] = newdist;
                    }
                    worst = 0;
                    for (int i = 1; i < m; ++i) {
                        if (s[worst] < s[i])
                            worst = i;
                    }
                    // The worst stored distance becomes the new radius; a vector beyond it can no
                    // longer enter the list.
                    bound = s[worst];
                }
                zi[0] += step[0];
                y = zb[0] - zi[0];
                step[0] = -step[0] - StepSign(step[0]);
            }
        } else {
            // The remaining integers of this level lie no closer, so the level is exhausted. At
            // the top level that ends the whole search.
            if (k == n - 1)
                break;
            ++k;
            zi[k] += step[k];
            y = zb[k] - zi[k];
            step[k] = -step[k] - StepSign(step[k]);
        }
    }
    FreeBlock(S);

    // Slots were filled in order of discovery; Search needs the best in column 0 and the runner-up
    // in column 1.
    for (int i = 0; i < m - 1; ++i) {
        for (int j = i + 1; j < m; ++j) {
            if (s[i] < s[j])
                continue;
            std::swap(s[i], s[j]);
            for (int r = 0; r < n; ++r)
                std::swap(At(E, n, r, i), At(E, n, r, j));
        }
    }
    // Only the break above leaves c below limit, so a search cut short by the limit reports -1
    // even if it has stored candidates.
    return c < limit ? c : -1;
}

int CLambda::Search(int n, int m, const double* a, const double* Q, double* F, AmbSearchResult& result)
{
    if (n <= 0 || m <= 0 || n > kMaxAmbs || m > kMaxAmbs)
        return -1;
    double* L = AllocBlock(n * n);
    if (L == nullptr)
        return -1;
    Zero(L, n, n);
    double D[kMaxAmbs];
    if (FactorLtDL(n, Q, L, D) != 0) {
        FreeBlock(L);
        return -1;
    }
    double* Z = AllocBlock(n * n);
    double* E = AllocBlock(n * m);
    // Either pointer may be null here; FreeBlock acts only on a pointer that matches the start of
    // a block.
    if (Z == nullptr || E == nullptr) {
        FreeBlock(E);
        FreeBlock(Z);
        FreeBlock(L);
        return -1;
    }
    Identity(Z, n);
    Reduce(n, L, D, Z);

    double detProduct = 1.0;
    // Must follow Reduce, because the rate depends on the decorrelated D. The determinant product
    // is the same before and after, apart from rounding.
    const double success = SuccessRate(n, D, detProduct);
    double z[kMaxAmbs];
    MatMul("TN", n, 1, n, 1, Z, a, 0, z);

    double s[kMaxAmbs] = {};
    const int info = SearchCandidates(kInitialBound, kIterationLimit, n, m, L, D, z, E, s);
    const double first = s[0];
    const double second = m > 1 ? s[1] : 0.0;

    int rc = -1;
    // The first distance is the divisor of the ratio, so floats that are already integers end in
    // the failure branch.
    if (info > 0 && first > 1e-20) {
        // L has served its purpose and becomes the inversion's scratch.
        if (Invert(Z, L, n) == 0) {
            // Undoes z = Z'a, so a candidate maps back as inverse(Z)' times its column. F receives
            // n values per candidate, best first.
            MatMul("TN", n, m, n, 1, Z, E, 0, F);
            // Z is unimodular, so the candidates are integers; the numerical
            // inverse leaves crumbs such as -1e-12 that must not reach callers
            // comparing integers.
            for (int i = 0; i < n * m; ++i)
                F[i] = std::round(F[i]);
            result.searchCount = info;
            result.ratio = second / first;
            if (result.ratio >= 100.0)
                result.ratio = kRatioCap;
            result.first = first;
            result.second = second;
            // The 2n-th root of the determinant, an average standard deviation: for n = 2 and a
            // determinant of 0.0016 it is 0.2.
            result.adop = std::pow(detProduct, 0.5 / n);
            result.successPercent = 100.0 * success;
            rc = 0;
        } else {
            ClearSearchNumbers(result, info);
        }
    } else {
        ClearSearchNumbers(result, info);
    }
    FreeBlock(E);
    FreeBlock(Z);
    FreeBlock(L);
    return rc;
}

// Returns n on success and 0 on failure, when floats is untouched and the ratio is 0. Both
// candidates and floats must hold 2n values.
int CLambda::SearchBest2(double* candidates, int n, double* floats, const double* Q, AmbSearchResult& result)
{
    result.ratio = 0.0;
    result.ambCount = n;
    if (Search(n, 2, floats, Q, candidates, result) != 0)
        return 0;
    // Search reads only the first n floats, but the second candidate is subtracted from the second
    // n, so the caller must have put a copy of the floats there to get its residuals.
    for (int i = 0; i < 2 * n; ++i)
        floats[i] -= candidates[i];
    return n;
}

}  // namespace kinra
