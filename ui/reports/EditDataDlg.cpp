/*
 * Asks for one line of text under a prompt, over a painted background. The constructor builds the
 * controls and binds the events; both the OK button and the Enter key close the dialog with
 * wxID_OK. The text stays in the edit control, so the caller reads it with GetValue while the
 * dialog object still exists.
 */
#include "ui/reports/EditDataDlg.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/BtnNoImg.h"
#include "controls/MyEdit.h"

namespace {

// The background: a soft vertical blend in the program's blue, stretched
// over the whole window whatever its size.
void DrawBackground(wxDC& dc, const wxSize& size) {
    dc.GradientFillLinear(wxRect(wxPoint(0, 0), size), wxColour(236, 246, 255), wxColour(190, 226, 255), wxSOUTH);
}

}  // namespace

CEditDataDlg::CEditDataDlg(wxWindow* parent, const std::string& prompt, const std::string& value)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("提示..."), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    // Without this style wxWidgets may not send the erase event that paints the blend.
    SetBackgroundStyle(wxBG_STYLE_ERASE);
    m_prompt = new wxStaticText(this, 1073, wxString::FromUTF8(prompt), wxDefaultPosition, wxSize(390, 48),
                                wxBORDER_SUNKEN);
    // Only the prompt is drawn blue on yellow.
    m_prompt->SetForegroundColour(wxColour(0, 128, 255));
    m_prompt->SetBackgroundColour(wxColour(250, 250, 200));
    // The value box in the program's own edit look: blue text, framed flat.
    m_value = new CMyEdit(this, 1268, wxString::FromUTF8(value), wxDefaultPosition, wxSize(120, -1),
                          wxTE_PROCESS_ENTER | wxBORDER_SUNKEN);
    auto* ok = new CBtnNoImg(this, wxID_OK, wxString::FromUTF8("&确定"));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_prompt, 0, wxEXPAND | wxALL, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_value, 0, wxALIGN_CENTER_VERTICAL);
    row->AddStretchSpacer();
    row->Add(ok, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    SetAffirmativeId(wxID_OK);
    // The edit sends this event only because it was created with wxTE_PROCESS_ENTER; it then has
    // to close the dialog itself.
    m_value->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { EndModal(wxID_OK); });
    Bind(wxEVT_ERASE_BACKGROUND, &CEditDataDlg::OnEraseBackground, this);
}

// Returned as UTF-8, matching the encoding of the texts passed to the constructor.
std::string CEditDataDlg::GetValue() const { return m_value->GetValue().utf8_string(); }

void CEditDataDlg::OnEraseBackground(wxEraseEvent& event) {
    // The event may come without a device context, in which case the window's client area is
    // painted directly.
    if (wxDC* dc = event.GetDC()) {
        DrawBackground(*dc, GetSize());
        return;
    }
    wxClientDC dc(this);
    DrawBackground(dc, GetSize());
}
