// The program's own message box: a coloured, large message text with one
// confirming button or OK and Cancel. Every message the program shows goes
// through ShowMessageBox, whose handler InstallMessageBoxDialog sets to
// this dialog.
#pragma once

#include <wx/dialog.h>

class CLabel;
class wxButton;

class CMyMessageBox : public wxDialog {
public:
    // kind: 0 information (green), 1 warning (orange), 2 error (red).
    CMyMessageBox(wxWindow* parent, const wxString& text, int kind, bool twoButtons);

    // 1 only for OK of a two-button box; 2 for any other way of closing.
    int Run();

    wxButton* OkButton() const { return m_ok; }
    wxButton* CancelButton() const { return m_cancel; }
    CLabel* MessageLabel() const { return m_message; }

private:
    CLabel* m_message = nullptr;
    wxButton* m_ok = nullptr;
    wxButton* m_cancel = nullptr;
    bool m_twoButtons = false;
};

// Makes ShowMessageBox show CMyMessageBox over the program's top window.
// A worker thread's question is asked on the user-interface thread, the
// worker waiting for the answer.
void InstallMessageBoxDialog();
