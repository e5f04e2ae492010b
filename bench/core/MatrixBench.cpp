// A least-squares solve through normal equations: N = AᵀA, x = N⁻¹Aᵀl, with
// 300 unknowns and 600 observations.
#include <benchmark/benchmark.h>

#include <random>

#include "core/Matrix.h"

namespace {

void BM_NormalEquationSolve(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    MATRIX A(2 * n, n);
    VECTOR l(2 * n);
    for (int i = 0; i < 2 * n; ++i) {
        for (int j = 0; j < n; ++j) A[i][j] = u(rng);
        l[i] = u(rng);
    }
    for (auto _ : state) {
        const MATRIX At = A.Transpose();
        const MATRIX N = At * A;
        const VECTOR x = VECTOR::MultiplyMatrixVector(N.Inverse(), VECTOR::MultiplyMatrixVector(At, l));
        benchmark::DoNotOptimize(x[0]);
    }
}
BENCHMARK(BM_NormalEquationSolve)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_SymmetricInverse(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> u(-1, 1);
    MATRIX A(2 * n, n);
    for (int i = 0; i < 2 * n; ++i)
        for (int j = 0; j < n; ++j) A[i][j] = u(rng);
    const MATRIX N = A.Transpose() * A;
    for (auto _ : state) {
        MATRIX inv = N;
        benchmark::DoNotOptimize(inv.InvertSymmetric());
    }
}
BENCHMARK(BM_SymmetricInverse)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
