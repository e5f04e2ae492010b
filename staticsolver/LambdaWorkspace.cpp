#include "LambdaWorkspace.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "SearchHelpers.h"

namespace basalt {
namespace {

// Element (i, j) of a column-major matrix with n rows.
inline double& At(double* m, int n, int i, int j) { return m[i + j * n]; }
inline double At(const double* m, int n, int i, int j) { return m[i + j * n]; }

bool InRegion(int n) { return n >= 1 && n <= kMaxAmbiguities; }

void Copy(const double* from, double* to, int count)
{
    for (int k = 0; k < count; ++k) to[k] = from[k];
}

}  // namespace

bool LambdaWorkspace::Reserve(int n, int m)
{
    if (n > kMaxAmbiguities || m > kMaxAmbiguities) return false;
    const size_t count = size_t(std::max(n, 1)) * size_t(std::max({n, m, 1}));
    if (work.size() >= count) return true;
    try {
        for (std::vector<double>* region : {&Q, &L, &Z, &E, &trialE, &S, &work, &inverseWork}) region->resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int LambdaWorkspace::FactorLtDL(int n, const double* Qin, double* Lout, double* D)
{
    if (!Reserve(n, n)) return -1;
    double* A = work.data();
    Copy(Qin, A, n * n);
    for (int i = n - 1; i >= 0; --i) {
        D[i] = At(A, n, i, i);
        // Written as "not greater" so that a NaN pivot fails as well.
        if (!(D[i] > 0.0) || !std::isfinite(D[i])) return -1;
        const double a = std::sqrt(D[i]);
        for (int j = 0; j <= i; ++j) At(Lout, n, i, j) = At(A, n, i, j) / a;
        for (int j = 0; j < i; ++j)
            for (int k = 0; k <= j; ++k) At(A, n, j, k) -= At(Lout, n, i, k) * At(Lout, n, i, j);
        // L(i, i) is divided last so that it serves every other element first.
        for (int j = 0; j <= i; ++j) At(Lout, n, i, j) /= At(Lout, n, i, i);
    }
    return 0;
}

void LambdaWorkspace::Permute(int n, double* Lm, double* D, int j, double del, double* Zm)
{
    const double lj = At(Lm, n, j + 1, j);
    const double eta = D[j] / del;
    const double lam = D[j + 1] * lj / del;
    D[j] = eta * D[j + 1];
    D[j + 1] = del;
    for (int k = 0; k < j; ++k) {
        const double a0 = At(Lm, n, j, k);
        const double a1 = At(Lm, n, j + 1, k);
        At(Lm, n, j, k) = -lj * a0 + a1;
        At(Lm, n, j + 1, k) = eta * a0 + lam * a1;
    }
    At(Lm, n, j + 1, j) = lam;
    for (int k = j + 2; k < n; ++k) std::swap(At(Lm, n, k, j), At(Lm, n, k, j + 1));
    for (int k = 0; k < n; ++k) std::swap(At(Zm, n, k, j), At(Zm, n, k, j + 1));
}

void LambdaWorkspace::Reduce(int n, double* Lm, double* D, double* Zm)
{
    int j = n - 2;
    int k = n - 2;
    while (j >= 0) {
        if (j <= k)
            for (int i = j + 1; i < n; ++i) IntegerGaussStep(n, Lm, Zm, i, j);
        const double lj = At(Lm, n, j + 1, j);
        const double del = D[j] + lj * lj * D[j + 1];
        // The small margin keeps rounding noise from swapping a pair back and forth.
        if (del + 1e-6 < D[j + 1]) {
            Permute(n, Lm, D, j, del, Zm);
            k = j;
            j = n - 2;
        } else {
            --j;
        }
    }
}

void LambdaWorkspace::MatMul(const char* code, int n, int k, int m, double alpha, const double* A, const double* B,
                             double beta, double* C)
{
    const bool aPlain = code[0] == 'N';
    const bool bPlain = code[1] == 'N';
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < k; ++j) {
            double d = 0.0;
            for (int x = 0; x < m; ++x) {
                const double a = aPlain ? At(A, n, i, x) : At(A, m, x, i);
                const double b = bPlain ? At(B, m, x, j) : At(B, k, j, x);
                d += a * b;
            }
            double& c = At(C, n, i, j);
            c = beta == 0.0 ? alpha * d : alpha * d + beta * c;
        }
    }
}

int LambdaWorkspace::Solve(const char* code, const double* A, const double* Y, int n, int m, double* X)
{
    if (!InRegion(n) || !Reserve(n, n)) return -1;
    double* B = work.data();
    Copy(A, B, n * n);
    if (Invert(B, n) != 0) return -1;
    MatMul(code[0] == 'N' ? "NN" : "TN", n, m, n, 1.0, B, Y, 0.0, X);
    return 0;
}

int LambdaWorkspace::Invert(double* A, int n)
{
    if (!InRegion(n) || !Reserve(n, n)) return -1;
    double* B = inverseWork.data();
    Copy(A, B, n * n);
    double sign = 1.0;
    if (LuDecompose(B, n, pivots, &sign) != 0) return -1;
    bool finite = true;
    for (int j = 0; j < n; ++j) {
        double* column = &At(A, n, 0, j);
        for (int i = 0; i < n; ++i) column[i] = i == j ? 1.0 : 0.0;
        LuBackSubstitute(B, n, pivots, column);
        for (int i = 0; i < n; ++i) finite = finite && std::isfinite(column[i]);
    }
    // A pivot that is tiny but not zero can still overflow the inverse; that
    // is a singular matrix too, never a result.
    return finite ? 0 : -1;
}

int LambdaWorkspace::LuDecompose(double* A, int n, int32_t* pivotRows, double* sign)
{
    if (!InRegion(n)) return -1;
    double scale[kMaxAmbiguities];
    *sign = 1.0;
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j) {
            const double v = std::fabs(At(A, n, i, j));
            // A NaN or infinity would slip through the comparisons below and
            // come back as a "successful" decomposition full of NaN.
            if (!std::isfinite(v)) return -1;
            if (v > big) big = v;
        }
        if (!(big > 0.0)) return -1;
        scale[i] = 1.0 / big;
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double s = At(A, n, i, j);
            for (int k = 0; k < i; ++k) s -= At(A, n, i, k) * At(A, n, k, j);
            At(A, n, i, j) = s;
        }
        double big = 0.0;
        int imax = j;
        for (int i = j; i < n; ++i) {
            double s = At(A, n, i, j);
            for (int k = 0; k < j; ++k) s -= At(A, n, i, k) * At(A, n, k, j);
            At(A, n, i, j) = s;
            const double weighted = scale[i] * std::fabs(s);
            if (weighted >= big) {
                big = weighted;
                imax = i;
            }
        }
        if (imax != j) {
            for (int k = 0; k < n; ++k) std::swap(At(A, n, imax, k), At(A, n, j, k));
            *sign = -*sign;
            scale[imax] = scale[j];
        }
        pivotRows[j] = imax;
        if (At(A, n, j, j) == 0.0) return -1;
        if (j < n - 1) {
            const double pivot = At(A, n, j, j);
            for (int i = j + 1; i < n; ++i) At(A, n, i, j) /= pivot;
        }
    }
    return 0;
}

void LambdaWorkspace::LuBackSubstitute(const double* A, int n, const int32_t* pivotRows, double* b)
{
    int ii = -1;
    for (int i = 0; i < n; ++i) {
        const int ip = pivotRows[i];
        double s = b[ip];
        b[ip] = b[i];
        if (ii >= 0) {
            for (int j = ii; j < i; ++j) s -= At(A, n, i, j) * b[j];
        } else if (s != 0.0) {
            ii = i;
        }
        b[i] = s;
    }
    for (int i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int j = i + 1; j < n; ++j) s -= At(A, n, i, j) * b[j];
        b[i] = s / At(A, n, i, i);
    }
}

}  // namespace basalt
