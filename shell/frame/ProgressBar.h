// A progress bar in a pane of the main window's status bar, with a label
// left of it, for work done on the user-interface thread (reading a
// project, the adjustment steps). It lives on the stack of that work; its
// destruction gives the pane its text back.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxGauge;
class wxStatusBar;

// Where the bar goes inside its pane: right of the label and four blanks,
// taking `sizePercent` of the rest, a tenth of the height off top and
// bottom. Never narrower than zero.
wxRect ProgressBarRect(const wxRect& pane, int labelWidth, int blankWidth, int sizePercent);

class CProgressBar {
public:
    // Without a status bar on the main window nothing is shown.
    CProgressBar(const wxString& text, int sizePercent, int maximum, bool smooth, int pane = 0);
    ~CProgressBar();

    CProgressBar(const CProgressBar&) = delete;
    CProgressBar& operator=(const CProgressBar&) = delete;

    void SetText(const wxString& text);
    void StepIt();

    wxGauge* Gauge() const { return m_gauge; }

private:
    void Layout();

    wxStatusBar* m_statusBar = nullptr;
    wxGauge* m_gauge = nullptr;
    int m_size = 100;
    int m_pane = 0;
    wxString m_message;
    wxString m_previousText;
    wxRect m_barRect;
};
