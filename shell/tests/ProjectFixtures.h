// Projects for program tests, each saved in a folder of its own inside the
// test's: the GEONET static pair, and the simulator's kinematic set.
#pragma once

#include "document/DocumentListener.h"
#include "document/tests/DocumentTestSupport.h"
#include "document/tests/SimulatorImportSupport.h"
#include "model/Baseline.h"
#include "platform/testing/TestData.h"

#include <filesystem>
#include <string>
#include <vector>

namespace progtest {

namespace fs = std::filesystem;

// The GEONET pair saved as `name`.vtj in the folder `name`; empty when the
// shared data lack the pair.
inline fs::path MakePairProject(const fs::path& dir, const std::string& name) {
    const fs::path folder = dir / name;
    fs::create_directories(folder);
    const fs::path path = folder / (name + ".vtj");
    CVestrelDoc doc;
    if (!doctest::FillWithPair(doc) || !doc.SaveProjectFile(path.string())) return {};
    return path;
}

// An empty project saved as `name`.vtj in the folder `name`, on the GEONET
// pair's meridian (139E), so that importing the pair asks nothing about the
// coordinate system; empty when it cannot be saved.
inline fs::path MakeEmptyGeonetProject(const fs::path& dir, const std::string& name) {
    const fs::path folder = dir / name;
    fs::create_directories(folder);
    const fs::path path = folder / (name + ".vtj");
    CVestrelDoc doc;
    if (!doc.OnOpenDocument(path.string(), true)) return {};
    doc.SetCentralMeridian(139.0 * 3.141592653589793 / 180);
    if (!doc.OnSaveDocument(path.string())) return {};
    doc.OnCloseDocument();
    return path;
}

// The GEONET pair as a kinematic line (3040 the base, 0759 the rover, 30 s),
// solved and saved as `name`.vtj in the folder `name`, on the pair's
// meridian; empty when the shared data lack the pair.
inline fs::path MakeGeonetKinematicProject(const fs::path& dir, const std::string& name) {
    const fs::path folder = dir / name;
    fs::create_directories(folder);
    const fs::path path = folder / (name + ".vtj");
    doctest::SilentProgress progress;
    CVestrelDoc doc;
    if (!doc.OnOpenDocument(path.string(), true)) return {};
    doc.SetCentralMeridian(139.0 * 3.141592653589793 / 180);
    doc.GetBlProcessConfig()->sampleIntervalMs = 30000;
    for (const auto& [file, kinematic] : {std::pair{"30400920.05o", false}, std::pair{"07590920.05o", true}}) {
        if (!fs::exists(doctest::PairFile(file))) return {};
        doc.SetImportFiles({doctest::PairFile(file).string()});
        doc.StartImport(kImportRinex, kinematic, &progress);
        if (!doc.WaitForImport()) return {};
    }
    if (doc.GetBaselineCount() != 1) return {};
    doc.OnProcessKinematic();
    const auto* baseline = dynamic_cast<const CBaseline*>(doc.GetBaseline(0));
    if (!baseline || baseline->GetRecordCount() == 0 || !doc.OnSaveDocument(path.string())) return {};
    doc.OnCloseDocument();
    return path;
}

inline fs::path SimulatorData() { return vtest::TestDataFile("kinematic/spirent_sim_noatmo_2023"); }

// A static base and a kinematic rover of the simulator, the rover's
// baseline solved epoch by epoch (unless asked not to), saved as a
// project.
// The rover and base files given replace the simulator's moving rover and
// its base; the baseline is read at the sampling interval given.
inline fs::path MakeKinematicProject(const fs::path& dir, bool solve = true, int intervalMs = 1000,
                                     const fs::path& roverFile = {}, const fs::path& baseFile = {}) {
    const fs::path data = SimulatorData();
    if (!fs::exists(data / "Base-static_MO_Spirent.obs")) return {};
    const fs::path folder = dir / "kinematic";
    fs::create_directories(folder);
    const fs::path path = folder / "flight.vtj";
    doctest::SilentProgress progress;
    // The simulator's navigation files carry names of their own: they
    // are attached as the ephemeris dialog would.
    doctest::NavigationAnswer listener;
    listener.nav = {(data / "RINEX_GN_Spirent.23N").string(), (data / "RINEX_EN_Spirent.23L").string()};
    CVestrelDoc doc;
    doc.SetListener(&listener);
    if (!doc.OnOpenDocument(path.string(), true)) return {};
    doc.GetBlProcessConfig()->minDurationMin = 1;
    doc.GetBlProcessConfig()->sampleIntervalMs = intervalMs;
    doc.SetImportFiles({baseFile.empty() ? (data / "Base-static_MO_Spirent.obs").string() : baseFile.string()});
    doc.StartImport(kImportRinex, false, &progress);
    if (!doc.WaitForImport()) return {};
    doc.SetImportFiles({roverFile.empty() ? (data / "Rover-dynamic_MO_Spirent.obs").string() : roverFile.string()});
    doc.StartImport(kImportRinex, true, &progress);
    if (!doc.WaitForImport() || doc.GetBaselineCount() != 1) return {};
    doc.EditEphemerisFiles(doc.GetObsFile(0));
    auto* baseline = dynamic_cast<CBaseline*>(doc.GetBaseline(0));
    if (!baseline || !baseline->ShareNavigationFiles()) return {};
    if (solve) doc.OnProcessKinematic();
    if ((solve && baseline->GetRecordCount() == 0) || !doc.OnSaveDocument(path.string())) return {};
    doc.OnCloseDocument();
    return path;
}

}  // namespace progtest
