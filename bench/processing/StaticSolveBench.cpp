// The static solve of a whole baseline, end to end from the RINEX files as
// the processing dialog's worker runs it (file scan, single point
// positions, the epoch feed and the library's solution): the GEONET pair
// (one hour at 30 s, GPS L1/L2, 3.3 km) and the simulated 2 km static pair
// (ten minutes at 1 Hz, GPS and Galileo). Each iteration reads the files
// afresh, as the peer does.
//
// Beside the time the counters give, when GNU time is installed, the peak
// memory of one solve in a process of its own (`peak_MB`) and, when RTKLIB's
// rnx2rtkp is installed too, the peer's wall time and peak memory on the
// same pair with the settings of its reference runs (`peer_ms` wall and
// `peer_cpu_ms` processor time, the best of five runs, and `peer_peak_MB`).
// On a loaded machine compare the processor times.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/Vector.h"
#include "obsio/FileGNSS.h"
#include "obsio/ObsFile.h"
#include "processing/BlProcessConfig.h"
#include "processing/StaticProcessingRoad.h"
#include "processing/StaticSolverWrapper.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path DataDir() {
    const char* env = std::getenv("VESTREL_TEST_DATA");
    return env && *env ? fs::path(env) : fs::path(VESTREL_TEST_DATA_DIR);
}

struct Pair {
    const char* folder;
    const char* base;
    const char* rover;
    std::vector<const char*> nav;
    int sampleMs;
    int maskDeg;
    uint32_t systems;
    const char* peerSystems;
    double peerBase[3];
};

const Pair kGeonet{"static/geonet_0759_3040_2005",
                   "30400920.05o",
                   "07590920.05o",
                   {"30400920.05n", "07590920.05n"},
                   30000,
                   15,
                   kSystemBitGps,
                   "G",
                   {-3978241.958, 3382840.234, 3649900.853}};
const Pair kSpirent{"kinematic/spirent_sim_noatmo_2023",
                    "Base-static_MO_Spirent.obs",
                    "Rover-static-2km-east_MO_Spirent.obs",
                    {"RINEX_GN_Spirent.23N", "RINEX_EN_Spirent.23L"},
                    1000,
                    10,
                    kSystemBitGps | kSystemBitGalileo,
                    "G,E",
                    {4157177.06580187, 671230.476590636, 4774767.03105544}};

bool Open(CObsFile& file, const Pair& pair, const char* name) {
    const fs::path dir = DataDir() / pair.folder;
    const int status = file.OpenFile((dir / name).string(), kReaderRinex, false);
    if (status != kHeaderPositionKnown && status != kHeaderNeedsPosition) return false;
    for (const char* nav : pair.nav) file.AddNavigationFile((dir / nav).string());
    file.ScanEpochs();
    return true;
}

// One whole solve; the solution type of the row it leaves (0 for none).
int SolveOnce(const Pair& pair) {
    CObsFile base, rover;
    if (!Open(base, pair, pair.base) || !Open(rover, pair, pair.rover)) return 0;
    CVector vector;
    if (!vector.Attach(&base, &rover, 0, 100, nullptr)) return 0;
    CBlProcessConfig settings;
    settings.sampleIntervalMs = pair.sampleMs;
    settings.elevationMaskDeg = pair.maskDeg;
    settings.systemMask = pair.systems;
    settings.strategy = kStrategyAutomatic;
    CStaticSolverWrapper solver;
    StaticProcessingRoad road(settings, solver);
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    info->leapSeconds = 18;
    vector.Solve(&road, nullptr, info.get());
    int type = -1;
    VectorSolution s;
    return vector.GetResultRowEx(type, s) ? type : 0;
}

// A program's wall and processor time (ms) and peak resident memory (MB), run under GNU
// time: a process spawned straight from this one would carry this one's
// peak memory through its exec. False when it could not be run or did not
// exit with 0.
bool Measure(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, double& ms,
             double& cpuMs, double& peakMb) {
    // Only the pipe's write end reaches the child, as its descriptor 3.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    std::vector<std::string> all{"/usr/bin/time", "-f", "%M %U %S", "-o", "/dev/fd/3"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText(extraEnv);
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
    close(fds[0]);
    if (spawned != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    double kb = 0.0, user = 0.0, system = 0.0;
    if (std::sscanf(out.c_str(), "%lf %lf %lf", &kb, &user, &system) != 3) return false;
    peakMb = kb / 1024.0;
    cpuMs = (user + system) * 1000.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && peakMb > 0.0;
}

constexpr const char* kOnceVariable = "VESTREL_BENCH_STATIC_SOLVE_ONCE";

void Solve(benchmark::State& state, const Pair& pair, const char* benchmarkName) {
    // The process that Measure starts for our peak memory runs this one
    // benchmark: one solve, then out.
    if (const char* once = std::getenv(kOnceVariable); once && *once)
        std::_Exit(SolveOnce(pair) > 0 ? 0 : 1);
    const fs::path dir = DataDir() / pair.folder;
    if (!fs::exists(dir / pair.rover)) {
        state.SkipWithError("the test data is missing");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(SolveOnce(pair));

    double ms = 0.0, cpu = 0.0, peak = 0.0;
    const std::string filter = std::string("--benchmark_filter=^") + benchmarkName + "$";
    if (access("/usr/bin/time", X_OK) == 0 &&
        Measure({fs::read_symlink("/proc/self/exe").string(), filter}, {std::string(kOnceVariable) + "=1"}, ms, cpu, peak))
        state.counters["peak_MB"] = peak;
    const char* peer = "/usr/bin/rnx2rtkp";
    if (access("/usr/bin/time", X_OK) != 0 || access(peer, X_OK) != 0) return;
    std::vector<std::string> args{peer, "-p", "3", "-f", "2", "-m", std::to_string(pair.maskDeg), "-sys",
                                  pair.peerSystems, "-r"};
    for (double v : pair.peerBase) args.push_back(std::to_string(v));
    args.insert(args.end(), {"-e", "-t", "-o", "/dev/null", (dir / pair.rover).string(), (dir / pair.base).string()});
    for (const char* nav : pair.nav) args.push_back((dir / nav).string());
    // The best of five runs: the peer's time is as short as it gets.
    double best = 0.0, bestCpu = 0.0, bestPeak = 0.0;
    for (int i = 0; i < 5; ++i) {
        if (!Measure(args, {}, ms, cpu, peak)) return;
        if (i == 0 || ms < best) best = ms;
        if (i == 0 || cpu < bestCpu) bestCpu = cpu;
        bestPeak = std::max(bestPeak, peak);
    }
    state.counters["peer_ms"] = best;
    state.counters["peer_cpu_ms"] = bestCpu;
    state.counters["peer_peak_MB"] = bestPeak;
}

void BM_StaticSolveGeonet(benchmark::State& state) { Solve(state, kGeonet, "BM_StaticSolveGeonet"); }
void BM_StaticSolveSpirent2km(benchmark::State& state) { Solve(state, kSpirent, "BM_StaticSolveSpirent2km"); }

BENCHMARK(BM_StaticSolveGeonet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StaticSolveSpirent2km)->Unit(benchmark::kMillisecond);

}  // namespace
