/*
 * Three dialogs that match camera events, photos and flight records, and write the results. The
 * widgets stay here while the matching is done by m_match or MergeFlightData; a refusal comes back
 * as a message id, with 0 meaning go on. The camera event output runs on a worker that reports
 * through m_target, so that dialog closes its controls meanwhile and may refuse to close. The
 * other two do their work inside the button handler. Folder and file questions go through the
 * MatchChoosers passed in.
 */
#include "ui/tools/MatchDlgs.h"

#include <filesystem>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/UiThread.h"
#include "core/MessageBox.h"
#include "tools/FlyDataMatch.h"
#include "tools/MatchMessages.h"
#include "ui/tools/ToolDialogSupport.h"

using tools_ui::Utf8;
using tools_ui::Wx;

namespace {

// Columns are numbered from 0 in the order given, and the FillList methods write their cells by
// that number. A column added or moved here has to be moved there as well.
wxListCtrl* MakeList(wxWindow* parent, std::initializer_list<std::pair<const char*, int>> columns) {
    auto* list = new wxListCtrl(parent, 1261, wxDefaultPosition, wxSize(-1, 300),
                                wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxLC_SINGLE_SEL);
    list->SetTextColour(wxColour(0, 128, 64));
    int c = 0;
    for (const auto& [title, width] : columns) list->InsertColumn(c++, Wx(title), wxLIST_FORMAT_LEFT, width);
    return list;
}

void ShowMessage(int id) { ShowMessageBox(MatchMessageText(id), 1, false, false); }

// The report folder in the desktop's file manager, when it is a folder.
void OpenReportFolder(const std::string& folder) {
    // A folder that cannot be opened is only reported; the output written before it is not
    // affected.
    std::string error;
    if (!tools_ui::OpenFolder(folder, &error)) ShowMessageBox(error, 1, false, true);
}

}  // namespace

// ---- camera events ----

CDlgMrkMatch::CDlgMrkMatch(wxWindow* parent, CBaseline& baseline, std::string projectFolder, MatchChoosers choose)
    : wxDialog(parent, wxID_ANY, Wx("MRK影像文件匹配"), wxDefaultPosition, wxSize(720, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_track(baseline), m_match(m_track), m_projectFolder(std::move(projectFolder)), m_choose(std::move(choose)) {
    // Worker messages arrive in OnMessage through this target, which StartOutput is given later.
    m_target = tools_ui::MakeWindowTarget(this, [this](const platform::Message& m) { return OnMessage(m); });
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, Wx("影像文件夹")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    // Read-only, because the text changes only after SelectFolder has accepted a folder.
    m_folder = new wxTextCtrl(this, 1430, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    row->Add(m_folder, 1, wxEXPAND);
    m_select = new wxButton(this, 1440, Wx("选择..."));
    row->Add(m_select, 0, wxLEFT, 6);
    top->Add(row, 0, wxEXPAND | wxALL, 8);
    auto* formats = new wxBoxSizer(wxHORIZONTAL);
    m_csv = new wxCheckBox(this, 1439, Wx("CSV格式"));
    m_csv->SetValue(true);
    m_exif = new wxCheckBox(this, 1441, Wx("Exif格式(自动复制图片)"));
    m_output = new wxButton(this, 1432, Wx("输出"));
    formats->Add(m_csv, 0, wxRIGHT, 12);
    formats->Add(m_exif, 0, wxRIGHT, 12);
    formats->Add(m_output);
    top->Add(formats, 0, wxALL, 8);
    // The range of 1 is a placeholder until the worker sends the real one.
    m_progress = new wxGauge(this, 1443, 1);
    top->Add(m_progress, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    m_list = MakeList(this, {{"Num", 40}, {"Picture", 130}, {"Time", 100}, {"Height", 90}, {"Lat.", 110}, {"Lon.", 110}});
    top->Add(m_list, 1, wxEXPAND | wxALL, 8);
    top->Add(new wxButton(this, wxID_OK, Wx("确定")), 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizer(top);
    // Takes the Escape key out of play, so the dialog is left through OK or the window's close
    // button, and both ask OnClose.
    SetEscapeId(wxID_NONE);
    m_select->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectFolder(); });
    m_output->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOutput(); });
    // Replaces wxDialog's own handling of OK, which would end the dialog without asking
    // CloseRequest.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); }, wxID_OK);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnClose(); });
}

// The target is closed before the wait, so that no message reaches a dialog being destroyed. The
// wait keeps m_match and m_track alive until the output has finished with them.
CDlgMrkMatch::~CDlgMrkMatch() {
    m_target->Close();
    m_match.WaitOutput();
}

void CDlgMrkMatch::OnClose() {
    // CloseRequest answers 0 when the dialog may go; any other value is the id of the message that
    // says why not.
    if (const int refused = m_match.CloseRequest()) {
        ShowMessage(refused);
        return;
    }
    EndModal(wxID_OK);
}

void CDlgMrkMatch::OnSelectFolder() {
    // The current folder is offered to the chooser, and an empty answer means the question was
    // cancelled.
    const std::string chosen = m_choose.folder(Utf8(m_folder->GetValue()));
    if (chosen.empty()) return;
    // Joining an empty name adds the trailing separator: /data/photos becomes /data/photos/, and a
    // path that already ends in one stays as it is.
    const std::string folder = (std::filesystem::path(chosen) / "").string();
    const int result = m_match.SelectFolder(folder);
    // These four results reject the folder, so the text and the list keep their earlier content. A
    // time mismatch is not among them: it is shown as a warning below, and the rows are still
    // filled.
    if (result == kMsgInvalidPhotoFolder || result == kMsgNoMrkFile || result == kMsgMrkUnreadable ||
        result == kMsgPhotoCountMismatch) {
        ShowMessage(result);
        return;
    }
    m_folder->SetValue(Wx(folder));
    if (result == kMsgMrkTimeMismatch) ShowMessage(result);
    FillList();
}

// Rebuilds the whole list from the rows. InsertItem fills column 0 with the number, so the five
// remaining cells go to columns 1 to 5, in the order the constructor named them.
void CDlgMrkMatch::FillList() {
    m_list->DeleteAllItems();
    for (const MrkMatchRow& r : m_match.Rows()) {
        const long item = m_list->InsertItem(m_list->GetItemCount(), Wx(r.num));
        const std::string cells[] = {r.picture, r.time, r.height, r.lat, r.lon};
        for (int c = 0; c < 5; ++c) m_list->SetItem(item, c + 1, Wx(cells[c]));
    }
}

void CDlgMrkMatch::OnOutput() {
    if (const int refused = m_match.CheckOutput()) {
        ShowMessage(refused);
        return;
    }
    // The check boxes are read here on the UI thread, so the worker needs no access to the
    // widgets.
    MrkOutputRequest request{m_projectFolder, m_csv->GetValue(), m_exif->GetValue()};
    // When the output does not start, the controls stay open; otherwise they are closed until the
    // end message opens them again.
    if (!m_match.StartOutput(request, *m_target)) return;
    for (wxWindow* w : std::initializer_list<wxWindow*>{m_select, m_output, m_csv, m_exif}) w->Disable();
}

// wParam tells the three kinds of message apart: the range, the position and the end. For the
// first two lParam is a plain number, for the last it is the address of the result.
intptr_t CDlgMrkMatch::OnMessage(const platform::Message& m) {
    if (m.code != kMsgMrkOutput) return 0;
    // At least 1, so that an output with nothing to do still leaves the gauge a usable range.
    if (m.wParam == kMrkProgressRange) m_progress->SetRange(std::max<int>(1, static_cast<int>(m.lParam)));
    if (m.wParam == kMrkProgressPosition) m_progress->SetValue(std::min<int>(static_cast<int>(m.lParam), m_progress->GetRange()));
    if (m.wParam == kMrkOutputEnded) {
        // Copied, because the pointer belongs to the sender, which goes on once this handler
        // returns. The queued lambda runs later and carries its own copy.
        const MrkOutputResult result = *reinterpret_cast<const MrkOutputResult*>(m.lParam);
        for (wxWindow* w : std::initializer_list<wxWindow*>{m_select, m_output, m_csv, m_exif}) w->Enable();
        // The message box waits on the user; the worker is let go first.
        CallAfterPromptly(*this, [result] {
            if (!result.error.empty()) ShowMessageBox(result.error, 2, false, true);
            else ShowMessageBox(std::string(MatchMessageText(kMsgExportDone)) + result.reportFolder, 0, false, true);
            OpenReportFolder(result.reportFolder);
        });
    }
    return 0;
}

// ---- photos ----

CDlgPicMatch::CDlgPicMatch(wxWindow* parent, CBaseline& baseline, std::string projectFolder, MatchChoosers choose)
    : wxDialog(parent, wxID_ANY, Wx("图片匹配"), wxDefaultPosition, wxSize(760, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_track(baseline), m_match(m_track), m_projectFolder(std::move(projectFolder)), m_choose(std::move(choose)) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, Wx("图片路径")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_folder = new wxTextCtrl(this, 1429, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    row->Add(m_folder, 1, wxEXPAND);
    auto* select = new wxButton(this, 1431, Wx("选择..."));
    row->Add(select, 0, wxLEFT, 6);
    top->Add(row, 0, wxEXPAND | wxALL, 8);
    auto* info = new wxBoxSizer(wxHORIZONTAL);
    info->Add(new wxStaticText(this, wxID_ANY, Wx("图片数量：")));
    m_photoCount = new wxStaticText(this, 1435, "0");
    info->Add(m_photoCount, 0, wxRIGHT, 16);
    info->Add(new wxStaticText(this, wxID_ANY, Wx("Marker数量：")));
    m_markerCount = new wxStaticText(this, 1436, "0/0");
    info->Add(m_markerCount, 0, wxRIGHT, 16);
    auto* report = new wxButton(this, 1433, Wx("报告"));
    info->Add(report);
    top->Add(info, 0, wxALL, 8);
    m_list = MakeList(this, {{"Picture", 130}, {"Used", 40}, {"Marker", 50}, {"Time", 100}, {"Solution", 70},
                             {"Height", 90}, {"Lat.", 110}, {"Lon.", 110}});
    top->Add(m_list, 1, wxEXPAND | wxALL, 8);
    top->Add(new wxButton(this, wxID_OK, Wx("确定")), 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizer(top);
    select->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectFolder(); });
    report->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReport(); });
    // Activating a row, by double click or Enter, toggles it. The list index is passed on as the
    // row number, which holds because FillList inserts the rows in the order of Rows(), without
    // sorting or skipping.
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) {
        m_match.ToggleRow(static_cast<int>(e.GetIndex()));
        FillList();
    });
    // Comes after the widgets are built, since FillList writes to the list and to both count
    // labels.
    m_match.Initialise();
    FillList();
}

// Column 0 is the picture and the seven other cells follow in the constructor's order. The counts
// are refreshed here too, so each toggle or new folder updates them together with the rows.
void CDlgPicMatch::FillList() {
    m_list->DeleteAllItems();
    for (const PicMatchRow& r : m_match.Rows()) {
        const long item = m_list->InsertItem(m_list->GetItemCount(), Wx(r.picture));
        const std::string cells[] = {r.used, r.marker, r.time, r.solution, r.height, r.lat, r.lon};
        for (int c = 0; c < 7; ++c) m_list->SetItem(item, c + 1, Wx(cells[c]));
    }
    m_photoCount->SetLabel(Wx(m_match.PhotoCountText()));
    m_markerCount->SetLabel(Wx(m_match.MarkerCountText()));
}

void CDlgPicMatch::OnSelectFolder() {
    const std::string chosen = m_choose.folder(Utf8(m_folder->GetValue()));
    if (chosen.empty()) return;
    // A refused folder leaves the text and the list as they were; the path is shown only once it
    // has been accepted.
    if (const int refused = m_match.SelectFolder(chosen)) {
        ShowMessage(refused);
        return;
    }
    m_folder->SetValue(Wx(chosen));
    FillList();
}

// There are three outcomes: a refusal id, no refusal but an empty csv when the table could not be
// written, and the path of the written table. Only the last opens the report folder.
void CDlgPicMatch::OnReport() {
    std::string csv;
    if (const int refused = m_match.WriteReport(m_projectFolder, csv)) {
        ShowMessage(refused);
        return;
    }
    if (csv.empty()) {
        // A table that cannot be written is said, never passed over.
        ShowMessageBox("无法创建! " + CPicMatch::ReportFolder(m_projectFolder), 2, false, true);
        return;
    }
    ShowMessageBox(std::string(MatchMessageText(kMsgExportDone)) + csv, 0, false, true);
    OpenReportFolder(CPicMatch::ReportFolder(m_projectFolder));
}

// ---- flight data ----

CFlyDataProcessDlg::CFlyDataProcessDlg(wxWindow* parent, MatchChoosers choose)
    : wxDialog(parent, wxID_ANY, Wx("飞控数据处理"), wxDefaultPosition, wxSize(600, 260)), m_choose(std::move(choose)) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    grid->AddGrowableCol(1);
    // Builds one row of button and path text. The text pointer is taken by reference so that the
    // member itself is set, and the button is returned so that its handler can be bound below.
    auto addRow = [&](int buttonId, const char* label, int textId, wxStaticText*& text) {
        auto* button = new wxButton(this, buttonId, Wx(label));
        text = new wxStaticText(this, textId, wxEmptyString);
        grid->Add(button);
        grid->Add(text, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
        return button;
    };
    auto* photo = addRow(1303, "Photo数据", 1298, m_photoText);
    auto* pos = addRow(1304, "POS数据", 1301, m_posText);
    auto* result = addRow(1305, "数据结果", 1302, m_resultText);
    top->Add(grid, 0, wxEXPAND | wxALL, 8);
    m_progress = new wxGauge(this, 1300, 100);
    top->Add(m_progress, 0, wxEXPAND | wxALL, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* process = new wxButton(this, 1299, Wx("处理"));
    buttons->Add(process, 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_OK, Wx("确定")), 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT);
    SetSizer(top);
    photo->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_photo = m_choose.file("Photo数据", "Photo(*.txt)|*.txt|Photo(*.*)|*.*", false);
        m_photoText->SetLabel(Wx(m_photo));
    });
    pos->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_pos = m_choose.file("POS数据", "Pos(*.txt)|*.txt|Pos(*.*)|*.*", false);
        m_posText->SetLabel(Wx(m_pos));
    });
    result->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The last argument is true for this output file and false for the two inputs above.
        m_result = m_choose.file("数据结果", "输出结果(*.dat)|*.dat", true);
        m_resultText->SetLabel(Wx(m_result));
    });
    process->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnProcess(); });
}

// The merge runs inside this handler and moves the gauge through the callback until it returns.
// The paths go in as they stand, so one not chosen yet is passed as an empty string, and the
// outcome is told by the returned message.
void CFlyDataProcessDlg::OnProcess() {
    m_progress->SetValue(0);
    const FlyDataResult r = MergeFlightData(m_photo, m_pos, m_result, [this](int percent) {
        // The gauge was made with a range of 100, so a percentage outside 0 to 100 is brought back
        // to the nearer end.
        m_progress->SetValue(std::clamp(percent, 0, 100));
    });
    // Success is recognised by comparing the text with kFlyDone; any other message is shown with
    // the same box kind, 2, as the errors elsewhere in these dialogs.
    ShowMessageBox(r.message, r.message == kFlyDone ? 0 : 2, false, true);
}
