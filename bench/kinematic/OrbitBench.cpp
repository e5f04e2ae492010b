// Cost of the orbit tables: building a Kepler or GLONASS table when an
// ephemeris arrives, and one satellite position with its signal travel time
// from a built table (the per-epoch cost).
#include <benchmark/benchmark.h>

#include "RtkContext.h"
#include "RtkHandle.h"

#include <cstring>
#include <memory>

namespace {

struct ContextDeleter {
    void operator()(void* h) const { kinra::RtkRelease(h); }
};
using Solver = std::unique_ptr<void, ContextDeleter>;

kinra::BroadcastEphemeris Record(double toe)
{
    kinra::BroadcastEphemeris e;
    std::memset(&e, 0, sizeof e);
    e.valid = 1;
    e.satIndex = 7;
    e.toe = e.toc = toe;
    e.eccentricity = 0.01;
    e.sqrtA = 5153.6;
    e.i0 = 0.96;
    e.m0 = 0.5;
    return e;
}

void BM_KeplerTable(benchmark::State& state)
{
    Solver s(kinra::RtkCreate());
    kinra::CRtkContext& ctx = *kinra::CRtkContext::FromHandle(s.get());
    double toe = 7200.0;
    for (auto _ : state) {
        toe = toe > 590000.0 ? 7200.0 : toe + 3600.0;   // a new reference time each round
        const kinra::BroadcastEphemeris e = Record(toe);
        benchmark::DoNotOptimize(ctx.AddEphemeris(reinterpret_cast<const uint8_t*>(&e)));
    }
}
BENCHMARK(BM_KeplerTable);

void BM_GlonassTable(benchmark::State& state)
{
    kinra::GloWorkRecord w;
    w.eph.satNumber = 45;
    w.eph.tb = 14400;
    w.eph.ephTime = 349215;
    w.eph.position[0] = 10697116.0;
    w.eph.position[1] = 21058906.0;
    w.eph.position[2] = 8451570.0;
    w.eph.velocity[0] = 1143.7;
    w.eph.velocity[1] = -1567.6;
    w.eph.velocity[2] = 2430.2;
    kinra::EphemerisSlot slot;
    for (auto _ : state) {
        slot.Clear();
        benchmark::DoNotOptimize(w.BuildOrbitTable(&slot, 15));
    }
}
BENCHMARK(BM_GlonassTable);

void BM_SatPositionFromTable(benchmark::State& state)
{
    Solver s(kinra::RtkCreate());
    kinra::CRtkContext& ctx = *kinra::CRtkContext::FromHandle(s.get());
    const kinra::BroadcastEphemeris e = Record(352800.0);
    ctx.AddEphemeris(reinterpret_cast<const uint8_t*>(&e));
    const kinra::Vec3 receiver{4075580.0, 931854.0, 4801568.0};
    double t = 352800.0;
    for (auto _ : state) {
        t += 0.1;
        kinra::Vec3 direction;
        double range = 0.0;
        benchmark::DoNotOptimize(ctx.GetEphemerisStore().ComputeSatPosition(7, receiver, t, 0.0, direction, range));
        benchmark::DoNotOptimize(range);
        if (t > 356000.0)
            t = 352800.0;
    }
}
BENCHMARK(BM_SatPositionFromTable);

}  // namespace
