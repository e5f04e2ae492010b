// The new-project dialog: name, folder and template of the project to
// create. It creates nothing on disk; the New command does after OK.
#pragma once

#include "shell/dialogs/NewProjectChoice.h"

#include <wx/dialog.h>

#include <memory>

class wxChoice;
class wxPropertyGrid;
class wxTextCtrl;
class CDatumLib;
class CProjectTemplate;
class CVestrelDoc;
class CWxPropertyGrid;

class CNewFileDlg : public wxDialog {
public:
    CNewFileDlg(wxWindow* parent, CVestrelDoc* activeProject, CProjectTemplate* templates, CDatumLib* datums);
    ~CNewFileDlg() override;

    void SetFolder(const std::string& folder);
    // After OK: the name, the folder with its trailing '/', the template.
    const NewProjectChoice& Choice() const { return m_choice; }

    wxTextCtrl* NameEdit() const { return m_name; }
    wxTextCtrl* FolderEdit() const { return m_folder; }
    wxChoice* TemplateList() const { return m_templates; }
    // Runs the OK button's checks and question; true when the dialog ended with OK.
    bool TryAccept();

private:
    void FillTemplateList();
    void OnTemplateChanged();
    void OnSelectFolder();
    // "修改模板...": the template manager; the list is rebuilt after a change.
    void OnEditTemplates();

    CProjectTemplate* m_templateLib;
    CDatumLib* m_datumLib;
    CVestrelDoc* m_project;
    wxTextCtrl* m_name = nullptr;
    wxTextCtrl* m_folder = nullptr;
    wxChoice* m_templates = nullptr;
    wxPropertyGrid* m_grid = nullptr;
    std::unique_ptr<CWxPropertyGrid> m_gridModel;
    NewProjectChoice m_choice;
};
