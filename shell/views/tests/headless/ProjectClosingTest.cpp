// A project closed, or given up for another project opened or made, while
// every kind of view shows its objects, the epoch list of its solved
// kinematic baseline among them: the views hear that the project closes
// while its objects still stand and show nothing of it afterwards, so that
// no repaint or later hint can read what is freed.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/DocumentHints.h"
#include "document/DocumentListener.h"
#include "document/ProjectLog.h"
#include "document/VestrelDoc.h"
#include "model/ActiveProject.h"
#include "model/Baseline.h"
#include "platform/testing/RecordingCanvas.h"
#include "platform/testing/ScratchFolder.h"
#include "platform/ui/MemoryListControl.h"
#include "shell/app/ProjectSession.h"
#include "shell/tests/ProjectFixtures.h"
#include "shell/views/CycleView.h"
#include "shell/views/MapView.h"
#include "shell/views/ProjectViews.h"
#include "shell/views/RouteListView.h"
#include "shell/views/RowView.h"
#include "shell/views/tests/headless/ProcessStateGuard.h"
#include "shell/views/tests/headless/ViewTestSupport.h"

namespace {

namespace fs = std::filesystem;
using Answer = CProjectSession::SaveAnswer;
using Result = CProjectSession::OpenResult;

// The main frame's part: the open project's own hints reach its views, and
// the current object goes when the project's objects go. What the project
// still held at those two moments is kept.
struct ClosingFrameStandIn : DocumentListener {
    explicit ClosingFrameStandIn(CProjectSession& s) : session(s) {}
    void OnDocumentUpdate(CVestrelDoc& doc, int hint, CMyObject* object) override {
        if (&doc != session.Document() || !views || views->Document() != &doc) return;
        if (hint == kHintDocumentClosing && !object) recordsAtClosingHint = Records(doc);
        views->OnDocumentUpdate(hint, object);
    }
    void OnActiveProject(CVestrelDoc&) override {}
    void OnCurrentObjectCleared(CVestrelDoc& doc) override {
        // A project being read or made is no open project yet.
        if (&doc != session.Document()) return;
        if (current) recordsWhenCurrentCleared = Records(doc);
        current = nullptr;
    }
    bool ConfirmStationName(const std::string&, std::string&) override { return true; }

    static int Records(const CVestrelDoc& doc) {
        const auto* baseline = dynamic_cast<const CBaseline*>(doc.GetBaseline(0));
        return baseline ? baseline->GetRecordCount() : -1;
    }

    CProjectSession& session;
    views::ProjectViews* views = nullptr;
    CMyObject* current = nullptr;
    int recordsAtClosingHint = -1;
    int recordsWhenCurrentCleared = -1;
};

enum class ClosingRoad { Close, OpenAnother, NewSavingThis };

struct ClosingRoadCase {
    ClosingRoad road;
    const char* name;
};

class ProjectClosingTest : public ::testing::TestWithParam<ClosingRoadCase> {
protected:
    void SetUp() override {
        m_dir = vtest::TestScratchFolder("project-closing");
        m_guard = std::make_unique<viewtest::ProcessStateGuard>(m_dir / "config");
        m_previousFolder = GetProjectFolder();
        // Every fifth second of the simulated flight, solved: 121 epochs.
        m_project = progtest::MakeKinematicProject(m_dir, true, 5000);
        if (m_project.empty()) GTEST_SKIP() << "the simulated kinematic set of the shared data is missing";
        m_session.SetListener(&m_frame);
        ASSERT_EQ(m_session.Open(m_project.string(), Discarding()), Result::Opened);
    }
    void TearDown() override {
        m_session.Close(Discarding());
        m_session.SetListener(nullptr);
        SetProjectFolder(m_previousFolder);
        CloseProjectLog();
    }

    static CProjectSession::AskSave Discarding() {
        return [](const std::string&) { return Answer::Discard; };
    }

    fs::path m_dir;
    std::unique_ptr<viewtest::ProcessStateGuard> m_guard;
    std::string m_previousFolder;
    fs::path m_project;
    CProjectSession m_session;
    ClosingFrameStandIn m_frame{m_session};
    // The views of the project first open; they outlive the test's body.
    std::unique_ptr<views::ProjectViews> m_views;
};

TEST_P(ProjectClosingTest, EveryViewLetsGoOfTheProjectBeforeItsObjectsGo) {
    const ClosingRoadCase c = GetParam();
    CVestrelDoc& doc = *m_session.Document();
    auto* baseline = dynamic_cast<CBaseline*>(doc.GetBaseline(0));
    ASSERT_NE(baseline, nullptr);
    const int records = baseline->GetRecordCount();
    ASSERT_GT(records, 0);

    const ProjectGeodesy* before = GetActiveProjectGeodesy();
    m_views = std::make_unique<views::ProjectViews>(doc);
    views::ProjectViews* project = m_views.get();
    m_frame.views = project;
    viewtest::RecordingHost host;
    host.current = baseline;
    m_frame.current = baseline;
    views::ViewBus& bus = project->Bus();
    // Every list and the map, over the project's objects.
    platform::MemoryListControl obsList, vectorList, baselineList, stationList, loopList, epochList;
    views::ObsView obs(project->Document(), obsList, bus, host);
    views::VectorView vectors(project->Document(), vectorList, bus, host);
    views::BaselineView baselines(project->Document(), baselineList, bus, host);
    views::StationView stations(project->Document(), stationList, bus, host);
    views::CycleView loops(project->Document(), loopList, bus, host);
    const std::vector<views::RowView*> lists = {&obs, &vectors, &baselines, &stations, &loops};
    for (views::RowView* view : lists) view->InitialUpdate();
    views::RouteListView epochs(project->Document(), epochList, bus, host);
    epochs.InitialUpdate();
    views::MapView map(project->Document(), bus, host);
    map.SetClientSize(800, 600);
    map.FitToWindow();
    ASSERT_EQ(obsList.RowCount(), 2);
    ASSERT_EQ(baselineList.RowCount(), 1);
    ASSERT_EQ(epochs.ShownBaseline(), baseline);
    ASSERT_GT(epochList.RowCount(), 0);
    ASSERT_FALSE(epochs.CellText(0, 2).empty());
    vtest::RecordingCanvas shown({800, 600});
    map.Draw(shown, false);
    ASSERT_FALSE(shown.Ops().empty());

    switch (c.road) {
        case ClosingRoad::Close: ASSERT_TRUE(m_session.Close(Discarding())); break;
        case ClosingRoad::OpenAnother: {
            const fs::path other = progtest::MakePairProject(m_dir, "other");
            if (other.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
            ASSERT_EQ(m_session.Open(other.string(), Discarding()), Result::Opened);
            break;
        }
        case ClosingRoad::NewSavingThis: {
            doc.SetModifiedFlag(true);
            fs::create_directories(m_dir / "fresh");
            const auto saving = [](const std::string&) { return Answer::Save; };
            ASSERT_EQ(m_session.Create((m_dir / "fresh" / "fresh.vtj").string(), saving), Result::Opened);
            break;
        }
    }

    // They heard it while the epochs were still there.
    EXPECT_EQ(m_frame.recordsAtClosingHint, records);
    EXPECT_EQ(m_frame.recordsWhenCurrentCleared, records);
    EXPECT_EQ(m_frame.current, nullptr);
    EXPECT_EQ(project->Document(), nullptr);
    EXPECT_EQ(GetActiveProjectGeodesy(), before);
    for (views::RowView* view : lists) {
        EXPECT_EQ(view->Document(), nullptr) << view->GetTitleText();
        EXPECT_EQ(view->List().RowCount(), 0) << view->GetTitleText();
    }
    EXPECT_EQ(epochs.Document(), nullptr);
    EXPECT_EQ(epochs.ShownBaseline(), nullptr);
    EXPECT_EQ(epochList.RowCount(), 0);
    EXPECT_EQ(epochs.RecordAt(0), nullptr);
    EXPECT_EQ(epochs.CellText(0, 2), "");
    EXPECT_EQ(map.Document(), nullptr);

    // What comes after reads nothing of the project: a repaint, the hints
    // the map's refresh and the other views send, the views' commands.
    vtest::RecordingCanvas after({800, 600});
    map.Draw(after, false);
    EXPECT_TRUE(after.Ops().empty());
    map.Refresh();
    map.Click(400, 300);
    for (const int hint : {views::hint::kMapFitted, views::hint::kAllViews, views::hint::kTemplateApplied,
                           views::hint::kBaselineProcessed})
        bus.Broadcast(nullptr, hint, nullptr);
    EXPECT_EQ(epochList.RowCount(), 0);
    for (views::RowView* view : lists) {
        EXPECT_EQ(view->List().RowCount(), 0) << view->GetTitleText();
        view->RunCommand(views::cmd::kDelete);
    }
    epochs.DeleteSelectedEpochs();

    // The project given up for a new one was saved whole first.
    if (c.road == ClosingRoad::NewSavingThis) {
        CVestrelDoc saved;
        ASSERT_TRUE(saved.OnOpenDocument(m_project.string()));
        EXPECT_EQ(ClosingFrameStandIn::Records(saved), records);
        saved.OnCloseDocument();
    }
}

constexpr ClosingRoadCase kClosingRoads[] = {
    {ClosingRoad::Close, "Close"},
    {ClosingRoad::OpenAnother, "OpenAnother"},
    {ClosingRoad::NewSavingThis, "NewSavingThis"},
};

INSTANTIATE_TEST_SUITE_P(EachRoad, ProjectClosingTest, ::testing::ValuesIn(kClosingRoads),
                         [](const ::testing::TestParamInfo<ClosingRoadCase>& info) { return std::string(info.param.name); });

}  // namespace
