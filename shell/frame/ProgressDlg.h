// The small modeless dialog with a text and two progress bars that worker
// threads drive while they import data or export trajectories and maps.
// Workers may call its setters: they run on the user-interface thread, the
// worker waiting. Escape does not close it; Enter does.
#pragma once

#include <wx/dialog.h>

class wxGauge;
class wxStaticText;

class CProgressDlg : public wxDialog {
public:
    explicit CProgressDlg(wxWindow* parent);

    // Both bars back to the range 0-9999 at position 0.
    void Reset();
    void SetPos(int position, bool second);
    void SetRange32(int low, int high, bool second);
    void SetText(const wxString& text);
    void HideSecondBar(int flag);

    wxGauge* Bar(bool second) const { return second ? m_second : m_first; }
    wxStaticText* Text() const { return m_text; }
    int SecondBarFlag() const { return m_secondBarFlag; }

private:
    void OnCharHook(wxKeyEvent& event);

    wxStaticText* m_text = nullptr;
    wxGauge* m_first = nullptr;
    wxGauge* m_second = nullptr;
    int m_lowFirst = 0;
    int m_lowSecond = 0;
    int m_secondBarFlag = 0;
};
