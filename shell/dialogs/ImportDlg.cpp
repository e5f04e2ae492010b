#include "shell/dialogs/ImportDlg.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

CImportDlg::CImportDlg(wxWindow* parent, int formatRow, bool kinematic)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("导入")) {
    SetToolTip(wxString::FromUTF8("请选择观测文件."));
    const wxString kinds[] = {wxString::FromUTF8("静态数据"), wxString::FromUTF8("动态数据")};
    m_kind = new wxRadioBox(this, 1420, wxString::FromUTF8("数据属性"), wxDefaultPosition, wxDefaultSize, 2, kinds);
    m_kind->SetSelection(kinematic ? 1 : 0);
    auto* formats = new wxStaticBoxSizer(wxVERTICAL, this, wxString::FromUTF8("数据格式"));
    m_formats = new wxListBox(formats->GetStaticBox(), 1157, wxDefaultPosition, wxSize(260, 90));
    for (const char* name : kFormatNames) m_formats->Append(wxString::FromUTF8(name));
    if (formatRow >= 0 && formatRow < int(m_formats->GetCount())) m_formats->SetSelection(formatRow);
    formats->Add(m_formats, 1, wxEXPAND | wxALL, 4);
    // A double click accepts the row under the cursor.
    m_formats->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { EndModal(wxID_OK); });

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_kind, 0, wxEXPAND | wxALL, 8);
    top->Add(formats, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_OK, wxString::FromUTF8("&确定")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL, wxString::FromUTF8("取消")));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
}

int CImportDlg::FormatRow() const { return m_formats->GetSelection(); }

bool CImportDlg::IsKinematic() const { return m_kind->GetSelection() == 1; }
