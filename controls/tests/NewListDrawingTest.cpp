// The grid list's own painting and editors: cells filled by stripe or
// selection with their grid lines, drawn check boxes, empty rows striped
// on below the last, the header's arrows and check box, row and header
// heights, and the in-place editors writing cells and telling the parent.
#include "controls/BuddyEditors.h"
#include "controls/NewListCtrl.h"

#include "controls/testing/WxTestEnvironment.h"
#include "platform/testing/RecordingCanvas.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <vector>

using namespace newlist;
using platform::RGB;
using vtest::CanvasOp;
using vtest::RecordingCanvas;

// Tests the list's rules as plain functions on plain values, without a window.
TEST(NewListRules, CheckMarkArrowsComboStartAndEditorCommit) {
    // The mark's strokes as the box shows them.
    EXPECT_EQ(CheckMarkStrokes().front().x, 1);
    EXPECT_EQ(CheckMarkStrokes()[7].y1, 2);
    EXPECT_EQ(CheckMarkStrokes().back().y2, 3);
    // Arrows: five lines widening downwards (up) or upwards (down).
    const std::vector<HLine> up = SortArrowLines(kAscending, 50, 20);
    // The arrow is centred on (50, 20). Its five lines cover y = 18 to 22, and the fifth starts at
    // x = 50 - 4 = 46. The descending arrow has the same rows in reverse order, from 22 up to 18.
    ASSERT_EQ(up.size(), 5u);
    EXPECT_EQ(up[0].y, 18);
    EXPECT_EQ(up[4].x1, 46);
    EXPECT_EQ(up[4].y, 22);
    const std::vector<HLine> down = SortArrowLines(kDescending, 50, 20);
    EXPECT_EQ(down[0].y, 22);
    EXPECT_EQ(down[4].y, 18);
    EXPECT_TRUE(SortArrowLines(0, 50, 20).empty());

    // The two spellings of one name show that case counts: "gps" picks index 2 although "GPS"
    // comes first. A text that is no item falls back to index 0 with styles 1 and 2, but to -1, no
    // selection, with style 0.
    const std::vector<std::string> items{"GPS", "BDS", "gps"};
    const struct {
        const char* text;
        long style;
        int start;
    } combos[] = {{"BDS", 2, 1}, {"gps", 3, 2}, {"GLONASS", 2, 0}, {"GLONASS", 1, 0}, {"GLONASS", 0, -1}, {"Gps", 3, 0}};
    for (const auto& c : combos) EXPECT_EQ(ComboStartSelection(items, c.text, c.style), c.start) << c.text << c.style;

    // Writing and notifying are separate decisions. An unchanged text is still written but not
    // reported, a change of case alone counts as a change, and a cancelled edit does neither.
    const struct {
        bool cancelled;
        const char* start;
        const char* text;
        bool write, notify;
    } commits[] = {{false, "a", "b", true, true}, {false, "a", "a", true, false}, {false, "a", "A", true, true},
                   {true, "a", "b", false, false}};
    for (const auto& c : commits) {
        const EditorCommit r = CommitEditor(c.cancelled, c.start, c.text);
        EXPECT_EQ(r.writeCell, c.write) << c.start << c.text;
        EXPECT_EQ(r.notify, c.notify) << c.start << c.text;
    }
}

TEST(NewHeader, DrawsArrowsAndTheCheckBoxAndTakesClicksOnIt) {
    CNewHeaderCtrl header;
    EXPECT_EQ(header.GetHeight(), 48);
    header.SetCheckColumn(0);
    header.SetSortArrow(1, kDescending);
    EXPECT_EQ(header.GetSortArrow(1), kDescending);
    EXPECT_EQ(header.GetSortArrow(0), 0);
    // Each item is a title with its left and right edge, so the three are 60, 100 and 10 pixels
    // wide.
    const std::vector<CNewHeaderCtrl::Item> items{{"选择", 0, 60}, {"卫星", 60, 160}, {"x", 160, 170}};
    // Clicks toggle only in the leftmost 16 pixels of the check column.
    EXPECT_FALSE(header.ClickAt(items, 16));
    // Left of the second item by only 10 pixels, yet refused, because that item is not the check
    // column.
    EXPECT_FALSE(header.ClickAt(items, 70));
    // Position 15 is the last one that toggles. The state of 1 it leaves behind is what makes the
    // drawing below include the check mark.
    EXPECT_TRUE(header.ClickAt(items, 15));
    EXPECT_EQ(header.GetCheckState(), 1);

    RecordingCanvas canvas;
    header.DrawHeader(canvas, items, 300, 35, false);
    const auto fills = canvas.OpsOf(CanvasOp::Kind::Fill);
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills[0].color, RGB(180, 180, 180));
    const auto boxes = canvas.OpsOf(CanvasOp::Kind::Rectangle);
    ASSERT_EQ(boxes.size(), 1u);
    // The header is 35 high, so its centre is 35 / 2 = 17 in whole pixels. The top is 17 - 5 = 12
    // and the bottom 12 + 12 = 24.
    EXPECT_EQ(boxes[0].rect, (platform::Rect{4, 12, 16, 24}));  // 12x12, top at the centre minus 5
    const auto texts = canvas.OpsOf(CanvasOp::Kind::DrawText);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].rect.left, 4 + 14) << "the title starts right of the box";
    EXPECT_EQ(texts[1].text, "卫星");
    EXPECT_EQ(texts[1].flags, 0x8025u);
    // Lines: separators, nine check strokes, five arrow lines in the second
    // item only (the third is narrower than the arrow strip), the bottom line.
    int arrowLines = 0;
    // Counts only level two-point lines between x = 145 and the second item's right edge at 160.
    // The test on y = 34 leaves out the bottom line, which lies on the last pixel row of the 35.
    for (const CanvasOp& op : canvas.OpsOf(CanvasOp::Kind::Lines))
        if (op.points.size() == 2 && op.points[0].y == op.points[1].y && op.points[0].x >= 145 &&
            op.points[1].x <= 160 && op.points[0].y != 34)
            ++arrowLines;
    EXPECT_EQ(arrowLines, 5);
}

namespace {

// Gives each test a live list with three rows and two columns. The columns are 60 and 100 pixels
// wide, so column 1 spans x = 60 to 160, which the rectangles in the tests rely on. The frame acts
// as the parent and logs six kinds of list event in the order they arrive.
class NewListDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "list", wxDefaultPosition, wxSize(400, 300));
        m_list = new CNewListCtrl(m_frame, wxID_ANY);
        m_list->AppendColumn("check", wxLIST_FORMAT_LEFT, 60);
        m_list->AppendColumn("name", wxLIST_FORMAT_LEFT, 100);
        for (const char* name : {"G01", "C02", "R03"}) {
            // The new row starts with an empty column 0, and the name goes into column 1 in a
            // second step. Tests can then turn column 0 into a check column without any text in
            // the way.
            const long row = m_list->InsertItem(m_list->GetItemCount(), "");
            m_list->SetItem(row, 1, name);
        }
        for (const auto* tag : {&wxEVT_NLC_EDITBEGIN, &wxEVT_NLC_EDITEND, &wxEVT_NLC_COMBOBEGIN, &wxEVT_NLC_COMBOEND,
                                &wxEVT_NLC_CLICK, &wxEVT_NLC_DBLCLICK})
            m_frame->Bind(*tag, [this](wxCommandEvent& e) {
                // The text is copied into the log, so later checks do not depend on how long the
                // notify data lives. An event without such data is logged with an empty text and
                // no source.
                const auto* notify = static_cast<NewListNotify*>(e.GetClientData());
                events.push_back({e.GetEventType(), notify ? notify->text : "", notify ? notify->source : nullptr});
            });
        m_frame->Show();
        // Lets the window be laid out and painted before a test measures or clicks anything.
        wxtest::PumpEvents();
    }
    void TearDown() override { m_frame->Destroy(); }
    // Counts the logged events of one type; each comparison adds 0 or 1.
    int Count(wxEventType type) const {
        int n = 0;
        for (const Event& e : events) n += e.type == type;
        return n;
    }
    struct Event {
        wxEventType type;
        std::string text;
        wxWindow* source;
    };
    std::vector<Event> events;
    wxFrame* m_frame = nullptr;
    CNewListCtrl* m_list = nullptr;
};

}  // namespace

TEST_F(NewListDrawingTest, CellsAreFilledByStripeOrSelectionAndRuled) {
    m_list->SetOddRowColor(wxColour(240, 240, 240));
    // Row 1 appears twice to show that the selection colour replaces the stripe. Column 2 is past
    // the two real columns: it stands for the strip to their right, which gets a fill and a row
    // line but no column line. The even colour is not set here, so white is the default.
    const struct {
        long row;
        bool selected;
        int column;
        platform::COLORREF fill;
        int lines;  // the row line, and the column line unless right of the last column
    } cases[] = {{0, false, 1, RGB(255, 255, 255), 2}, {1, false, 1, RGB(240, 240, 240), 2},
                 {1, true, 0, RGB(120, 180, 255), 2},  {2, false, 2, RGB(255, 255, 255), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        RecordingCanvas canvas;
        m_list->DrawCell(canvas, {10, 0, 110, 35}, c.selected, false, c.row, c.column);
        const auto fills = canvas.OpsOf(CanvasOp::Kind::Fill);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].color, c.fill);
        const auto lines = canvas.OpsOf(CanvasOp::Kind::Lines);
        ASSERT_EQ(int(lines.size()), c.lines);
        EXPECT_EQ(lines[0].points[0], (platform::Point{10, 33}));  // the row line 2 pixels above the bottom
        EXPECT_EQ(lines[0].state.pen.color, RGB(128, 128, 0));
        if (c.lines == 2) {
            // The rectangle holds edges, not sizes, and the right one is exclusive, so the column
            // line is drawn at 110 - 1 = 109.
            EXPECT_EQ(lines[1].points[0], (platform::Point{109, 0}));
        }
    }
    RecordingCanvas empty;
    // Left and right are both 10, which makes the width zero.
    m_list->DrawCell(empty, {10, 0, 10, 35}, false, false, 0, 0);
    EXPECT_TRUE(empty.Ops().empty()) << "a zero-width cell draws nothing";
}

TEST_F(NewListDrawingTest, CheckCellsDrawTheirBoxAndMarkAndTheTextBeside) {
    m_list->SetColumnType(0, kCheckColumn);
    // Only row 1 is checked. Row 0 has had no check set at all and must still draw its empty box.
    m_list->SetRowCheck(1, 1);
    m_list->SetItem(0, 0, "a");
    m_list->SetItem(1, 0, "b");
    for (long row : {0L, 1L}) {
        RecordingCanvas canvas;
        m_list->DrawCellText(canvas, row, 0, {0, 35, 60, 70}, false, false);
        const auto boxes = canvas.OpsOf(CanvasOp::Kind::Rectangle);
        ASSERT_EQ(boxes.size(), 1u);
        // The cell runs from y = 35 to 70, so its centre is 35 + 17 = 52. The box starts 5 above
        // that, at 47, and ends 12 lower, at 59.
        EXPECT_EQ(boxes[0].rect, (platform::Rect{4, 47, 16, 59}));
        // Two grid lines, and the nine strokes of the mark when checked.
        EXPECT_EQ(canvas.OpsOf(CanvasOp::Kind::Lines).size(), row == 1 ? 11u : 2u);
        const auto texts = canvas.OpsOf(CanvasOp::Kind::DrawText);
        ASSERT_EQ(texts.size(), 1u);
        // The text starts at 18, two pixels clear of the box's right edge at 16.
        EXPECT_EQ(texts[0].rect.left, 4 + 14);
        EXPECT_EQ(texts[0].state.textColor, RGB(0, 128, 64));
        EXPECT_EQ(texts[0].flags, 0x8024u);
    }
}

TEST_F(NewListDrawingTest, AnEmptyListStillPaintsStripesToTheBottom) {
    m_list->DeleteAllRows();
    m_list->SetRowHeight(35);
    m_list->SetEvenRowColor(wxColour(250, 250, 250));
    m_list->SetOddRowColor(wxColour(200, 200, 200));
    // 100 pixels hold two full rows of 35 and a rest of 30, which is painted as a third row. The
    // fills come row by row, so indexes 0 to 2 belong to row 0 and index 3 opens row 1.
    RecordingCanvas canvas;
    m_list->FillBackground(canvas, {0, 0, 300, 100});
    const auto fills = canvas.OpsOf(CanvasOp::Kind::Fill);
    // Three rows of 35 pixels, each two columns and the strip beside them.
    ASSERT_EQ(fills.size(), 9u);
    EXPECT_EQ(fills[0].color, RGB(250, 250, 250)) << "the stripes start with row 0's colour";
    EXPECT_EQ(fills[3].color, RGB(200, 200, 200));
    // The strip begins where the columns end, at 60 + 100 = 160, and reaches the right edge of the
    // painted area.
    EXPECT_EQ(fills[2].rect, (platform::Rect{160, 0, 300, 35}));
}

TEST_F(NewListDrawingTest, RowAndHeaderHeightsApplyAndAZeroHeaderHides) {
    m_list->SetRowHeight(35);
    wxtest::PumpEvents();
    wxRect rect;
    ASSERT_TRUE(m_list->GetItemRect(0, rect));
    EXPECT_EQ(rect.height, 35);
    // A height below the minimum of 10 is raised to it rather than refused.
    m_list->SetRowHeight(4);
    EXPECT_EQ(m_list->GetRowHeight(), 10);
    // Goes back to 35 so that the checks below can tell that hiding the header leaves the row
    // height alone.
    m_list->SetRowHeight(35);
    m_list->SetHeaderHeight(0);
    wxtest::PumpEvents();
    EXPECT_TRUE(m_list->HasFlag(wxLC_NO_HEADER));
    EXPECT_EQ(m_list->GetRowHeight(), 35);
    ASSERT_TRUE(m_list->GetItemRect(0, rect));
    EXPECT_EQ(rect.height, 35);
    m_list->SetHeaderHeight(40);
    wxtest::PumpEvents();
    EXPECT_FALSE(m_list->HasFlag(wxLC_NO_HEADER));
    EXPECT_EQ(m_list->GetTargetWindow()->GetPosition().y, 40) << "the rows start below the header";
}

TEST_F(NewListDrawingTest, TheEditWritesTheCellAndReportsOnlyAChange) {
    auto* edit = new CBuddyEdit(m_frame);
    // The edit is created under the frame. Attaching it moves it under the list and hides it until
    // a cell is clicked.
    m_list->AttachEdit(edit);
    EXPECT_EQ(edit->GetParent(), m_list);
    EXPECT_FALSE(edit->IsShown());
    m_list->SetColumnType(1, kEditColumn);
    // The rectangle is x, y, width, height for row 1 of column 1: 60 is the width of the first
    // column and 35 the height of one row.
    m_list->ClickCell(1, 1, 30, wxRect(60, 35, 100, 35));
    ASSERT_TRUE(edit->IsShown());
    EXPECT_EQ(edit->GetValue(), "C02");
    ASSERT_EQ(Count(wxEVT_NLC_EDITBEGIN), 1);
    EXPECT_EQ(events[0].source, edit);

    edit->Commit();  // unchanged: written back, not reported
    EXPECT_FALSE(edit->IsShown());
    EXPECT_EQ(Count(wxEVT_NLC_EDITEND), 0);

    m_list->ClickCell(1, 1, 30, wxRect(60, 35, 100, 35));
    edit->ChangeValue("C05");
    edit->m_cancel = 1;  // Escape
    edit->Commit();
    EXPECT_EQ(m_list->GetItemText(1, 1), "C02") << "Escape only hides";
    EXPECT_EQ(Count(wxEVT_NLC_EDITEND), 0);

    // Nothing in the test resets the cancel mark, yet this round's commit writes the cell, so the
    // mark must not carry over from one edit to the next.
    m_list->ClickCell(1, 1, 30, wxRect(60, 35, 100, 35));
    edit->ChangeValue("C05");
    edit->Commit();
    EXPECT_EQ(m_list->GetItemText(1, 1), "C05");
    ASSERT_EQ(Count(wxEVT_NLC_EDITEND), 1);
    EXPECT_EQ(events.back().text, "C05");
    // Each of the three cell clicks is reported, whatever became of its edit.
    EXPECT_EQ(Count(wxEVT_NLC_CLICK), 3);
}

TEST_F(NewListDrawingTest, TheComboStartsOnTheCellsItemAndCommitsTheSelectedItem) {
    auto* combo = new CBuddyComboBox(m_frame, wxID_ANY, wxCB_READONLY);
    for (const char* item : {"G01", "C02", "E11"}) combo->Append(item);
    m_list->AttachCombo(combo);
    m_list->SetColumnType(1, kComboColumn);
    m_list->ClickCell(2, 1, 30, wxRect(60, 70, 100, 35));  // "R03" is not an item: item 0
    ASSERT_TRUE(combo->IsShown());
    EXPECT_EQ(combo->GetSelection(), 0);
    EXPECT_EQ(Count(wxEVT_NLC_COMBOBEGIN), 1);
    // Closes the drop-down before the pick is made by hand. Index 2 is "E11", so the commit
    // replaces "R03" and is reported as a change.
    combo->Dismiss();
    combo->SetSelection(2);
    combo->Commit();
    EXPECT_FALSE(combo->IsShown());
    EXPECT_EQ(m_list->GetItemText(2, 1), "E11");
    ASSERT_EQ(Count(wxEVT_NLC_COMBOEND), 1);
    EXPECT_EQ(events.back().source, combo);

    // Row 1 still holds "C02", which is item 1, so this time the combo starts on a real match
    // instead of the fallback.
    m_list->ClickCell(1, 1, 30, wxRect(60, 35, 100, 35));
    EXPECT_EQ(combo->GetSelection(), 1) << "the cell's own item";
    combo->Dismiss();
    combo->Commit();
    EXPECT_EQ(Count(wxEVT_NLC_COMBOEND), 1) << "an unchanged pick is not reported";
    // Handles what is still pending while the list and the combo exist, before TearDown destroys
    // the frame.
    wxtest::PumpEvents();
}

// A real press on the rows finds the row and column under the mouse.
TEST_F(NewListDrawingTest, APressOnTheRowsTogglesTheCheckUnderTheMouse) {
    m_list->SetColumnType(0, kCheckColumn);
    wxRect row1;
    ASSERT_TRUE(m_list->GetItemRect(1, row1));
    wxWindow* rows = m_list->GetTargetWindow();
    // The item rectangle is in the list's coordinates, but the press goes to the rows window,
    // which sits below the header. Subtracting that window's position converts between the two,
    // and half the row height aims at the middle of row 1.
    const int y = row1.y - rows->GetPosition().y + row1.height / 2;
    // 5 is inside the 16-pixel zone of the check column, 40 is in that column but outside the
    // zone, and 70 is in column 1. One toggle is expected, which leaves the check at 1.
    for (const int x : {5, 40, 70}) {
        wxMouseEvent press(wxEVT_LEFT_DOWN);
        press.SetPosition(wxPoint(x, y));
        press.SetEventObject(rows);
        rows->GetEventHandler()->ProcessEvent(press);
        // Each press gets its release, so the next one starts with the button up.
        wxMouseEvent release(wxEVT_LEFT_UP);
        release.SetPosition(wxPoint(x, y));
        release.SetEventObject(rows);
        rows->GetEventHandler()->ProcessEvent(release);
        wxtest::PumpEvents();
    }
    EXPECT_EQ(m_list->GetRowCheck(1), 1) << "only the press near the box's edge toggles";
    EXPECT_EQ(m_list->GetRowCheck(0), 0);
    EXPECT_EQ(Count(wxEVT_NLC_CLICK), 3);
}

// A press on the header's check box flips it and tells the parent later
// (posted); a press elsewhere on the header is the native list's.
TEST_F(NewListDrawingTest, APressOnTheHeaderCheckBoxFlipsItAndPostsTheNewState) {
    m_list->SetColumnType(0, kCheckColumn);
    std::vector<std::pair<long, int>> posted;
    // Each entry is the column followed by the new check state.
    m_frame->Bind(wxEVT_NLC_HEADERCHECK,
                  [&](wxCommandEvent& e) { posted.push_back({e.GetExtraLong(), e.GetInt()}); });
    wxWindow* header = nullptr;
    // The list's children include the rows window and the header, so the child that is not the
    // rows window is taken as the header.
    for (wxWindow* child : m_list->GetChildren())
        if (child != m_list->GetTargetWindow()) header = child;
    ASSERT_NE(header, nullptr);
    // Inside the list the header is 35 high, not the 48 that a CNewHeaderCtrl reports on its own
    // with no height set.
    EXPECT_EQ(header->GetSize().GetHeight(), 35);
    for (const int x : {5, 30, 8}) {
        wxMouseEvent press(wxEVT_LEFT_DOWN);
        press.SetPosition(wxPoint(x, 10));
        press.SetEventObject(header);
        header->GetEventHandler()->ProcessEvent(press);
        wxMouseEvent release(wxEVT_LEFT_UP);
        release.SetPosition(wxPoint(x, 10));
        release.SetEventObject(header);
        header->GetEventHandler()->ProcessEvent(release);
    }
    EXPECT_TRUE(posted.empty()) << "posted, not sent";
    // This must run before the test body ends, because the handler writes into the local vector.
    wxtest::PumpEvents();
    // The presses at 5 and 8 hit the box and turn it on and then off again. The one at 30 is in
    // the check column but misses the box, so it adds no entry.
    EXPECT_EQ(posted, (std::vector<std::pair<long, int>>{{0, 1}, {0, 0}}));
    EXPECT_EQ(m_list->GetHeader().GetCheckState(), 0);
}
