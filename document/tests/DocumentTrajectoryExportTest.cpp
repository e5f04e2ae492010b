// The trajectory export worker on a real kinematic baseline: the Spirent
// static base and dynamic rover, solved, exported as CSV and KML into the
// project's "Report/Dynamic Baseline" folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "document/tests/ScenarioFixture.h"
#include "model/Baseline.h"
#include "obsio/ObsFile.h"
#include "platform/MessageTarget.h"
#include "processing/BlProcessConfig.h"
#include "processing/ProcessingRoad.h"
#include "processing/RouteSolveController.h"
#include "processing/SolverNotify.h"
#include "processing/StaticSolverWrapper.h"

namespace fs = std::filesystem;

namespace {

using doctest::RecordingListener;
using doctest::RecordingProgress;
using doctest::ScenarioTest;

class NavigationAndRowListener : public RecordingListener {
public:
    explicit NavigationAndRowListener(std::vector<std::string> nav) : m_nav(std::move(nav)) {}
    bool EditEphemerisFiles(CVestrelDoc&, CObsFile& file, bool& applyToAll) override {
        for (const std::string& n : m_nav) file.AddNavigationFile(n);
        applyToAll = true;
        return true;
    }
    int GetFocusedRow(int) override { return focusedRow; }
    int focusedRow = -1;

private:
    std::vector<std::string> m_nav;
};

// The processing dialog's protocol without a window: the kinematic road
// solves the baseline epoch by epoch.
class QuietView final : public RouteSolveView {
public:
    void SetProgressRange(int) override {}
    void SetProgressPos(int) override {}
    void SetLineText(const std::string&) override {}
    void SetStatusText(const std::string&) override {}
    void EnableStopButton(bool) override {}
    void EnableCloseButton(bool) override {}
    void EndDialog(int result) override { ended = result; }
    void AddOutputMessage(const std::string&, int) override {}
    std::string AskLargeResultFile() override { return {}; }
    int ended = 0;
};

class SolveOnly final : public RouteSolveDocument {
public:
    explicit SolveOnly(StaticSolveRoad* road) : m_road(road) {}
    void SetModifiedFlag() override {}
    CVestrelDoc* GetDocument() override { return nullptr; }
    StaticSolveRoad* GetStaticRoad() override { return m_road; }
    void UpdateAllViews(int, CMyObject*) override {}
    void OnObjectChanged(CMyObject*, int, int) override {}

private:
    StaticSolveRoad* m_road;
};

void SolveKinematic(CBaseline& baseline, const CBlProcessConfig& settings) {
    CStaticSolverWrapper solver;
    ProcessingRoad road{settings, solver};
    QuietView view;
    SolveOnly document{&road};
    RouteSolveController controller{view, document};
    platform::QueuedMessageTarget target{[&controller](const platform::Message& m) -> intptr_t {
        return controller.OnSolverNotify(static_cast<int>(m.wParam), m.lParam);
    }};
    controller.SetMessageTarget(&target);
    controller.AddLine(&baseline);
    controller.Start();
    for (int i = 0; i < 100000 && !view.ended && !controller.IsFinished(); ++i)
        target.WaitAndProcess(std::chrono::milliseconds(50));
    controller.SetMessageTarget(nullptr);
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int CountLines(const std::string& text) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line != "\r") ++n;
    return n;
}

TEST_F(ScenarioTest, AKinematicTrajectoryIsExportedAsCsvAndKml) {
    const fs::path dir = vtest::TestDataFile("kinematic/spirent_sim_noatmo_2023");
    VTEST_REQUIRE_DATA(dir / "Base-static_MO_Spirent.obs");
    CVestrelDoc doc;
    NavigationAndRowListener listener(
        {(dir / "RINEX_GN_Spirent.23N").string(), (dir / "RINEX_EN_Spirent.23L").string()});
    doc.SetListener(&listener);
    NewProject(doc, m_project / "kin.vtj");
    // The settings the simulation asks for: 1 Hz, GPS and Galileo, no atmosphere.
    CBlProcessConfig& solve = *doc.GetBlProcessConfig();
    solve.minDurationMin = 1;
    solve.sampleIntervalMs = 1000;
    solve.elevationMaskDeg = 10;
    solve.systemMask = kSystemBitGps | kSystemBitGalileo;
    solve.minEpochs = 5;
    solve.tropoModel = 0;
    solve.ionoModel = 0;
    RecordingProgress progress;
    doc.SetImportFiles({(dir / "Base-static_MO_Spirent.obs").string()});
    doc.StartImport(kImportRinex, false, &progress);
    ASSERT_TRUE(doc.WaitForImport());
    doc.SetImportFiles({(dir / "Rover-dynamic_MO_Spirent.obs").string()});
    doc.StartImport(kImportRinex, true, &progress);
    ASSERT_TRUE(doc.WaitForImport());
    ASSERT_EQ(doc.GetBaselineCount(), 1);
    auto* baseline = dynamic_cast<CBaseline*>(doc.GetBaseline(0));
    ASSERT_NE(baseline, nullptr);
    // Neither file names its navigation files: the set's are given to both.
    for (int i = 0; i < doc.GetObsFileCount(); ++i)
        if (!doc.GetObsFile(i)->HasNavigationFile())
            for (const char* nav : {"RINEX_GN_Spirent.23N", "RINEX_EN_Spirent.23L"})
                doc.GetObsFile(i)->AddNavigationFile((dir / nav).string());
    SolveKinematic(*baseline, solve);
    const int epochs = baseline->GetRecordCount();
    ASSERT_GT(epochs, 0);

    // Without a focused baseline the user is asked to choose one.
    m_messages.clear();
    doc.OnExportTrajectory(36, &progress);
    EXPECT_FALSE(doc.WaitForTrajectoryExport());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "请先选择基线.");
    // The worker opens the folder only with the windows there.
    doc.SetListener(nullptr);

    // The engine gives code solutions here, which the route view hides by
    // default: shown, every solved epoch is exported.
    doc.GetRouteViewSettings().showFloat = 1;
    doc.GetRouteViewSettings().showPseudorange = 1;
    const fs::path folder = m_project / "Report" / "Dynamic Baseline";
    TrajectoryOutputSettings settings = doc.GetTrajectoryOutputSettings();
    settings.outputMode = kOutputEpochs;
    settings.outputFormat = kFormatCsv;
    doc.SetTrajectoryOutputSettings(settings);
    RecordingProgress csvProgress;
    ASSERT_TRUE(doc.StartTrajectoryExport(baseline, &csvProgress));
    ASSERT_TRUE(doc.WaitForTrajectoryExport());
    EXPECT_TRUE(csvProgress.closed);
    const fs::path csv = doc.GetLastTrajectoryExportPath();
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv.parent_path(), folder);
    EXPECT_EQ(csv.extension(), ".csv");
    EXPECT_EQ(CountLines(ReadAll(csv)), epochs + 1) << "a header and one line per epoch";

    settings.outputFormat = kFormatKml;
    doc.SetTrajectoryOutputSettings(settings);
    ASSERT_TRUE(doc.StartTrajectoryExport(baseline, &progress));
    ASSERT_TRUE(doc.WaitForTrajectoryExport());
    const fs::path kml = doc.GetLastTrajectoryExportPath();
    ASSERT_EQ(kml.extension(), ".kml");
    EXPECT_EQ(kml.parent_path(), folder);
    // An independent parser reads the file and counts the epoch placemarks
    // (the last placemark is the track line).
    const fs::path count = m_project / "placemarks.txt";
    const std::string command = "python3 -c \"import sys,xml.etree.ElementTree as E;"
                                "r=E.parse(sys.argv[1]).getroot();"
                                "print(sum(1 for e in r.iter() if e.tag.endswith('Placemark')))\" '" +
                                kml.string() + "' > '" + count.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "the KML parses as XML";
    EXPECT_EQ(std::stoi(ReadAll(count)), epochs + 1);

    // A stop-and-go export of a baseline without collected points writes nothing.
    if (baseline->GetCollectPoints().GetPointCount() == 0) {
        settings.outputMode = kOutputStopAndGo;
        doc.SetTrajectoryOutputSettings(settings);
        m_messages.clear();
        ASSERT_TRUE(doc.StartTrajectoryExport(baseline, &progress));
        ASSERT_TRUE(doc.WaitForTrajectoryExport());
        EXPECT_TRUE(doc.GetLastTrajectoryExportPath().empty());
        ASSERT_FALSE(m_messages.empty());
        EXPECT_EQ(m_messages.back(), "未检测到PPK数据!");
    }

    // A folder that cannot be written into fails with the file named.
    settings.outputMode = kOutputEpochs;
    settings.outputFormat = kFormatCsv;
    doc.SetTrajectoryOutputSettings(settings);
    fs::remove_all(folder);
    { std::ofstream blocker(folder); }  // a file where the folder belongs
    m_messages.clear();
    ASSERT_TRUE(doc.StartTrajectoryExport(baseline, &progress));
    ASSERT_TRUE(doc.WaitForTrajectoryExport());
    EXPECT_TRUE(doc.GetLastTrajectoryExportPath().empty());
    ASSERT_FALSE(m_messages.empty());
    EXPECT_NE(m_messages.back().find("无效路径."), std::string::npos);
    EXPECT_NE(m_messages.back().find(csv.filename().string()), std::string::npos) << m_messages.back();
}

}  // namespace
