// The list views' row commands that open the program's tools: the view
// marks the files or makes current the baseline the tool works on, then
// hands the command on to the frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/tests/DocumentTestSupport.h"
#include "model/Baseline.h"
#include "obsio/ObsFile.h"
#include "platform/ui/MemoryListControl.h"
#include "shell/views/DocumentGeodesy.h"
#include "shell/views/RowView.h"
#include "shell/views/tests/headless/SimulatorProject.h"
#include "shell/views/tests/headless/ViewTestSupport.h"

using namespace views;
using viewtest::RecordingHost;
using viewtest::ScriptedMessageBox;

namespace {

class RowToolCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "GEONET pair not in the test data";
        active = std::make_unique<ActiveProjectScope>(doc);
    }

    std::vector<int> Shown() const {
        std::vector<int> flags;
        for (int i = 0; i < doc.GetObsFileCount(); ++i) flags.push_back(doc.GetObsFile(i)->CMyObject::IsShown());
        return flags;
    }

    CVestrelDoc doc;
    ViewBus bus;
    RecordingHost host;
    std::unique_ptr<ActiveProjectScope> active;
};

TEST_F(RowToolCommandsTest, ObservationFileToolsWorkOnTheSelectedFiles) {
    ASSERT_EQ(doc.GetObsFileCount(), 2);
    struct Case {
        const char* what;
        int command;
        std::vector<int> selected;
        std::vector<int> shown;      // the files' flags afterwards
        bool opened;                 // the tool was asked for
        bool enabled;
    };
    // The pair are RINEX files: nothing to convert back to RINEX.
    const Case cases[] = {
        {"analysis without a selection", cmd::kQualityAnalysis, {}, {0, 0}, false, false},
        {"analysis of the second file", cmd::kQualityAnalysis, {1}, {0, 1}, true, true},
        {"analysis of both", cmd::kQualityAnalysis, {0, 1}, {1, 1}, true, true},
        {"conversion without a selection", cmd::kRinexConversion, {}, {0, 0}, false, false},
        {"conversion of RINEX files", cmd::kRinexConversion, {0, 1}, {0, 0}, true, false},
    };
    for (const Case& c : cases) {
        platform::MemoryListControl list;
        ObsView view(&doc, list, bus, host);
        view.InitialUpdate();
        std::vector<int> opened;
        view.SetToolOpener([&](int id) { opened.push_back(id); });
        for (int i = 0; i < doc.GetObsFileCount(); ++i) doc.GetObsFile(i)->CMyObject::SetShown(1);
        for (int row : c.selected) list.SetRowSelected(row, true);
        EXPECT_EQ(view.IsCommandEnabled(c.command), c.enabled) << c.what;
        ScriptedMessageBox box;
        EXPECT_TRUE(view.RunCommand(c.command)) << c.what;
        EXPECT_EQ(Shown(), c.shown) << c.what;
        EXPECT_EQ(opened, c.opened ? std::vector<int>{c.command} : std::vector<int>{}) << c.what;
        EXPECT_EQ(box.asked, c.opened ? std::vector<std::string>{} : std::vector<std::string>{kSelectObsFileFirst})
            << c.what;
    }
}

TEST_F(RowToolCommandsTest, BaselineToolsNeedAFocusedBaseline) {
    platform::MemoryListControl list;
    BaselineView view(&doc, list, bus, host);
    view.InitialUpdate();
    std::vector<int> opened;
    view.SetToolOpener([&](int id) { opened.push_back(id); });
    // Camera event matching stays enabled; photo matching needs a row.
    EXPECT_TRUE(view.IsCommandEnabled(cmd::kCameraEventMatch));
    EXPECT_FALSE(view.IsCommandEnabled(cmd::kPhotoMatch));
    ScriptedMessageBox box;
    for (int command : {cmd::kCameraEventMatch, cmd::kPhotoMatch}) EXPECT_TRUE(view.RunCommand(command));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(host.changes.empty());
}

// An unsolved kinematic baseline of the simulator's base and rover: the
// photo tools say why they cannot start and leave the frame alone.
TEST(RowToolCommands, AnUnsolvedBaselineOpensNoPhotoTool) {
    if (!viewtest::SimulatorProject::DataPresent()) GTEST_SKIP() << "the simulator's data is missing";
    viewtest::SimulatorProject project;
    ASSERT_TRUE(project.Open("row-tools"));
    CVestrelDoc& doc = project.doc;
    ASSERT_EQ(doc.GetBaselineCount(), 1);
    {
        ActiveProjectScope active(doc);
        ViewBus bus;
        RecordingHost host;
        platform::MemoryListControl list;
        BaselineView view(&doc, list, bus, host);
        view.InitialUpdate();
        std::vector<int> opened;
        view.SetToolOpener([&](int id) { opened.push_back(id); });
        list.SetRowSelected(0, true);
        list.SetFocusedRow(0);
        EXPECT_TRUE(view.IsCommandEnabled(cmd::kPhotoMatch));
        // The rover carries no camera events; nothing is solved yet.
        struct Case {
            int command;
            const char* said;
        };
        for (const Case& c : {Case{cmd::kPhotoMatch, kNoMarkersForPhotos}, Case{cmd::kCameraEventMatch, kNoResultsYet}}) {
            ScriptedMessageBox box;
            EXPECT_TRUE(view.RunCommand(c.command));
            EXPECT_EQ(box.asked, std::vector<std::string>{c.said}) << c.command;
        }
        EXPECT_TRUE(opened.empty());
        EXPECT_TRUE(host.changes.empty());
    }
}

}  // namespace
