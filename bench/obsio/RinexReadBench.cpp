// RINEX observation reading speed: lines and bytes per second through the
// reader's epoch walk, with plain line reading of the same file as a base.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "obsio/FileRinex.h"
#include "platform/testing/TestData.h"

namespace {

struct FileSize {
    int64_t lines = 0;
    int64_t bytes = 0;
};

FileSize Measure(const std::filesystem::path& path) {
    FileSize s;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        ++s.lines;
        s.bytes += static_cast<int64_t>(line.size()) + 1;
    }
    return s;
}

void SetRates(benchmark::State& state, const FileSize& size) {
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(size.lines), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(state.iterations() * size.bytes);
}

void BM_RinexEpochWalk(benchmark::State& state, const char* file) {
    const std::filesystem::path path = vtest::TestDataFile(file);
    const FileSize size = Measure(path);
    std::unique_ptr<CFileRinex> reader(CreateRinexReader(path.string()));
    if (!reader || size.lines == 0) {
        state.SkipWithError("test data not found");
        return;
    }
    CEpoch epoch;
    for (auto _ : state) {
        int epochs = 0;
        for (bool ok = reader->ReadFirstEpoch(300, &epoch); ok; ok = reader->ReadNextEpoch(&epoch)) ++epochs;
        benchmark::DoNotOptimize(epochs);
    }
    SetRates(state, size);
}

void BM_PlainLineReading(benchmark::State& state, const char* file) {
    const std::filesystem::path path = vtest::TestDataFile(file);
    const FileSize size = Measure(path);
    if (size.lines == 0) {
        state.SkipWithError("test data not found");
        return;
    }
    for (auto _ : state) {
        CRinexLineFile in(path);
        std::string line;
        int64_t n = 0;
        while (in.ReadLine(line)) ++n;
        benchmark::DoNotOptimize(n);
    }
    SetRates(state, size);
}

BENCHMARK_CAPTURE(BM_RinexEpochWalk, rinex2_delf, "rinex/v2/delf0010.21o");
BENCHMARK_CAPTURE(BM_RinexEpochWalk, rinex3_pdel, "rinex/v3/pdel0010.21o");
BENCHMARK_CAPTURE(BM_PlainLineReading, rinex2_delf, "rinex/v2/delf0010.21o");
BENCHMARK_CAPTURE(BM_PlainLineReading, rinex3_pdel, "rinex/v3/pdel0010.21o");

}  // namespace
