// The kinematic project road end to end, as a surveyor takes it: a new
// project, the simulated static base imported, the simulated dynamic rover
// imported as kinematic (ten minutes at 1 Hz, GPS and Galileo), the
// navigation files attached through the ephemeris question, the kinematic
// processing command, the project saved, closed and opened again.
//
// With GNU time and RTKLIB's rnx2rtkp installed, the road in a process of
// its own against the peer's kinematic solve of the same pair with the
// settings of its reference run, alternating (see
// bench/support/PeerComparison.h): ours_ms, peer_ms and time_ratio for the
// wall time, the cpu_ counters for processor time (compare these on a
// loaded machine) and the peak_ counters for memory.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/PeerComparison.h"
#include "coords/ProjectionDispatch.h"
#include "document/VestrelDoc.h"
#include "document/tests/SimulatorImportSupport.h"
#include "model/Baseline.h"
#include "processing/BlProcessConfig.h"

namespace {

namespace fs = std::filesystem;

fs::path SpirentDir() {
    const char* env = std::getenv("VESTREL_TEST_DATA");
    const fs::path data = env && *env ? fs::path(env) : fs::path(VESTREL_TEST_DATA_DIR);
    return data / "kinematic/spirent_sim_noatmo_2023";
}

// A folder of its own for the project and the user's settings.
fs::path ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "vestrel-road-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return {};
    const fs::path dir = pattern;
    setenv("VESTREL_CONFIG_DIR", (dir / "config").c_str(), 1);
    setenv("VESTREL_DATA_DIR", (dir / "data").c_str(), 1);
    return dir;
}

// The whole road once; the epoch records of the reopened baseline, 0 when
// a step failed.
int RunRoad(const fs::path& folder) {
    const fs::path data = SpirentDir();
    const fs::path path = folder / "road.vtj";
    fs::remove(path);
    doctest::SilentProgress progress;
    doctest::NavigationAnswer listener;
    listener.nav = {(data / "RINEX_GN_Spirent.23N").string(), (data / "RINEX_EN_Spirent.23L").string()};
    {
        CVestrelDoc doc;
        doc.SetListener(&listener);
        if (!doc.OnOpenDocument(path.string(), true)) return 0;
        doc.GetBlProcessConfig()->minDurationMin = 1;
        doc.GetBlProcessConfig()->sampleIntervalMs = 1000;
        doc.SetImportFiles({(data / "Base-static_MO_Spirent.obs").string()});
        doc.StartImport(kImportRinex, false, &progress);
        if (!doc.WaitForImport()) return 0;
        doc.SetImportFiles({(data / "Rover-dynamic_MO_Spirent.obs").string()});
        doc.StartImport(kImportRinex, true, &progress);
        if (!doc.WaitForImport() || doc.GetBaselineCount() != 1) return 0;
        doc.EditEphemerisFiles(doc.GetObsFile(0));
        doc.OnProcessKinematic();
        if (!doc.OnSaveDocument(path.string())) return 0;
        doc.OnCloseDocument();
    }
    CVestrelDoc reopened;
    if (!reopened.OnOpenDocument(path.string()) || reopened.GetBaselineCount() != 1) return 0;
    const auto* baseline = dynamic_cast<const CBaseline*>(reopened.GetBaseline(0));
    const int records = baseline ? baseline->GetRecordCount() : 0;
    reopened.OnCloseDocument();
    return records;
}

void BM_KinematicProjectRoad(benchmark::State& state) {
    if (!fs::exists(SpirentDir() / "Rover-dynamic_MO_Spirent.obs")) {
        state.SkipWithError("the simulated kinematic set of the test data is missing");
        return;
    }
    const fs::path folder = ScratchFolder();
    if (folder.empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    // The program installs the projections at start-up.
    InstallProjectionDispatch();
    // The process that the comparison starts for our side: one road, then out.
    if (benchpeer::IsOnceRun()) {
        const int records = RunRoad(folder);
        fs::remove_all(folder);
        std::_Exit(records > 0 ? 0 : 1);
    }
    int records = 0;
    for (auto _ : state) records = RunRoad(folder);
    state.counters["epochs"] = records;
    if (records == 0) state.SkipWithError("the road failed");

    const char* peer = "/usr/bin/rnx2rtkp";
    const fs::path data = SpirentDir();
    if (records > 0 && benchpeer::CanCompare(peer)) {
        const std::vector<std::string> args{peer,
                                            "-p", "2", "-f", "2", "-m", "10", "-sys", "G,E", "-e", "-t", "-r",
                                            "4157177.06580187", "671230.476590636", "4774767.03105544",
                                            "-o", "/dev/null",
                                            (data / "Rover-dynamic_MO_Spirent.obs").string(),
                                            (data / "Base-static_MO_Spirent.obs").string(),
                                            (data / "RINEX_GN_Spirent.23N").string(),
                                            (data / "RINEX_EN_Spirent.23L").string()};
        benchpeer::Compare(state, {benchpeer::OnceRunOfThisProgram("BM_KinematicProjectRoad")}, {{args, {}}});
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_KinematicProjectRoad)->Unit(benchmark::kMillisecond);

}  // namespace
