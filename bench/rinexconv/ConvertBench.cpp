// Throughput of the raw conversion: megabytes of receiver input converted to
// RINEX per second (both passes, observation and navigation files written).
//
// BM_ConvertNovatelLogs compares with RTKLIB's convbin: the shared NovAtel
// logs as its reference runs convert them (oemv_200911218.gps to RINEX 3
// and to RINEX 2.11, gavlab_test2_rcvr1.dat to RINEX 2.11), each a run of
// our converter program obsforge against a run of convbin, alternating
// (see bench/support/PeerComparison.h): ours_ms, peer_ms and time_ratio for
// the wall time of the three runs, the cpu_ counters for processor time
// (compare these on a loaded machine), the peak_ counters for memory.
// Both write into a scratch folder below the temporary folder (TMPDIR), so
// the figures are for the disk that folder lies on; neither flushes its
// outputs to the disk (obsforge writes each aside and renames it into place).
#include <stdlib.h>
#include <sys/vfs.h>

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Obsmill.h"
#include "bench/support/PeerComparison.h"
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

namespace fs = std::filesystem;

// The three conversions: input, our version index, convbin's options.
struct NovatelRun {
    const char* file;
    const char* ourVersion;
    std::vector<std::string> peerOptions;
};

const std::vector<NovatelRun>& NovatelRuns() {
    static const std::vector<NovatelRun> runs{
        {"oemv_200911218.gps", "5", {"-v", "3.04", "-od", "-os"}},
        {"oemv_200911218.gps", "1", {"-v", "2.11", "-od", "-os"}},
        {"gavlab_test2_rcvr1.dat", "1", {"-v", "2.11"}},
    };
    return runs;
}

fs::path g_scratch;  // the inputs' copies and every output

// Whether the outputs go to memory rather than to a disk, which the figures
// depend on.
bool OnTmpfs(const fs::path& folder) {
    constexpr long kTmpfsMagic = 0x01021994;  // linux/magic.h
    struct statfs info {};
    return statfs(folder.c_str(), &info) == 0 && long(info.f_type) == kTmpfsMagic;
}

// Each run starts from the inputs alone: obsforge writes beside its input.
void ClearOutputs() {
    for (const auto& entry : fs::directory_iterator(g_scratch))
        if (entry.path().filename().string().rfind("in-", 0) != 0) fs::remove_all(entry.path());
}

void BM_ConvertNovatelLogs(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "obsmill-peer-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("no scratch folder");
        return;
    }
    g_scratch = pattern;
    std::vector<benchpeer::Command> ours, peer;
    int k = 0;
    for (const NovatelRun& run : NovatelRuns()) {
        const fs::path input = vtest::TestDataFile(fs::path("novatel") / run.file);
        if (!fs::exists(input)) {
            state.SkipWithError(("test data not found: " + input.string()).c_str());
            fs::remove_all(g_scratch);
            return;
        }
        const fs::path copy = g_scratch / ("in-" + std::to_string(k) + "-" + run.file);
        fs::copy_file(input, copy, fs::copy_options::overwrite_existing);
        ours.push_back({{VESTREL_OBSFORGE, "--filename", copy.string(), "--VER", run.ourVersion, "--A", "1",
                         "--Interval", "0", "--SEPNAV", "1", "--FileTYPE", "2"},
                        {}});
        std::vector<std::string> args{"/usr/bin/convbin", "-r", "nov"};
        args.insert(args.end(), run.peerOptions.begin(), run.peerOptions.end());
        const std::string out = (g_scratch / ("peer-" + std::to_string(k))).string();
        args.insert(args.end(), {"-o", out + ".obs", "-n", out + ".nav", "-g", out + ".gnav", copy.string()});
        peer.push_back({args, {}});
        ++k;
    }
    for (auto _ : state) {
        ClearOutputs();
        benchpeer::RunCost cost;
        if (!benchpeer::Measure(ours, cost)) {
            state.SkipWithError("obsforge failed");
            break;
        }
    }
    if (benchpeer::CanCompare("/usr/bin/convbin")) benchpeer::Compare(state, ours, peer, ClearOutputs);
    state.SetLabel("outputs in " + g_scratch.parent_path().string() + (OnTmpfs(g_scratch) ? " (tmpfs)" : " (disk)"));
    fs::remove_all(g_scratch);
}

}  // namespace

BENCHMARK(BM_ConvertNovatelLogs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertOemvRinex302)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertOemvRinex211)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertGavlabRinex302)->Unit(benchmark::kMillisecond);
