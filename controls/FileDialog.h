// Every file dialog of the program: the toolkit's chooser, given the filter
// text as the program writes it, whose filters list a name whatever its case
// (platform/FileFilter.h), as the dialogs of the system the program was
// first made for did. The user reads the filters' descriptions as written.
#pragma once

#include <wx/filedlg.h>

#include <string>

class CFileDialog : public wxFileDialog {
public:
    CFileDialog(wxWindow* parent, const wxString& title, const wxString& folder, const wxString& name,
                const std::string& wildcard, long style);
};
