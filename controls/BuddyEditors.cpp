/*
 * Ends an in-place edit the same way for both editors: a key, a lost focus or a closing list leads
 * to Commit, which hands the text and the cancel flag to m_owner and then hides the control. Both
 * start hidden, and IsShown serves as the sign that an edit is still open. Escape sets m_cancel
 * just before Commit, which clears it at its end so that the next edit starts uncancelled.
 */
#include "controls/BuddyEditors.h"

#include "controls/NewListCtrl.h"

CBuddyEdit::CBuddyEdit(wxWindow* parent, wxWindowID id)
    : wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER) {
    Hide();
    Bind(wxEVT_KEY_DOWN, &CBuddyEdit::OnKeyDown, this);
    // Leaving the box keeps what was typed.
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        event.Skip();
        if (IsShown()) Commit();
    });
}

void CBuddyEdit::OnKeyDown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key != WXK_RETURN && key != WXK_NUMPAD_ENTER && key != WXK_ESCAPE) {
        event.Skip();
        return;
    }
    if (key == WXK_ESCAPE) m_cancel = 1;
    Commit();
}

void CBuddyEdit::Commit() {
    if (m_owner) m_owner->EndEdit(this, m_cancel != 0, GetValue().utf8_string());
    Hide();
    m_cancel = 0;
}

CBuddyComboBox::CBuddyComboBox(wxWindow* parent, wxWindowID id, long style)
    : wxComboBox(parent, id, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr, style | wxTE_PROCESS_ENTER) {
    Hide();
    Bind(wxEVT_KEY_DOWN, &CBuddyComboBox::OnKeyDown, this);
    Bind(wxEVT_COMBOBOX_CLOSEUP, [this](wxCommandEvent& event) {
        event.Skip();
        // The commit waits until the close-up event is over. Enter or Escape may have ended the
        // edit by then, so the inner IsShown test keeps it from being committed twice.
        if (IsShown()) CallAfter([this] {
            if (IsShown()) Commit();
        });
    });
}

long CBuddyComboBox::StyleBits() const {
    if (HasFlag(wxCB_SIMPLE)) return 1;
    if (HasFlag(wxCB_READONLY)) return 3;
    return 2;
}

void CBuddyComboBox::OnKeyDown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key != WXK_RETURN && key != WXK_NUMPAD_ENTER && key != WXK_ESCAPE) {
        event.Skip();
        return;
    }
    if (key == WXK_ESCAPE) m_cancel = 1;
    Commit();
}

void CBuddyComboBox::Commit() {
    const int selected = GetSelection();
    const wxString text = selected != wxNOT_FOUND ? GetString(static_cast<unsigned>(selected)) : GetValue();
    if (m_owner) m_owner->EndCombo(this, m_cancel != 0, text.utf8_string());
    Hide();
    m_cancel = 0;
}
