// The row commands of the vector and observation lists that process,
// analyse, report or hand a file to the frame: what each says when it
// cannot go on, and what it hands on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/tests/DocumentTestSupport.h"
#include "platform/ui/MemoryListControl.h"
#include "shell/frame/MenuResources.h"
#include "shell/views/DocumentGeodesy.h"
#include "shell/views/RowView.h"
#include "shell/views/tests/headless/ViewTestSupport.h"

namespace {

using views::ObsView;
using views::RowView;
using views::VectorView;
using views::ViewKind;
using viewtest::ScriptedMessageBox;

// Each test gets a fresh document with the pair made the active project; the views built in the
// tests share its bus and host.
class RowCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "GEONET pair not in the test data";
        active = std::make_unique<views::ActiveProjectScope>(doc);
    }

    // Returns one flag per observation file in document order, so {0, 1} means only the second
    // file is marked.
    std::vector<int> Shown() const {
        std::vector<int> flags;
        // The qualified call reads the CMyObject flag itself, even if a derived class has its own
        // IsShown.
        for (int i = 0; i < doc.GetObsFileCount(); ++i) flags.push_back(doc.GetObsFile(i)->CMyObject::IsShown());
        return flags;
    }

    CVestrelDoc doc;
    views::ViewBus bus;
    viewtest::RecordingHost host;
    // Last member, so it goes before the doc it was built on.
    std::unique_ptr<views::ActiveProjectScope> active;
};

// The row commands of the vector and observation lists: what each says
// when it cannot go on, and what it hands to the frame.
TEST_F(RowCommandsTest, RowCommandsSayWhyTheyStopAndHandOnTheRest) {
    // One run of a command: said holds the expected box texts in order and opened the command ids
    // expected at the tool opener. An empty list means nothing may be said or opened.
    struct Case {
        const char* what;
        ViewKind kind;
        int command;
        std::vector<int> selected;  // the first focused
        bool disableVector;
        std::vector<std::string> said;
        std::vector<int> opened;
    };
    // For "process a vector out of use", vector 0 gets SetShown(0), row 0 is selected and focused,
    // and the command must give one message and open nothing. "processing settings" is the
    // reverse: no row, no message, one id handed on.
    const Case cases[] = {
        {"process without a selection", ViewKind::Vectors, cmd::kProcessSelectedVectors, {}, false,
         {views::kSelectLineFirst}, {}},
        {"process a vector out of use", ViewKind::Vectors, cmd::kProcessSelectedVectors, {0}, true,
         {"没有解算的基线"}, {}},
        {"analyse a vector out of use", ViewKind::Vectors, cmd::kAnalyseSelectedVectors, {0}, true,
         {"没有解算的基线"}, {}},
        {"report of an unsolved vector", ViewKind::Vectors, cmd::kVectorReport, {0}, false, {views::kNoResultsYet}, {}},
        {"processing settings", ViewKind::Vectors, cmd::kProcessSettings, {}, false, {}, {cmd::kProcessSettings}},
        {"RTK points of a static file", ViewKind::ObsFiles, cmd::kImportRtkPoints, {0}, false, {views::kNotKinematicData}, {}},
        {"RTK points without a file", ViewKind::ObsFiles, cmd::kImportRtkPoints, {}, false, {views::kSelectObsFileFirst}, {}},
        {"antenna of the selected file", ViewKind::ObsFiles, cmd::kChangeAntenna, {1}, false, {}, {cmd::kChangeAntenna}},
        {"ephemerides of the focused file", ViewKind::ObsFiles, cmd::kEphemerisFiles, {0}, false, {}, {cmd::kEphemerisFiles}},
    };
    for (const Case& c : cases) {
        // Set in both directions on each round, so that a case with the vector out of use does not
        // affect the next one.
        doc.GetVector(0)->SetShown(c.disableVector ? 0 : 1);
        // A mark left from an earlier run must not take the vector along.
        doc.GetVector(0)->SetSelected(1);
        // A new list and view for each case, so no selection carries over.
        platform::MemoryListControl list;
        std::unique_ptr<RowView> view;
        if (c.kind == ViewKind::Vectors) view = std::make_unique<VectorView>(&doc, list, bus, host);
        else view = std::make_unique<ObsView>(&doc, list, bus, host);
        // Fills the list first, since the rows must exist before they can be selected.
        view->InitialUpdate();
        std::vector<int> opened;
        // Stands in for the frame: the id is recorded and no tool opens.
        view->SetToolOpener([&](int id) { opened.push_back(id); });
        for (int row : c.selected) list.SetRowSelected(row, true);
        // Cases without a selection leave the focus alone too; front() on an empty vector is
        // undefined.
        if (!c.selected.empty()) list.SetFocusedRow(c.selected.front());
        ScriptedMessageBox box;
        // True is expected even where the command stops with a message, so the result does not
        // tell whether the work was done.
        EXPECT_TRUE(view->RunCommand(c.command)) << c.what;
        EXPECT_EQ(box.asked, c.said) << c.what;
        EXPECT_EQ(opened, c.opened) << c.what;
        if (c.command == cmd::kChangeAntenna) {
            // Row 1 was selected, so file 1 carries the mark and file 0 does not.
            EXPECT_EQ(Shown(), (std::vector<int>{0, 1})) << "the frame offers the marked file";
        }
    }
    doc.GetVector(0)->SetShown(1);
}

// Checks the enabled state alone, without running a command: first with no row chosen, then with
// row 0, for files and for vectors.
TEST_F(RowCommandsTest, RowCommandsNeedASelection) {
    platform::MemoryListControl list;
    ObsView files(&doc, list, bus, host);
    files.InitialUpdate();
    for (int id : {cmd::kChangeAntenna, cmd::kEphemerisFiles, cmd::kImportRtkPoints})
        EXPECT_FALSE(files.IsCommandEnabled(id)) << id;
    list.SetRowSelected(0, true);
    list.SetFocusedRow(0);
    EXPECT_TRUE(files.IsCommandEnabled(cmd::kChangeAntenna));
    // The same row has just enabled the antenna command, so a selection alone is not enough here;
    // the kind of file counts as well.
    EXPECT_FALSE(files.IsCommandEnabled(cmd::kImportRtkPoints)) << "a static file takes no RTK points";

    platform::MemoryListControl rows;
    VectorView vectors(&doc, rows, bus, host);
    vectors.InitialUpdate();
    EXPECT_FALSE(vectors.IsCommandEnabled(cmd::kProcessSelectedVectors));
    EXPECT_TRUE(vectors.IsCommandEnabled(cmd::kProcessSettings)) << "the settings need no row";
    rows.SetRowSelected(0, true);
    // The report is enabled although the vector is unsolved: the missing results are only reported
    // when the command runs, as the case table above expects.
    for (int id : {cmd::kProcessSelectedVectors, cmd::kAnalyseSelectedVectors, cmd::kVectorReport})
        EXPECT_TRUE(vectors.IsCommandEnabled(id)) << id;
}

}  // namespace
