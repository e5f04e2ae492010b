// The property sheet of the program's multi-page settings and property
// dialogs: tabbed pages with OK, Cancel and Help in the program's own
// words, and no Apply button.
#pragma once

#include <wx/propdlg.h>

class CMySheetNew : public wxPropertySheetDialog {
public:
    CMySheetNew(wxWindow* parent, const wxString& caption);

    // Adds a page; the first one added is selected.
    void AddPage(wxWindow* page, const wxString& title);
    // Lays out the buttons and the pages; call once every page is added.
    void FinishLayout();
};
