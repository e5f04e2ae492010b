/*
 * Shows the properties of one observation file in a modal sheet and writes accepted edits back
 * into the request. CObsSetDlg is the general page: its constructor fills the edits, and
 * TakeValues reads them back when OK is pressed. A second page with averaged coordinates is added
 * when the request carries both a document and a file, and it reaches the sheet through three
 * hooks. While that page runs, OK, Cancel and closing the window are all blocked. The handler
 * installed at the end builds a new sheet for each request.
 */
#include "ui/model/ObsFileSheetDlg.h"

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/propdlg.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/FileDialog.h"
#include "controls/NumEdit.h"
#include "controls/NumEditText.h"
#include "core/MessageBox.h"
#include "ui/model/StationSheetDlg.h"
#include "obsio/ObsFile.h"
#include "processing/StaticSolverWrapper.h"
#include "document/ProjectLog.h"
#include "ui/tools/AverageCoorDlg.h"

namespace {

// A std::string here holds UTF-8; text that is not valid UTF-8 comes out of FromUTF8 as an empty
// wxString.
wxString Wx(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

// The two arrays run in parallel: index 0 is latitude, 1 longitude, 2 height. The constructor,
// TakeValues and SetPosition all rely on this order.
constexpr int kPositionIds[3] = {1019, 1020, 1036};
constexpr int kPositionKinds[3] = {numedit::kLatitude, numedit::kLongitude, numedit::kDecimal4};

}  // namespace

CObsSetDlg::CObsSetDlg(wxWindow* parent, const ObsSetPage& page) : wxPanel(parent) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* info = new wxFlexGridSizer(2, 6, 8);
    info->AddGrowableCol(1);
    // The controls are children of the panel, which destroys them; the grid only places them, so
    // the lambda has nothing to free.
    const auto row = [this](wxFlexGridSizer* grid, const char* label, wxWindow* control) {
        grid->Add(new wxStaticText(this, wxID_ANY, Wx(label)), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 1, wxEXPAND);
    };
    row(info, "文件名：",
        new wxTextCtrl(this, 1268, Wx(page.fileName), wxDefaultPosition, wxSize(300, -1), wxTE_READONLY));
    row(info, "观测日期：", new wxStaticText(this, 1072, Wx(page.observationDate)));
    row(info, "文件类型：", new wxStaticText(this, 1145, Wx(page.fileType)));
    row(info, "仪器号：", new wxStaticText(this, 1234, Wx(page.instrument)));
    row(info, "数据版本：", new wxStaticText(this, 1233, Wx(page.dataVersion)));
    row(info, "文件说明：", new wxStaticText(this, 1146, Wx(page.description)));
    top->Add(info, 0, wxEXPAND | wxALL, 8);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* station = new wxFlexGridSizer(2, 6, 8);
    station->AddGrowableCol(1);
    m_station = new wxTextCtrl(this, 1025, Wx(page.stationName));
    row(station, "站点：", m_station);
    const char* labels[3] = {"WGS84纬度：", "WGS84经度：", "大地高："};
    const double values[3] = {page.latitude, page.longitude, page.height};
    for (int i = 0; i < 3; ++i) {
        m_position[i] = new CNumEdit(this, kPositionIds[i], kPositionKinds[i]);
        // TakeValues reads this kind back to choose how the text is parsed, so showing and reading
        // use the same rule.
        m_position[i]->m_nKind = kPositionKinds[i];
        m_position[i]->SetNumber(values[i]);
        row(station, labels[i], m_position[i]);
    }
    row(station, "天线高：", new wxTextCtrl(this, 1017, Wx(page.antennaHeight)));
    // "修改..." has no action of its own.
    station->Add(new wxStaticText(this, wxID_ANY, wxString()));
    station->Add(new wxButton(this, 1166, Wx("修改...")), 0, wxALIGN_RIGHT);
    top->Add(station, 0, wxEXPAND | wxALL, 8);
    SetSizer(top);
}

// Works on a copy and assigns it to the page as the last step. A refusal at any point therefore
// leaves the caller's page exactly as it was, even when some numbers had already been read.
bool CObsSetDlg::TakeValues(ObsSetPage& page, std::string& message) const {
    // The copy also carries over the fields this method does not read, such as the file name and
    // the instrument.
    ObsSetPage taken = page;
    taken.stationName = m_station->GetValue().utf8_string();
    double* values[3] = {&taken.latitude, &taken.longitude, &taken.height};
    for (int i = 0; i < 3; ++i) {
        CNumEdit* edit = m_position[i];
        // The edit reads an empty or unreadable text as 0: refuse it rather
        // than move the station to the equator.
        const std::string text = numedit::TextAfterEditing(edit->m_nKind, edit->GetValue().utf8_string());
        // The first unusable number ends the method, so the user gets one message even when
        // several edits are bad.
        if (text.empty() || text == "?") {
            message = kBadPosition;
            return false;
        }
        *values[i] = numedit::ParseValue(edit->m_nKind, text);
    }
    // Check sees the new name and position together; an empty message means they are accepted.
    message = taken.Check();
    if (!message.empty()) return false;
    page = taken;
    return true;
}

// Changes only what the edits show. The mean reaches the request when OK runs TakeValues, so
// Cancel still drops it.
void CObsSetDlg::SetPosition(const BLH& position) {
    m_position[0]->SetNumber(position.B);
    m_position[1]->SetNumber(position.L);
    m_position[2]->SetNumber(position.H);
}

namespace modelui {

namespace {

class ObsFileSheet final : public wxPropertySheetDialog {
public:
    // The request is kept by reference and must outlive the sheet; the installed handler ensures
    // this by running the sheet modally within the call.
    ObsFileSheet(wxWindow* parent, ObsFileSheetRequest& request) : m_request(request) {
        Create(parent, wxID_ANY, Wx(kObsSheetTitle));
        CreateButtons(wxOK | wxCANCEL);
        GetBookCtrl()->SetId(kPagesId);
        m_general = new CObsSetDlg(GetBookCtrl(), request.general);
        GetBookCtrl()->AddPage(m_general, Wx("通用"));
        // Without both pointers the sheet has one page and m_average stays null, which Running
        // takes as not running.
        if (request.doc && request.file) {
            AverageSheetHooks hooks;
            hooks.chooseExport = [this] {
                CFileDialog save(this, Wx("导出"), Wx(GetProjectFolder()), wxString(),
                                 "单点输出csv文件(*.csv)|*.csv|TXT文件(*.txt)|*.txt|GGA文件(*.GGA)|*.GGA",
                                 wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
                // An empty path tells the averaging page that the user cancelled.
                return save.ShowModal() == wxID_OK ? save.GetPath().utf8_string() : std::string();
            };
            // Disables the two buttons during a run. The window's own close box is not covered by
            // this, hence the close handler further down.
            hooks.running = [this](bool running) {
                for (int id : {wxID_OK, wxID_CANCEL})
                    if (wxWindow* button = FindWindow(id)) button->Enable(!running);
            };
            hooks.setInitial = [this](const BLH& mean) { m_general->SetPosition(mean); };
            m_average = new CObsAverageCoorDlg(GetBookCtrl(), *request.doc, *request.file, TheStaticSolver(),
                                               std::move(hooks));
            GetBookCtrl()->AddPage(m_average, Wx("单点定位"));
        }
        // Page 0 is already selected, and a page that does not exist is ignored. With firstPage 1
        // and only the general page, 1 < 1 fails and the sheet opens on page 0.
        if (request.firstPage > 0 && size_t(request.firstPage) < GetBookCtrl()->GetPageCount())
            GetBookCtrl()->SetSelection(size_t(request.firstPage));
        LayoutDialog();
        // OnOk does not skip the event, so the default handling of wxID_OK cannot close the sheet
        // after a refusal.
        Bind(wxEVT_BUTTON, &ObsFileSheet::OnOk, this, wxID_OK);
        // While the averaged coordinates run, the sheet stays open.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
            if (Running()) return e.Veto();
            e.Skip();
        });
        // Skipping passes the click on to the default handling, which ends the dialog as
        // cancelled; during a run the event stops here.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
            if (!Running()) e.Skip();
        }, wxID_CANCEL);
    }

    // The id of the page book, as scripts turn its pages.
    static constexpr int kPagesId = 1400;

private:
    bool Running() const { return m_average && m_average->IsRunning(); }

    // Ends the sheet only after the general page has been written into the request. On a refusal
    // it first turns to page 0, so the edit in question is visible behind the message.
    void OnOk(wxCommandEvent&) {
        if (Running()) return;
        std::string message;
        if (!m_general->TakeValues(m_request.general, message)) {
            GetBookCtrl()->SetSelection(0);
            ShowMessageBox(message, 1, false, false);
            return;
        }
        EndModal(wxID_OK);
    }

    ObsFileSheetRequest& m_request;
    CObsSetDlg* m_general = nullptr;
    CObsAverageCoorDlg* m_average = nullptr;
};

}  // namespace

// The handler returns true only for OK, and by then request.general already holds the checked
// values. Without an application object the sheet has no parent window.
void InstallObsFileSheet() {
    SetObsFileSheetHandler([](ObsFileSheetRequest& request) {
        ObsFileSheet sheet(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, request);
        return sheet.ShowModal() == wxID_OK;
    });
}

}  // namespace modelui
