/*
 * Reads the analysis limits from the dialog, runs the chosen observation files through one
 * CRinexAnalyse worker and lists the results as they come. OnStart fills m_options and starts the
 * run; the worker's messages arrive in OnMessage, and Refresh redraws from a snapshot. A finished
 * run goes through OnDone, which notifies the program and opens a report. A close during a run
 * only requests a stop, and the dialog ends later, on the stopped message. m_options is rewritten
 * only while no run is on, because OnDone still needs its file list.
 */
#include "ui/tools/RinexAnalyseDlg.h"

#include <algorithm>
#include <cmath>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/UiThread.h"
#include "core/MessageBox.h"
#include "document/VestrelDoc.h"
#include "obsio/ObsFile.h"
#include "platform/Text.h"
#include "ui/tools/ToolDialogSupport.h"

using tools_ui::Utf8;
using tools_ui::Wx;

namespace {

// Kept for the next dialog of the same run of the program.
std::string& ExcludedText() {
    // Returned by reference, so the constructor reads the text and OnCloseRequest overwrites it in
    // place.
    static std::string text;
    return text;
}

// Adds a label and its edit as a pair of cells. The grid has four columns, so two calls fill one
// row and the order of the calls is the layout.
wxTextCtrl* Edit(wxWindow* parent, wxFlexGridSizer* grid, int id, const char* label, const std::string& value) {
    grid->Add(new wxStaticText(parent, wxID_ANY, Wx(label)), 0, wxALIGN_CENTER_VERTICAL);
    auto* edit = new wxTextCtrl(parent, id, Wx(value));
    grid->Add(edit, 1, wxEXPAND);
    return edit;
}

// A number typed into an edit; false for a text that holds none.
bool ReadNumber(wxTextCtrl* edit, double& value) {
    const std::string text = platform::Trim(Utf8(edit->GetValue()));
    if (text.empty() || text.find_first_of("0123456789") == std::string::npos) return false;
    // Text without a digit is turned away before the conversion, so "abc" or "-" is not taken for
    // a number. value is written before the finite check, so callers may use it only when the
    // result is true.
    value = platform::TextToDouble(text);
    return std::isfinite(value);
}

}  // namespace

CRinexAnalyseDlg::CRinexAnalyseDlg(wxWindow* parent, CVestrelDoc& doc, StaticSolverPort& solver,
                                   std::string styleFile, std::function<void(const std::string&)> showReport,
                                   std::function<void(CObsFile*)> analysed)
    : wxDialog(parent, wxID_ANY, Wx("数据分析"), wxDefaultPosition, wxSize(1000, 560),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_doc(doc), m_solver(solver), m_settings(std::make_unique<tools_ui::DocumentSolveSettings>(doc)),
      m_styleFile(std::move(styleFile)), m_showReport(std::move(showReport)), m_analysed(std::move(analysed)) {
    m_target = tools_ui::MakeWindowTarget(this, [this](const platform::Message& m) { return OnMessage(m); });
    m_reportFolder = tools_ui::ProjectReportFolder("Observation");

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(4, 6, 6);
    m_cutoff = Edit(this, grid, 1028, "高度截止角:", "10.0");
    m_excluded = Edit(this, grid, 1425, "剔除卫星(如G01,C05)", ExcludedText());
    m_mp1 = Edit(this, grid, 1268, "MP1:", "0.5");
    m_mp2 = Edit(this, grid, 1269, "MP2:", "0.65");
    m_completeness = Edit(this, grid, 1270, "完整率:", "90");
    m_slipRatio = Edit(this, grid, 1428, "周跳比:", "4000");
    top->Add(grid, 0, wxEXPAND | wxALL, 8);
    m_all = new wxCheckBox(this, 1296, Wx("分析所有数据"));
    top->Add(m_all, 0, wxLEFT, 8);
    m_status = new wxStaticText(this, 1297, Wx("准备分析数据......"));
    top->Add(m_status, 0, wxEXPAND | wxALL, 8);
    m_folder = new wxStaticText(this, 1355, Wx(m_reportFolder));
    m_folder->SetToolTip(Wx("双击打开报告文件夹"));
    top->Add(m_folder, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    m_progress = new wxGauge(this, 1295, 999);
    top->Add(m_progress, 0, wxEXPAND | wxALL, 8);
    m_list = new wxListCtrl(this, 1261, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
    // The column order must match the cells of a QualityListRow: Refresh puts cell 0 into the file
    // column and cell c into column c.
    const std::pair<const char*, int> columns[] = {
        {"文件", 120}, {"丢失历元", 75}, {"系统", 70}, {"状态", 45}, {"MP1", 60}, {"MP2", 60}, {"MP5", 60},
        {"周跳比", 80}, {"完整率", 85}, {"S1最小值", 65}, {"S1最大值", 65}, {"S2最小值", 65}, {"S2最大值", 65},
        {"S5最小值", 65}, {"S5最大值", 65}};
    int c = 0;
    for (const auto& [title, width] : columns) {
        m_list->InsertColumn(c, Wx(title), c == 0 ? wxLIST_FORMAT_LEFT : wxLIST_FORMAT_CENTRE, width);
        ++c;
    }
    top->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_start = new wxButton(this, 1291, Wx("开 始"));
    m_close = new wxButton(this, wxID_OK, Wx("关 闭"));
    buttons->Add(m_start, 0, wxALL, 4);
    buttons->Add(m_close, 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
    SetSizer(top);

    m_start->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStart(); });
    m_close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCloseRequest(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCloseRequest(); });
    // Escape would end the dialog under a running worker: it asks like Close.
    SetEscapeId(wxID_NONE);
    m_folder->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) {
        std::string error;
        if (!tools_ui::OpenFolder(m_reportFolder, &error)) ShowMessageBox(error, 2, false, true);
    });
}

// Stops before waiting, or closing would last as long as the rest of the run. The wait is needed
// because the worker uses m_target and the settings object, which are destroyed with this dialog.
CRinexAnalyseDlg::~CRinexAnalyseDlg() {
    m_target->Close();
    m_analyse.RequestStop();
    m_analyse.Wait();
}

// Checks everything into locals and stores it only when all of it passes, so a refused entry
// leaves m_options as it was. The cut-off must lie within 0-90 degrees, both ends allowed.
bool CRinexAnalyseDlg::ReadControls() {
    double cutoff = 0;
    QualityLimits limits;
    if (!ReadNumber(m_cutoff, cutoff) || cutoff < 0 || cutoff > 90 || !ReadNumber(m_mp1, limits.mp1) ||
        !ReadNumber(m_mp2, limits.mp2) || !ReadNumber(m_completeness, limits.completeness) ||
        !ReadNumber(m_slipRatio, limits.slipRatio)) {
        ShowMessageBox("请输入有效的数值: 截止角 0-90, MP1/MP2 0.2-1, 完整率 60-99.999", 1, false, false);
        return false;
    }
    m_options.cutoffDeg = static_cast<float>(cutoff);
    m_options.limits = limits;
    m_options.excludedText = Utf8(m_excluded->GetValue());
    return true;
}

void CRinexAnalyseDlg::OnStart() {
    if (m_analyse.IsRunning() || !ReadControls()) return;
    m_options.files.clear();
    const bool all = m_all->GetValue();
    for (int i = 0; i < m_doc.GetObsFileCount(); ++i) {
        CObsFile* file = m_doc.GetObsFile(i);
        if (file && (all || file->CMyObject::IsShown())) m_options.files.push_back(file);
    }
    // Tracks are rebuilt only for a run over the shown files, not when all files are analysed.
    m_options.rebuildTracks = !all;
    m_options.reportFolder = m_reportFolder;
    m_options.styleFile = m_styleFile;
    // The options carry plain pointers to the settings and the solver; this dialog owns the
    // settings and must keep them until the worker has ended.
    m_options.settings = m_settings.get();
    m_options.solver = &m_solver;
    m_list->DeleteAllItems();
    // Goes back to 0 together with the list. Left at 12 after a run of 12 rows, it would make
    // Refresh skip the first 12 rows of the next run.
    m_rowsShown = 0;
    const int started = m_analyse.Start(m_options, *m_target);
    // If no run started, the button stays on for another try, and Refresh shows the state the
    // worker object reports.
    if (started == kAnalyseStarted) m_start->Disable();
    Refresh();
}

// Serves the close button and the window's close event alike. With no run the dialog ends at once
// with wxID_OK; otherwise it stays open until the worker reports that it stopped. The excluded
// satellites are kept first, so they survive even if the user then chooses to go on.
void CRinexAnalyseDlg::OnCloseRequest() {
    ExcludedText() = Utf8(m_excluded->GetValue());
    if (!m_analyse.IsRunning()) {
        EndModal(wxID_OK);
        return;
    }
    if (m_analyse.StopNeedsQuestion() && ShowMessageBox("分析过程已经过半了，是否需要退出？", 1, true, false) != 1)
        return;
    m_close->Disable();
    m_analyse.RequestStop();
    Refresh();
}

void CRinexAnalyseDlg::Refresh() {
    const QualityRunState s = m_analyse.Snapshot();
    m_status->SetLabel(Wx(s.status));
    // The range is set before the value and is at least 1, so the value always fits: range 0 and
    // position 0 give 1 and 0, while position 1200 in a range of 999 shows 999.
    m_progress->SetRange(std::max(1, s.progressRange));
    m_progress->SetValue(std::clamp(s.progressPosition, 0, std::max(1, s.progressRange)));
    // Appends only the rows that came since the last call; m_rowsShown carries the position
    // between calls.
    for (; m_rowsShown < s.rows.size(); ++m_rowsShown) {
        const QualityListRow& row = s.rows[m_rowsShown];
        const long item = m_list->InsertItem(m_list->GetItemCount(), Wx(row[0]));
        for (size_t c = 1; c < row.size(); ++c) m_list->SetItem(item, static_cast<long>(c), Wx(row[c]));
    }
}

void CRinexAnalyseDlg::OnDone() {
    Refresh();
    m_start->Enable();
    m_close->Enable();
    // Both callbacks are called without a test, so the caller of the constructor must supply them.
    // Of several reports, only the last is opened. A stopped run does not come here, so it
    // triggers neither callback.
    for (CObsFile* file : m_options.files) m_analysed(file);
    const QualityRunState s = m_analyse.Snapshot();
    if (!s.reports.empty()) m_showReport(s.reports.back());
}

intptr_t CRinexAnalyseDlg::OnMessage(const platform::Message& m) {
    switch (m.code) {
    case kMsgAnalyseRefresh: Refresh(); break;
    case kMsgAnalyseDone: OnDone(); break;
    case kMsgAnalyseStopped:
        Refresh();
        m_start->Enable();
        m_close->Enable();
        // The stop was asked for by a close: the dialog ends now.
        CallAfterPromptly(*this, [this] {
            // The worker may still be finishing after it sent the stopped message, so it is waited
            // for before the dialog ends. The result is wxID_CANCEL, unlike the wxID_OK of a close
            // with no run.
            m_analyse.Wait();
            EndModal(wxID_CANCEL);
        });
        break;
    default: break;
    }
    return 0;
}
