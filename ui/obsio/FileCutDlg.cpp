/*
 * Provides two dialogs: one cuts an observation file into pieces on a worker, the other edits an
 * observation file's list of navigation files. In the first, m_state holds the path, piece count
 * and status; OnStart checks them and starts m_cut, whose progress and result return through
 * CallAfterPromptly to the interface thread. Closing that dialog waits for the worker, because its
 * reports refer to the dialog. In the second, adding and deleting go to m_editor, and Refill then
 * rebuilds the list from it.
 */
#include "ui/obsio/FileCutDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/UiThread.h"
#include "core/MessageBox.h"

namespace obsui {
namespace {

wxString U(const std::string& text) { return wxString::FromUTF8(text); }

// The status texts in red on light blue.
void Colour(wxWindow* text) {
    text->SetForegroundColour(wxColour(255, 0, 0));
    text->SetBackgroundColour(wxColour(160, 200, 255));
}

}  // namespace

// The worker's progress, handed to the dialog on the user-interface thread.
class CFileCutDlg::Progress final : public FileCutProgress {
public:
    // Holds a plain reference; the dialog owns this object and joins the worker before it goes
    // away.
    explicit Progress(CFileCutDlg& dialog) : m_dialog(dialog) {}
    std::filesystem::path InputFile() const override { return m_dialog.m_state.inputPath; }
    void SetRange(int epochs) override {
        // Stored at once, while the gauge is changed later on the interface thread; SetPosition
        // can thus use the range without touching a control. At least 1, so a file with no epochs
        // still gives the gauge a usable range.
        m_range = std::max(1, epochs);
        CallAfterPromptly(m_dialog, [this, epochs] { m_dialog.m_progress->SetRange(std::max(1, epochs)); });
    }
    void SetPosition(int epochIndex) override {
        // One update per epoch would flood the event queue: every 16th and the last.
        const int range = m_range;
        // With a range of 100, the indexes 0, 16, 32, 48, 64, 80 and 96 pass, and 99 passes
        // because 99 + 1 is not below 100: eight updates instead of a hundred.
        if (epochIndex % 16 != 0 && epochIndex + 1 < range) return;
        CallAfterPromptly(m_dialog, [this, epochIndex, range] {
            // The index counts from 0, so index 99 of 100 shows as 100, a full gauge. The limit
            // keeps the value within the range captured with the call.
            m_dialog.m_progress->SetValue(std::min(epochIndex + 1, range));
        });
    }

private:
    CFileCutDlg& m_dialog;
    // Atomic, so that the range can be written and read from different threads without a lock.
    std::atomic<int> m_range{1};
};

// Progress only stores the reference it is given, so it can be created here although the dialog's
// controls do not exist yet.
CFileCutDlg::CFileCutDlg(wxWindow* parent, ChooseFile chooseFile)
    : wxDialog(parent, wxID_ANY, U("文件切割"), wxDefaultPosition, wxSize(460, 240)),
      m_chooseFile(std::move(chooseFile)), m_progressSink(std::make_unique<Progress>(*this)) {
    m_path = new wxStaticText(this, 1306, wxString());
    m_pieces = new wxTextCtrl(this, 1312, wxString::Format("%d", m_state.pieces));
    m_progress = new wxGauge(this, 1308, 999);
    m_status = new wxStaticText(this, 1313, wxString(), wxDefaultPosition, wxSize(-1, 40), wxST_NO_AUTORESIZE);
    Colour(m_status);
    auto* pieces = new wxBoxSizer(wxHORIZONTAL);
    pieces->Add(new wxStaticText(this, wxID_ANY, U("切割份数")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    pieces->Add(m_pieces, 0);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, 1307, U("文件选择...")), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, 1309, U("开始切割")), 0, wxRIGHT, 6);
    buttons->AddStretchSpacer();
    // There is no Cancel button, so wx maps Escape to this wxID_OK button and that way out also
    // passes through OnClose.
    buttons->Add(new wxButton(this, wxID_OK, U("&关闭")));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_path, 0, wxEXPAND | wxALL, 8);
    top->Add(pieces, 0, wxLEFT | wxRIGHT, 8);
    top->Add(m_progress, 0, wxEXPAND | wxALL, 8);
    top->Add(m_status, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizer(top);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnChooseFile(); }, 1307);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStart(); }, 1309);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); }, wxID_OK);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnClose(); });
    ShowValues();
}

// Covers a dialog destroyed without OnClose. The body runs before the members are destroyed, so
// the worker has ended while m_progressSink and m_state still exist.
CFileCutDlg::~CFileCutDlg() { m_cut.Join(); }

// Copies the state into the two labels. The piece count is left out, so a number being typed is
// not overwritten when a cut ends.
void CFileCutDlg::ShowValues() {
    m_path->SetLabel(U(m_state.inputPath));
    m_status->SetLabel(U(m_state.status));
}

void CFileCutDlg::OnChooseFile() {
    // A missing chooser counts as a cancelled one: both hand an empty path to FileChosen.
    const std::string path = m_chooseFile ? m_chooseFile("文件选择...", "Rinex(*.*o)|*.*o|Norvix(*.vrx)|*.vrx", "") : "";
    m_state.FileChosen(path);
    ShowValues();
}

void CFileCutDlg::OnStart() {
    if (m_cut.IsRunning()) return;  // one cut at a time
    // CheckPieces works on this local number, so a refused text leaves m_state.pieces at its last
    // accepted value.
    int pieces = m_state.pieces;
    if (const std::string refusal = CFileCutState::CheckPieces(m_pieces->GetValue().utf8_string(), pieces);
        !refusal.empty()) {
        ShowMessageBox(refusal, 0, false, false);
        m_pieces->SetFocus();
        return;
    }
    m_state.pieces = pieces;
    // Nothing ends without a message, NoFile asks for a file, and only Start goes on to the
    // worker.
    switch (m_state.CheckStart()) {
        case CFileCutState::StartCheck::Nothing: return;
        case CFileCutState::StartCheck::NoFile: ShowMessageBox(kCutSelectFileText, 0, false, false); return;
        case CFileCutState::StartCheck::Start: break;
    }
    // Set back before the start, so that it cannot wipe out progress of the new cut.
    m_progress->SetValue(0);
    const bool started = m_cut.Start(m_state.inputPath, m_state.fileType, m_state.pieces, m_progressSink.get(),
                                     [this](const CutResult& result) {
                                         // The queued call may run after the result is gone, so it
                                         // carries its own copy of the text. m_state and the
                                         // labels are changed inside that call, on the interface
                                         // thread.
                                         const std::string message = result.message;
                                         CallAfterPromptly(*this, [this, message] {
                                             m_state.Finished(message);
                                             ShowValues();
                                         });
                                     });
    if (!started) return;
    // Set only after a successful start. The end of the cut is reported on this same thread, so
    // its text cannot arrive before this method returns and be overwritten here.
    m_state.status = kCutStartedText;
    ShowValues();
}

// The button and the window's close box both lead here. The interface thread stands still in Join
// until a running cut has ended.
void CFileCutDlg::OnClose() {
    // The worker reports into this dialog: it ends first.
    m_cut.Join();
    EndModal(wxID_OK);
}

// ---- navigation files ----

CEphemerisEditDlg::CEphemerisEditDlg(wxWindow* parent, CObsFile& file, ChooseFile chooseFile)
    : wxDialog(parent, wxID_ANY, U("星历文件"), wxDefaultPosition, wxSize(660, 320),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_editor(&file), m_chooseFile(std::move(chooseFile)) {
    m_list = new wxListCtrl(this, 1261, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
    m_list->AppendColumn(U("路径"), wxLIST_FORMAT_LEFT, 500);
    m_list->AppendColumn(U("类型"), wxLIST_FORMAT_LEFT, 100);
    m_global = new wxCheckBox(this, 1303, U("全局星历"));
    m_global->SetValue(m_editor.global);
    auto* hint = new wxStaticText(this, wxID_ANY, U("提示:选中全局星历后，该星历将应用于所有观测文件."));
    Colour(hint);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* add = new wxButton(this, 1006, U("&增加"));
    buttons->Add(add, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, 1007, U("&删除")), 0, wxRIGHT, 6);
    buttons->Add(m_global, 0, wxALIGN_CENTER_VERTICAL);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, U("&确定")));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_list, 1, wxEXPAND | wxALL, 8);
    top->Add(hint, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizer(top);
    // Whatever the chooser returns goes to Add, including the empty text of a cancelled choice.
    // Without a chooser the button does nothing.
    Bind(wxEVT_BUTTON, [this, add](wxCommandEvent&) {
        if (!m_chooseFile) return;
        // The chooser is titled by the button, without its mnemonic's mark.
        m_editor.Add(m_chooseFile(add->GetLabelText().utf8_string(), kEphemerisFilter, m_editor.StartFolder()));
        Refill();
    }, 1006);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        std::vector<int> selected;
        // Starting from -1 finds the first selected row, and each further search starts after the
        // last hit; selecting rows 1 and 3 gives {1, 3}. All rows are collected before the editor
        // changes, as Refill empties the list.
        for (long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
             row = m_list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            selected.push_back(int(row));
        m_editor.DeleteLastSelected(selected);
        Refill();
    }, 1007);
    m_global->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_editor.SetGlobal(m_global->GetValue()); });
    // When Accept returns false the dialog stays open: the event is not skipped, so the default
    // handling of wxID_OK does not run.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (m_editor.Accept()) EndModal(wxID_OK);
    }, wxID_OK);
    Refill();
}

// Rebuilds the whole list, which also clears the selection. List row i is always entry i of
// Rows(), and the delete button relies on this when it passes row numbers to the editor.
void CEphemerisEditDlg::Refill() {
    m_list->DeleteAllItems();
    for (size_t i = 0; i < m_editor.Rows().size(); ++i) m_list->InsertItem(long(i), U(m_editor.Rows()[i]));
}

}  // namespace obsui
