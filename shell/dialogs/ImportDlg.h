// The import dialog: which kind of observation file to import and whether
// the data is static or kinematic. The file dialog that follows takes the
// chosen kind's filter; the choice is kept for the next import.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxListBox;
class wxRadioBox;

// The import file type of a format row: raw receiver files 1, RINEX 2,
// RTCM 3 5, single-difference observation files 14; no row gives 1.
constexpr int ImportFileTypeOfRow(int row) {
    constexpr int kTypes[] = {1, 2, 5, 14};
    return row >= 0 && row < 4 ? kTypes[row] : 1;
}

// The file dialog's filter for an import file type, in the toolkit's form:
// blanks around the patterns dropped (the toolkit would look for names
// that start with a blank), the raw type also listing the receiver's own
// log files (*.gps, *.dat) beside *.vrx, and every type ending in "all files".
std::string ImportWildcard(int importType);

class CImportDlg : public wxDialog {
public:
    // The format rows in list order.
    static constexpr const char* kFormatNames[] = {"原始数据", "RINEX 2.0/3.0数据", "RTCM32数据",
                                                   "单差观测文件(Msg.919 and Msg.71)"};

    CImportDlg(wxWindow* parent, int formatRow, bool kinematic);

    // The selected row, -1 when none is.
    int FormatRow() const;
    int ImportType() const { return ImportFileTypeOfRow(FormatRow()); }
    bool IsKinematic() const;

private:
    wxListBox* m_formats = nullptr;
    wxRadioBox* m_kind = nullptr;
};
