/*
 * Draws the satellite chart and turns the mouse into edits of m_model, which holds the geometry
 * and the excluded spans. The code expects Reset, then AddSatellite for each row, then Fill, which
 * copies the rows' texts and lays the chart out for the present client size. Painting and clicking
 * both compare a row's copied text with its satellite first and leave a row that differs alone. A
 * press, moves and a release carry a rubber band to the model's MarkSpan; the popup menu removes a
 * box. Edits end in Changed, which tells the owner.
 */
#include "controls/TrackerWnd.h"

#include "controls/TrackTime.h"
#include "model/Record.h"

#include "core/MessageBox.h"
#include "core/TimeSpanDrawing.h"
#include "model/MyObject.h"
#include "model/Satellite.h"
#include "platform/CairoCanvas.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/menu.h>

#include <memory>

namespace {

using platform::COLORREF;
using platform::RGB;
constexpr COLORREF kNumberColour = RGB(0, 128, 64);
constexpr COLORREF kTrackerColour = RGB(255, 0, 0);
constexpr COLORREF kCursorColour = RGB(0, 255, 255);
constexpr int kWeekSeconds = 604800;
// Drawn as the time row's text and also compared in RowMatches, so Fill and the check must use
// this same constant.
constexpr const char* kTimeRowText = "时间";

}  // namespace

CTrackerWnd::CTrackerWnd(wxWindow* parent, wxWindowID id, ErrorHandler onError)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE | wxFULL_REPAINT_ON_RESIZE),
      m_onError(std::move(onError)) {
    // wxAutoBufferedPaintDC requires this style: OnPaint then covers the whole client area itself
    // and the system erases nothing beforehand.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CTrackerWnd::OnPaint, this);
    Bind(wxEVT_SIZE, &CTrackerWnd::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CTrackerWnd::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CTrackerWnd::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CTrackerWnd::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CTrackerWnd::OnCaptureLost, this);
    Bind(wxEVT_CONTEXT_MENU, &CTrackerWnd::OnContextMenu, this);
    Bind(wxEVT_LEAVE_WINDOW, &CTrackerWnd::OnLeave, this);
    m_tip = new CTrackTime(this);
}

void CTrackerWnd::Reset() {
    m_model.Reset();
    m_cursorActive = false;
    m_menuTracker = -1;
    m_rowTexts.clear();
    m_reportedRows.clear();
    Refresh();
}

// A null object gives a chart that cannot be edited. The texts number one more than the
// satellites, for the time row, or none at all without satellites; painting takes its row count
// from them.
void CTrackerWnd::Fill(CMyObject* object) {
    m_model.Fill(object && object->IsLine());
    m_rowTexts.clear();
    for (int row = 0; row < m_model.SatelliteCount(); ++row) m_rowTexts.push_back(m_model.Satellite(row)->GetIdText());
    if (m_model.SatelliteCount() > 0) m_rowTexts.push_back(kTimeRowText);
    // Rows are numbered anew here, so a mismatch in a row reported earlier may be told again.
    m_reportedRows.clear();
    const wxSize size = GetClientSize();
    // Needs the model filled first, since the rows and spans it lays out are those of the
    // satellites just taken.
    m_model.Layout(size.GetWidth(), size.GetHeight());
    m_tip->SetArea(size.GetWidth() - CTrackerModel::kBarLeft, size.GetHeight() - CTrackerModel::kTimeRowHeight);
    SetCursorEpoch(object);
    Refresh();
}

// The cast yields null for a null object as well as for any other kind, and the cursor then stays
// where it was; only Reset switches it off.
void CTrackerWnd::SetCursorEpoch(CMyObject* object) {
    const auto* epoch = dynamic_cast<const CRecord*>(object);
    if (!epoch) return;
    m_cursorActive = true;
    m_cursorTime = epoch->GetTime();
    Refresh();
}

// m_menuTracker is an index into the model's trackers, good only until they change. It is set to
// -1 right after the deletion, so a second call does nothing.
void CTrackerWnd::DeleteMenuTracker() {
    if (m_menuTracker < 0) return;
    m_model.DeleteTracker(size_t(m_menuTracker));
    m_menuTracker = -1;
    Changed();
    Refresh();
    // Paints at once instead of waiting for the next paint event.
    Update();
}

void CTrackerWnd::Changed() {
    if (m_onChange) m_onChange();
}

void CTrackerWnd::OnContextMenu(wxContextMenuEvent& event) {
    if (!m_model.IsEditable()) return;
    // A menu called from the keyboard has no position: the pointer's serves.
    const wxPoint at = ScreenToClient(event.GetPosition() == wxDefaultPosition ? wxGetMousePosition()
                                                                                : event.GetPosition());
    const int row = m_model.RowAt(at.y);
    if (row < 0 || row >= m_model.SatelliteCount() || !m_model.IsRowChecked(row)) return;
    m_menuTracker = m_model.TrackerAt(row, at.x);
    if (m_menuTracker < 0) return;
    m_tip->HideTip();
    wxMenu menu;
    menu.Append(kDeleteSpanItem, wxString::FromUTF8("删除"));
    // The call returns once the menu has closed, with the chosen id or wxID_NONE, so the index
    // found above is used here and dropped on the next line even when the user chose nothing.
    if (GetPopupMenuSelectionFromUser(menu, at) == kDeleteSpanItem) DeleteMenuTracker();
    m_menuTracker = -1;
}

void CTrackerWnd::OnLeave(wxMouseEvent& event) {
    if (!m_dragging) m_tip->HideTip();
    event.Skip();
}

void CTrackerWnd::SetRowText(int row, const std::string& text) {
    if (row >= 0 && size_t(row) < m_rowTexts.size()) m_rowTexts[size_t(row)] = text;
}

// The row must lie within m_rowTexts. The index just past the last satellite is the time row,
// which has no satellite to ask and is compared with the constant.
bool CTrackerWnd::RowMatches(int row) {
    const std::string& shown = m_rowTexts[size_t(row)];
    std::string text;
    if (row == m_model.SatelliteCount()) {
        if (shown == kTimeRowText) return true;
        text = "观测时间缺失!";
    } else {
        const std::string expected = m_model.Satellite(row)->GetIdText();
        if (shown == expected) return true;
        text = "错误:" + shown + "准备用" + expected + "观测数据绘制卫星跟踪图，操作自动取消。";
    }
    // Told once: a message box inside painting would come back with every
    // paint and hold the window.
    if (m_reportedRows.insert(row).second) {
        if (m_onError) m_onError(text);
        // Runs from the event loop after painting has ended; the text is captured by value because
        // the local one is gone by then.
        CallAfter([text] { ShowMessageBox(text, 2, false, false); });
    }
    return false;
}

bool CTrackerWnd::CheckRows() {
    bool all = true;
    // RowMatches stands left of the && so that it runs for rows after a mismatch too; the other
    // way round, only the first bad row would be reported.
    for (int row = 0; row < int(m_rowTexts.size()); ++row) all = RowMatches(row) && all;
    return all;
}

void CTrackerWnd::OnSize(wxSizeEvent& event) {
    const wxSize size = GetClientSize();
    m_model.Layout(size.GetWidth(), size.GetHeight());
    m_tip->SetArea(size.GetWidth() - CTrackerModel::kBarLeft, size.GetHeight() - CTrackerModel::kTimeRowHeight);
    Refresh();
    event.Skip();
}

void CTrackerWnd::OnPaint(wxPaintEvent&) {
    // Made before any return: a paint handler must create its paint context even when it draws
    // nothing.
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    const wxSize size = GetClientSize();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (!cr || size.GetWidth() <= 0 || size.GetHeight() <= 0) return;
    platform::CairoCanvas canvas(cr, size.GetWidth(), size.GetHeight());
    canvas.SetBkMode(platform::kTransparent);

    const int rows = int(m_rowTexts.size());
    const int height = m_model.RowHeight();
    for (int row = 0; row < rows; ++row) {
        if (!RowMatches(row)) continue;
        const bool timeRow = row == m_model.SatelliteCount();
        const int top = timeRow ? m_model.SatelliteCount() * height : row * height;
        // The time row reaches down to the window's edge and takes what the satellite rows leave:
        // five rows of 20 in a height of 125 put it at 100 to 125.
        const int bottom = timeRow ? size.GetHeight() : top + height;
        const int centre = (top + bottom) / 2;
        int textLeft = 4;
        if (m_model.IsEditable() && !timeRow) {
            canvas.SelectPen(platform::Pen::Solid(RGB(0, 0, 0)));
            canvas.SelectBrush(platform::Brush::Solid(RGB(255, 255, 255)));
            // Box and text offset go with OnLeftDown, which takes a press left of x = 20 as one on
            // the check box.
            canvas.Rectangle(4, centre - 7, 19, centre + 8);
            if (m_model.IsRowChecked(row)) {
                canvas.MoveTo(7, centre + 1);
                canvas.LineTo(11, centre + 5);
                canvas.LineTo(16, centre - 6);
            }
            textLeft = 21;
        }
        canvas.SetTextColor(kNumberColour);
        canvas.DrawText(m_rowTexts[size_t(row)], {textLeft, top, CTrackerModel::kBarLeft, bottom},
                        platform::kDtSingleLine | platform::kDtVCenter | platform::kDtEndEllipsis);
        if (timeRow) {
            DrawTimeSpan(canvas, platform::Font{"Sans", 12}, CTrackerModel::kBarLeft, top, size.GetWidth(), bottom,
                         m_model.StartTime(), m_model.EndTime(), m_model.Scale());
            continue;
        }
        canvas.SelectPen(platform::Pen::Solid(kTrackerColour));
        m_model.Satellite(row)->DrawTrackBar(&canvas, CTrackerModel::kBarLeft, centre, m_model.StartTime(),
                                             m_model.Scale(), false);
        if (m_cursorActive) {
            // A cursor before the chart's start lies in the next week.
            double since = m_cursorTime - m_model.StartTime();
            // With a start of 604000 and a cursor at 200 the difference is -603800, which becomes
            // 1000 seconds after the start.
            if (since < 0) since += kWeekSeconds;
            const int x = CTrackerModel::kBarLeft + int(m_model.Scale() * since);
            canvas.SelectPen(platform::Pen::Solid(kCursorColour));
            canvas.MoveTo(x, top);
            canvas.LineTo(x, bottom);
        }
        // Chosen again because the cursor may have left its cyan pen; the null brush keeps the bar
        // visible inside the box.
        canvas.SelectPen(platform::Pen::Solid(kTrackerColour, 1));
        canvas.SelectBrush(platform::Brush::Null());
        for (const CTrackerModel::Tracker& tracker : m_model.Trackers()) {
            if (tracker.row != row) continue;
            // Only the drawing is clipped, the tracker keeps its range: in a window 800 wide, 60
            // to 900 is drawn from 74 to 799.
            const int left = std::max(tracker.left, CTrackerModel::kBarLeft + 1);
            const int right = std::min(tracker.right, size.GetWidth() - 1);
            canvas.Rectangle(left, centre - 10, right, centre + 10);
        }
    }
    if (m_dragging) {
        canvas.SelectPen(platform::Pen{platform::PenStyle::Dot, 1, RGB(0, 0, 0)});
        canvas.SelectBrush(platform::Brush::Null());
        const int centre = m_model.RowCentre(m_dragRow);
        // The band may be dragged leftwards, hence min and max; the added 1 gives a band that has
        // not moved yet, say 200 to 201, some width.
        canvas.Rectangle(std::min(m_dragStart, m_dragNow), centre - 10, std::max(m_dragStart, m_dragNow) + 1,
                         centre + 10);
    }
}

// The cases exclude one another in this order: a check box toggles, a press on an existing box
// selects it, and only a press on a free part of a checked row's bar starts a rubber band.
void CTrackerWnd::OnLeftDown(wxMouseEvent& event) {
    const wxPoint at = event.GetPosition();
    const int row = m_model.RowAt(at.y);
    if (row < 0 || !RowMatches(row)) return;
    if (m_model.IsEditable() && at.x < 20) {
        m_model.ToggleCheck(row);
        Changed();
        Refresh();
        return;
    }
    if (!m_model.IsEditable() || at.x < CTrackerModel::kBarLeft || !m_model.IsRowChecked(row)) return;
    if (m_model.SelectTrackerAt(row, at.x)) {
        Refresh();
        return;
    }
    m_tip->HideTip();
    m_dragging = true;
    m_dragRow = row;
    m_dragStart = m_dragNow = at.x;
    // Keeps moves and the release coming when the pointer leaves the window during the drag.
    CaptureMouse();
}

void CTrackerWnd::OnMotion(wxMouseEvent& event) {
    const wxPoint at = event.GetPosition();
    if (!m_dragging) {
        // Events that repeat the last point are dropped, so the tip is not shown anew for a
        // pointer at rest.
        if (at == m_lastMove) return;
        m_lastMove = at;
        if (m_model.SatelliteCount() == 0 || at.x < CTrackerModel::kBarLeft) {
            m_tip->HideTip();
            return;
        }
        // With a start of 1000 and a scale of 0.5 pixels a second, x = 173 lies 100 pixels into
        // the bars and gives 1200.
        m_tip->ShowTime(CTrackTime::ClockText(m_model.TimeAt(at.x)), at);
        return;
    }
    m_dragNow = event.GetPosition().x;
    Refresh();
}

void CTrackerWnd::OnLeftUp(wxMouseEvent& event) {
    // Releases also follow presses that started no band, or a band cancelled by OnCaptureLost;
    // these mark nothing.
    if (!m_dragging) return;
    m_dragging = false;
    if (HasCapture()) ReleaseMouse();
    if (m_model.MarkSpan(m_dragRow, m_dragStart, event.GetPosition().x)) Changed();
    Refresh();
}

// wxWidgets demands this handler of a window that captures the mouse. The capture is already gone,
// so it is not released here.
void CTrackerWnd::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // A drag the system took away is cancelled.
    m_dragging = false;
    Refresh();
}
