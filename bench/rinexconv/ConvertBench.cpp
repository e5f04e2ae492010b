// Throughput of the raw conversion: megabytes of receiver input converted to
// RINEX per second (both passes, observation and navigation files written).
//
// Notes for comparison: RTKLIB's convbin on the same file
//   convbin -r nov -v 3.04 -o /tmp/x.obs oemv_200911218.gps
// is the peer to watch; run both on the same machine and compare the ratio
// rather than absolute numbers. First measurement: gavlab_test2_rcvr1.dat
// (463 kB, 436 epochs) 44 ms here against 53 ms for the whole convbin run.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "Obsmill.h"
#include "platform/testing/TestData.h"

namespace {

void ConvertRawFile(benchmark::State& state, const char* relative, int versionCode) {
    const std::filesystem::path input = vtest::TestDataFile(relative);
    if (!std::filesystem::exists(input)) {
        state.SkipWithError(("test data not found: " + input.string()).c_str());
        return;
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "obsmill-bench";
    std::filesystem::create_directories(dir);
    const auto bytes = std::filesystem::file_size(input);
    CObsmill mill;
    mill.SetRawVrxFilePath(input.string());
    mill.SetRinexOutPath(dir.string());
    mill.SetRinexVersion(versionCode);
    for (auto _ : state) benchmark::DoNotOptimize(mill.BeginConvert(nullptr, 1));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    std::filesystem::remove_all(dir);
}

void BM_ConvertOemvRinex302(benchmark::State& s) { ConvertRawFile(s, "novatel/oemv_200911218.gps", 3); }
void BM_ConvertOemvRinex211(benchmark::State& s) { ConvertRawFile(s, "novatel/oemv_200911218.gps", 1); }
void BM_ConvertGavlabRinex302(benchmark::State& s) { ConvertRawFile(s, "novatel/gavlab_test2_rcvr1.dat", 3); }

}  // namespace

BENCHMARK(BM_ConvertOemvRinex302)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertOemvRinex211)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertGavlabRinex302)->Unit(benchmark::kMillisecond);
