/*
 * Runs the tip on two one-shot timers. ShowTime places the tip and restarts the rest timer, OnRest
 * shows it and starts the second timer, and OnShown hides it. HideTip stops both, so that no late
 * timer brings the tip back.
 */
#include "controls/TrackTime.h"

#include "controls/WindowCanvas.h"
#include "core/GnssTime.h"

#include <wx/dcbuffer.h>

namespace {
constexpr int kPointerGap = 32;
constexpr platform::COLORREF kTipColour = platform::RGB(255, 255, 230);
}  // namespace

CTrackTime::CTrackTime(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(40, 15), wxBORDER_SIMPLE), m_text("12:23"), m_rest(this, 1),
      m_shown(this, 2) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Hide();
    Bind(wxEVT_PAINT, &CTrackTime::OnPaint, this);
    // The ids 1 and 2 match those given to m_rest and m_shown in the constructor and lead each
    // timer to its handler.
    Bind(wxEVT_TIMER, &CTrackTime::OnRest, this, 1);
    Bind(wxEVT_TIMER, &CTrackTime::OnShown, this, 2);
}

CTrackTime::~CTrackTime() {
    m_rest.Stop();
    m_shown.Stop();
}

std::string CTrackTime::ClockText(double secondOfWeek) { return FormatClockTime(secondOfWeek); }

void CTrackTime::SetArea(int width, int height) { m_area = wxSize(width, height); }

void CTrackTime::ShowTime(const std::string& text, wxPoint point) {
    m_text = text;
    // Each call starts the wait again, so a hidden tip stays hidden while calls come less than 100
    // ms apart. One already visible just moves, and its hide timer runs on.
    m_rest.StartOnce(kRestMs);
    const wxSize extent = GetTextExtent(wxString::FromUTF8(text));
    m_width = extent.GetWidth() + 4;
    m_height = extent.GetHeight() + 2;
    // On the left the gap lies between the tip's right edge and the pointer: x 300 and width 40
    // give 228, and the tip ends at 268.
    const int x = m_rightSide && m_area.GetWidth() >= point.x + m_width ? point.x + kPointerGap
                                                                         : point.x - (m_width + kPointerGap);
    SetSize(x, point.y, m_width, m_height);
    Refresh();
}

void CTrackTime::HideTip() {
    m_rest.Stop();
    m_shown.Stop();
    Hide();
}

void CTrackTime::OnRest(wxTimerEvent&) {
    m_shown.StartOnce(kShowMs);
    Show();
    Raise();
}

void CTrackTime::OnShown(wxTimerEvent&) { Hide(); }

void CTrackTime::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    PaintOnCanvas(dc, GetClientSize(), [this](platform::CairoCanvas& canvas) {
        canvas.FillSolidRect({0, 0, m_width - 2, m_height - 2}, kTipColour);
        canvas.SetBkMode(platform::kTransparent);
        canvas.SetTextColor(platform::RGB(0, 0, 0));
        canvas.TextOut(1, 0, m_text);
    });
}
