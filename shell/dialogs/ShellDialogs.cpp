/*
 * Builds three small modal dialogs: the tips, the credit and the path of the viewer program. The
 * tip dialog leaves reading and remembering to a CTipFile and only passes its text to the label
 * and its start-up flag to and from the check box. The viewer dialog stores nothing itself; the
 * caller reads Path() while the dialog object still exists.
 */
#include "shell/dialogs/ShellDialogs.h"

#include "shell/dialogs/TipFile.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/FileDialog.h"

// The tip file is opened in the initialiser list, so its first tip and start-up flag are ready
// when the controls are made.
CTipDlg::CTipDlg(wxWindow* parent, const std::string& tipsPath)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("提示")), m_tips(std::make_unique<CTipFile>(tipsPath)) {
    auto* header = new wxStaticText(this, 1000, wxString::FromUTF8("你知道吗..."));
    m_text = new wxStaticText(this, 1004, wxString::FromUTF8(m_tips->Tip()), wxDefaultPosition, wxSize(360, 80));
    m_text->SetBackgroundColour(*wxWHITE);
    m_startUp = new wxCheckBox(this, 1001, wxString::FromUTF8("&何时开始"));
    m_startUp->SetValue(m_tips->ShowAtStartUp());
    auto* next = new wxButton(this, 1002, wxString::FromUTF8("&下一步"));
    // Without an open file there is no next tip, and the label keeps the missing-file text.
    next->Enable(m_tips->IsOpen());
    next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_tips->Next();
        m_text->SetLabel(wxString::FromUTF8(m_tips->Tip()));
    });
    // The check box is written to the settings here, not on each toggle.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_tips->SetShowAtStartUp(m_startUp->GetValue());
        EndModal(wxID_OK);
    }, wxID_OK);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(header, 0, wxALL, 8);
    top->Add(m_text, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_startUp, 1, wxALIGN_CENTER_VERTICAL);
    row->Add(next, 0, wxRIGHT, 8);
    row->Add(new wxButton(this, wxID_OK, wxString::FromUTF8("&取消")));
    top->Add(row, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
}

// Defined here because deleting m_tips needs the complete CTipFile; that deletion also stores the
// reading position for the next start.
CTipDlg::~CTipDlg() = default;

CCopyRightDlg::CCopyRightDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Vestrel Solution") {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, 1219, wxString::FromUTF8("Vestrel Solution — GNSS 静态与动态数据后处理")), 0,
             wxALL, 12);
    // The toolkit's own handling of wxID_OK closes the dialog, so no handler is bound.
    top->Add(new wxButton(this, wxID_OK, wxString::FromUTF8("&确定")), 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(top);
}

CGoogleEarthSet::CGoogleEarthSet(wxWindow* parent, const std::string& path)
    : wxDialog(parent, wxID_ANY, "GOOGLE EARTH PATH") {
    m_path = new wxTextCtrl(this, 1452, wxString::FromUTF8(path), wxDefaultPosition, wxSize(360, -1));
    auto* browse = new wxButton(this, 1453, "OPEN");
    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // Only a picked file has to exist; a path typed into the field is taken as it stands.
        // Cancelling the picker leaves the field unchanged.
        CFileDialog picker(this, "Google Earth Picker", wxString(), m_path->GetValue(), "all(*)|*",
                           wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (picker.ShowModal() == wxID_OK) m_path->SetValue(picker.GetPath());
    });
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_path, 1, wxRIGHT, 6);
    row->Add(browse);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row, 0, wxEXPAND | wxALL, 8);
    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_OK, "OK"));
    buttons->AddButton(new wxButton(this, wxID_CANCEL, "CANCEL"));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
}

std::string CGoogleEarthSet::Path() const { return m_path->GetValue().Strip(wxString::both).utf8_string(); }
