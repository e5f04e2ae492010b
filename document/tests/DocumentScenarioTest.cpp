// A project's whole life on real data, headless: a new project from a
// template, the import of the GEONET pair on the import worker, static
// processing through the driver, save, close and reopen (also after the
// project folder moved). Then imports that mix bad files among good ones.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <algorithm>
#include <random>

#include "document/DatumLib.h"
#include "document/DocumentListener.h"
#include "document/ProjectLog.h"
#include "document/ProjectTemplate.h"
#include "document/VestrelDoc.h"
#include "document/tests/ScenarioFixture.h"
#include "model/Baseline.h"
#include "model/Record.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"
#include "obsio/ObsFile.h"
#include "processing/Geodetic.h"

namespace fs = std::filesystem;

namespace {

using doctest::RecordingListener;
using doctest::RecordingProgress;
using doctest::ScenarioTest;

// The peer's fixed answer (rnx2rtkp, 30 s, 15 degrees): 0759 from 3040.
constexpr double kPeerDx = 2022.7700, kPeerDy = -468.6281, kPeerDz = 2610.2897;

void ExpectPeerVector(CVector& v) {
    VectorSolution s;
    int type = -1;
    ASSERT_TRUE(v.GetResultRowEx(type, s));
    // The vector runs from the start file; the peer's from 3040 to 0759.
    const double sign = v.GetStartFileTitle() == "30400920" ? 1.0 : -1.0;
    EXPECT_NEAR(s.dX, sign * kPeerDx, 0.01);
    EXPECT_NEAR(s.dY, sign * kPeerDy, 0.01);
    EXPECT_NEAR(s.dZ, sign * kPeerDz, 0.01);
}

// Two saves of one project may differ only in the save time they carry
// (timeBytes: or in the neighbouring times of that many bytes, all within
// the first headerBytes of the file).
void ExpectSameBytesButSaveTime(const std::string& a, const std::string& b, size_t timeBytes = 8,
                                size_t headerBytes = std::string::npos) {
    ASSERT_EQ(a.size(), b.size());
    size_t first = std::string::npos, last = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) {
            if (first == std::string::npos) first = i;
            last = i;
        }
    if (first != std::string::npos) {
        EXPECT_LT(last - first, timeBytes) << "differences beyond the time values at " << first << ".." << last;
        EXPECT_LT(last, headerBytes) << "differences beyond the header at " << last;
    }
}

TEST_F(ScenarioTest, NewImportProcessSaveReopenAndMove) {
    const fs::path path = m_project / "geonet.vtj";
    std::string firstSave;
    {
        CVestrelDoc doc;
        RecordingListener listener;
        doc.SetListener(&listener);
        NewProject(doc, path);
        EXPECT_TRUE(fs::exists(path));
        EXPECT_EQ(doctest::CurrentTimeState().leapSeconds, 14) << "the template's time system is installed";
        EXPECT_EQ(doc.GetConfig()->GetTemplateName(), "GEONET");
        EXPECT_EQ(doc.GetGeodetic()->GetDatum().name.Str(), "WGS-84 139E");

        RecordingProgress progress;
        Import(doc, {Pair("07590920.05o"), Pair("30400920.05o")}, progress);
        EXPECT_TRUE(progress.closed);
        ASSERT_EQ(doc.GetObsFileCount(), 2);
        ASSERT_EQ(doc.GetStationCount(), 2);
        ASSERT_EQ(doc.GetVectorCount(), 1);
        EXPECT_EQ(doc.GetBaselineCount(), 0);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(listener.CountKind(2), 0);
        EXPECT_EQ(listener.lines.back().second, "文件导入完成！");

        CBlProcessConfig& settings = *doc.GetBlProcessConfig();
        settings.sampleIntervalMs = 30000;
        settings.elevationMaskDeg = 15;
        doc.OnProcessStatic();
        ExpectPeerVector(*doc.GetVector(0));
        EXPECT_TRUE(doc.CanAdjustNetwork());

        doc.SetAdjustmentSwitches(true, false, true);
        doc.SetConfidenceLevel(2);
        ASSERT_TRUE(doc.OnSaveDocument(path.string()));
        EXPECT_FALSE(doc.IsModified());
        firstSave = ReadFile(path);
        doc.OnCloseDocument();
        EXPECT_EQ(doc.GetObsFileCount(), 0);
        EXPECT_EQ(GetProjectFolder(), "");
    }
    // The log holds the start line and the import's lines.
    const std::string log = ReadFile(m_project / "geonet.log");
    EXPECT_EQ(log.rfind("项目已启动，开始记录日志..........\n", 0), 0u) << log;
    EXPECT_NE(log.find("文件导入完成！"), std::string::npos);

    const fs::path moved = m_root / "moved";
    fs::rename(m_project, moved);
    for (const fs::path& at : {moved / "geonet.vtj"}) {
        CVestrelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(at.string()));
        EXPECT_EQ(GetProjectFolder(), moved.string() + "/");
        EXPECT_EQ(doc.GetProjectName(), "geonet");
        ASSERT_EQ(doc.GetObsFileCount(), 2);
        ASSERT_EQ(doc.GetStationCount(), 2);
        ASSERT_EQ(doc.GetVectorCount(), 1);
        ExpectPeerVector(*doc.GetVector(0));
        EXPECT_TRUE(doc.IsConstrained3DOn());
        EXPECT_FALSE(doc.IsConstrained2DOn());
        EXPECT_EQ(doc.GetConfidenceLevel(), 2);
        EXPECT_EQ(doc.GetBlProcessConfig()->GetElevationMask(), 15);
        const fs::path again = moved / "again.vtj";
        ASSERT_TRUE(doc.OnSaveDocument(again.string()));
        ExpectSameBytesButSaveTime(ReadFile(again), firstSave);
    }
}

TEST_F(ScenarioTest, OpenRefusesOtherExtensionsAndNewerFilesChangingNothing) {
    const fs::path path = m_project / "p.vtj";
    CVestrelDoc doc;
    NewProject(doc, path);
    const std::string upper = (m_project / "p.VTJ").string();
    fs::copy_file(path, upper);
    m_messages.clear();
    EXPECT_FALSE(doc.OnOpenDocument(upper));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "未知文件, 请检查数据或联系相关工作人员 !");
    EXPECT_EQ(GetProjectFolder(), m_project.string() + "/") << "refused before anything changed";

    // A file of a newer program.
    std::string bytes = ReadFile(path);
    bytes[0] = static_cast<char>(0xED);  // 1005
    const fs::path newer = m_project / "newer.vtj";
    WriteFile(newer, bytes);
    CVestrelDoc other;
    m_messages.clear();
    EXPECT_FALSE(other.OnOpenDocument(newer.string()));
    ASSERT_FALSE(m_messages.empty());
    EXPECT_EQ(m_messages.back(), "您打开的是新版本文件，请升级您的应用软件!");
}

TEST_F(ScenarioTest, MissingObservationFilesFailTheOpenWithTheirPaths) {
    const fs::path path = m_project / "p.vtj";
    const fs::path copy = m_root / "copy.05o";
    fs::copy_file(Pair("07590920.05o"), copy);
    fs::copy_file(Pair("07590920.05n"), m_root / "copy.05n");
    {
        CVestrelDoc doc;
        NewProject(doc, path);
        RecordingProgress progress;
        Import(doc, {copy.string()}, progress);
        ASSERT_EQ(doc.GetObsFileCount(), 1);
        ASSERT_TRUE(doc.OnSaveDocument(path.string()));
    }
    fs::remove(copy);
    CVestrelDoc doc;
    RecordingListener listener;
    doc.SetListener(&listener);
    m_messages.clear();
    EXPECT_FALSE(doc.OnOpenDocument(path.string()));
    EXPECT_EQ(m_messages.back(), "没有找到工程所需的原始观测文件，请检查！");
    ASSERT_GE(listener.lines.size(), 2u);
    EXPECT_EQ(listener.lines[listener.lines.size() - 2].second, copy.string());
    EXPECT_EQ(listener.lines.back().second, "观测文件路径错误");
}

// Bad files among good ones: each bad one has its message, the good ones
// come in, the bad ones leave no trace.
TEST_F(ScenarioTest, BadFilesAmongGoodOnesAreRefusedEachWithItsText) {
    const fs::path bad = m_root / "bad";
    fs::create_directories(bad / "folder.05o");
    WriteFile(bad / "empty.05o", "");
    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    WriteFile(bad / "noise.05o", noise);
    // A RINEX file cut inside its header.
    const std::string rinex = ReadFile(Pair("30400920.05o"));
    WriteFile(bad / "cut.05o", rinex.substr(0, rinex.find("END OF HEADER") / 2));

    CVestrelDoc doc;
    RecordingListener listener;
    doc.SetListener(&listener);
    NewProject(doc, m_project / "p.vtj");
    RecordingProgress progress;
    m_messages.clear();
    Import(doc,
           {(bad / "folder.05o").string(), Pair("07590920.05o"), (bad / "empty.05o").string(),
            (bad / "noise.05o").string(), (bad / "cut.05o").string(), Pair("30400920.05o")},
           progress);
    EXPECT_EQ(doc.GetObsFileCount(), 2);
    EXPECT_EQ(doc.GetStationCount(), 2);
    EXPECT_EQ(doc.GetVectorCount(), 1);
    for (const char* name : {"folder.05o", "empty.05o", "noise.05o", "cut.05o"}) {
        int shown = 0;
        for (const std::string& m : m_messages)
            shown += m.rfind("E20", 0) == 0 && m.find("观测文件错误") != std::string::npos &&
                     m.find(name) != std::string::npos;
        EXPECT_EQ(shown, 1) << name;
    }
    EXPECT_EQ(listener.CountKind(2), 4);
    EXPECT_NE(listener.lines.back().second.find("4 个观测文件加载失败"), std::string::npos);

    // The same good file again adds nothing and is counted as not loaded.
    Import(doc, {Pair("07590920.05o")}, progress);
    EXPECT_EQ(doc.GetObsFileCount(), 2);
    EXPECT_EQ(listener.lines.back().second.rfind("1 个观测文件加载失败", 0), 0u);
}

TEST_F(ScenarioTest, ClosingTheProgressStopsTheImportBeforeTheNextFile) {
    CVestrelDoc doc;
    NewProject(doc, m_project / "p.vtj");
    RecordingProgress progress;
    progress.visible = false;
    Import(doc, {Pair("07590920.05o"), Pair("30400920.05o")}, progress);
    EXPECT_EQ(doc.GetObsFileCount(), 0);
    EXPECT_FALSE(progress.closed) << "the user closed it";
}

TEST_F(ScenarioTest, UndoRestoresARemovedFileWithItsLineAndStation) {
    CVestrelDoc doc;
    RecordingListener listener;
    doc.SetListener(&listener);
    NewProject(doc, m_project / "p.vtj");
    RecordingProgress progress;
    Import(doc, {Pair("07590920.05o"), Pair("30400920.05o")}, progress);
    ASSERT_EQ(doc.GetVectorCount(), 1);
    EXPECT_FALSE(doc.CanUndo());
    doc.RemoveObsFile(doc.GetObsFile(0));
    EXPECT_EQ(doc.GetVectorCount(), 0);
    EXPECT_EQ(doc.GetStationCount(), 1);
    ASSERT_TRUE(doc.CanUndo());
    listener.hints.clear();
    doc.OnUndo();
    EXPECT_EQ(doc.GetObsFileCount(), 2);
    EXPECT_EQ(doc.GetVectorCount(), 1);
    EXPECT_EQ(doc.GetStationCount(), 2);
    EXPECT_EQ(listener.hints, std::vector<int>{0});
}

TEST_F(ScenarioTest, SettingsTheDialogsWriteMarkTheProjectModified) {
    CVestrelDoc doc;
    NewProject(doc, m_project / "p.vtj");
    const std::vector<std::function<void()>> edits = {
        [&] { doc.SetAdjustmentSwitches(false, false, false); },
        [&] { doc.SetConfidenceLevel(0); },
        [&] { doc.SetCovarianceScale(2.0); },
        [&] { doc.SetFreeFixedPoint(1); },
        [&] { doc.SetAdjustReportOption(0x1F); },
        [&] { doc.SetOutputMode(1); },
        [&] { doc.SetReportHeightType(1); },
        [&] { doc.SetProjectText("n", "f"); },
    };
    for (size_t i = 0; i < edits.size(); ++i) {
        ASSERT_TRUE(doc.OnSaveDocument((m_project / "p.vtj").string()));
        EXPECT_FALSE(doc.IsModified());
        edits[i]();
        EXPECT_TRUE(doc.IsModified()) << "edit " << i;
    }
    EXPECT_FALSE(doc.IsConstrained3DOn());
    EXPECT_EQ(doc.GetCovarianceScale(), 2.0);
}

TEST_F(ScenarioTest, ATemplateWhoseDatumWentFallsBackToTheFirstDatum) {
    ASSERT_TRUE(m_templates->Add("old", "", "gone", doctest::kUtc, 800, 17, 1000, 10, 100, 5, 0, 5.0, 1.0, 2, 1));
    CVestrelDoc doc;
    doc.SetLibraries(m_templates.get(), m_datums.get(), nullptr);
    ASSERT_TRUE(doc.OnOpenDocument((m_project / "p.vtj").string(), true));
    m_messages.clear();
    ASSERT_TRUE(doc.ApplyProjectTemplate("old", *m_templates, *m_datums));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("“gone”"), std::string::npos);
    EXPECT_EQ(doc.GetGeodetic()->GetDatum().name.Str(), "WGS-84 139E");
    ASSERT_TRUE(m_templates->Select("old"));
    EXPECT_EQ(m_templates->GetDatumName(), "WGS-84 139E");
    const doctest::TimeState now = doctest::CurrentTimeState();
    EXPECT_EQ(now.mode, doctest::kUtc);
    EXPECT_EQ(now.leapSeconds, 17);
    EXPECT_EQ(now.carrierLeapSeconds, 17);
    EXPECT_EQ(now.timeForm, 2);
    EXPECT_EQ(now.angleForm, 1);
    EXPECT_FALSE(doc.ApplyProjectTemplate("none", *m_templates, *m_datums));
}

}  // namespace

namespace {

// The baseline analysis run over the real pair: its report beside the
// project, the summary, and the vector no longer selected.
TEST_F(ScenarioTest, TheAnalysisWritesItsReportAndSummary) {
    CVestrelDoc doc;
    NewProject(doc, m_project / "p.vtj");
    RecordingProgress progress;
    Import(doc, {Pair("07590920.05o"), Pair("30400920.05o")}, progress);
    ASSERT_EQ(doc.GetVectorCount(), 1);
    doc.GetBlProcessConfig()->sampleIntervalMs = 30000;
    const fs::path folder = m_project / "Report" / "Static Baseline";
    fs::create_directories(folder);
    const std::string title = doc.GetVector(0)->GetFileTitlePair();
    WriteFile(folder / (title + "数据分析报告.csv"), "old report\n");
    doc.OnAnalyseVectors();
    const std::string report = ReadFile(folder / (title + "数据分析报告.csv"));
    EXPECT_EQ(report.find("old report"), std::string::npos) << "an old report is replaced";
    EXPECT_GT(std::count(report.begin(), report.end(), '\n'), 100);
    EXPECT_EQ(doc.GetVector(0)->IsSelected(), 0);
    EXPECT_TRUE(doc.IsModified());

    doc.GetVector(0)->SetSelected(1);
    const std::string summary = doc.AnalyseSelectedVectors();
    // The solver counts seven values in each record it classes.
    EXPECT_EQ(summary.rfind(title + ":\r\n\r\nGPS Obs. Num:7\r\n", 0), 0u) << summary;
    m_messages.clear();
    doc.AnalyseSelectedVectors();
    ASSERT_EQ(m_messages.size(), 1u) << "nothing selected any more";
    EXPECT_EQ(m_messages[0], "没有解算的基线");
}

}  // namespace

namespace {

// The simulator's static base, then its rover as kinematic data.
void ImportSimulatorPair(CVestrelDoc& doc, const fs::path& dir, doctest::RecordingProgress& progress) {
    doctest::ImportKinematicPair(doc, dir / "Base-static_MO_Spirent.obs", dir / "Rover-dynamic_MO_Spirent.obs",
                                 progress);
}

// The pair imported for a kinematic solve of every epoch: the simulation
// is sampled every second and runs ten minutes.
void ImportSimulatorRoad(CVestrelDoc& doc, const fs::path& dir, doctest::RecordingProgress& progress) {
    doc.GetBlProcessConfig()->minDurationMin = 1;
    doc.GetBlProcessConfig()->sampleIntervalMs = 1000;
    ImportSimulatorPair(doc, dir, progress);
}

// The navigation files the ephemeris dialog would add for a file without them.
class NavigationListener : public RecordingListener {
public:
    explicit NavigationListener(std::vector<std::string> nav) : m_nav(std::move(nav)) {}
    bool EditEphemerisFiles(CVestrelDoc&, CObsFile& file, bool& applyToAll) override {
        for (const std::string& n : m_nav) file.AddNavigationFile(n);
        applyToAll = true;
        return true;
    }

private:
    std::vector<std::string> m_nav;
};

// A static base and a kinematic rover make one baseline, processed through
// the kinematic driver and kept over a save and reopen.
TEST_F(ScenarioTest, AKinematicBaselineIsBuiltProcessedAndKept) {
    const fs::path dir = vtest::TestDataFile("kinematic/spirent_sim_noatmo_2023");
    VTEST_REQUIRE_DATA(dir / "Base-static_MO_Spirent.obs");
    const fs::path path = m_project / "kin.vtj";
    CVestrelDoc doc;
    NavigationListener listener({(dir / "RINEX_GN_Spirent.23N").string(), (dir / "RINEX_EN_Spirent.23L").string()});
    doc.SetListener(&listener);
    NewProject(doc, path);
    RecordingProgress progress;
    ImportSimulatorRoad(doc, dir, progress);
    if (HasFatalFailure()) return;
    ASSERT_EQ(doc.GetObsFileCount(), 2);
    EXPECT_EQ(doc.GetVectorCount(), 0) << "no vector to a kinematic file";
    ASSERT_EQ(doc.GetBaselineCount(), 1);
    auto* baseline = dynamic_cast<CBaseline*>(doc.GetBaseline(0));
    ASSERT_NE(baseline, nullptr);
    EXPECT_EQ(baseline->GetStartFileTitle(), "Base-static_MO_Spirent");

    // The simulator's navigation files carry names of their own: the
    // surveyor attaches them through the ephemeris dialog, for every file.
    doc.EditEphemerisFiles(doc.GetObsFile(0));
    ASSERT_TRUE(baseline->ShareNavigationFiles());

    // The processing command solves the baseline through the kinematic
    // driver: an epoch solution for every rover epoch of the 10-minute run,
    // fixed after its first seconds.
    doc.OnProcessKinematic();
    const int records = baseline->GetRecordCount();
    EXPECT_GE(records, 600);
    auto fixedCount = [](const CBaseline& b) {
        int fixed = 0;
        for (int i = 0; i < b.GetRecordCount(); ++i)
            fixed += b.GetRecord(i)->GetSolutionType() == kSolutionFix ? 1 : 0;
        return fixed;
    };
    const int fixed = fixedCount(*baseline);
    EXPECT_GE(fixed, 590);
    ASSERT_TRUE(doc.OnSaveDocument(path.string()));
    doc.OnCloseDocument();
    CVestrelDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(path.string()));
    ASSERT_EQ(reopened.GetBaselineCount(), 1);
    const CBaseline& kept = *dynamic_cast<CBaseline*>(reopened.GetBaseline(0));
    EXPECT_EQ(kept.GetRecordCount(), records);
    EXPECT_EQ(fixedCount(kept), fixed) << "the fixed epochs stay fixed";
}

}  // namespace

namespace {

// A marker renamed to another station's name joins that station; the old
// station, now orphaned, goes. Renamed to a new name, the station follows.
TEST_F(ScenarioTest, MarkerRenamesRebuildStationsAndLines) {
    CVestrelDoc doc;
    RecordingListener listener;
    doc.SetListener(&listener);
    NewProject(doc, m_project / "p.vtj");
    RecordingProgress progress;
    Import(doc, {Pair("07590920.05o"), Pair("30400920.05o")}, progress);
    ASSERT_EQ(doc.GetStationCount(), 2);
    CObsFile* file = doc.FindObsFileByName("07590920.05o");
    ASSERT_NE(file, nullptr);

    file->SetMarkerName("NEW1");
    doc.OnObjectRenamed(file, "0759", kNotifyMarkerRenamed);
    ASSERT_EQ(doc.GetStationCount(), 2);
    EXPECT_NE(doc.FindStationByName("NEW1"), nullptr);
    EXPECT_EQ(doc.FindStationByName("0759"), nullptr);
    EXPECT_EQ(file->GetStation(), doc.FindStationByName("NEW1"));
    EXPECT_EQ(listener.hints.back(), 81);

    file->SetMarkerName("3040");
    doc.OnObjectRenamed(file, "NEW1", kNotifyMarkerRenamed);
    EXPECT_EQ(doc.GetStationCount(), 1) << "the orphaned station is gone";
    EXPECT_EQ(doc.FindStationByName("NEW1"), nullptr);

    // A rebuild after a kind change: the file's line and station anew.
    CObsFile* other = doc.FindObsFileByName("30400920.05o");
    doc.RebuildForObsFile(other);
    EXPECT_EQ(doc.GetVectorCount(), 1);
    EXPECT_EQ(listener.hints.back(), 11);
}

}  // namespace

namespace {

class FocusListener : public NavigationListener {
public:
    using NavigationListener::NavigationListener;
    int GetFocusedRow(int) override { return row; }
    int row = -1;
};

// Navigation files applied to all: every other file takes them.
TEST_F(ScenarioTest, NavigationFilesEditedForOneFileCanServeAll) {
    CVestrelDoc doc;
    FocusListener listener({Pair("30400920.05n")});
    NewProject(doc, m_project / "p.vtj");
    RecordingProgress progress;
    Import(doc, {Pair("07590920.05o"), Pair("30400920.05o")}, progress);
    doc.SetListener(&listener);
    m_messages.clear();
    doc.OnEditObsFileNavigation(20);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "请选择观测文件.");
    listener.row = 0;
    doc.OnEditObsFileNavigation(20);
    const std::vector<std::string> names = doc.GetObsFile(1)->GetNavFileNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), Pair("30400920.05n")) << "the path keeps its case";
    EXPECT_EQ(doc.GetObsFile(0)->GetGlobalEphemerisFlag(), 1u);
    EXPECT_EQ(doc.GetObsFile(1)->GetGlobalEphemerisFlag(), 0u);
}

}  // namespace

namespace {

// The ephemeris dialog closed without a choice, counted.
class DecliningNavigationListener : public RecordingListener {
public:
    bool EditEphemerisFiles(CVestrelDoc&, CObsFile&, bool&) override {
        ++asked;
        return false;
    }
    int asked = 0;
};

// RINEX files whose navigation files carry names of their own (the
// simulator's) are imported with the question for them, a kinematic rover
// too; processing without them says which baselines lack them instead of
// only that nothing was solved.
TEST_F(ScenarioTest, AnImportWithoutNavigationFilesAsksForThemAndProcessingSaysSo) {
    const fs::path dir = vtest::TestDataFile("kinematic/spirent_sim_noatmo_2023");
    VTEST_REQUIRE_DATA(dir / "Base-static_MO_Spirent.obs");
    CVestrelDoc doc;
    DecliningNavigationListener listener;
    doc.SetListener(&listener);
    NewProject(doc, m_project / "nav.vtj");
    doc.GetBlProcessConfig()->minDurationMin = 1;
    RecordingProgress progress;
    ImportSimulatorPair(doc, dir, progress);
    if (HasFatalFailure()) return;
    ASSERT_EQ(doc.GetBaselineCount(), 1);
    EXPECT_EQ(listener.asked, 2);
    for (const char* title : {"Base-static_MO_Spirent", "Rover-dynamic_MO_Spirent"})
        EXPECT_NE(std::find(m_messages.begin(), m_messages.end(), std::string(title) + ". 缺少星历文件，请选择导入....."),
                  m_messages.end())
            << title;

    m_messages.clear();
    doc.OnProcessKinematic();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].rfind("没有解算的基线", 0), 0u) << m_messages[0];
    EXPECT_NE(m_messages[0].find("缺少星历文件"), std::string::npos) << m_messages[0];
    EXPECT_NE(m_messages[0].find(doc.GetBaseline(0)->GetName()), std::string::npos) << m_messages[0];
    doc.SetListener(nullptr);
    doc.OnCloseDocument();
}

// A RINEX file whose navigation file lies beside it asks nothing.
TEST_F(ScenarioTest, AnImportWithItsNavigationFilesAsksNothing) {
    CVestrelDoc doc;
    DecliningNavigationListener listener;
    doc.SetListener(&listener);
    NewProject(doc, m_project / "pair.vtj");
    RecordingProgress progress;
    Import(doc, {Pair("07590920.05o"), Pair("30400920.05o")}, progress);
    EXPECT_EQ(doc.GetObsFileCount(), 2);
    EXPECT_EQ(listener.asked, 0);
    doc.SetListener(nullptr);
    doc.OnCloseDocument();
}

}  // namespace

namespace {

using doctest::RecordingProgress;
using doctest::ScenarioTest;

// The import keeps the files' parsed epochs for the first processing, which
// then reads no file. Its project is the one a road that reads the files
// again saves (files rewritten since the import are read again: touching
// them forces that road), and the epochs are let go after the run.
TEST_F(ScenarioTest, KeptEpochsSolveAsTheFilesDoAndGoAfterTheRun) {
    const fs::path dir = vtest::TestDataFile("kinematic/spirent_sim_noatmo_2023");
    VTEST_REQUIRE_DATA(dir / "Base-static_MO_Spirent.obs");
    // Copies of the observation files, whose times the test may change.
    const fs::path data = m_root / "data";
    fs::create_directories(data);
    for (const char* name : {"Base-static_MO_Spirent.obs", "Rover-dynamic_MO_Spirent.obs"})
        fs::copy_file(dir / name, data / name);
    const fs::path path = m_project / "road.vtj";
    const auto road = [&](bool touchAfterImport) {
        CVestrelDoc doc;
        NavigationListener listener({(dir / "RINEX_GN_Spirent.23N").string(), (dir / "RINEX_EN_Spirent.23L").string()});
        doc.SetListener(&listener);
        NewProject(doc, path);
        RecordingProgress progress;
        ImportSimulatorRoad(doc, data, progress);
        if (HasFatalFailure() || doc.GetObsFileCount() != 2 || doc.GetBaselineCount() != 1) {
            ADD_FAILURE() << "the import failed";
            return std::string();
        }
        for (int i = 0; i < 2; ++i) EXPECT_GT(doc.GetObsFile(i)->ParsedEpochBytes(), 0u) << i;
        if (touchAfterImport)
            for (int i = 0; i < 2; ++i) {
                const fs::path file = doc.GetObsFile(i)->GetFilePath();
                fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(2));
            }
        doc.EditEphemerisFiles(doc.GetObsFile(0));
        doc.OnProcessKinematic();
        EXPECT_EQ(dynamic_cast<CBaseline&>(*doc.GetBaseline(0)).GetRecordCount(), 601);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(doc.GetObsFile(i)->ParsedEpochBytes(), 0u) << "let go after the run";
        EXPECT_TRUE(doc.OnSaveDocument(path.string()));
        doc.SetListener(nullptr);
        doc.OnCloseDocument();
        return ReadFile(path);
    };
    const std::string kept = road(false);
    const std::string read = road(true);
    ASSERT_FALSE(kept.empty());
    // Each road made its project anew: its creation and save times, two
    // neighbouring values of the header, may both differ.
    ExpectSameBytesButSaveTime(kept, read, 24, 512);
}

}  // namespace
