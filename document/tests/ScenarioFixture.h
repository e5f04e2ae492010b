// What the document's scenario tests share: a recording progress dialog
// and listener, and a project made from a template in its own folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "coords/ProjectionDispatch.h"
#include "document/DatumLib.h"
#include "document/DocumentListener.h"
#include "document/ProjectLog.h"
#include "document/ProjectTemplate.h"
#include "document/VestrelDoc.h"
#include "document/tests/DocumentTestSupport.h"
#include "document/tests/LibraryTestSupport.h"
#include "document/tests/TimeSystemSupport.h"
#include "model/Baseline.h"

namespace doctest {

namespace fs = std::filesystem;


class RecordingProgress : public DocumentProgress {
public:
    void SetText(const std::string& text) override {
        std::lock_guard lock(mutex);
        texts.push_back(text);
    }
    void SetRange(int, int, bool) override {}
    void SetPos(int, bool) override {}
    bool IsVisible() const override { return visible; }
    void Close() override { closed = true; }

    std::mutex mutex;
    std::vector<std::string> texts;
    bool visible = true;
    bool closed = false;
};

class RecordingListener : public DocumentListener {
public:
    void OnDocumentUpdate(CVestrelDoc&, int hint, CMyObject*) override { hints.push_back(hint); }
    void OnActiveProject(CVestrelDoc&) override {}
    void OnCurrentObjectCleared(CVestrelDoc&) override {}
    bool ConfirmStationName(const std::string&, std::string&) override { return true; }
    void OnOutputLine(CVestrelDoc&, const std::string& text, int kind) override {
        std::lock_guard lock(mutex);
        lines.push_back({kind, text});
    }
    int CountKind(int kind) {
        std::lock_guard lock(mutex);
        int n = 0;
        for (const auto& l : lines) n += l.first == kind;
        return n;
    }

    std::mutex mutex;
    std::vector<int> hints;
    std::vector<std::pair<int, std::string>> lines;
};

// The frame's side: a focused row of the vector list and the shown pages.
class ReportListener final : public RecordingListener {
public:
    int GetFocusedRow(int kind) override { return kind == 32 ? focusedVector : -1; }
    void ShowReport(const std::string& path) override { shown.push_back(path); }

    int focusedVector = -1;
    std::vector<std::string> shown;
};

// A pair as a kinematic line: the base's file imported as static data,
// then the rover's as kinematic data.
inline void ImportKinematicPair(CVestrelDoc& doc, const fs::path& base, const fs::path& rover,
                                RecordingProgress& progress) {
    doc.SetImportFiles({base.string()});
    doc.StartImport(kImportRinex, false, &progress);
    ASSERT_TRUE(doc.WaitForImport());
    doc.SetImportFiles({rover.string()});
    doc.StartImport(kImportRinex, true, &progress);
    ASSERT_TRUE(doc.WaitForImport());
}

// The project template "GEONET" on a UTM-like datum around 139E.
class ScenarioTest : public LibraryFolderTest {
protected:
    void SetUp() override {
        LibraryFolderTest::SetUp();
        // Taken before the data check: TearDown restores it on a skip too.
        m_previousTime = doctest::CurrentTimeState();
        VTEST_REQUIRE_DATA(doctest::PairFile("07590920.05o"));
        // The program installs the projections at start-up.
        InstallProjectionDispatch();
        m_datums = std::make_unique<CDatumLib>(m_folders);
        m_templates = std::make_unique<CProjectTemplate>(m_folders);
        TORVIN_DATUM datum;
        datum.name = "WGS-84 139E";
        datum.centralMeridianText = "139:00:00.00000E";
        datum.projectionType = 0;
        datum.scale = 0.9996;
        datum.falseEasting = 500000.0;
        m_datums->AddAndSave(datum);
        ASSERT_TRUE(m_templates->Add("GEONET", "Trimble", "WGS-84 139E", doctest::kGps, 900, 14, 30000, 10, 100,
                                     5, 0, 5.0, 1.0, 0, 0));
        m_project = m_root / "项目 one";
        fs::create_directories(m_project);
    }
    void TearDown() override {
        doctest::RestoreTimeState(m_previousTime);
        CloseProjectLog();
        SetProjectFolder("");
        LibraryFolderTest::TearDown();
    }

    // A new project at the path, the template applied.
    void NewProject(CVestrelDoc& doc, const fs::path& path) {
        doc.SetLibraries(m_templates.get(), m_datums.get(), nullptr);
        ASSERT_TRUE(doc.OnOpenDocument(path.string(), true));
        ASSERT_TRUE(doc.ApplyProjectTemplate("GEONET", *m_templates, *m_datums));
    }

    void Import(CVestrelDoc& doc, std::vector<std::string> paths, RecordingProgress& progress) {
        doc.SetImportFiles(std::move(paths));
        doc.StartImport(kImportRinex, false, &progress);
        ASSERT_TRUE(doc.WaitForImport());
    }

    static std::string Pair(const char* name) { return doctest::PairFile(name).string(); }

    // The GEONET pair as a kinematic line in a new project of the name,
    // 3040 the base and 0759 the rover; null unless the import made that
    // one line. The progress outlives the import: the document keeps it.
    CBaseline* ImportGeonetKinematicLine(CVestrelDoc& doc, const std::string& name, RecordingProgress& progress) {
        NewProject(doc, m_project / name);
        ImportKinematicPair(doc, PairFile("30400920.05o"), PairFile("07590920.05o"), progress);
        if (doc.GetBaselineCount() != 1) return nullptr;
        auto* baseline = dynamic_cast<CBaseline*>(doc.GetBaseline(0));
        return baseline != nullptr && baseline->GetStartFileTitle() == "30400920" ? baseline : nullptr;
    }

    std::unique_ptr<CDatumLib> m_datums;
    std::unique_ptr<CProjectTemplate> m_templates;
    fs::path m_project;
    doctest::TimeState m_previousTime;
};

}  // namespace doctest
