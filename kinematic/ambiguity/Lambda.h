// The integer ambiguity search of the solver and the scratch memory that it
// owns for the whole solver context: 32 blocks of 512 doubles.
//
// The search is the LAMBDA method (P.J.G. Teunissen, "The least-squares
// ambiguity decorrelation adjustment", J. Geodesy 70, 65-82, 1995; search
// as in P. de Jonge and C. Tiberius, "The LAMBDA method for integer
// ambiguity estimation", LGR series 12, Delft, 1996): Q = L' D L, integer
// Gauss transformations and permutations decorrelate the ambiguities, then a
// depth-first search whose bound shrinks finds the m best integer vectors.
//
// Matrices are dense doubles in column order: element (i, j) of an n-row
// matrix sits at index i + j * n.
#pragma once

#include "ambiguity/AmbSearchResult.h"

#include <cstdint>

namespace kinra {

class CLambda {
public:
    static constexpr int kBlocks = 32;
    static constexpr int kBlockDoubles = 512;
    // Work vectors live in fixed arrays of this length; no more ambiguities.
    static constexpr int kMaxAmbs = 80;
    static constexpr int kIterationLimit = 100000;

    CLambda() { ResetPool(); }

    // Scratch pool.
    // Every block free, both counters 0.
    void ResetPool();
    // floor(count / 512) + 1 consecutive free blocks (first fit); null when
    // no run of free blocks is long enough or count is negative.
    double* AllocBlock(int count);
    // Returns the allocation that starts at p; any other pointer (null, a
    // block inside an allocation, a free block) changes nothing.
    void FreeBlock(const double* p);
    int FreeBlockCount() const { return kBlocks - m_usedBlocks; }
    int PeakBlockCount() const { return m_peakBlocks; }

    // Search.
    // The two best integer vectors of n floats (buffer of 2n doubles, the
    // first n hold the floats) with covariance Q (n x n). candidates gets
    // 2n doubles: best, then second. On success the buffer's first n become
    // float - best (the second n are decremented by the second candidate)
    // and n is returned; 0 on failure.
    int SearchBest2(double* candidates, int n, double* floats, const double* Q, AmbSearchResult& result);
    // m best integer vectors (n x m, best first) into F; 0 or -1.
    int Search(int n, int m, const double* a, const double* Q, double* F, AmbSearchResult& result);

    // Matrix helpers (column order).
    static void Zero(double* A, int rows, int cols);
    static void Identity(double* A, int n);
    static void CopyMatrix(double* dst, const double* src, int rows, int cols);
    // C (n x k) = alpha op(A) op(B) [+ beta C]; tr "NN", "NT", "TN", "TT"
    // (first letter A as stored or transposed, second B); op(A) is n x m.
    static void MatMul(const char* tr, int n, int k, int m, double alpha, const double* A, const double* B, double beta,
                       double* C);
    // Crout LU with implicit scaling and partial pivoting, in place; -1 when
    // a row is all zero or a pivot is zero (or below pivotFloor in
    // magnitude).
    static int LuDecompose(double* A, int n, int* index, double& parity, double pivotFloor = 0.0);
    // Solves LU x = b in place with the recorded pivots.
    static void LuBackSubstitute(const double* A, int n, const int* index, double* b);
    // In-place inverse through LU (scratch holds n x n); -1 when singular.
    static int Invert(double* A, double* scratch, int n, double pivotFloor = 0.0);

    // Pieces of the search, public for their own tests.
    // Q = L' D L with L unit lower triangular; -1 when a pivot d is
    // negligible next to 1 (d + 1 == 1).
    static int FactorLtDL(int n, const double* Q, double* L, double* D);
    // Decorrelation of L, D with the transformation accumulated in Z.
    static void Reduce(int n, double* L, double* D, double* Z);
    // Bootstrapped success rate over D; product of the non-negative D
    // elements into detProduct (negative elements are left out).
    static double SuccessRate(int n, const double* D, double& detProduct);
    static double NormalCdf(double x);
    static double NormalPdf(double x);

private:
    static void GaussTransform(int n, double* L, double* Z, int i, int j);
    static void Permute(int n, double* L, double* D, int j, double del, double* Z);
    // Depth-first search; the iteration count, or -1 (pool exhausted, limit
    // reached).
    int SearchCandidates(double bound, int limit, int n, int m, const double* L, const double* D, const double* z,
                         double* E, double* s);

    int32_t m_peakBlocks = 0;
    int32_t m_usedBlocks = 0;
    uint8_t m_usedFlag[kBlocks] = {};
    int32_t m_runLength[kBlocks] = {};
    double m_pool[kBlocks][kBlockDoubles];
};

}  // namespace kinra
