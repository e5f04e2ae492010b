// The loop-closure settings dialog ("闭合环设置") over LoopSettings: the two
// limits, the loop kinds shown, the report format and the loop node count
// (shown, not changeable). OK keeps the dialog open while a limit is out of
// its range.
#pragma once

#include <wx/dialog.h>

#include "shell/views/LoopSettings.h"

class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;

namespace views {

class CCheckOptionDlg : public wxDialog {
public:
    CCheckOptionDlg(wxWindow* parent, const LoopSettings& settings);
    const LoopSettings& Settings() const { return m_settings; }

private:
    void OnOk(wxCommandEvent& event);

    LoopSettings m_settings;
    wxTextCtrl* m_minPpm = nullptr;
    wxTextCtrl* m_minMisclosure = nullptr;
    wxCheckBox* m_synchronous = nullptr;
    wxCheckBox* m_asynchronous = nullptr;
    wxCheckBox* m_repeated = nullptr;
    wxRadioButton* m_html = nullptr;
};

}  // namespace views
