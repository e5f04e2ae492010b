// Single point positions per second: one GPS epoch of ten satellites with
// dual-frequency code, solved again and again from broadcast orbits.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "staticsolver/Geodesy.h"
#include "staticsolver/XVectorSolve.h"

namespace {

using basalt::XVectorSolve;

constexpr double kEpoch = 352800.0;
constexpr double kReceiverClock = 1e-4;   // s

// Ten satellites on near-circular GPS orbits in six planes.
tag_ServerEphemeris Ephemeris(int prn)
{
    tag_ServerEphemeris e;
    std::memset(&e, 0, sizeof e);
    e.valid = 1;
    e.satIndex = uint8_t(prn);
    e.week = 1590;
    e.toe = e.toc = kEpoch;
    e.sqrtA = 5153.6;
    e.eccentricity = 0.005;
    e.i0 = 0.96;
    e.omega0 = (prn % 6) * 1.0472;
    e.m0 = prn * 0.9;
    e.omegaDot = -8e-9;
    return e;
}

std::unique_ptr<XVectorSolve> Solver(tag_StaticEpoch& epoch)
{
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    std::unique_ptr<XVectorSolve> solver(XVectorSolve::Create(*info, nullptr));
    std::memset(&epoch, 0, sizeof epoch);
    const basalt::Xyz receiver = basalt::BlhToXyz({0.6, 2.4, 50.0});
    epoch.secondOfWeek = kEpoch;
    epoch.approxXyzM[0] = receiver.x + 30.0;
    epoch.approxXyzM[1] = receiver.y - 20.0;
    epoch.approxXyzM[2] = receiver.z + 10.0;
    int n = 0;
    for (int prn = 1; prn <= 32 && n < 10; ++prn) {
        solver->AddBroadcastEphemeris(Ephemeris(prn));
        const basalt::TransmitResult s =
            solver->orbit.SatPosAtTransmit(prn, true, kEpoch, receiver, solver->SqrtGm(), 18.0);
        if (!s.ok) continue;
        const basalt::Neu v = basalt::ToEnu(receiver, basalt::Minus(s.position, receiver));
        if (std::atan2(v.u, std::hypot(v.n, v.e)) < 0.2) continue;   // below the horizon
        epoch.satIndex[n] = uint16_t(prn);
        const double code = s.range - s.clock + kReceiverClock * basalt::kSpeedOfLight;
        epoch.codeM[0][n] = code + 3.0;
        epoch.codeM[1][n] = code + 4.9;
        ++n;
    }
    epoch.satCount = n;
    return solver;
}

void BM_SinglePosition(benchmark::State& state)
{
    tag_StaticEpoch epoch;
    auto solver = Solver(epoch);
    tag_SinglePosition out;
    int solved = 0;
    for (auto _ : state) {
        tag_StaticEpoch work = epoch;
        solved += solver->SinglePosition(work, out) == 1;
        benchmark::DoNotOptimize(out.xyzM[0]);
    }
    state.counters["satellites"] = epoch.satCount;
    state.counters["solved"] = double(solved) / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SinglePosition);

}  // namespace
