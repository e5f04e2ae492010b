// The baseline analysis dialog on screen over the GEONET pair, driven by
// real key presses and clicks: Escape leaves a ready dialog without
// analysing, and each vector's satellite pairs are put in front of the rows
// of the vectors analysed before it.
#include "ui/model/BaselineAnalyseDlg.h"

#include "controls/testing/WxTestEnvironment.h"
#include "document/ProjectLog.h"
#include "document/tests/DocumentTestSupport.h"
#include "processing/BlProcessConfig.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class BaselineAnalyseDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
        m_dir = wxtest::MakeScratchFolder("vestrel-analyse");
        m_previousFolder = GetProjectFolder();
        SetProjectFolder(m_dir.string() + "/");
        doc.GetBlProcessConfig()->sampleIntervalMs = 30000;
    }
    void TearDown() override {
        SetProjectFolder(m_previousFolder);
        CloseProjectLog();
        if (!m_dir.empty()) fs::remove_all(m_dir);
    }

    // Ends the dialog when the test's input never did, so a fault fails
    // the test instead of hanging it.
    static void EndAfter(wxTimer& timer, wxDialog& dialog, int ms, bool& ended) {
        timer.Bind(wxEVT_TIMER, [&dialog, &ended](wxTimerEvent&) {
            if (!dialog.IsModal()) return;
            ended = true;
            dialog.EndModal(wxID_ABORT);
        });
        timer.StartOnce(ms);
    }

    // The real pointer over the dialog's list (focus follows it without a
    // window manager), then a real key.
    static void PressKeyOver(wxWindow& window, int key) {
        wxUIActionSimulator input;
        input.MouseMove(window.GetScreenRect().GetPosition() + wxPoint(30, 30));
        wxtest::PumpEvents();
        input.Char(key);
        wxtest::PumpEvents();
    }

    static void ClickOver(wxWindow& window) {
        wxUIActionSimulator input;
        input.MouseMove(window.GetScreenRect().GetPosition() + window.GetSize() / 2);
        wxtest::PumpEvents();
        input.MouseClick();
        wxtest::PumpEvents();
    }

    CVestrelDoc doc;
    fs::path m_dir;
    std::string m_previousFolder;
};

TEST_F(BaselineAnalyseDlgTest, EscapeEndsTheReadyDialogAndStartsNothing) {
    CVector* vector = doc.GetVector(0);
    vector->SetSelected(1);
    modelui::CBaselineAnalyseDlg dialog(nullptr, doc);
    dialog.AddVector(vector);
    bool forced = false;
    wxTimer guard;
    wxtest::WhenModal([&] {
        EndAfter(guard, dialog, 20000, forced);
        dialog.Raise();
        PressKeyOver(dialog, WXK_ESCAPE);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_FALSE(forced) << "Escape did not end the dialog";
    EXPECT_EQ(vector->IsSelected(), 1) << "no vector was analysed";
    EXPECT_FALSE(fs::exists(m_dir / "Report" / "Static Baseline")) << "no analysis started";
}

TEST_F(BaselineAnalyseDlgTest, EachVectorsPairsGoInFrontOfTheEarlierRows) {
    // A second vector over the same files: the same pairs, counted again.
    auto* again = new CVector;
    ASSERT_TRUE(again->Attach(dynamic_cast<CObsFile*>(doc.GetVector(0)->GetStartFile()),
                              dynamic_cast<CObsFile*>(doc.GetVector(0)->GetEndFile()), 1, 1000.0, doc.GetConfig()));
    doc.AddObject(again);
    ASSERT_EQ(doc.GetVectorCount(), 2);
    modelui::CBaselineAnalyseDlg dialog(nullptr, doc);
    for (int i = 0; i < 2; ++i) {
        doc.GetVector(i)->SetSelected(1);
        dialog.AddVector(doc.GetVector(i));
    }
    auto* list = dynamic_cast<wxListCtrl*>(dialog.FindWindow(1261));
    ASSERT_NE(list, nullptr);
    bool forced = false;
    wxTimer guard, poll;
    // Both vectors analysed (each loses its selected flag at its end): the
    // button closes the dialog.
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (doc.GetVector(0)->IsSelected() || doc.GetVector(1)->IsSelected()) return;
        poll.Stop();
        wxtest::PumpEvents();
        ClickOver(*dialog.FindWindow(wxID_OK));
    });
    wxtest::WhenModal([&] {
        EndAfter(guard, dialog, 120000, forced);
        dialog.Raise();
        ClickOver(*dialog.FindWindow(wxID_OK));
        poll.Start(100);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_FALSE(forced) << "the analysis did not end";

    // The pairs of one vector, from its report file (the two share it).
    std::map<std::pair<int, int>, int> pairs;
    std::vector<std::pair<int, int>> order;
    std::ifstream report(m_dir / "Report" / "Static Baseline" /
                         (doc.GetVector(0)->GetFileTitlePair() + "数据分析报告.csv"));
    for (std::string line; std::getline(report, line);) {
        std::istringstream fields(line);
        std::string time, ref, sat;
        std::getline(fields, time, ',');
        std::getline(fields, ref, ',');
        std::getline(fields, sat, ',');
        const std::pair<int, int> key{std::stoi(ref), std::stoi(sat)};
        if (pairs[key]++ == 0) order.push_back(key);
    }
    ASSERT_FALSE(order.empty());
    const size_t n = order.size();
    ASSERT_EQ(size_t(list->GetItemCount()), 2 * n) << "the first vector's rows were written over";
    // Rows 0..n-1: the second vector, in the order of first report; rows
    // n..2n-1: the first vector's, moved down.
    for (size_t i = 0; i < 2 * n; ++i) {
        const auto& [ref, sat] = order[i % n];
        SCOPED_TRACE(i);
        EXPECT_EQ(list->GetItemText(long(i), 0).ToStdString(), std::to_string(ref));
        EXPECT_EQ(list->GetItemText(long(i), 1).ToStdString(), std::to_string(sat));
        EXPECT_EQ(list->GetItemText(long(i), 2).ToStdString(), std::to_string(pairs[order[i % n]]));
    }
}

}  // namespace
