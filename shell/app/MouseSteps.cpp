/*
 * Drives the program's own windows with simulated input and reads the result back from the
 * controls and the chart model. A step checks that its target is on screen, turns a client
 * position into screen coordinates, moves the pointer, presses, and lets the event loop run in
 * between through Settle. It must therefore run on the user-interface thread with the application
 * alive. Where the effect can be seen in a value, selection, check or span count, the step
 * compares it and returns a reason if it did not happen. ChartState only reads the model and sends
 * no input.
 */
#include "shell/app/MouseSteps.h"

#include "controls/TrackerWnd.h"
#include "model/Satellite.h"

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/listctrl.h>
#include <wx/textentry.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>

namespace mousesteps {
namespace {

// Lets the display deliver the input sent and the program handle it.
void Settle(int rounds = 5) {
    // Each round handles waiting events and then sleeps 20 ms, since input comes back through the
    // display server and is not in the queue at once. The default waits at least 100 ms, ten
    // rounds at least 200 ms. The true argument makes a Yield inside another Yield return quietly.
    for (int round = 0; round < rounds; ++round) {
        wxTheApp->Yield(true);
        wxMilliSleep(20);
    }
}

bool OnScreen(wxWindow& window) { return window.IsShownOnScreen() && window.GetClientSize().GetWidth() > 0; }

// The fraction is mapped to a time first and the model turns that into x, so the point follows the
// chart's current scale. From 1000 to 5000, fraction 0.25 gives time 2000.
wxPoint ChartPoint(CTrackerWnd& chart, int row, double fraction) {
    const CTrackerModel& model = chart.Model();
    const double seconds = model.StartTime() + fraction * (model.EndTime() - model.StartTime());
    return chart.ClientToScreen(wxPoint(model.XAt(seconds), model.RowCentre(row)));
}

// Must pass before ChartPoint or any per-row model call is made with the row; an empty text means
// the row can be used.
std::string CheckRow(CTrackerWnd& chart, int row) {
    if (!OnScreen(chart)) return "the satellite chart is not on screen";
    if (row < 0 || row >= chart.Model().SatelliteCount()) return "the chart has no such satellite row";
    return {};
}

}  // namespace

std::string ClickControl(wxWindow& control) {
    if (!OnScreen(control)) return "the control is not on screen";
    wxUIActionSimulator mouse;
    const wxPoint target = control.ClientToScreen(wxPoint(control.GetClientSize().GetWidth() / 2,
                                                   control.GetClientSize().GetHeight() / 2));
    mouse.MouseMove(target);
    Settle();
    mouse.MouseClick();
    Settle(10);
    return {};
}

std::string ClickAt(wxWindow& window, const wxPoint& point) {
    if (!OnScreen(window)) return "the window is not on screen";
    // The rectangle starts at 0,0 and excludes its far edges: in a window 100 wide, x 99 is
    // accepted and x 100 refused.
    if (!wxRect(window.GetClientSize()).Contains(point)) return "the point lies outside the window";
    wxUIActionSimulator mouse;
    mouse.MouseMove(window.ClientToScreen(point));
    Settle();
    mouse.MouseClick();
    Settle(10);
    return {};
}

std::string TypeInto(wxWindow& control, const std::string& text) {
    // The text interface is a separate base class beside wxWindow, so only a dynamic_cast can
    // reach it, and it gives null for controls without text.
    auto* edit = dynamic_cast<wxTextEntry*>(&control);
    if (!edit) return "the control takes no text";
    // The click gives the box the keyboard focus; without it the keys below would go to another
    // window.
    if (std::string why = ClickControl(control); !why.empty()) return why;
    wxUIActionSimulator keyboard;
    keyboard.Char('a', wxMOD_CONTROL);
    Settle();
    keyboard.Text(text.c_str());
    Settle(10);
    // Reads the box back, so text that the control filtered, changed or missed is reported with
    // what it shows instead.
    return edit->GetValue().utf8_string() == text ? std::string()
                                                  : "the box shows \"" + edit->GetValue().utf8_string() + "\"";
}

std::string ClickBookTab(wxBookCtrlBase& book, int page) {
    if (!OnScreen(book)) return "the pages are not on screen";
    if (page < 0 || static_cast<size_t>(page) >= book.GetPageCount()) return "no such page";
    // The toolkit tells which tab lies under a point, not where a tab
    // lies: the tab row along the top is searched for the page's tab.
    const wxSize size = book.GetClientSize();
    // Probes every 4 pixels in at most the top 60 rows, left to right. The first hit lies at the
    // tab's edge, so the click goes 6 right and 4 down, further into the tab.
    for (int y = 2; y < std::min(size.GetHeight(), 60); y += 4)
        for (int x = 2; x < size.GetWidth(); x += 4)
            if (book.HitTest(wxPoint(x, y)) == page) return ClickAt(book, wxPoint(x + 6, y + 4));
    return "the page's tab is not in the tab row";
}

std::string ClickListRow(wxListCtrl& list, long row, bool twice) {
    if (!OnScreen(list)) return "the list is not on screen";
    if (row < 0 || row >= list.GetItemCount()) return "no such row";
    // A row scrolled out of view cannot be clicked; the rectangle is asked for only after the
    // scrolling has settled.
    list.EnsureVisible(row);
    Settle();
    // The rows are drawn in the list's row window, each where its item
    // rectangle says less the window's offset inside the list: the click
    // goes where the user sees the row.
    wxWindow* rows = list.GetTargetWindow();
    wxRect rect;
    if (!list.GetItemRect(row, rect)) return "the row has no place on screen";
    // With a rectangle at y 50, a row window at y 24 and a height of 20, top is 26 and the click
    // goes to y 36.
    const int top = rect.y - rows->GetPosition().y;
    wxUIActionSimulator mouse;
    mouse.MouseMove(rows->ClientToScreen(wxPoint(20, top + rect.height / 2)));
    Settle();
    if (twice)
        mouse.MouseDblClick();
    else
        mouse.MouseClick();
    Settle(10);
    // A double-click may open another view over the list.
    if (!twice && list.GetItemState(row, wxLIST_STATE_SELECTED) == 0)
        return "the click landed beside the row (row " + std::to_string(list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) + " selected)";
    return {};
}

// The button goes down at one end and up at the other, with time for the chart to handle each
// event. Success means only that the input was sent; the caller reads the effect from ChartState.
std::string DragOverChart(CTrackerWnd& chart, int row, double from, double to) {
    if (std::string why = CheckRow(chart, row); !why.empty()) return why;
    wxUIActionSimulator mouse;
    mouse.MouseMove(ChartPoint(chart, row, from));
    Settle();
    mouse.MouseDown();
    Settle();
    // The stop halfway gives the chart a motion event with the button held before the final one:
    // from 0.2 to 0.6 it lies at 0.4.
    mouse.MouseMove(ChartPoint(chart, row, (from + to) / 2));
    Settle();
    mouse.MouseMove(ChartPoint(chart, row, to));
    Settle();
    mouse.MouseUp();
    Settle();
    return {};
}

std::string ClickChartCheck(CTrackerWnd& chart, int row) {
    if (std::string why = CheckRow(chart, row); !why.empty()) return why;
    // The click toggles, so success is a change from this value, whichever way it went.
    const bool before = chart.Model().IsRowChecked(row);
    wxUIActionSimulator mouse;
    // The box is drawn from x 4 to 19 around the row's centre.
    mouse.MouseMove(chart.ClientToScreen(wxPoint(11, chart.Model().RowCentre(row))));
    Settle();
    mouse.MouseClick();
    Settle();
    return chart.Model().IsRowChecked(row) != before ? std::string() : "the check box did not change";
}

std::string DeleteSpanFromChart(CTrackerWnd& chart, int row) {
    if (std::string why = CheckRow(chart, row); !why.empty()) return why;
    const CTrackerModel& model = chart.Model();
    // Deletion is recognised by this count falling, so it is taken before any input is sent.
    const size_t before = model.Trackers().size();
    const auto box = std::find_if(model.Trackers().begin(), model.Trackers().end(),
                                  [row](const CTrackerModel::Tracker& tracker) { return tracker.row == row; });
    if (box == model.Trackers().end()) return "the row has no span";
    // Worked out before the click, because the deletion changes the list that the iterator points
    // into.
    const wxPoint at = chart.ClientToScreen(wxPoint((box->left + box->right) / 2, model.RowCentre(row)));
    // The menu grabs the keyboard while it is up: its one entry is chosen
    // with the keys a user would press.
    wxTimer keys;
    keys.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        wxUIActionSimulator keyboard;
        keyboard.Char(WXK_DOWN);
        keyboard.Char(WXK_RETURN);
    });
    // Armed before the right click, since the popup menu runs its own event loop and the code
    // after the click may not continue until the menu closes. The 400 ms leave the menu time to
    // appear.
    keys.StartOnce(400);
    wxUIActionSimulator mouse;
    mouse.MouseMove(at);
    Settle();
    mouse.MouseClick(wxMOUSE_BTN_RIGHT);
    // Ends as soon as the count changes. Forty rounds of at least 20 ms make 800 ms or more, which
    // outlasts the timer's delay.
    for (int round = 0; round < 40 && chart.Model().Trackers().size() == before; ++round) Settle(1);
    // A timer still pending would press Down and Return in whatever window has the focus later.
    keys.Stop();
    Settle();
    return chart.Model().Trackers().size() < before ? std::string() : "no span was deleted there";
}

// Yields for example {"editable": true, "cursor": null, "checked": [true,false], "spans":
// [[1,100,200]]}, where a span is row, start and end.
std::string ChartState(CTrackerWnd& chart) {
    const CTrackerModel& model = chart.Model();
    std::string out = std::string("{\"editable\": ") + (model.IsEditable() ? "true" : "false") + ", \"cursor\": ";
    out += chart.IsCursorActive() ? std::to_string(chart.CursorTime()) : "null";
    std::string checks = "[", spans = "[";
    for (int row = 0; row < model.SatelliteCount(); ++row) {
        checks += std::string(row ? "," : "") + (model.IsRowChecked(row) ? "true" : "false");
        uint32_t start = 0, end = 0;
        for (bool more = model.Satellite(row)->GetFirstSpan(4, 0, start, end); more;
             more = model.Satellite(row)->GetNextSpan(start, end)) {
            char span[64];
            // The text begins with "[", so a size above 1 means a span is already there and a
            // comma is due. The longest entry takes 36 characters, well within the buffer.
            std::snprintf(span, sizeof span, "%s[%d,%u,%u]", spans.size() > 1 ? "," : "", row, start, end);
            spans += span;
        }
    }
    return out + ", \"checked\": " + checks + "], \"spans\": " + spans + "]}";
}

}  // namespace mousesteps
