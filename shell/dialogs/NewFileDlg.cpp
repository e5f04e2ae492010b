/*
 * Collects a project name, folder and template, and shows a summary of the chosen template in a
 * property grid below the fields. The constructor builds the window and then fills the template
 * list, which selects the first template and loads its summary through the same handler a user's
 * choice goes through. The template name is kept in m_choice as the selection changes, while name
 * and folder are read from the text fields only when OK is pressed. TryAccept then checks a copy,
 * asks for confirmation and closes the dialog, so m_choice holds a complete result only after OK.
 */
#include "shell/dialogs/NewFileDlg.h"

#include "controls/WxPropertyGrid.h"
#include "core/MessageBox.h"
#include "document/DocumentListener.h"
#include "document/ProjectTemplate.h"
#include "document/VestrelDoc.h"
#include "ui/document/TemplateDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/propgrid/propgrid.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
constexpr int kSelectFolderId = 1354;
constexpr int kEditTemplatesId = 1355;
}

CNewFileDlg::CNewFileDlg(wxWindow* parent, CVestrelDoc* activeProject, CProjectTemplate* templates, CDatumLib* datums)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("新建项目"), wxDefaultPosition, wxSize(520, 460),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_templateLib(templates), m_datumLib(datums), m_project(activeProject) {
    auto* grid = new wxFlexGridSizer(3, 6, 6);
    grid->AddGrowableCol(1);
    m_name = new wxTextCtrl(this, 1010, wxString::FromUTF8(DefaultProjectName(std::time(nullptr))));
    m_folder = new wxTextCtrl(this, 1357, wxString());
    m_templates = new wxChoice(this, 1208);
    grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("项目名称：")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_name, 1, wxEXPAND);
    // The grid has three columns, so this empty cell stands where the other rows have a button;
    // without it the folder label would move up into the name row.
    grid->AddSpacer(0);
    grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("项目路径：")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_folder, 1, wxEXPAND);
    grid->Add(new wxButton(this, kSelectFolderId, wxString::FromUTF8("选择...")));
    grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("项目模板：")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_templates, 1, wxEXPAND);
    grid->Add(new wxButton(this, kEditTemplatesId, wxString::FromUTF8("修改模板...")));

    m_grid = new wxPropertyGrid(this, 1418, wxDefaultPosition, wxSize(-1, 200));
    m_gridModel = std::make_unique<CWxPropertyGrid>(m_grid, nullptr);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxALL, 8);
    top->Add(m_grid, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_OK, wxString::FromUTF8("&确定")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL, wxString::FromUTF8("&取消")));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizer(top);

    // The handler does not skip the event, so the toolkit's own OK handling does not run and the
    // dialog closes with OK only through TryAccept. Cancel has no handler here and keeps the
    // toolkit's.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { TryAccept(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectFolder(); }, kSelectFolderId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEditTemplates(); }, kEditTemplatesId);
    m_templates->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnTemplateChanged(); });
    // Comes last because it clears m_gridModel and fills m_templates, which must both exist by
    // then.
    FillTemplateList();
}

// Defined here, where CWxPropertyGrid is a complete type, as the unique_ptr needs it to delete the
// model. The model goes before the grid window, which the base class destroys with the other child
// windows.
CNewFileDlg::~CNewFileDlg() = default;

void CNewFileDlg::SetFolder(const std::string& folder) { m_folder->SetValue(wxString::FromUTF8(folder)); }

// Rebuilds the list from the library and selects its first row. With no library or no templates,
// the list, the summary and the template name all stay empty.
void CNewFileDlg::FillTemplateList() {
    m_templates->Clear();
    m_gridModel->Clear();
    m_choice.templateName.clear();
    if (!m_templateLib) return;
    std::string name;
    for (bool more = m_templateLib->GetFirstName(name); more; more = m_templateLib->GetNextName(name))
        m_templates->Append(wxString::FromUTF8(name));
    if (m_templates->GetCount() == 0) return;
    m_templates->SetSelection(0);
    // SetSelection sends no choice event, so the handler is called directly to set the name and
    // the summary.
    OnTemplateChanged();
}

void CNewFileDlg::OnTemplateChanged() {
    const int row = m_templates->GetSelection();
    if (row == wxNOT_FOUND) return;
    m_choice.templateName = m_templates->GetString(unsigned(row)).utf8_string();
    m_gridModel->Clear();
    if (m_templateLib) m_templateLib->FormatSummary(*m_gridModel, m_choice.templateName);
}

void CNewFileDlg::OnSelectFolder() {
    wxDirDialog picker(this, wxString::FromUTF8("项目路径"), m_folder->GetValue());
    if (picker.ShowModal() == wxID_OK) m_folder->SetValue(picker.GetPath());
}

void CNewFileDlg::OnEditTemplates() {
    if (!m_templateLib) return;
    // The frame answers for the coordinate-system manager the editor may open.
    auto* listener = dynamic_cast<DocumentListener*>(GetParent());
    // Stays unset when the parent window is not a DocumentListener.
    CTemplateEditor::DatumManager datums;
    if (listener)
        datums = [listener](const std::string& name, std::string& chosen) { return listener->ChooseDatum(name, chosen); };
    docui::CDlgProject manager(this, m_choice.templateName, m_project ? m_project->GetConfig() : nullptr,
                               *m_templateLib, m_datumLib, datums);
    manager.ShowModal();
    // The rebuild goes back to the first template, whichever one was selected before.
    if (manager.IsChanged()) FillTemplateList();
}

bool CNewFileDlg::TryAccept() {
    // Works on a copy that already carries the template name, so a refused check or a declined
    // question leaves m_choice as it was. For example, " job1 " and "/data/gps" become "job1" and
    // "/data/gps/", and the project path is "/data/gps/job1.vtj".
    NewProjectChoice choice = m_choice;
    choice.name = m_name->GetValue().Strip(wxString::both).utf8_string();
    choice.folder = m_folder->GetValue().Strip(wxString::both).utf8_string();
    switch (CheckNewProject(choice)) {
        case NewProjectCheck::MissingNameOrFolder:
            ShowMessageBox(kNameOrFolderMissingText, 0, false, false);
            return false;
        case NewProjectCheck::InvalidFolder:
            ShowMessageBox(kInvalidFolderText, 0, false, false);
            m_folder->SetFocus();
            m_folder->SelectAll();
            m_folder->ShowPosition(m_folder->GetLastPosition());
            return false;
        case NewProjectCheck::Accepted: break;
    }
    // Any answer other than 1 keeps the dialog open with the fields unchanged.
    if (ShowMessageBox(NewProjectConfirmation(choice), 0, true, true) != 1) return false;
    m_choice = choice;
    m_folder->SetValue(wxString::FromUTF8(choice.folder));
    EndModal(wxID_OK);
    return true;
}
