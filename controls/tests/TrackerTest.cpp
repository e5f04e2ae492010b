#include "controls/TrackerModel.h"
#include "controls/TrackTime.h"
#include "controls/TrackerWnd.h"
#include "controls/testing/WxTestEnvironment.h"
#include "model/Record.h"
#include "model/Satellite.h"
#include "model/Vector.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

std::vector<std::pair<uint32_t, uint32_t>> Band4(CSatellite& satellite) {
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    uint32_t start = 0, end = 0;
    for (bool more = satellite.GetFirstSpan(4, 0, start, end); more; more = satellite.GetNextSpan(start, end))
        spans.emplace_back(start, end);
    return spans;
}

// The x range of a tracker becomes seconds of week rounded outwards; a
// time past the week's end folds back to its start.
TEST(TrackerSpan, IsRoundedOutwardsAndFoldedBelowTheWeek) {
    const struct {
        int t0;
        double scale;
        int left, right;
        uint32_t start, end;
    } cases[] = {
        {1000, 1.0, 73, 173, 999, 1100},
        {1000, 0.5, 83, 93, 1019, 1040},
        {604700, 1.0, 123, 223, 604749, 50},   // the end crosses the week
        {604790, 1.0, 93, 113, 9, 30},          // both cross: start 604809 folds to 9
        {0, 1.0, 60, 80, 0, 7},                 // a start before the week is 0
        {604799, 2.0, 73, 75, 604798, 0},     // 604800 exactly is the next week's 0
    };
    for (const auto& c : cases) {
        const auto [start, end] = CTrackerModel::StoredSpan(c.t0, c.scale, c.left, c.right);
        EXPECT_EQ(start, c.start) << c.t0 << " " << c.left;
        EXPECT_EQ(end, c.end) << c.t0 << " " << c.right;
    }
}

class TrackerModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int id : {5, 12}) {
            m_satellites.push_back(std::make_unique<CSatellite>(id));
            m_satellites.back()->AddBandSpan(0, 1000, 2000);
            m_model.AddSatellite(m_satellites.back().get());
        }
        m_model.Fill(true);
        m_model.Layout(1073 + 0, 220);  // 1000 pixels for 1000 seconds: x = 73 + (t - 1000)
    }
    std::vector<std::unique_ptr<CSatellite>> m_satellites;
    CTrackerModel m_model;
};

TEST_F(TrackerModelTest, ABandOverTwoTrackersWidensBothInsteadOfAddingOne) {
    ASSERT_DOUBLE_EQ(m_model.Scale(), 1.0);
    EXPECT_TRUE(m_model.MarkSpan(0, 173, 223));
    EXPECT_TRUE(m_model.MarkSpan(0, 373, 423));
    EXPECT_TRUE(m_model.MarkSpan(0, 200, 400));
    ASSERT_EQ(m_model.Trackers().size(), 2u);
    EXPECT_EQ(m_model.Trackers()[0].right, 400);
    EXPECT_EQ(m_model.Trackers()[1].left, 200);
    EXPECT_TRUE(Band4(*m_satellites[1]).empty());
    EXPECT_EQ(Band4(*m_satellites[0]).size(), 2u);
}

TEST_F(TrackerModelTest, ABandOutsideTheObservedSpanMakesNothingAndOneAcrossItsEdgeIsClipped) {
    EXPECT_FALSE(m_model.MarkSpan(0, 1080, 1200));
    EXPECT_TRUE(m_model.Trackers().empty());
    EXPECT_TRUE(m_model.MarkSpan(1, 1000, 1200));
    ASSERT_EQ(m_model.Trackers().size(), 1u);
    EXPECT_EQ(m_model.Trackers()[0].right, 1073);
    EXPECT_EQ(Band4(*m_satellites[1]), (std::vector<std::pair<uint32_t, uint32_t>>{{1926, 2000}}));
}

TEST_F(TrackerModelTest, UncheckingExcludesTheWholeSatelliteAndCheckingAgainDropsIt) {
    m_model.ToggleCheck(1);
    EXPECT_FALSE(m_model.IsRowChecked(1));
    EXPECT_EQ(Band4(*m_satellites[1]), (std::vector<std::pair<uint32_t, uint32_t>>{{999, 2000}}));
    EXPECT_FALSE(m_model.MarkSpan(1, 100, 200));  // an unchecked row takes no band
    m_model.ToggleCheck(1);
    EXPECT_TRUE(m_model.Trackers().empty());
    EXPECT_TRUE(Band4(*m_satellites[1]).empty());
}

TEST_F(TrackerModelTest, StoredSpansComeBackAsTrackersAtTheNextLayout) {
    m_satellites[0]->AddBandSpan(4, 1100, 1200);
    m_model.Layout(1073, 220);
    ASSERT_EQ(m_model.Trackers().size(), 1u);
    EXPECT_EQ(m_model.Trackers()[0].left, 173);
    EXPECT_EQ(m_model.Trackers()[0].right, 273);
    EXPECT_EQ(m_model.RowCount(), 3);
}

// A satellite unchecked on a chart of one width, the chart then laid out at
// another and a span marked on another row (every span is stored again),
// then filled anew as the next showing of the line, or the reopened
// project, fills it: the box stays cleared and none of the satellite's
// epochs is left to the solver, whatever a pixel of either chart spans.
TEST(TrackerChecks, AClearedBoxStaysClearedWhenTheChartIsFilledAgain) {
    const struct {
        int uncheckedWidth, laterWidth;
        bool used;  // the solver had used the satellite
    } cases[] = {
        {1073, 1073, false},  // a pixel a second
        {373, 373, false},    // 3.3 seconds a pixel
        {373, 1100, true},
        {180, 600, false},
        {600, 180, true},
    };
    for (const auto& c : cases) {
        CSatellite marked(5), unchecked(12);
        marked.AddBandSpan(0, 1000, 2000);
        unchecked.AddBandSpan(0, 1000, 1995);
        if (c.used) {
            const uint16_t codes[] = {1, 1};
            const uint32_t times[] = {1000, 1995};
            unchecked.AddUsage(2, codes, times);
        }
        const auto fill = [&](CTrackerModel& model, int width) {
            model.AddSatellite(&marked);
            model.AddSatellite(&unchecked);
            model.Fill(true);
            model.Layout(width, 220);
        };
        CTrackerModel first;
        fill(first, c.uncheckedWidth);
        ASSERT_TRUE(first.IsRowChecked(1));
        first.ToggleCheck(1);
        first.Layout(c.laterWidth, 220);
        ASSERT_TRUE(first.MarkSpan(0, first.XAt(1200), first.XAt(1400)));

        CTrackerModel again;
        fill(again, c.laterWidth);
        EXPECT_FALSE(again.IsRowChecked(1)) << c.uncheckedWidth << " " << c.laterWidth;
        EXPECT_TRUE(again.IsRowChecked(0));
        for (int64_t t : {1000, 1500, 1995})
            EXPECT_TRUE(unchecked.IsExcluded(t)) << t << " at " << c.uncheckedWidth << " " << c.laterWidth;
        // Checked again, it is the solver's once more.
        again.ToggleCheck(1);
        CTrackerModel third;
        fill(third, c.laterWidth);
        EXPECT_TRUE(third.IsRowChecked(1));
        EXPECT_FALSE(unchecked.IsExcluded(1995));
    }
}

// The user drags a rubber band over one satellite's bar with the mouse.
TEST(TrackerWindow, ARubberBandDraggedOverASatelliteStoresItsSpan) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "tracker", wxPoint(0, 0), wxSize(1100, 300));
    std::vector<std::string> errors;
    auto* chart = new CTrackerWnd(frame, wxID_ANY, [&](const std::string& text) { errors.push_back(text); });
    frame->Show();
    wxtest::PumpEvents();
    CSatellite first(5), second(12);
    first.AddBandSpan(0, 1000, 2000);
    second.AddBandSpan(0, 1000, 2000);
    CVector vector;
    chart->AddSatellite(&first);
    chart->AddSatellite(&second);
    chart->Fill(&vector);
    wxtest::PumpEvents();
    const CTrackerModel& model = chart->Model();
    ASSERT_TRUE(model.IsEditable());
    const int y = model.RowCentre(0);
    const int left = model.XAt(1200), right = model.XAt(1400);

    wxUIActionSimulator mouse;
    mouse.MouseMove(chart->ClientToScreen(wxPoint(left, y)));
    wxtest::PumpEvents();
    mouse.MouseDown();
    wxtest::PumpEvents();
    mouse.MouseMove(chart->ClientToScreen(wxPoint((left + right) / 2, y)));
    wxtest::PumpEvents();
    mouse.MouseMove(chart->ClientToScreen(wxPoint(right, y)));
    wxtest::PumpEvents();
    mouse.MouseUp();
    wxtest::PumpEvents();

    const auto expected = CTrackerModel::StoredSpan(model.StartTime(), model.Scale(), left, right);
    EXPECT_EQ(Band4(first), (std::vector<std::pair<uint32_t, uint32_t>>{expected}));
    EXPECT_TRUE(Band4(second).empty());
    EXPECT_NEAR(double(expected.first), 1200, 2 / model.Scale() + 1);
    EXPECT_NEAR(double(expected.second), 1400, 2 / model.Scale() + 1);
    EXPECT_TRUE(errors.empty());
    frame->Destroy();
    wxtest::PumpEvents();
}

// A row that shows another satellite's number is reported once, however
// often it is painted, and drawn empty.
TEST(TrackerWindow, ARowMismatchIsReportedOnce) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "tracker", wxPoint(0, 0), wxSize(600, 300));
    std::vector<std::string> errors;
    auto* chart = new CTrackerWnd(frame, wxID_ANY, [&](const std::string& text) { errors.push_back(text); });
    frame->Show();
    CSatellite first(5);
    first.AddBandSpan(0, 1000, 2000);
    chart->AddSatellite(&first);
    chart->Fill(nullptr);
    chart->SetRowText(0, "G07");
    for (int paint = 0; paint < 3; ++paint) {
        chart->Refresh();
        chart->Update();
        wxtest::PumpEvents();
    }
    EXPECT_FALSE(chart->CheckRows());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "错误:G07准备用" + first.GetIdText() + "观测数据绘制卫星跟踪图，操作自动取消。");
    frame->Destroy();
    wxtest::PumpEvents();
}

// A chart of a vector with two satellites observed from 1000 to 2000 s, on
// screen for the mouse.
class TrackerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "tracker", wxPoint(0, 0), wxSize(1100, 300));
        m_chart = new CTrackerWnd(m_frame, wxID_ANY, [](const std::string&) {});
        m_frame->Show();
        wxtest::PumpEvents();
        for (CSatellite* satellite : {&m_first, &m_second}) {
            satellite->AddBandSpan(0, 1000, 2000);
            m_chart->AddSatellite(satellite);
        }
        m_chart->Fill(&m_vector);
        wxtest::PumpEvents();
    }
    void TearDown() override {
        m_frame->Destroy();
        wxtest::PumpEvents();
    }
    wxPoint At(int row, double seconds) const {
        return m_chart->ClientToScreen(wxPoint(m_chart->Model().XAt(seconds), m_chart->Model().RowCentre(row)));
    }
    void Drag(int row, double from, double to) {
        m_mouse.MouseMove(At(row, from));
        wxtest::PumpEvents();
        m_mouse.MouseDown();
        wxtest::PumpEvents();
        m_mouse.MouseMove(At(row, to));
        wxtest::PumpEvents();
        m_mouse.MouseUp();
        wxtest::PumpEvents();
    }

    CSatellite m_first{5}, m_second{12};
    CVector m_vector;
    CTrackerWnd* m_chart = nullptr;
    wxFrame* m_frame = nullptr;
    wxUIActionSimulator m_mouse;
};

// A span marked by mistake: a right click on its box opens the menu whose
// 删除 removes the box and its stored span; the other span stays.
TEST_F(TrackerWindowTest, ASpanIsDeletedFromItsPopupMenu) {
    Drag(0, 1100, 1300);
    Drag(0, 1600, 1800);
    ASSERT_EQ(Band4(m_first).size(), 2u);
    const auto kept = Band4(m_first)[1];

    // The menu grabs the keyboard while it is up: once it has opened, however
    // long a loaded display took, the keys choose its entry.
    bool opened = false;
    m_frame->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        event.Skip();
        if (!event.IsPopup() || opened) return;
        opened = true;
        m_frame->CallAfter([] {
            wxUIActionSimulator menu;
            menu.Char(WXK_DOWN);
            menu.Char(WXK_RETURN);
        });
    });
    m_mouse.MouseMove(At(0, 1200));
    wxtest::PumpEvents();
    m_mouse.MouseClick(wxMOUSE_BTN_RIGHT);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (Band4(m_first).size() == 2 && std::chrono::steady_clock::now() < limit) {
        wxMilliSleep(20);
        wxtest::PumpEvents();
    }
    EXPECT_TRUE(opened) << "no popup menu opened";
    EXPECT_EQ(Band4(m_first), (std::vector<std::pair<uint32_t, uint32_t>>{kept}));
    ASSERT_EQ(m_chart->Model().Trackers().size(), 1u);
}

// The tip tells the clock time under the pointer once the mouse rests.
TEST_F(TrackerWindowTest, TheTimeTipShowsTheTimeUnderTheRestingPointer) {
    EXPECT_FALSE(m_chart->TimeTip()->IsShown());
    m_mouse.MouseMove(At(1, 1560));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!m_chart->TimeTip()->IsShown() && std::chrono::steady_clock::now() < limit) {
        wxMilliSleep(20);
        wxtest::PumpEvents();
    }
    EXPECT_TRUE(m_chart->TimeTip()->IsShown());
    // 1560 s into the week is 0:26.
    EXPECT_EQ(m_chart->TimeTip()->Text(), CTrackTime::ClockText(m_chart->Model().TimeAt(m_chart->Model().XAt(1560))));
    EXPECT_EQ(m_chart->TimeTip()->Text(), "0:26");
    // Right of the pointer while it fits there.
    EXPECT_GT(m_chart->TimeTip()->GetPosition().x, m_chart->ScreenToClient(At(1, 1560)).x);
}

// Only an epoch solution moves the cursor.
TEST_F(TrackerWindowTest, AnEpochPutsTheCursorAtItsTime) {
    EXPECT_FALSE(m_chart->IsCursorActive());
    m_chart->SetCursorEpoch(&m_vector);
    EXPECT_FALSE(m_chart->IsCursorActive());
    KinematicEpochSolution solution;
    solution.typeAndCount = (6 << 16) | 4;  // a fixed solution of six satellites
    solution.week = 2000;
    solution.secondOfWeek = 1450;
    CRecord epoch(&m_vector);
    ASSERT_TRUE(epoch.FillFromSolution({}, {}, solution));
    m_chart->SetCursorEpoch(&epoch);
    EXPECT_TRUE(m_chart->IsCursorActive());
    EXPECT_EQ(m_chart->CursorTime(), 1450);
    m_chart->Reset();
    EXPECT_FALSE(m_chart->IsCursorActive());
}

}  // namespace
