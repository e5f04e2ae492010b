// Projects of the shared data that program tests open: the GEONET pair, and
// the simulator's static base with its kinematic rover (solved or not),
// each saved by the document into a folder of the test.
#pragma once

#include "document/DocumentListener.h"
#include "document/VestrelDoc.h"
#include "document/tests/DocumentTestSupport.h"
#include "model/Baseline.h"
#include "obsio/ObsFile.h"
#include "platform/testing/TestData.h"
#include "processing/BlProcessConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace progtest {

// The GEONET pair saved as "<name>.vtj" in the folder; empty without the data.
inline std::filesystem::path MakePairProject(const std::filesystem::path& folder, const std::string& name) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / (name + ".vtj");
    CVestrelDoc doc;
    if (!doctest::FillWithPair(doc)) return {};
    EXPECT_TRUE(doc.SaveProjectFile(path.string()));
    return path;
}

inline std::filesystem::path SimulatorData() { return vtest::TestDataFile("kinematic/spirent_sim_noatmo_2023"); }

// A static base and a kinematic rover of the simulator as "flight.vtj" in
// the folder, the rover's baseline solved epoch by epoch unless asked not
// to; empty without the data.
inline std::filesystem::path MakeKinematicProject(const std::filesystem::path& folder, bool solve = true) {
    namespace fs = std::filesystem;
    const fs::path data = SimulatorData();
    if (!fs::exists(data / "Base-static_MO_Spirent.obs")) return {};
    fs::create_directories(folder);
    const fs::path path = folder / "flight.vtj";
    struct Progress : DocumentProgress {
        void SetText(const std::string&) override {}
        void SetRange(int, int, bool) override {}
        void SetPos(int, bool) override {}
        bool IsVisible() const override { return true; }
        void Close() override {}
    } progress;
    // The simulator's navigation files carry names of their own: they
    // are attached as the ephemeris dialog would.
    struct Listener : DocumentListener {
        std::vector<std::string> nav;
        void OnDocumentUpdate(CVestrelDoc&, int, CMyObject*) override {}
        void OnActiveProject(CVestrelDoc&) override {}
        void OnCurrentObjectCleared(CVestrelDoc&) override {}
        bool ConfirmStationName(const std::string&, std::string&) override { return true; }
        bool EditEphemerisFiles(CVestrelDoc&, CObsFile& file, bool& applyToAll) override {
            for (const std::string& n : nav) file.AddNavigationFile(n);
            applyToAll = true;
            return true;
        }
    } listener;
    listener.nav = {(data / "RINEX_GN_Spirent.23N").string(), (data / "RINEX_EN_Spirent.23L").string()};
    CVestrelDoc doc;
    doc.SetListener(&listener);
    if (!doc.OnOpenDocument(path.string(), true)) return {};
    doc.GetBlProcessConfig()->minDurationMin = 1;
    doc.GetBlProcessConfig()->sampleIntervalMs = 1000;
    doc.SetImportFiles({(data / "Base-static_MO_Spirent.obs").string()});
    doc.StartImport(kImportRinex, false, &progress);
    if (!doc.WaitForImport()) return {};
    doc.SetImportFiles({(data / "Rover-dynamic_MO_Spirent.obs").string()});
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
