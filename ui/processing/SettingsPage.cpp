/*
 * Provides a panel that derived or calling code fills row by row and then addresses purely by
 * control id. Labelled edits and choices go into a two-column grid, while check boxes, radio
 * buttons and notes stack below it. The setters and getters look the control up on each call and
 * tolerate an id that is absent or of another kind. ReadInt and ReadReal add number parsing with
 * an error message on top of GetText.
 */
#include "ui/processing/SettingsPage.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/processing/ProcessSettingsForm.h"

namespace {
wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }
}  // namespace

CSettingsPage::CSettingsPage(wxWindow* parent) : wxPanel(parent) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_rows = new wxFlexGridSizer(2, 6, 8);
    // The control column takes the spare width; the label column keeps its natural size.
    m_rows->AddGrowableCol(1);
    m_below = new wxBoxSizer(wxVERTICAL);
    top->Add(m_rows, 0, wxEXPAND | wxALL, 10);
    top->Add(m_below, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizer(top);
}

// Adds exactly two cells, label then control, as AddChoice does; a single cell would shift every
// later row of the grid.
void CSettingsPage::AddEdit(int id, const std::string& label) {
    m_rows->Add(new wxStaticText(this, wxID_ANY, Wx(label)), 0, wxALIGN_CENTER_VERTICAL);
    m_rows->Add(new wxTextCtrl(this, id, wxEmptyString, wxDefaultPosition, wxSize(160, -1)), 0, wxEXPAND);
}

// The position in items is the index that SetChoice and GetChoice use.
void CSettingsPage::AddChoice(int id, const std::string& label, const std::vector<std::string>& items) {
    m_rows->Add(new wxStaticText(this, wxID_ANY, Wx(label)), 0, wxALIGN_CENTER_VERTICAL);
    auto* choice = new wxChoice(this, id);
    for (const std::string& item : items) choice->Append(Wx(item));
    m_rows->Add(choice, 0, wxEXPAND);
}

void CSettingsPage::AddCheck(int id, const std::string& label) {
    m_below->Add(new wxCheckBox(this, id, Wx(label)), 0, wxTOP, 6);
}

// wxRB_GROUP opens a new group and later buttons without it join that group, so the buttons of one
// group must be added one after another.
void CSettingsPage::AddRadio(int id, const std::string& label, bool first) {
    m_below->Add(new wxRadioButton(this, id, Wx(label), wxDefaultPosition, wxDefaultSize, first ? wxRB_GROUP : 0), 0,
                 wxTOP, 6);
}

void CSettingsPage::AddNote(const std::string& text) {
    m_below->Add(new wxStaticText(this, wxID_ANY, Wx(text)), 0, wxTOP, 6);
}

void CSettingsPage::SetText(int id, const std::string& text) {
    // ChangeValue, unlike SetValue, sends no text event, so loading a page does not look like
    // typing.
    if (auto* edit = wxDynamicCast(FindWindow(id), wxTextCtrl)) edit->ChangeValue(Wx(text));
}

std::string CSettingsPage::GetText(int id) const {
    auto* edit = wxDynamicCast(FindWindow(id), wxTextCtrl);
    return edit ? edit->GetValue().utf8_string() : std::string();
}

void CSettingsPage::SetChoice(int id, int index) {
    if (auto* choice = wxDynamicCast(FindWindow(id), wxChoice)) choice->SetSelection(index);
}

// Returns -1 both when nothing is selected and when no choice has this id.
int CSettingsPage::GetChoice(int id) const {
    auto* choice = wxDynamicCast(FindWindow(id), wxChoice);
    return choice ? choice->GetSelection() : -1;
}

// Serves both kinds of button. Setting a radio button on clears the others of its group.
void CSettingsPage::SetCheck(int id, int on) {
    if (auto* check = wxDynamicCast(FindWindow(id), wxCheckBox)) check->SetValue(on != 0);
    else if (auto* radio = wxDynamicCast(FindWindow(id), wxRadioButton)) radio->SetValue(on != 0);
}

int CSettingsPage::GetCheck(int id) const {
    if (auto* check = wxDynamicCast(FindWindow(id), wxCheckBox)) return check->GetValue() ? 1 : 0;
    if (auto* radio = wxDynamicCast(FindWindow(id), wxRadioButton)) return radio->GetValue() ? 1 : 0;
    return 0;
}

void CSettingsPage::Enable(int id, bool on) {
    if (wxWindow* window = FindWindow(id)) window->Enable(on);
}

// The message is written only on failure, so reads chained with && keep the message of the first
// one that failed.
bool ReadInt(const CSettingsPage& page, int id, int& value, std::string& message) {
    if (ParseIntText(page.GetText(id), value)) return true;
    message = kNotAnInteger;
    return false;
}

bool ReadReal(const CSettingsPage& page, int id, double& value, std::string& message) {
    if (ParseRealText(page.GetText(id), value)) return true;
    message = kNotANumber;
    return false;
}
