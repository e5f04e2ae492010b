// The satellite tracking chart of the output pane: a row per satellite with
// its check box, number and tracking bar, and a time row. On a vector or
// baseline the user excludes data: unchecking a satellite excludes it, a
// rubber band dragged over its bar excludes that span (red boxes). A
// number that does not match its satellite (pane and chart out of step) is
// reported once, and the row is drawn empty.
#pragma once

#include "controls/TrackerModel.h"

#include <wx/window.h>

#include <functional>
#include <set>
#include <string>

class CMyObject;

class CTrackerWnd : public wxWindow {
public:
    // Told once per mismatched row: the error text for the output pane.
    using ErrorHandler = std::function<void(const std::string& text)>;

    CTrackerWnd(wxWindow* parent, wxWindowID id, ErrorHandler onError);

    void Reset();
    void AddSatellite(CSatellite* satellite) { m_model.AddSatellite(satellite); }
    // Builds the rows of the satellites added for the object.
    void Fill(CMyObject* object);

    CTrackerModel& Model() { return m_model; }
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
    bool RowMatches(int row);

    CTrackerModel m_model;
    std::vector<std::string> m_rowTexts;
    std::set<int> m_reportedRows;
    ErrorHandler m_onError;
    // The rubber band being dragged.
    bool m_dragging = false;
    int m_dragRow = -1;
    int m_dragStart = 0;
    int m_dragNow = 0;
};
