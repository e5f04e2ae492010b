// The satellite tracking chart of the output pane: a row per satellite with
// its check box, number and tracking bar, and a time row. On a vector or
// baseline the user excludes data: unchecking a satellite excludes it, a
// rubber band dragged over its bar excludes that span (red boxes). A
// number that does not match its satellite (pane and chart out of step) is
// reported once, and the row is drawn empty. A span marked by mistake is
// deleted from the box's popup menu; a cyan cursor marks the epoch chosen
// in the route list, and a tip tells the time under the pointer.
#pragma once

#include "controls/TrackerModel.h"

#include <wx/window.h>

#include <functional>
#include <set>
#include <string>

class CMyObject;
class CTrackTime;

class CTrackerWnd : public wxWindow {
public:
    // Told once per mismatched row: the error text for the output pane.
    using ErrorHandler = std::function<void(const std::string& text)>;
    // Told after each edit of the excluded spans (a band dragged, a
    // satellite unchecked or checked, a span deleted): the spans are the
    // project's data, so its owner marks the project changed.
    using ChangeHandler = std::function<void()>;
    // The popup menu of a span box and its one command.
    static constexpr int kSpanMenu = 113;
    static constexpr int kDeleteSpan = 32852;
    // The toolkit takes menu ids below 32767 only: the command meets it
    // shifted down as all the program's commands are.
    static constexpr int kDeleteSpanItem = kDeleteSpan - 30000;

    CTrackerWnd(wxWindow* parent, wxWindowID id, ErrorHandler onError);

    void SetChangeHandler(ChangeHandler onChange) { m_onChange = std::move(onChange); }

    void Reset();
    void AddSatellite(CSatellite* satellite) { m_model.AddSatellite(satellite); }
    // Builds the rows of the satellites added for the object.
    void Fill(CMyObject* object);

    // An epoch solution puts the cursor at its time; other objects leave
    // the cursor as it is.
    void SetCursorEpoch(CMyObject* object);
    bool IsCursorActive() const { return m_cursorActive; }
    double CursorTime() const { return m_cursorTime; }
    // Removes the span box the popup menu was opened on.
    void DeleteMenuTracker();

    CTrackerModel& Model() { return m_model; }
    CTrackTime* TimeTip() const { return m_tip; }
    // The numbers the rows show; a row whose number is not its satellite's
    // is drawn empty.
    const std::vector<std::string>& RowTexts() const { return m_rowTexts; }
    void SetRowText(int row, const std::string& text);
    // Checks every row as painting does; true when all match.
    bool CheckRows();

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnLeave(wxMouseEvent& event);
    bool RowMatches(int row);
    void Changed();

    CTrackerModel m_model;
    std::vector<std::string> m_rowTexts;
    std::set<int> m_reportedRows;
    ErrorHandler m_onError;
    ChangeHandler m_onChange;
    // The rubber band being dragged.
    bool m_dragging = false;
    int m_dragRow = -1;
    int m_dragStart = 0;
    int m_dragNow = 0;
    // The cursor of the epoch chosen, in seconds of week.
    bool m_cursorActive = false;
    double m_cursorTime = 0;
    int m_menuTracker = -1;  // the box under the last popup menu
    CTrackTime* m_tip = nullptr;
    wxPoint m_lastMove{-1, -1};
};
