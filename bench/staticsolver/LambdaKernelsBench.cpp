// Cost of the ambiguity-search kernels at search sizes up to the largest the
// workspace holds (300 ambiguities): factorisation plus decorrelation, and
// the LU-based inverse used by the back-transformation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "staticsolver/LambdaWorkspace.h"
#include "staticsolver/SearchHelpers.h"

namespace {

// Correlated symmetric positive definite, like float ambiguities of a short session.
std::vector<double> Covariance(int n)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> g(size_t(n) * 3);
    for (double& v : g) v = u(rng);
    std::vector<double> q(size_t(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            double s = i == j ? 0.01 : 0.0;
            for (int k = 0; k < 3; ++k) s += 50.0 * g[size_t(i * 3 + k)] * g[size_t(j * 3 + k)];
            q[size_t(i + j * n)] = s;
        }
    return q;
}

void BM_FactorAndReduce(benchmark::State& state)
{
    const int n = int(state.range(0));
    auto ws = std::make_unique<basalt::LambdaWorkspace>();
    const std::vector<double> q = Covariance(n);
    std::vector<double> d(static_cast<size_t>(n));
    std::vector<double> l(q.size());
    std::vector<double> z(q.size());
    for (auto _ : state) {
        std::fill(l.begin(), l.end(), 0.0);
        basalt::SetIdentity(z.data(), n);
        ws->FactorLtDL(n, q.data(), l.data(), d.data());
        basalt::LambdaWorkspace::Reduce(n, l.data(), d.data(), z.data());
        benchmark::DoNotOptimize(z[0]);
    }
}
BENCHMARK(BM_FactorAndReduce)->Arg(12)->Arg(40)->Arg(100)->Arg(300);

void BM_Invert(benchmark::State& state)
{
    const int n = int(state.range(0));
    auto ws = std::make_unique<basalt::LambdaWorkspace>();
    const std::vector<double> q = Covariance(n);
    std::vector<double> a(q.size());
    for (auto _ : state) {
        a = q;
        ws->Invert(a.data(), n);
        benchmark::DoNotOptimize(a[0]);
    }
}
BENCHMARK(BM_Invert)->Arg(12)->Arg(40)->Arg(100)->Arg(300);

}  // namespace
