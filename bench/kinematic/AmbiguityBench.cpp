// Cost of the ambiguity resolution: the integer search over a correlated
// covariance at the sizes the Kalman filter hands it, and one scalar update
// of the bridge's 63-state float filter.
#include <benchmark/benchmark.h>

#include "ambiguity/FloatAmbFilter.h"
#include "ambiguity/Lambda.h"

#include <memory>
#include <random>
#include <vector>

namespace {

void BM_LambdaSearchBest2(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // Q = A A' + 0.01 I: correlated like double differences against one
    // reference, column order.
    std::vector<double> a(static_cast<size_t>(n * n)), Q(a.size(), 0.0), floats(2 * n);
    for (double& v : a)
        v = 0.2 * u(rng);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = i == j ? 0.01 : 0.0;
            for (int k = 0; k < n; ++k)
                s += a[i + k * n] * a[j + k * n];
            Q[i + j * n] = s;
        }
    std::vector<double> base(n);
    for (double& v : base)
        v = 50.0 * u(rng);
    std::vector<double> cand(2 * n);
    auto lambda = std::make_unique<kinra::CLambda>();
    kinra::AmbSearchResult result;
    for (auto _ : state) {
        std::copy(base.begin(), base.end(), floats.begin());
        benchmark::DoNotOptimize(lambda->SearchBest2(cand.data(), n, floats.data(), Q.data(), result));
    }
}
BENCHMARK(BM_LambdaSearchBest2)->Arg(8)->Arg(20)->Arg(40);

void BM_FloatFilterCarrierUpdate(benchmark::State& state)
{
    auto f = std::make_unique<kinra::CFloatAmbFilter>();
    f->Restart(0, kinra::CFloatAmbFilter::kStates);
    for (int i = 0; i < kinra::CFloatAmbFilter::kStates; ++i)
        f->SetCovariance(i, i, 1.0);
    const int index[5] = {0, 1, 2, 7, 3};
    const double h[5] = {0.3, -0.5, 0.8, 0.19, -0.19};
    for (auto _ : state) {
        f->Update(5, index, h, 0.01, 0.0008);
        benchmark::DoNotOptimize(f->GetDelta(0));
    }
}
BENCHMARK(BM_FloatFilterCarrierUpdate);

}  // namespace
