// The observation file's property sheet on screen: the general page "通用"
// (CObsSetDlg) and the averaged single-point coordinates page "单点定位".
#pragma once

#include <string>

#include <wx/panel.h>

#include "core/Coordinates.h"
#include "obsio/ObsFileSheet.h"

class CNumEdit;
class wxTextCtrl;

class CObsSetDlg final : public wxPanel {
public:
    CObsSetDlg(wxWindow* parent, const ObsSetPage& page);
    // The station name and the three numbers into the page; false with the
    // message when they cannot be written back.
    bool TakeValues(ObsSetPage& page, std::string& message) const;
    // "设为初值" of the averaged coordinates page.
    void SetPosition(const BLH& position);

private:
    wxTextCtrl* m_station = nullptr;
    CNumEdit* m_position[3] = {};
};

namespace modelui {
void InstallObsFileSheet();
}
