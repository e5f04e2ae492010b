/*
 * Shows a text and two gauges whose setters hand their work to the user-interface thread through
 * RunOnUiThread. Each gauge counts from zero, so the dialog keeps a lower bound per bar, and
 * SetPos subtracts it. SetRange32 therefore has to come before the positions that belong to its
 * range.
 */
#include "shell/frame/ProgressDlg.h"

#include "controls/UiThread.h"

#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {
constexpr int kDefaultRange = 9999;
}

CProgressDlg::CProgressDlg(wxWindow* parent)
    : wxDialog(parent, 105, wxString::FromUTF8("处理..."), wxDefaultPosition, wxDefaultSize,
               wxCAPTION) {
    m_text = new wxStaticText(this, 1073, wxString(), wxDefaultPosition, wxSize(320, -1),
                              wxST_NO_AUTORESIZE);
    m_text->SetForegroundColour(wxColour(0, 128, 255));
    m_text->SetBackgroundColour(wxColour(250, 250, 200));
    m_first = new wxGauge(this, 1072, kDefaultRange);
    m_second = new wxGauge(this, 1074, kDefaultRange);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_text, 0, wxEXPAND | wxALL, 10);
    sizer->Add(m_first, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    sizer->Add(m_second, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(sizer);
    // A worker's progress must not be dismissed by a stray Escape.
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK, &CProgressDlg::OnCharHook, this);
}

void CProgressDlg::OnCharHook(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        // Returning without Skip swallows the key, so no default handling sees it.
        case WXK_ESCAPE: return;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER: Destroy(); return;
        default: event.Skip();
    }
}

void CProgressDlg::Reset() {
    RunOnUiThread([this] {
        for (wxGauge* bar : {m_first, m_second}) {
            bar->SetRange(kDefaultRange);
            bar->SetValue(0);
        }
        m_lowFirst = m_lowSecond = 0;
    });
}

void CProgressDlg::SetPos(int position, bool second) {
    RunOnUiThread([=, this] {
        wxGauge* bar = Bar(second);
        const int low = second ? m_lowSecond : m_lowFirst;
        // With the range 100 to 300 the gauge runs from 0 to 200: position 150 shows as 50, and
        // 350 is held at 200.
        bar->SetValue(std::clamp(position - low, 0, bar->GetRange()));
    });
}

void CProgressDlg::SetRange32(int low, int high, bool second) {
    RunOnUiThread([=, this] {
        (second ? m_lowSecond : m_lowFirst) = low;
        // Equal or reversed bounds still give the gauge a range of 1.
        Bar(second)->SetRange(std::max(high - low, 1));
    });
}

void CProgressDlg::SetText(const wxString& text) {
    // The text is captured by reference, which is valid only because the caller waits until the
    // lambda has run.
    RunOnUiThread([&, this] { m_text->SetLabel(text); });
}

void CProgressDlg::HideSecondBar(int flag) {
    RunOnUiThread([=, this] {
        m_secondBarFlag = flag;
        // The bar is hidden whatever the flag's value, and Reset does not show it again. Layout
        // then closes the gap.
        m_second->Hide();
        Layout();
    });
}
