// The static solve of a whole baseline, end to end from the RINEX files as
// the processing dialog's worker runs it (file scan, single point
// positions, the epoch feed and the library's solution): the GEONET pair
// (one hour at 30 s, GPS L1/L2, 3.3 km) and the simulated 2 km static pair
// (ten minutes at 1 Hz, GPS and Galileo). Each iteration reads the files
// afresh, as the peer does.
//
// Beside the time the counters give, when GNU time is installed, and when
// RTKLIB's rnx2rtkp is installed too, the whole solve in a process of its
// own against the peer on the same pair with the settings of its reference
// runs, alternating (see bench/support/PeerComparison.h): ours_ms, peer_ms
// and time_ratio for the wall time, the cpu_ counters for processor time
// (compare these on a loaded machine) and the peak_ counters for memory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/PeerComparison.h"
#include "model/Vector.h"
#include "obsio/FileGNSS.h"
#include "obsio/ObsFile.h"
#include "processing/BlProcessConfig.h"
#include "processing/LineEphemerides.h"
#include "processing/StaticProcessingRoad.h"
#include "processing/StaticSolverWrapper.h"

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
    LoadLineEphemerides(vector);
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

void Solve(benchmark::State& state, const Pair& pair, const char* benchmarkName) {
    // The process that the comparison starts for our side runs this one
    // benchmark: one solve, then out.
    if (benchpeer::IsOnceRun()) std::_Exit(SolveOnce(pair) > 0 ? 0 : 1);
    const fs::path dir = DataDir() / pair.folder;
    if (!fs::exists(dir / pair.rover)) {
        state.SkipWithError("the test data is missing");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(SolveOnce(pair));

    const char* peer = "/usr/bin/rnx2rtkp";
    if (!benchpeer::CanCompare(peer)) return;
    std::vector<std::string> args{peer, "-p", "3", "-f", "2", "-m", std::to_string(pair.maskDeg), "-sys",
                                  pair.peerSystems, "-r"};
    for (double v : pair.peerBase) args.push_back(std::to_string(v));
    args.insert(args.end(), {"-e", "-t", "-o", "/dev/null", (dir / pair.rover).string(), (dir / pair.base).string()});
    for (const char* nav : pair.nav) args.push_back((dir / nav).string());
    benchpeer::Compare(state, {benchpeer::OnceRunOfThisProgram(benchmarkName)}, {{args, {}}});
}

void BM_StaticSolveGeonet(benchmark::State& state) { Solve(state, kGeonet, "BM_StaticSolveGeonet"); }
void BM_StaticSolveSpirent2km(benchmark::State& state) { Solve(state, kSpirent, "BM_StaticSolveSpirent2km"); }

BENCHMARK(BM_StaticSolveGeonet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StaticSolveSpirent2km)->Unit(benchmark::kMillisecond);

}  // namespace
