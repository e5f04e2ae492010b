// Work areas and dense kernels of the integer ambiguity search. Matrices are
// plain arrays of doubles stored column by column: element (i, j) of an
// n-row matrix sits at index i + j * n. The regions grow to the largest
// search of the run (at most 300 ambiguities) and never shrink, so a short
// baseline pays for a few kilobytes instead of the full 300 x 300 regions,
// and only the first search of a size allocates; the kernels refuse larger
// sizes instead of running past a region. Every region is written before it
// is read, so none needs to start at zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace basalt {

inline constexpr int kMaxAmbiguities = 300;

/// Outcome of one integer search: the ratio of the second-best to the best
/// squared distance and the GLONASS inter-channel bias that won the trials.
struct AmbiguitySearchResult {
    double minRatio = 1.0;   // a search only counts with a ratio above this
    double ratio = 0.0;      // 0.0 when the best distance is not positive; 99.9 from 100.0 on
    double biasValue = 0.0;  // 9 times the winning trial rate; 0.0 without trials
};

class LambdaWorkspace {
public:
    /// Q = L^T diag(D) L with L unit lower triangular (L zeroed by the
    /// caller). 0; -1 when n > 300 or a pivot is not positive (a NaN pivot
    /// counts as not positive).
    int FactorLtDL(int n, const double* Q, double* L, double* D);

    /// Exchanges ambiguities j and j + 1 of the factorisation; `del` is the
    /// new D[j + 1]. The matching columns of Z are swapped.
    static void Permute(int n, double* L, double* D, int j, double del, double* Z);

    /// Decorrelates L, D in place by integer Gauss transformations and
    /// permutations, accumulating them in the integer matrix Z.
    static void Reduce(int n, double* L, double* D, double* Z);

    /// C (n x k) = alpha op(A) op(B) + beta C, with op chosen per operand by
    /// 'N' (as stored) or any other character (transposed); m is the inner
    /// dimension. With beta = 0 the old C is not read.
    static void MatMul(const char* code, int n, int k, int m, double alpha, const double* A, const double* B,
                       double beta, double* C);

    /// X (n x m) = A^-1 Y for code 'N', A^-T Y otherwise. 0; -1 when A is
    /// singular or n is outside 1..300.
    int Solve(const char* code, const double* A, const double* Y, int n, int m, double* X);

    /// A (n x n) replaced by its inverse. 0; -1 when A is singular or n is
    /// outside 1..300 (A untouched), or when the inverse is not finite (A
    /// then holds it, not to be used).
    int Invert(double* A, int n);

    /// Crout LU decomposition with implicit scaled partial pivoting; A is
    /// replaced by its factors. 0; -1 when A is singular, holds a value that
    /// is not finite, or n is outside 1..300.
    static int LuDecompose(double* A, int n, int32_t* pivots, double* sign);

    /// Solves LU x = b in place (b in: right-hand side, out: solution).
    static void LuBackSubstitute(const double* A, int n, const int32_t* pivots, double* b);

    /// Depth-first search for the m integer vectors closest to zFloat in
    /// the metric (L^T D L)^-1, inside the squared distance *bound (in and
    /// out: the search shrinks it). Candidates go to zCandidates (n x m),
    /// their distances to `distances`, both sorted ascending. 0; -1 when
    /// the step limit was reached or n, m are outside 1..300.
    int Search(double* bound, int n, int m, const double* Lm, const double* D, const double* zFloat,
               double* zCandidates, double* distances);

    /// Integer least squares of n float ambiguities with covariance Q:
    /// factorisation, decorrelation, search (with biasTrials, 100 searches
    /// over trial GLONASS inter-channel bias rates applied through
    /// biasFactors) and back-transformation. F receives m candidate vectors
    /// of n values, best first; the result takes the ratio and bias value.
    /// 0; -1 for n or m outside 1..300, float values that are not finite, or
    /// a failed factorisation, search or back-transformation.
    int Lambda(bool biasTrials, int n, int m, const double* floatValues, const int* biasFactors, const double* Qin,
               double* F, AmbiguitySearchResult* result);

    /// Searches the count x count block at row and column `first` of the
    /// (first + count)-square `covariance` for the two best integer vectors;
    /// floatValues and biasFactors hold the block's own count values.
    /// count with both vectors in `candidates` (best, then second) when the
    /// search succeeded with a ratio above result->minRatio; 0 otherwise;
    /// -1 for count > 300 (nothing else happens).
    int SearchBlock(bool biasTrials, double* candidates, int first, int count, const double* floatValues,
                    const double* covariance, const int* biasFactors, AmbiguitySearchResult* result);

private:
    /// Grows every region to hold an n x max(n, m) matrix; false when n or
    /// m is outside 1..300 or memory is lacking.
    bool Reserve(int n, int m);

    // Regions, in the order the search keeps them.
    std::vector<double> Q;             // covariance of the ambiguities searched
    std::vector<double> L;             // unit lower-triangular factor
    std::vector<double> Z;             // integer transformation
    std::vector<double> E;             // candidate vectors, best first
    std::vector<double> trialE;        // candidates of the current bias trial
    std::vector<double> S;             // partial sums of the search
    std::vector<double> work;          // factorisation and solve
    std::vector<double> inverseWork;   // inverse
    int32_t pivots[kMaxAmbiguities];   // row exchanges of the LU decomposition
};

}  // namespace basalt
