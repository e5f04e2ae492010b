#include "shell/dialogs/ImportDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CImportDlg::CImportDlg(wxWindow* parent, int formatRow, bool kinematic)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("导入数据")) {
    m_formats = new wxChoice(this, 1208);
    for (const char* name : {"RINEX 观测文件", "GNSS 观测数据 (*.vrx)", "RTCM 3 观测文件", "单差观测文件 (*.bin)"})
        m_formats->Append(wxString::FromUTF8(name));
    const int rows = int(m_formats->GetCount());
    m_formats->SetSelection(formatRow >= 0 && formatRow < rows ? formatRow : 0);
    const wxString kinds[] = {wxString::FromUTF8("静态"), wxString::FromUTF8("动态")};
    m_kind = new wxRadioBox(this, 1209, wxString::FromUTF8("数据类型"), wxDefaultPosition, wxDefaultSize, 2, kinds);
    m_kind->SetSelection(kinematic ? 1 : 0);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("文件格式：")), 0, wxALL, 8);
    top->Add(m_formats, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(m_kind, 0, wxEXPAND | wxALL, 8);
    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_OK, wxString::FromUTF8("&确定")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL, wxString::FromUTF8("&取消")));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
}

int CImportDlg::FormatRow() const {
    const int row = m_formats->GetSelection();
    return row < 0 ? 0 : row;
}

bool CImportDlg::IsKinematic() const { return m_kind->GetSelection() == 1; }
