// The kinematic solve of a whole baseline, in epochs per second: the
// simulated Spirent pair (ten minutes at 1 Hz, GPS and Galileo) solved
// through the baseline's solve and the kinematic driver, as the processing
// dialog's worker runs it (single point positions, message framing, the
// library's intake and epoch step, the trajectory records).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "model/Baseline.h"
#include "obsio/FileGNSS.h"
#include "obsio/ObsFile.h"
#include "processing/BlProcessConfig.h"
#include "processing/LineEphemerides.h"
#include "processing/ProcessingRoad.h"
#include "processing/StaticSolverWrapper.h"

namespace {

std::filesystem::path SpirentDir() {
    const char* env = std::getenv("VESTREL_TEST_DATA");
    const std::filesystem::path data = env && *env ? env : VESTREL_TEST_DATA_DIR;
    return data / "kinematic/spirent_sim_noatmo_2023";
}

bool Open(CObsFile& file, const char* name) {
    const int status = file.OpenFile((SpirentDir() / name).string(), kReaderRinex, false);
    if (status != kHeaderPositionKnown && status != kHeaderNeedsPosition) return false;
    file.AddNavigationFile((SpirentDir() / "RINEX_GN_Spirent.23N").string());
    file.AddNavigationFile((SpirentDir() / "RINEX_EN_Spirent.23L").string());
    file.ScanEpochs();
    return true;
}

void BM_KinematicSolveSpirent(benchmark::State& state) {
    CObsFile base, rover;
    if (!Open(base, "Base-static_MO_Spirent.obs") || !Open(rover, "Rover-dynamic_MO_Spirent.obs")) {
        state.SkipWithError("the Spirent test data is missing");
        return;
    }
    CBlProcessConfig settings;
    settings.sampleIntervalMs = 1000;
    settings.elevationMaskDeg = 10;
    settings.systemMask = kSystemBitGps | kSystemBitGalileo;
    CStaticSolverWrapper solver;
    ProcessingRoad road(settings, solver);
    CBaseline baseline;
    if (!baseline.Attach(&base, &rover, 0, 100, nullptr)) {
        state.SkipWithError("the pair does not form a baseline");
        return;
    }
    LoadLineEphemerides(baseline);
    auto info = std::make_unique<tagSOLVEINFO>();
    int64_t epochs = 0;
    for (auto _ : state) {
        std::memset(info.get(), 0, sizeof *info);
        baseline.Solve(&road, nullptr, info.get());
        epochs += baseline.GetRecordCount();
    }
    state.counters["epochs/s"] = benchmark::Counter(static_cast<double>(epochs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KinematicSolveSpirent)->Unit(benchmark::kMillisecond);

}  // namespace
