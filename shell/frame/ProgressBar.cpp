/*
 * Lays a gauge over one pane of the status bar, steps it, and restores the pane at the end. Layout
 * writes the label, measures it and sets the gauge beside it; the constructor and SetText both go
 * through it. m_gauge stays null when no status bar or no such pane is found, and stepping, layout
 * and destruction then do nothing.
 */
#include "shell/frame/ProgressBar.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/statusbr.h>

#include <algorithm>

namespace {
const char* const kIdlePrompt = "准备";
}

// A pane from x 0 to 199, 20 high, with a label 60 wide, blanks 5 wide and 50 percent gives left
// 80, right 200 - 60 = 140 and inset 2: a bar 60 by 16.
wxRect ProgressBarRect(const wxRect& pane, int labelWidth, int blankWidth, int sizePercent) {
    int left = pane.GetLeft();
    int right = pane.GetRight() + 1;
    if (labelWidth > 0) left += labelWidth + 4 * blankWidth;
    right -= (100 - sizePercent) * (right - left) / 100;
    // A label wider than the pane puts left past right; the width then becomes zero instead of
    // negative.
    right = std::max(right, left);
    const int inset = pane.GetHeight() / 10;
    return wxRect(left, pane.GetTop() + inset, right - left, pane.GetHeight() - 2 * inset);
}

CProgressBar::CProgressBar(const wxString& text, int sizePercent, int maximum, bool smooth,
                           int pane) {
    auto* frame = wxDynamicCast(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxFrame);
    m_statusBar = frame ? frame->GetStatusBar() : nullptr;
    if (!m_statusBar || pane < 0 || pane >= m_statusBar->GetFieldsCount()) {
        m_statusBar = nullptr;
        return;
    }
    wxRect field;
    m_statusBar->GetFieldRect(pane, field);
    m_gauge = new wxGauge(m_statusBar, 1, std::max(maximum, 1), field.GetPosition(),
                          field.GetSize(), wxGA_HORIZONTAL | (smooth ? wxGA_SMOOTH : 0));
    m_message = text;
    m_size = sizePercent;
    m_pane = pane;
    m_previousText = m_statusBar->GetStatusText(pane);
    Layout();
}

CProgressBar::~CProgressBar() {
    if (!m_gauge) return;
    m_gauge->Hide();
    // Pane 0 goes back to the idle prompt, not to the text it had before.
    m_statusBar->SetStatusText(m_pane != 0 ? m_previousText : wxString::FromUTF8(kIdlePrompt),
                               m_pane);
    m_statusBar->Update();
    m_gauge->Destroy();
}

void CProgressBar::SetText(const wxString& text) {
    m_message = text;
    Layout();
}

void CProgressBar::StepIt() {
    if (!m_gauge) return;
    m_gauge->Show();
    m_gauge->SetValue(std::min(m_gauge->GetValue() + 1, m_gauge->GetRange()));
}

void CProgressBar::Layout() {
    if (!m_gauge) return;
    if (m_gauge->IsShown()) {
        m_statusBar->SetStatusText(m_message, m_pane);
        m_statusBar->Update();
    }
    wxClientDC dc(m_statusBar);
    // The label must be measured in the font the status bar draws it with, or the gauge would
    // overlap it.
    dc.SetFont(m_statusBar->GetFont());
    const int labelWidth = m_message.empty() ? 0 : dc.GetTextExtent(m_message).GetWidth();
    const int blankWidth = dc.GetTextExtent(" ").GetWidth();
    wxRect field;
    m_statusBar->GetFieldRect(m_pane, field);
    const wxRect bar = ProgressBarRect(field, labelWidth, blankWidth, m_size);
    if (bar != m_barRect) {
        m_gauge->SetSize(bar);
        m_barRect = bar;
    }
}
