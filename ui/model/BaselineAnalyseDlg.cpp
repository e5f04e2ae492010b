/*
 * Runs the analysis of a list of vectors and shows its pairs, report and progress while it works.
 * The caller adds vectors, shows the dialog and presses start; CVectorAnalysis then works on its
 * own thread. Its notifications are queued to a message target and handled on the event loop,
 * where OnNotify passes them to the analysis and ShowState redraws from it. Button, Escape and
 * close box all turn into a stop request while a vector is running, and the destructor detaches
 * the target before joining the worker.
 */
#include "ui/model/BaselineAnalyseDlg.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/UiThread.h"
#include "document/DocumentAnalysisHost.h"
#include "document/VestrelDoc.h"
#include "model/Vector.h"
#include "model/VectorAnalysis.h"
#include "platform/MessageTarget.h"
#include "processing/SolverNotify.h"
#include "processing/StaticProcessingRoad.h"
#include "processing/StaticSolverWrapper.h"

namespace modelui {
namespace {

wxString U(const std::string& text) { return wxString::FromUTF8(text); }

}  // namespace

CBaselineAnalyseDlg::CBaselineAnalyseDlg(wxWindow* parent, CVestrelDoc& doc)
    : wxDialog(parent, wxID_ANY, U("基线分析"), wxDefaultPosition, wxSize(560, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_doc(doc) {
    // The analysis keeps working with the host, and Start is given the road, so both are built
    // first and held as members. The document must have a processing configuration, since the
    // pointer is dereferenced here.
    m_host = std::make_unique<CDocumentAnalysisHost>(doc);
    m_road = std::make_unique<StaticProcessingRoad>(*doc.GetBlProcessConfig(), TheStaticSolver());
    m_analysis = std::make_unique<CVectorAnalysis>(*m_host);
    m_target = std::make_unique<platform::QueuedMessageTarget>([this](const platform::Message& m) -> intptr_t {
        if (m.code == kWmSolverNotify) OnNotify(static_cast<int>(m.wParam), m.lParam);
        return 0;
    });
    // Messages queued by the worker are handled on the event loop.
    m_target->SetWakeUp([this] {
        // The processing is deferred to the event loop, so it may come up after the target is
        // gone; the check on m_target covers that case.
        CallAfterPromptly(*this, [this] {
            if (m_target) m_target->ProcessPending();
        });
    });
    // The handle is passed to Start along with the target and must be unregistered before the
    // target is destroyed.
    m_handle = notify_targets::Register(m_target.get());

    m_button = new wxButton(this, wxID_OK, U("开始"));
    m_progress = new wxGauge(this, 1118, 100);
    m_pairs = new wxListCtrl(this, 1261, wxDefaultPosition, wxSize(-1, 180), wxLC_REPORT);
    for (const char* column : {"Ref. Sate.", "Sate.", "Epoch"})
        m_pairs->AppendColumn(column, wxLIST_FORMAT_CENTRE, 80);
    m_report = new wxTextCtrl(this, 1268, wxString(), wxDefaultPosition, wxSize(-1, 160),
                              wxTE_MULTILINE | wxTE_READONLY);
    m_folder = new wxStaticText(this, 1355, U("路径"));
    auto* folder = new wxBoxSizer(wxHORIZONTAL);
    folder->Add(new wxStaticText(this, wxID_ANY, U("报告路径：")));
    folder->Add(m_folder, 1, wxEXPAND);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_pairs, 1, wxEXPAND | wxALL, 8);
    top->Add(m_report, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(folder, 0, wxEXPAND | wxALL, 8);
    top->Add(m_progress, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(m_button, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizer(top);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCommand(); }, wxID_OK);
    // The only button is the start button: Escape must not press it.
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            OnEscape();
        else
            event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // Closing while a vector runs is a stop request; the dialog ends at its end.
        if (!m_analysis->IsIdle()) {
            m_analysis->RequestStop();
            if (event.CanVeto()) event.Veto();
            return;
        }
        EndModal(wxID_OK);
    });
}

// The order matters. The stop request shortens the wait, unregistering and closing cut off further
// messages, and the join comes while the target still exists, because the worker may use it until
// it ends.
CBaselineAnalyseDlg::~CBaselineAnalyseDlg() {
    m_analysis->RequestStop();
    notify_targets::Unregister(m_handle);
    m_target->Close();
    m_analysis.reset();  // joins the worker
    m_target.reset();
}

// Both lists must hold the same vectors in the same order, because OnNotify finds the next title
// and duration by counting ends. The pointers are only borrowed and must stay valid while the
// dialog is in use.
void CBaselineAnalyseDlg::AddVector(CVector* vector) {
    m_vectors.push_back(vector);
    m_analysis->AddVector(vector);
}

// One button serves three states: it asks a running analysis to stop, closes a finished one, and
// otherwise starts. The running state is tested first, so a press then does not close the dialog
// under the worker.
void CBaselineAnalyseDlg::OnCommand() {
    if (!m_analysis->IsIdle()) {
        m_analysis->RequestStop();
        return;
    }
    if (m_analysis->IsFinished()) {
        EndModal(wxID_OK);
        return;
    }
    m_ended = 0;
    m_rowsOfVector = 0;
    // A duration of 0 would give the gauge an empty range, so at least 1 is used.
    if (!m_vectors.empty()) m_progress->SetRange(std::max(1, m_vectors.front()->GetDuration()));
    if (!m_analysis->Start(*m_road, m_target.get(), m_handle)) return;
    SetTitle(U(m_vectors.front()->GetFileTitlePair()));
    m_button->SetLabel(U("关闭"));
    ShowState();
}

void CBaselineAnalyseDlg::OnEscape() {
    // A running vector uses the dialog's settings: it ends first.
    if (!m_analysis->IsIdle()) {
        m_analysis->RequestStop();
        return;
    }
    EndModal(wxID_CANCEL);
}

// The analysis takes the notification first, so the cancel test and ShowState below see its
// updated state. With three vectors, the first end sets m_ended to 1 and shows the title of
// m_vectors[1]; the third sets it to 3, which is past the list, so the title stays.
void CBaselineAnalyseDlg::OnNotify(int code, intptr_t lParam) {
    m_analysis->OnNotify(code, lParam);
    if (code == 50101) {
        ++m_ended;
        if (m_analysis->WasCancelled()) {
            EndModal(wxID_CANCEL);
            return;
        }
        if (m_ended < static_cast<int>(m_vectors.size())) {
            CVector* next = m_vectors[size_t(m_ended)];
            // Starts the row count afresh, so the next vector's pairs are inserted instead of
            // overwriting the rows of this one.
            m_rowsOfVector = 0;
            m_progress->SetRange(std::max(1, next->GetDuration()));
            SetTitle(U(next->GetFileTitlePair()));
        }
    }
    ShowState();
}

// Redraws everything from the analysis and can be called at any time. If an earlier vector left
// two rows, the first two pairs of the next one are inserted at rows 0 and 1 and push the old ones
// to 2 and 3; later calls only update rows 0 and 1.
void CBaselineAnalyseDlg::ShowState() {
    const auto& pairs = m_analysis->GetPairs();
    for (size_t i = 0; i < pairs.size(); ++i) {
        // A new pair of this vector goes in front of the earlier vectors' rows.
        if (i >= m_rowsOfVector) {
            m_pairs->InsertItem(long(i), wxString());
            ++m_rowsOfVector;
        }
        m_pairs->SetItem(long(i), 0, wxString::Format("%d", pairs[i].refSat));
        m_pairs->SetItem(long(i), 1, wxString::Format("%d", pairs[i].sat));
        m_pairs->SetItem(long(i), 2, wxString::Format("%d", pairs[i].epochs));
    }
    // Progress beyond the range is capped: 130 in a range of 100 shows as 100.
    m_progress->SetValue(std::clamp(m_analysis->GetProgress(), 0, m_progress->GetRange()));
    // The box is rewritten only when the report has changed, so other notifications do not disturb
    // its scroll position or selection.
    if (m_report->GetValue().utf8_string() != m_analysis->GetReportText())
        m_report->ChangeValue(U(m_analysis->GetReportText()));
    if (!m_analysis->GetFolderText().empty()) m_folder->SetLabel(U(m_analysis->GetFolderText()));
    if (m_analysis->IsFinished()) m_button->SetLabel(U("关闭"));
}

}  // namespace modelui
