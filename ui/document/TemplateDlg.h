// The template manager, the template editor sheet and the project
// properties dialog on screen, over document/TemplateEditing.h.
#pragma once

#include <memory>
#include <string>

#include <wx/dialog.h>

#include "document/TemplateEditing.h"

class wxChoice;
class wxPropertyGrid;
// Declared only, which is enough for a unique_ptr member as long as the destructors are defined
// where the type is complete. Both dialogs therefore declare theirs here and define them in the
// source file.
class CWxPropertyGrid;

namespace docui {

// The sheet "项目模板" with its six pages; true when OK stored the template.
bool RunTemplateSheet(wxWindow* parent, CTemplateEditor& editor, const CTemplateEditor::DatumManager& datums);

// "项目模板管理".
class CDlgProject : public wxDialog {
public:
    // The store is taken by reference and must outlive the dialog.
    CDlgProject(wxWindow* parent, const std::string& name, const CVestrelConfig* project, CProjectTemplate& store,
                CDatumLib* datums, CTemplateEditor::DatumManager datumManager);
    ~CDlgProject() override;

    // Meant to be asked after ShowModal as well: the answer comes from the manager object, not
    // from the controls.
    std::string GetTemplateName() const { return m_manager.GetTemplateName(); }
    // Tells the opener whether its own template list needs a refill.
    bool IsChanged() const { return m_manager.IsChanged(); }

private:
    void FillTemplateList();
    void ShowSummary();
    void OnNew();
    void OnChange();
    void OnDelete();

    CTemplateManager m_manager;
    CTemplateEditor::DatumManager m_datumManager;
    wxChoice* m_list;
    wxPropertyGrid* m_grid;
    std::unique_ptr<CWxPropertyGrid> m_gridModel;
};

// "项目属性".
class CDlgPrjProperity : public wxDialog {
public:
    CDlgPrjProperity(wxWindow* parent, const CVestrelConfig& project, CProjectTemplate& store, CDatumLib* datums,
                     CTemplateEditor::DatumManager datumManager);
    ~CDlgPrjProperity() override;

    // Refers to a member, so copy what is needed before the dialog is destroyed.
    const CProjectProperties& Result() const { return m_properties; }

private:
    void FillTemplateList();
    void ShowSummary();

    CProjectProperties m_properties;
    // Kept, like the store and datums below, to open the template manager from this dialog.
    const CVestrelConfig& m_project;
    CProjectTemplate& m_store;
    CDatumLib* m_datums;
    CTemplateEditor::DatumManager m_datumManager;
    wxChoice* m_list;
    wxPropertyGrid* m_grid;
    std::unique_ptr<CWxPropertyGrid> m_gridModel;
};

}  // namespace docui
