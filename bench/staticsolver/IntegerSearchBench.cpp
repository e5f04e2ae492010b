// Cost of a whole integer search (factorisation, decorrelation, search and
// back-transformation) at the sizes of real baselines, with and without the
// hundred GLONASS bias trials.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "staticsolver/LambdaWorkspace.h"

namespace {

// Correlated and well conditioned, a few hundredths of a cycle, with float
// values near whole numbers.
struct Problem {
    std::vector<double> q, a;
    std::vector<int> factors;
};

Problem MakeProblem(int n)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> g(size_t(n) * n);
    for (double& v : g) v = u(rng);
    Problem p;
    p.q.assign(size_t(n) * n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            double s = i == j ? n / 3.0 : 0.0;
            for (int k = 0; k < n; ++k) s += g[size_t(i * n + k)] * g[size_t(j * n + k)];
            p.q[size_t(i + j * n)] = 2e-3 / n * s;
        }
    for (int i = 0; i < n; ++i) {
        p.a.push_back(100.0 * i + 0.03 * u(rng));
        p.factors.push_back(i % 4 == 0 ? (i % 7) - 3 : 0);
    }
    return p;
}

void BM_Lambda(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool trials = state.range(1) != 0;
    auto ws = std::make_unique<basalt::LambdaWorkspace>();
    const Problem p = MakeProblem(n);
    std::vector<double> f(size_t(2 * n));
    for (auto _ : state) {
        basalt::AmbiguitySearchResult result;
        benchmark::DoNotOptimize(ws->Lambda(trials, n, 2, p.a.data(), p.factors.data(), p.q.data(), f.data(), &result));
        benchmark::DoNotOptimize(f[0]);
    }
}
BENCHMARK(BM_Lambda)->Args({12, 0})->Args({40, 0})->Args({100, 0})->Args({12, 1})->Args({40, 1});

}  // namespace
