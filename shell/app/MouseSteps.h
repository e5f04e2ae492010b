// Steps of the test hook that act through the real mouse and keyboard
// (X input events), as a user's hand would: clicks on list rows, a rubber
// band dragged over the satellite chart and a span deleted from its popup
// menu. Each returns an empty text, or why it could not act.
#pragma once

#include <string>

class wxBookCtrlBase;
class wxListCtrl;
class wxPoint;
class wxWindow;
class CTrackerWnd;

namespace mousesteps {

// A click in the middle of the control.
std::string ClickControl(wxWindow& control);
// A click into the edit box, all its text selected and the text typed over it.
std::string TypeInto(wxWindow& control, const std::string& text);

// A click at the point (in the window's client coordinates).
std::string ClickAt(wxWindow& window, const wxPoint& point);

// A click (two for a double-click) on the row of the list.
std::string ClickListRow(wxListCtrl& list, long row, bool twice);

// A click on the tab of the book's page (a settings dialog's pages).
std::string ClickBookTab(wxBookCtrlBase& book, int page);

// Positions on the chart are fractions of its time axis (0 its start, 1 its end).
// Drags a band over the satellite row from one position to the other.
std::string DragOverChart(CTrackerWnd& chart, int row, double from, double to);
// Clicks the row's check box: a checked satellite is excluded whole, an
// unchecked one taken again.
std::string ClickChartCheck(CTrackerWnd& chart, int row);
// Right-clicks the middle of the row's first span box and chooses 删除 in
// its menu.
std::string DeleteSpanFromChart(CTrackerWnd& chart, int row);

// The chart as JSON: whether it takes check boxes and spans, its cursor
// (null without one), each row's check and the stored excluded spans.
std::string ChartState(CTrackerWnd& chart);

}  // namespace mousesteps
