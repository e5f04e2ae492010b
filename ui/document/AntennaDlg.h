// The antenna manager, editor and chooser on screen, over the logic of
// document/AntennaDialogs.h.
#pragma once

#include <functional>
#include <string>

#include <wx/dialog.h>

#include "document/AntennaDialogs.h"

class wxListBox;
class wxListCtrl;
class wxStaticText;
class wxTextCtrl;
class wxComboBox;
class wxChoice;

namespace docui {

// Chooses a file to open (title, wildcard); empty when cancelled.
using ChooseFile = std::function<std::string(const std::string& title, const std::string& wildcard)>;

// "天线": one model's name and geometry.
class CAntAddDlg : public wxDialog {
public:
    CAntAddDlg(wxWindow* parent, CAntennaEditor& editor);

private:
    void OnOk();
    CAntennaEditor& m_editor;
    wxTextCtrl* m_name;
    wxTextCtrl* m_r0;
    wxTextCtrl* m_h0;
    wxTextCtrl* m_h1;
};

// "GPS/GNSS天线管理": works on the library at once.
class CAntManageDlg : public wxDialog {
public:
    CAntManageDlg(wxWindow* parent, CAntennaLib& library, ChooseFile chooseFile);

private:
    void Refill();
    void ShowCurrent();
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnImport();

    CAntennaManager m_manager;
    ChooseFile m_chooseFile;
    wxListBox* m_names;
    wxStaticText* m_r0;
    wxStaticText* m_h0;
    wxStaticText* m_h1;
};

// "天线" of an observation file: type, measuring kind, measured height.
class CAntChangeDlg : public wxDialog {
public:
    CAntChangeDlg(wxWindow* parent, CAntennaChooser& chooser);

private:
    void OnOk();
    CAntennaChooser& m_chooser;
    wxComboBox* m_type;
    wxChoice* m_kind;
    wxTextCtrl* m_height;
};

}  // namespace docui
