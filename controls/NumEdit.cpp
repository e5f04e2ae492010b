/*
 * A text control that filters typed characters and rewrites its content when the focus leaves,
 * handing its kind to the numedit functions for both. The number lives only in the text, so
 * GetNumber is no more exact than the digits shown.
 */
#include "controls/NumEdit.h"

#include "controls/NumEditText.h"

CNumEdit::CNumEdit(wxWindow* parent, wxWindowID id, int kind)
    : wxTextCtrl(parent, id), m_nKind(kind) {
    Bind(wxEVT_CHAR, &CNumEdit::OnChar, this);
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        // Typing starts in an empty field; FinishEditing puts the marker back if nothing is
        // entered.
        if (GetValue() == "?") ChangeValue(wxString());
        event.Skip();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        FinishEditing();
        event.Skip();
    });
}

void CNumEdit::SetNumber(double value) {
    ChangeValue(wxString::FromUTF8(numedit::FormatValue(m_nKind, value)));
}

double CNumEdit::GetNumber() const {
    return numedit::ParseValue(m_nKind, GetValue().utf8_string());
}

void CNumEdit::FinishEditing() {
    const std::string text = GetValue().utf8_string();
    const std::string finished = numedit::TextAfterEditing(m_nKind, text);
    if (finished != text) ChangeValue(wxString::FromUTF8(finished));
}

void CNumEdit::OnChar(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // Navigation, editing and control keys are the edit's own.
    if (key != WXK_BACK && (key < 32 || key >= 127 || event.HasModifiers())) {
        event.Skip();
        return;
    }
    long from = 0, to = 0;
    GetSelection(&from, &to);
    const char ch = key == WXK_BACK ? '\b' : static_cast<char>(key);
    // An event that is not skipped never reaches the native edit, which is how a refused character
    // is dropped.
    if (numedit::AcceptsChar(m_nKind, GetValue().utf8_string(), static_cast<int>(GetInsertionPoint()),
                             static_cast<int>(from), static_cast<int>(to), ch))
        event.Skip();
}
