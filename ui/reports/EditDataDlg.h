// The text prompt "提示...": a message of up to two lines over the
// program's background picture and one line to type, confirmed with the
// flat OK button. The import asks through it for a new station name when
// a file's marker name is taken.
#pragma once

#include <string>

#include <wx/dialog.h>

class wxStaticText;
class CMyEdit;

class CEditDataDlg : public wxDialog {
public:
    CEditDataDlg(wxWindow* parent, const std::string& prompt, const std::string& value);

    // The typed text after OK (empty text included).
    std::string GetValue() const;

private:
    void OnEraseBackground(wxEraseEvent& event);

    wxStaticText* m_prompt = nullptr;
    CMyEdit* m_value = nullptr;
};
