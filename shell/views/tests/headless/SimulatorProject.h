// A new project in the test's own folder holding the simulator's static
// base and kinematic rover as an import brings them in: two files, their
// stations and one unsolved kinematic baseline. The process-wide state the
// project installs goes back when it ends.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "document/DocumentListener.h"
#include "document/VestrelDoc.h"
#include "platform/testing/ScratchFolder.h"
#include "platform/testing/TestData.h"
#include "processing/BlProcessConfig.h"
#include "shell/views/tests/headless/ProcessStateGuard.h"

namespace viewtest {

class SimulatorProject {
public:
    static std::filesystem::path DataFolder() { return vtest::TestDataFile("kinematic/spirent_sim_noatmo_2023"); }
    static bool DataPresent() { return std::filesystem::exists(DataFolder() / "Base-static_MO_Spirent.obs"); }

    // False when the project could not be made.
    bool Open(const std::string& tag) {
        const std::filesystem::path folder = vtest::TestScratchFolder(tag);
        m_guard = std::make_unique<ProcessStateGuard>(folder / "config");
        doc.SetListener(&m_listener);
        if (!doc.OnOpenDocument((folder / "p.vtj").string(), true)) return false;
        doc.GetBlProcessConfig()->minDurationMin = 1;
        doc.GetBlProcessConfig()->sampleIntervalMs = 1000;
        for (const char* name : {"Base-static_MO_Spirent.obs", "Rover-dynamic_MO_Spirent.obs"}) {
            doc.SetImportFiles({(DataFolder() / name).string()});
            doc.StartImport(kImportRinex, name[0] == 'R', &m_progress);
            if (!doc.WaitForImport()) return false;
        }
        return doc.GetBaselineCount() == 1;
    }

    ~SimulatorProject() {
        doc.SetListener(nullptr);
        doc.OnCloseDocument();
    }

    CVestrelDoc doc;

private:
    struct Progress : DocumentProgress {
        void SetText(const std::string&) override {}
        void SetRange(int, int, bool) override {}
        void SetPos(int, bool) override {}
        bool IsVisible() const override { return true; }
        void Close() override {}
    } m_progress;
    struct Listener : DocumentListener {
        void OnDocumentUpdate(CVestrelDoc&, int, CMyObject*) override {}
        void OnActiveProject(CVestrelDoc&) override {}
        void OnCurrentObjectCleared(CVestrelDoc&) override {}
        bool ConfirmStationName(const std::string&, std::string&) override { return true; }
    } m_listener;
    std::unique_ptr<ProcessStateGuard> m_guard;
};

}  // namespace viewtest
