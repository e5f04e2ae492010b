// Cost of the kinematic solver's per-epoch basics: the inverse on caller
// storage at filter sizes, the intake of one rover epoch frame (CRC, checks,
// decode) and the epoch-to-epoch carrier difference.
#include <benchmark/benchmark.h>

#include "RtkEpochRecord.h"
#include "RtkHandle.h"
#include "intake/RawFrame.h"
#include "math/DMatrix.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

void BM_BufferMatrixInvert(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<double> a(static_cast<size_t>(n * n)), inv(a.size());
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            a[static_cast<size_t>(r * n + c)] = u(rng) + (r == c ? n : 0.0);
    kinra::CDMatrix m(a.data(), n, n, false);
    kinra::CDMatrix out(inv.data(), n, n, false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.Invert(out));
        benchmark::DoNotOptimize(inv[0]);
    }
}
BENCHMARK(BM_BufferMatrixInvert)->Arg(6)->Arg(20)->Arg(45);

// A 919 frame of 30 GPS satellites on three carriers.
std::vector<uint8_t> RoverFrame()
{
    std::vector<uint8_t> body(52, 0);
    body[0] = 30;
    body[1] = 0x07;
    for (int s = 0; s < 30; ++s) {
        body.insert(body.end(), {static_cast<uint8_t>(s + 1), 40, 0, 0});
        for (int k = 0; k < 3; ++k) {
            uint8_t block[16] = {1, 45, 0, 3};
            const double code = 2.1e7 + 1000.0 * s + k;
            const uint32_t carrier = 100000000u + static_cast<uint32_t>(s * 1000 + k);
            std::memcpy(block + 4, &code, 8);
            std::memcpy(block + 12, &carrier, 4);
            body.insert(body.end(), block, block + 16);
        }
    }
    std::vector<uint8_t> frame(28 + body.size() + 4, 0);
    frame[0] = 0xAA;
    frame[1] = 0x44;
    frame[2] = 0x12;
    frame[3] = 28;
    const uint16_t id = 919, n = static_cast<uint16_t>(body.size()), format = 128;
    std::memcpy(&frame[4], &id, 2);
    std::memcpy(&frame[8], &n, 2);
    std::memcpy(&frame[26], &format, 2);
    std::memcpy(&frame[28], body.data(), body.size());
    const uint32_t crc = kinra::FrameCrc32(frame.data(), static_cast<int>(28 + body.size()));
    std::memcpy(&frame[28 + body.size()], &crc, 4);
    return frame;
}

void BM_RoverFrameIntake(benchmark::State& state)
{
    void* solver = kinra::RtkCreate();
    const std::vector<uint8_t> frame = RoverFrame();
    char log[1024];
    for (auto _ : state)
        benchmark::DoNotOptimize(kinra::RtkAddMessage(solver, nullptr, frame.data(), static_cast<int>(frame.size()),
                                                      log, sizeof log));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame.size()));
    kinra::RtkRelease(solver);
}
BENCHMARK(BM_RoverFrameIntake);

void BM_DifferenceEpoch(benchmark::State& state)
{
    void* solver = kinra::RtkCreate();
    const std::vector<uint8_t> frame = RoverFrame();
    char log[64];
    kinra::RtkAddMessage(solver, nullptr, frame.data(), static_cast<int>(frame.size()), log, sizeof log);
    tag_RtkEpoch_V3 current = *kinra::RtkGetEpochHandle(solver);
    kinra::RtkEpochRecord kept;
    kept.KeepEpoch(current);
    current.timeOfWeekS += 1.0;
    for (int i = 0; i < current.satCount; ++i)
        current.carrier[0][i] += 500.0;
    kinra::RtkEpochRecord out;
    for (auto _ : state)
        benchmark::DoNotOptimize(kept.MakeDifferenceEpoch(true, 20, 1, current, out));
    kinra::RtkRelease(solver);
}
BENCHMARK(BM_DifferenceEpoch);

}  // namespace
