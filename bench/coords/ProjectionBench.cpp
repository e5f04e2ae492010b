// Conversions per second through the dispatch: geodetic to grid and back,
// per projection type, over a spread of points within the zone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "coords/ProjectionDispatch.h"
#include "core/CoordSys.h"

namespace {

constexpr double kDeg = 3.141592653589793 / 180;

void MakeSystem(int type) {
    InstallProjectionDispatch();
    COORDSYS_PARAM p;
    p.a = p.projectionA = 6378137.0;
    p.f = 1 / 298.257223563;
    p.projectionType = type;
    p.northFlag = p.eastFlag = 1;
    p.utmZone = 50;
    p.centralMeridian = 117 * kDeg;
    p.falseEasting = 500000.0;
    p.scale = type == 2 ? 0.9996 : 1.0;
    SetCoordinateSystem(p);
}

std::vector<BLH> Points() {
    std::vector<BLH> pts;
    for (int i = 0; i < 256; ++i)
        pts.emplace_back((20 + 0.1 * i) * kDeg, (114.2 + 0.02 * i) * kDeg, 50.0);
    return pts;
}

void BM_GeodeticToGrid(benchmark::State& state) {
    MakeSystem(static_cast<int>(state.range(0)));
    const std::vector<BLH> pts = Points();
    size_t i = 0;
    for (auto _ : state) {
        const BLH& p = pts[i++ & 255];
        NEH g;
        g.GeodeticToGrid(p.B, p.L, p.H);
        benchmark::DoNotOptimize(g);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GridToGeodetic(benchmark::State& state) {
    MakeSystem(static_cast<int>(state.range(0)));
    std::vector<NEH> grid;
    for (const BLH& p : Points()) {
        NEH g;
        g.GeodeticToGrid(p.B, p.L, p.H);
        grid.push_back(g);
    }
    size_t i = 0;
    for (auto _ : state) {
        BLH p;
        p.GridToGeodetic(grid[i++ & 255]);
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations());
}

// Types 0 (transverse Mercator series), 2 (UTM) and 14 (Gauss-Krueger).
BENCHMARK(BM_GeodeticToGrid)->Arg(0)->Arg(2)->Arg(14);
BENCHMARK(BM_GridToGeodetic)->Arg(0)->Arg(2)->Arg(14);

}  // namespace
