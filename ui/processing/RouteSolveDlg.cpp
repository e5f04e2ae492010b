#include "ui/processing/RouteSolveDlg.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "controls/FileDialog.h"
#include "controls/UiThread.h"
#include "document/VestrelDoc.h"
#include "platform/MessageTarget.h"
#include "processing/ProcessingRoad.h"
#include "processing/SolverNotify.h"
#include "processing/StaticSolverWrapper.h"

namespace {
wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }
}  // namespace

class CRouteSolveDlg::Bridge final : public RouteSolveView, public RouteSolveDocument {
public:
    explicit Bridge(CRouteSolveDlg& dialog) : m_dlg(dialog) {}

    // ---- RouteSolveView ----
    void SetProgressRange(int maxMinutes) override { m_dlg.m_progress->SetRange(std::max(maxMinutes, 1)); }
    void SetProgressPos(int minutes) override {
        m_dlg.m_progress->SetValue(std::clamp(minutes, 0, m_dlg.m_progress->GetRange()));
    }
    void SetLineText(const std::string& text) override { m_dlg.m_line->SetLabel(Wx(text)); }
    void SetStatusText(const std::string& text) override { m_dlg.m_status->SetLabel(Wx(text)); }
    void EnableStopButton(bool on) override { m_dlg.m_stop->Enable(on); }
    void EnableCloseButton(bool on) override { m_dlg.m_close->Enable(on); }
    void EndDialog(int result) override {
        const int code = result == kIdOk ? wxID_OK : wxID_CANCEL;
        if (m_dlg.IsModal()) m_dlg.EndModal(code);
        else m_dlg.SetReturnCode(code);
    }
    void AddOutputMessage(const std::string& text, int kind) override { m_dlg.m_doc.AddOutputMessage(text, kind); }
    std::string AskLargeResultFile() override {
        CFileDialog dialog(&m_dlg, wxEmptyString, wxEmptyString, wxEmptyString,
                           "输出结果(*.csv)|*.csv|TXT文件(*.txt)|*.txt", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() != wxID_OK) return {};
        std::string path = dialog.GetPath().utf8_string();
        if (path.find('.', path.find_last_of('/') + 1) == std::string::npos) path += ".CSV";
        return path;
    }

    // ---- RouteSolveDocument ----
    void UpdateAllViews(int hint, CMyObject* object) override { m_dlg.m_doc.UpdateAllViews(hint, object); }
    void OnObjectChanged(CMyObject* object, int select, int hint) override {
        m_dlg.m_doc.OnObjectChanged(object, select, hint);
    }
    void SetModifiedFlag() override { m_dlg.m_doc.SetModifiedFlag(); }
    CVestrelDoc* GetDocument() override { return &m_dlg.m_doc; }
    StaticSolveRoad* GetStaticRoad() override { return m_dlg.m_road.get(); }

private:
    CRouteSolveDlg& m_dlg;
};

CRouteSolveDlg::CRouteSolveDlg(wxWindow* parent, CVestrelDoc& doc)
    : wxDialog(parent, wxID_ANY, Wx("基线处理"), wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU),
      m_doc(doc),
      m_road(std::make_unique<ProcessingRoad>(*doc.GetBlProcessConfig(), TheStaticSolver())) {
    m_line = new wxStaticText(this, 1117, Wx("名称"));
    m_progress = new wxGauge(this, 1118, 100, wxDefaultPosition, wxSize(360, -1));
    m_status = new wxStaticText(this, 1257, Wx("处理中:"));
    m_stop = new wxButton(this, wxID_OK, Wx("停止\\退出"));
    m_close = new wxButton(this, wxID_CANCEL, Wx("关闭"));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_line, 0, wxEXPAND | wxALL, 8);
    top->Add(m_progress, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(m_status, 0, wxEXPAND | wxALL, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(m_stop, 0, wxRIGHT, 8);
    buttons->Add(m_close, 0);
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
    SetEscapeId(wxID_NONE);

    m_bridge = std::make_unique<Bridge>(*this);
    m_controller = std::make_unique<RouteSolveController>(*m_bridge, *m_bridge);
    // Made on this, the user-interface thread: the workers' messages are
    // handled here, one at a time, in the order they came.
    m_target = std::make_unique<platform::QueuedMessageTarget>([this](const platform::Message& m) -> intptr_t {
        return m.code == kWmSolverNotify ? m_controller->OnSolverNotify(static_cast<int>(m.wParam), m.lParam) : 0;
    });
    m_target->SetWakeUp([this] {
        CallAfterPromptly(*this, [this] {
            if (m_target) m_target->ProcessPending();
        });
    });
    m_controller->SetMessageTarget(m_target.get());

    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        event.Skip();
        m_controller->Start();
    });
    m_stop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStop(); });
    m_close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (m_close->IsEnabled()) m_controller->OnClose();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (event.CanVeto()) event.Veto();
        OnStop();
    });
}

CRouteSolveDlg::~CRouteSolveDlg() {
    // A worker inside a Send is answered before the controller waits for it.
    m_target->Close();
    m_controller.reset();
    m_target.reset();
}

void CRouteSolveDlg::OnStop() { m_controller->OnStop(); }

void RunRouteSolveDialog(wxWindow* parent, CVestrelDoc& doc, const std::vector<CMyLine*>& lines) {
    CRouteSolveDlg dialog(parent, doc);
    for (CMyLine* line : lines) dialog.AddLine(line);
    dialog.ShowModal();
}
