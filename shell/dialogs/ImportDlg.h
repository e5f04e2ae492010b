// The import dialog: which kind of observation file to import and whether
// the data is static or kinematic. The file dialog that follows takes the
// chosen kind's filter; the choice is kept for the next import.
#pragma once

#include <wx/dialog.h>

class wxChoice;
class wxRadioBox;

class CImportDlg : public wxDialog {
public:
    // Formats in list order and their import file types.
    static constexpr int kFormatTypes[] = {2, 1, 5, 14};

    CImportDlg(wxWindow* parent, int formatRow, bool kinematic);

    int FormatRow() const;
    int ImportType() const { return kFormatTypes[FormatRow()]; }
    bool IsKinematic() const;

private:
    wxChoice* m_formats = nullptr;
    wxRadioBox* m_kind = nullptr;
};
