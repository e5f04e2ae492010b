/*
 * Builds the loop settings dialog and takes its values over on OK. The dialog works on its own
 * copy of the settings, which changes only once both limits pass LoopSettings::Check, so after a
 * cancel Settings() still returns what the constructor was given. The caller applies the result to
 * the project itself.
 */
#include "shell/views/LoopSettingsDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>
#include <limits>

#include "core/MessageBox.h"
#include "platform/Text.h"

namespace views {

namespace {

// The literals are UTF-8; converting them explicitly keeps the Chinese text independent of the
// system's locale.
wxString Wx(const char* text) { return wxString::FromUTF8(text); }

// A number as typed; NaN (out of every range) when it is not one.
double ReadNumber(const wxTextCtrl* edit) {
    double value = 0.0;
    // ToCDouble expects a decimal point in every locale, matching the FromCDouble that fills the
    // fields. The whole text must be a number: " 0.05 " is read, "0,05" and "5x" become NaN, which
    // Check then refuses.
    if (!edit->GetValue().Strip(wxString::both).ToCDouble(&value)) return std::numeric_limits<double>::quiet_NaN();
    return value;
}

}  // namespace

// The controls are owned by their parent windows and the sizers by the dialog once SetSizerAndFit
// has run, so nothing here is deleted by hand.
CCheckOptionDlg::CCheckOptionDlg(wxWindow* parent, const LoopSettings& settings)
    : wxDialog(parent, wxID_ANY, Wx("闭合环设置")), m_settings(settings) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* limits = new wxFlexGridSizer(2, 6, 6);
    m_minPpm = new wxTextCtrl(this, 1224, wxString::FromCDouble(settings.minPpm));
    m_minMisclosure = new wxTextCtrl(this, 1225, wxString::FromCDouble(settings.minMisclosure));
    limits->Add(new wxStaticText(this, wxID_ANY, Wx("最小 PPM:")), 0, wxALIGN_CENTER_VERTICAL);
    limits->Add(m_minPpm);
    limits->Add(new wxStaticText(this, wxID_ANY, Wx("最小闭合环差(m):")), 0, wxALIGN_CENTER_VERTICAL);
    limits->Add(m_minMisclosure);
    top->Add(limits, 0, wxALL, 8);

    auto* content = new wxStaticBoxSizer(wxHORIZONTAL, this, Wx("内容"));
    m_synchronous = new wxCheckBox(content->GetStaticBox(), 1321, Wx("同步环"));
    m_asynchronous = new wxCheckBox(content->GetStaticBox(), 1322, Wx("异步环"));
    m_repeated = new wxCheckBox(content->GetStaticBox(), 1323, Wx("重复基线"));
    m_synchronous->SetValue(settings.synchronous);
    m_asynchronous->SetValue(settings.asynchronous);
    m_repeated->SetValue(settings.repeated);
    for (wxCheckBox* box : {m_synchronous, m_asynchronous, m_repeated}) content->Add(box, 0, wxALL, 4);
    top->Add(content, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* format = new wxStaticBoxSizer(wxHORIZONTAL, this, Wx("格式"));
    // wxRB_GROUP starts a new group that the TXT button joins, so choosing one clears the other.
    // Only the HTML button is kept as a member, because its state alone decides the format.
    m_html = new wxRadioButton(format->GetStaticBox(), 1324, "HTML", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    auto* text = new wxRadioButton(format->GetStaticBox(), 1325, "TXT");
    (settings.reportFormat == 0 ? m_html : text)->SetValue(true);
    format->Add(m_html, 0, wxALL, 4);
    format->Add(text, 0, wxALL, 4);
    top->Add(format, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);

    auto* parameters = new wxStaticBoxSizer(wxHORIZONTAL, this, Wx("参数"));
    parameters->Add(new wxStaticText(parameters->GetStaticBox(), wxID_ANY, Wx("闭合环节点:")), 0,
                    wxALIGN_CENTER_VERTICAL | wxALL, 4);
    auto* nodes = new wxTextCtrl(parameters->GetStaticBox(), 1226, wxString::Format("%d", settings.loopNodes));
    nodes->Disable();  // the search's node count is fixed
    parameters->Add(nodes, 0, wxALL, 4);
    top->Add(parameters, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);

    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_OK, Wx("确定")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL, Wx("取消")));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
    // This handler takes the place of the standard OK handling, which would close the dialog
    // without the range check.
    Bind(wxEVT_BUTTON, &CCheckOptionDlg::OnOk, this, wxID_OK);
}

void CCheckOptionDlg::OnOk(wxCommandEvent&) {
    // Starting from the stored settings carries over the loop node count, which is not read from
    // its disabled field.
    LoopSettings edited = m_settings;
    edited.minPpm = ReadNumber(m_minPpm);
    edited.minMisclosure = ReadNumber(m_minMisclosure);
    edited.synchronous = m_synchronous->GetValue();
    edited.asynchronous = m_asynchronous->GetValue();
    edited.repeated = m_repeated->GetValue();
    edited.reportFormat = m_html->GetValue() ? 0 : 1;
    if (const std::string problem = edited.Check(); !problem.empty()) {
        ShowMessageBox(problem, 2, false, false);
        // Returning without EndModal keeps the dialog open with the typed values still in place.
        return;
    }
    // Stored before the modal loop ends, so the values are ready when ShowModal returns.
    m_settings = edited;
    EndModal(wxID_OK);
}

}  // namespace views
