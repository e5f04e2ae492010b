// The in-place editors of the grid list: a text box and a combo box that
// the list moves over a cell of an edit or combo column when it is
// clicked. Enter (or, for the text box, leaving it) writes the text into
// the cell; Escape only hides the editor. The owner of the list creates
// them and keeps them alive; the list attaches and moves them.
#pragma once

#include <wx/combobox.h>
#include <wx/textctrl.h>

#include <string>

class CNewListCtrl;

class CBuddyEdit : public wxTextCtrl {
public:
    CBuddyEdit(wxWindow* parent, wxWindowID id = wxID_ANY);

    int m_row = -1;
    int m_column = -1;
    int m_cancel = 0;
    CNewListCtrl* m_owner = nullptr;
    std::string m_startText;

    // Ends the edit: unless cancelled, the text goes into the cell.
    void Commit();

private:
    void OnKeyDown(wxKeyEvent& event);
};

class CBuddyComboBox : public wxComboBox {
public:
    CBuddyComboBox(wxWindow* parent, wxWindowID id = wxID_ANY, long style = wxCB_DROPDOWN);

    int m_row = -1;
    int m_column = -1;
    int m_cancel = 0;
    CNewListCtrl* m_owner = nullptr;
    std::string m_startText;

    // The combo kind as two style bits: 1 simple, 2 drop-down, 3 drop-down list.
    long StyleBits() const;
    // Ends the edit with the selected item's text, or the typed text when
    // no item is selected.
    void Commit();

private:
    void OnKeyDown(wxKeyEvent& event);
};
