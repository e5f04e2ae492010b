/*
 * Averages the single-point positions of one observation file and shows the result while it grows.
 * The start button hands the run to m_average, a 100 ms timer copies its state into m_shown, and
 * the plots and labels draw from that copy alone. The end message queues OnRunEnded, which joins
 * the worker, takes the final copy and opens the buttons again. The exports read m_average itself,
 * so they stay closed during a run.
 */
#include "ui/tools/AverageCoorDlg.h"

#include <algorithm>
#include <cmath>

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "controls/UiThread.h"
#include "core/Angle.h"
#include "core/MessageBox.h"
#include "document/ProjectLog.h"
#include "document/VestrelDoc.h"
#include "obsio/ObsFile.h"
#include "platform/Text.h"
#include "ui/tools/ToolDialogSupport.h"

using tools_ui::Wx;

namespace {

const wxColour kLabel(255, 128, 64);

// Adds a caption and its value as two neighbouring cells; three such pairs fill one row of the
// six-column grid.
wxStaticText* Value(wxWindow* parent, wxSizer* sizer, int id, const char* label) {
    sizer->Add(new wxStaticText(parent, wxID_ANY, Wx(label)), 0, wxALIGN_CENTER_VERTICAL);
    auto* text = new wxStaticText(parent, id, "--");
    sizer->Add(text, 1, wxEXPAND);
    return text;
}

}  // namespace

CObsAverageCoorDlg::CObsAverageCoorDlg(wxWindow* parent, CVestrelDoc& doc, CObsFile& file, StaticSolverPort& solver,
                                       AverageSheetHooks hooks)
    : wxPanel(parent, wxID_ANY), m_doc(doc), m_file(file), m_solver(solver),
      m_settings(std::make_unique<tools_ui::DocumentSolveSettings>(doc)), m_hooks(std::move(hooks)), m_timer(this) {
    m_target = tools_ui::MakeWindowTarget(this, [this](const platform::Message& m) -> intptr_t {
        // The worker waits in its Send: it is joined after the handler returns.
        if (m.code == kMsgAverageDone) CallAfterPromptly(*this, [this] { OnRunEnded(); });
        return 0;
    });
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* plots = new wxBoxSizer(wxHORIZONTAL);
    m_clock = new wxPanel(this, 1069, wxDefaultPosition, wxSize(340, 260));
    m_scatter = new wxPanel(this, 1109, wxDefaultPosition, wxSize(340, 260));
    // wxAutoBufferedPaintDC needs this background style on its window; the paint handlers clear
    // the whole area themselves.
    for (wxPanel* p : {m_clock, m_scatter}) {
        p->SetBackgroundStyle(wxBG_STYLE_PAINT);
        plots->Add(p, 1, wxEXPAND | wxALL, 4);
    }
    top->Add(plots, 1, wxEXPAND);
    auto* values = new wxFlexGridSizer(6, 6, 6);
    m_lat = Value(this, values, 1106, "纬度:");
    m_lon = Value(this, values, 1107, "经度:");
    m_height = Value(this, values, 1108, "高度:");
    top->Add(values, 0, wxEXPAND | wxALL, 8);
    // One step per epoch, but at least 1, so that a file without epochs still gets a usable range.
    m_progress = new wxGauge(this, 1304, std::max(1, file.GetEpochCount()));
    top->Add(m_progress, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_start = new wxButton(this, 1238, Wx("开始"));
    m_initial = new wxButton(this, 1149, Wx("设为初值"));
    m_export = new wxButton(this, 1236, Wx("导出..."));
    m_kml = new wxButton(this, 1237, Wx("导出KML"));
    for (wxButton* b : {m_start, m_initial, m_export, m_kml}) buttons->Add(b, 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
    SetSizer(top);

    m_start->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStartStop(); });
    m_initial->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSetInitial(); });
    m_export->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExport(); });
    m_kml->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExportKml(); });
    // While a run appends epochs the plots show the last copy taken.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        m_shown = m_average.Snapshot();
        // A wxGauge takes positions from 0 to its range only, hence the clamp.
        m_progress->SetValue(std::clamp(m_shown.progress, 0, m_progress->GetRange()));
        m_clock->Refresh();
        m_scatter->Refresh();
    });
    m_clock->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) { PaintClock(e); });
    m_scatter->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) { PaintScatter(e); });
    m_start->SetLabel(Wx("开始"));
}

// The target is closed first, so that no message reaches a page being torn down. The run works
// with m_settings, the file and the solver, so it is asked to stop and waited for before the
// members are destroyed.
CObsAverageCoorDlg::~CObsAverageCoorDlg() {
    m_timer.Stop();
    m_target->Close();
    m_average.RequestStop();
    m_average.Wait();
}

void CObsAverageCoorDlg::EnableButtons(bool running) {
    m_start->SetLabel(Wx(running ? "结束" : "开始"));
    for (wxButton* b : {m_initial, m_export, m_kml}) b->Enable(!running);
    if (m_hooks.running) m_hooks.running(running);
}

// One button both starts and stops. A stop is only requested here; the label and the other buttons
// change in OnRunEnded, once the worker has reported its end.
void CObsAverageCoorDlg::OnStartStop() {
    if (m_average.IsRunning()) {
        m_average.RequestStop();
        return;
    }
    m_progress->SetValue(0);
    // A refused start returns before EnableButtons, so the page and its sheet stay open for input.
    if (!m_average.Start(m_file, *m_settings, &m_solver, *m_target)) {
        ShowMessageBox("无法启动单点定位", 2, false, false);
        return;
    }
    EnableButtons(true);
    m_timer.Start(100);
}

// Runs after the handler of the end message has returned, so the worker is no longer held in its
// Send and Wait can join it. The copy taken after the join includes epochs added since the last
// timer tick.
void CObsAverageCoorDlg::OnRunEnded() {
    m_average.Wait();
    m_timer.Stop();
    m_shown = m_average.Snapshot();
    m_progress->SetValue(std::max(0, m_progress->GetRange() - 1));
    EnableButtons(false);
    ShowMean();
    m_clock->Refresh();
    m_scatter->Refresh();
}

// Without epochs there is no mean, and the labels keep what they showed before.
void CObsAverageCoorDlg::ShowMean() {
    if (m_shown.epochs.empty()) return;
    const BLH mean(m_shown.mean);
    m_lat->SetLabel(Wx(FormatAngleText(mean.B, 2, 5)));
    m_lon->SetLabel(Wx(FormatAngleText(mean.L, 2, 5)));
    m_height->SetLabel(Wx(platform::Format("%.4lf", mean.H)));
    // The values are wider than the "--" the row was laid out for: without a
    // new layout each would be drawn over the name after it.
    Layout();
}

void CObsAverageCoorDlg::OnSetInitial() {
    if (m_shown.epochs.empty()) return;
    // The general page takes the mean; the file gets it when the sheet ends with OK.
    if (m_hooks.setInitial) m_hooks.setInitial(BLH(m_shown.mean));
    wxBell();
}

void CObsAverageCoorDlg::OnExport() {
    // A hook that is not set counts as a cancelled question.
    const std::string path = m_hooks.chooseExport ? m_hooks.chooseExport() : std::string();
    if (path.empty()) return;
    std::string error;
    if (m_average.ExportEpochs(path, error))
        ShowMessageBox(path + "  OK!", 0, false, true);
    else
        ShowMessageBox(error, 2, false, true);
}

void CObsAverageCoorDlg::OnExportKml() {
    std::string error;
    const std::string path =
        m_average.ExportKml(GetProjectFolder(), m_doc.GetProjectName(), m_file.GetMarkerName(), error);
    // An empty path means failure, with the reason in error; only a written file is remembered in
    // the document.
    if (path.empty()) {
        ShowMessageBox(error, 2, false, false);
        return;
    }
    ShowMessageBox(path + ".    OK!", 0, false, true);
    m_doc.SetLastKmlPath(path);
}

void CObsAverageCoorDlg::PaintClock(wxPaintEvent&) {
    // A paint handler has to create its paint DC even when there is nothing to draw, so this comes
    // before the early returns.
    wxAutoBufferedPaintDC dc(m_clock);
    const wxSize size = m_clock->GetClientSize();
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    const std::vector<AveragedEpoch>& e = m_shown.epochs;
    const int mid = size.y / 2;
    dc.SetPen(wxPen(wxColour(0, 255, 0)));
    dc.DrawLine(0, mid, size.x, mid);
    if (e.empty()) return;
    double largest = 0;
    for (const AveragedEpoch& a : e) largest = std::max(largest, std::fabs(a.clockS));
    dc.SetTextForeground(kLabel);
    dc.DrawText(Wx(platform::Format("+%.6lfms", largest * 1000)), 2, 2);
    dc.DrawText(Wx(platform::Format("-%.6lfms", largest * 1000)), 2, size.y - 16);
    if (largest <= 0) return;
    // The largest offset reaches the edge of the plot. With a height of 260 and a largest offset
    // of 0.0005 s the scale is 260000 pixels per second, so 0.00025 s is drawn 65 pixels above the
    // middle line.
    const double dx = static_cast<double>(size.x) / e.size(), scale = (size.y / 2.0) / largest;
    std::vector<wxPoint> points;
    for (size_t i = 0; i < e.size(); ++i)
        points.emplace_back(static_cast<int>(i * dx), mid - static_cast<int>(e[i].clockS * scale));
    dc.SetPen(wxPen(wxColour(255, 0, 0)));
    if (points.size() > 1) dc.DrawLines(static_cast<int>(points.size()), points.data());
}

void CObsAverageCoorDlg::PaintScatter(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(m_scatter);
    const wxSize size = m_scatter->GetClientSize();
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    const int cx = size.x / 2, cy = size.y / 2;
    dc.SetPen(wxPen(wxColour(0, 255, 0)));
    dc.DrawLine(0, cy, size.x, cy);
    dc.DrawLine(cx, 0, cx, size.y);
    const std::vector<AveragedEpoch>& e = m_shown.epochs;
    if (e.empty()) return;
    const BLH mean(m_shown.mean);
    // The smallest ratio wins, so the points fit both ways under one scale. With cx 170 and cy
    // 130, offsets of up to 1.7e-6 in longitude and 0.65e-6 in latitude give 1e8 and 2e8; 1e8 is
    // used.
    double scale = 1e99;
    std::vector<std::pair<double, double>> d;
    for (const AveragedEpoch& a : e) {
        const BLH p(a.markerXyz);
        d.emplace_back(p.L - mean.L, p.B - mean.B);
        // A zero offset sets no limit and would divide by zero.
        if (d.back().first != 0) scale = std::min(scale, cx / std::fabs(d.back().first));
        if (d.back().second != 0) scale = std::min(scale, cy / std::fabs(d.back().second));
    }
    dc.SetTextForeground(kLabel);
    // Turns the longer half axis from radians into metres with the equatorial radius: 170 / 1e8 *
    // 6378137 is about 10.8, shown as 11.
    dc.DrawText(Wx(platform::Format("Max=%.0lfm", std::max(cx, cy) / scale * 6378137)), 2, 2);
    std::vector<wxPoint> points;
    // Screen y grows downwards, so the latitude offset is subtracted to put north at the top.
    for (const auto& [dl, db] : d) points.emplace_back(cx + static_cast<int>(dl * scale), cy - static_cast<int>(db * scale));
    dc.SetPen(wxPen(wxColour(255, 0, 0)));
    if (points.size() > 1) dc.DrawLines(static_cast<int>(points.size()), points.data());
}
