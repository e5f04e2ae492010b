// The edit control through which dialogs take numbers: the value kind
// (numedit::Kind) decides which characters may be typed, how a number is
// shown and how the text is read back. Leaving the control rewrites its
// text in the kind's canonical form, or "?" when it is empty.
#pragma once

#include <wx/textctrl.h>

class CNumEdit : public wxTextCtrl {
public:
    CNumEdit(wxWindow* parent, wxWindowID id, int kind = 0);

    // Set by the owner before use.
    int m_nKind = 0;

    // The toolkit's own SetValue/GetValue carry the text; these the number.
    void SetNumber(double value);
    double GetNumber() const;

    // What losing the focus does; also called by the focus handler.
    void FinishEditing();

private:
    void OnChar(wxKeyEvent& event);
};
