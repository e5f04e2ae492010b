// A settings page laid out as rows of a label and a control, found again
// by control id when values move between the page and its form.
#pragma once

#include <string>
#include <vector>

#include <wx/panel.h>

class wxFlexGridSizer;
class wxBoxSizer;

class CSettingsPage : public wxPanel {
public:
    explicit CSettingsPage(wxWindow* parent);

    void AddEdit(int id, const std::string& label);
    void AddChoice(int id, const std::string& label, const std::vector<std::string>& items);
    void AddCheck(int id, const std::string& label);
    // One radio button of a group; the first one starts the group.
    void AddRadio(int id, const std::string& label, bool first);
    void AddNote(const std::string& text);

    void SetText(int id, const std::string& text);
    std::string GetText(int id) const;
    void SetChoice(int id, int index);
    int GetChoice(int id) const;
    void SetCheck(int id, int on);
    int GetCheck(int id) const;
    void Enable(int id, bool on);

private:
    wxFlexGridSizer* m_rows;
    wxBoxSizer* m_below;
};

// Reads the edit's text as a number; false with the framework's message.
bool ReadInt(const CSettingsPage& page, int id, int& value, std::string& message);
bool ReadReal(const CSettingsPage& page, int id, double& value, std::string& message);
