// ECEF to geodetic conversion speed over a spread of heights.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/Coordinates.h"

namespace {

std::vector<XYZ> SpreadOfPoints() {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> lat(-1.5, 1.5), lon(-3.1, 3.1), h(-1000, 40e6);
    std::vector<XYZ> points(4096);
    for (XYZ& p : points) p.FromBLH(BLH(lat(rng), lon(rng), h(rng)));
    return points;
}

void BM_XyzToBlh(benchmark::State& state) {
    const std::vector<XYZ> points = SpreadOfPoints();
    size_t i = 0;
    for (auto _ : state) {
        const BLH g(points[i++ & 4095]);
        benchmark::DoNotOptimize(g);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_XyzToBlh);

void BM_BlhToXyz(benchmark::State& state) {
    const std::vector<XYZ> points = SpreadOfPoints();
    std::vector<BLH> geodetic;
    for (const XYZ& p : points) geodetic.emplace_back(p);
    size_t i = 0;
    for (auto _ : state) {
        XYZ p;
        benchmark::DoNotOptimize(p.FromBLH(geodetic[i++ & 4095]));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_BlhToXyz);

}  // namespace
