// The datum-manager component on screen: a panel over CDatumManagerModel
// that the coordinate conversion dialog and the coordinate-system manager
// host. It shows the coordinate system as a property grid; in manage mode
// beside the library's list, in convert mode above the point entry and the
// list of converted points.
#pragma once

#include <wx/panel.h>

#include <string>

#include "ui/coords/dialogs/DatumManagerModel.h"

class wxListBox;
class wxListCtrl;
class wxPropertyGrid;
class wxPropertyGridEvent;
class wxTextCtrl;

namespace coordsui {

// Ids of the point entry, for the dialogs and the program's test scripts.
enum ConvertEntryId { kEntryName = 1301, kEntryLatitude = 1302, kEntryLongitude = 1303, kEntryHeight = 1304 };

class CDatumManagerCtrl : public wxPanel {
public:
    CDatumManagerCtrl(wxWindow* parent, int id, CDatumManagerModel& model);

    // After the model changed underneath (a record handed in, a file read).
    void ShowModel();

    // The component's operations; each returns the message to show, empty when done.
    void Initialise();
    std::string AddDatum();
    std::string ChangeDatum();
    std::string DeleteDatum();
    std::string EndEditing();
    std::string InsertRow();
    std::string DeleteRow();
    void Convert();
    std::string OpenFile(const std::string& path);
    std::string SaveFile(const std::string& path);

private:
    void FillGrid();
    void FillNames();
    void FillRows();
    void OnPropertyChanged(wxPropertyGridEvent& event);
    int SelectedRow() const;

    CDatumManagerModel& m_model;
    wxPropertyGrid* m_grid = nullptr;
    wxListBox* m_names = nullptr;
    wxListCtrl* m_rows = nullptr;
    wxTextCtrl* m_entry[4] = {};
};

}  // namespace coordsui
