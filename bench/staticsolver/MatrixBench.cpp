// Cost of the solver's Gauss-Jordan inverse at the sizes of its normal
// equations (a few coordinates plus up to a few dozen ambiguities).
#include <benchmark/benchmark.h>

#include <random>

#include "staticsolver/Matrix.h"

namespace {

void BM_MatrixInverse(benchmark::State& state)
{
    const int n = int(state.range(0));
    basalt::MATRIX a(n, n);
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) a[r][c] = u(rng) + (r == c ? n : 0.0);
    basalt::MATRIX out;
    for (auto _ : state) {
        a.Inverse(out);
        benchmark::DoNotOptimize(out[0][0]);
    }
}
BENCHMARK(BM_MatrixInverse)->Arg(4)->Arg(16)->Arg(64);

}  // namespace
