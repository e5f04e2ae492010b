// The About box: the program's name in a large red label.
#pragma once

#include <wx/dialog.h>

class CLabel;

class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent);
    CLabel* TitleLabel() const { return m_title; }

private:
    CLabel* m_title = nullptr;
};
