#include "shell/app/TestHook.h"
#include "shell/app/MouseSteps.h"
#include "shell/app/ScreenCapture.h"

#include "controls/UiThread.h"
#include "controls/WxPropertyGrid.h"
#include "core/MessageBox.h"
#include "document/VestrelDoc.h"
#include "model/MyLine.h"
#include "obsio/ObsFile.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "platform/ui/MessageBoxHandler.h"
#include "shell/app/ShellState.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuResources.h"
#include "shell/frame/ModalDialogs.h"
#include "shell/frame/OutlookBar.h"
#include "shell/frame/OutputWnd.h"
#include "shell/frame/SystemSelect.h"
#include "shell/frame/SystemSelectButton.h"
#include "shell/frame/PropertiesWnd.h"
#include "controls/LeftList.h"
#include "controls/MyToolBar.h"
#include "controls/TrackerWnd.h"
#include "shell/frame/QualityWnd.h"
#include "shell/frame/ViewRegistry.h"
#include "shell/views/ViewWindows.h"
#include "ui/processing/RouteSolveDlg.h"

#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/propgrid/propgrid.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>

#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/bookctrl.h>
#include <wx/propdlg.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/radiobut.h>
#include <wx/radiobox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/filehistory.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/stockitem.h>
#include <wx/textctrl.h>
#include <wx/textentry.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cxxabi.h>
#include <typeinfo>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

bool g_failed = false;

// ---- a small JSON writer ----

std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += char(c);
                }
        }
    }
    return out + "\"";
}

std::string Q(const wxString& text) { return Quote(text.utf8_string()); }

template <class Range, class Write>
std::string List(const Range& range, Write write) {
    std::string out = "[";
    bool first = true;
    for (const auto& item : range) {
        if (!first) out += ",";
        first = false;
        out += write(item);
    }
    return out + "]";
}

// The control's own class: the program's painted controls show as themselves.
std::string TypeName(const wxWindow& window) {
    int status = 0;
    char* readable = abi::__cxa_demangle(typeid(window).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : typeid(window).name();
    std::free(readable);
    return name;
}

// Whether an edit's text is wider than the room inside its frame (the
// toolkit's padding, about a character each side, taken off).
bool EditCutsOffText(const wxTextCtrl& edit) {
    const int room = edit.GetSize().x - 2 * edit.GetCharWidth();
    return edit.GetTextExtent(edit.GetValue()).x > room;
}

// Whether a property grid's names' column is narrower than one of its names.
bool GridCutsOffNames(wxPropertyGrid& grid) {
    const int room = grid.GetSplitterPosition() - grid.GetMarginWidth() - grid.GetCharWidth();
    for (wxPropertyGridIterator it = grid.GetIterator(); !it.AtEnd(); ++it)
        if (!(*it)->IsCategory() && grid.GetTextExtent((*it)->GetLabel()).x > room) return true;
    return false;
}

// Whether a shown label runs into a shown control beside it: a label whose
// text grew after the layout was made draws over its neighbour.
bool LabelOverlapsSibling(const wxStaticText& label) {
    if (!label.IsShownOnScreen() || !label.GetParent()) return false;
    const wxRect own = label.GetRect();
    for (const wxWindow* sibling : label.GetParent()->GetChildren()) {
        if (sibling == &label || !sibling->IsShown() || sibling->IsTopLevel() || wxDynamicCast(sibling, wxStaticBox))
            continue;
        if (own.Intersects(sibling->GetRect())) return true;
    }
    return false;
}

// The controls of a dialog that have ids of their own: id, label or value,
// whether they take input, and a gauge's position and range.
std::vector<std::string> DialogControls(wxWindow* dialog) {
    std::vector<std::string> out;
    std::vector<wxWindow*> pending(dialog->GetChildren().begin(), dialog->GetChildren().end());
    while (!pending.empty()) {
        wxWindow* window = pending.front();
        pending.erase(pending.begin());
        for (wxWindow* child : window->GetChildren()) pending.push_back(child);
        const int id = window->GetId();
        if (id <= 0 || id >= wxID_LOWEST) {
            if (id != wxID_OK && id != wxID_CANCEL) continue;
        }
        std::string entry = "{\"id\": " + std::to_string(id) + ", \"enabled\": " + (window->IsEnabled() ? "true" : "false");
        entry += ", \"type\": " + Quote(TypeName(*window));
        if (auto* edit = wxDynamicCast(window, wxTextCtrl)) {
            entry += ", \"text\": " + Q(edit->GetValue());
            // A one-line edit too narrow for its text shows it cut off.
            if (!edit->IsMultiLine() && EditCutsOffText(*edit)) entry += ", \"clipped\": true";
        } else {
            entry += ", \"text\": " + Q(window->GetLabel());
            if (auto* label = wxDynamicCast(window, wxStaticText); label && LabelOverlapsSibling(*label))
                entry += ", \"overlaps\": true";
        }
        if (auto* check = wxDynamicCast(window, wxCheckBox)) entry += std::string(", \"value\": ") + (check->GetValue() ? "1" : "0");
        if (auto* radio = wxDynamicCast(window, wxRadioButton)) entry += std::string(", \"value\": ") + (radio->GetValue() ? "1" : "0");
        if (auto* choice = wxDynamicCast(window, wxChoice)) entry += ", \"value\": " + std::to_string(choice->GetSelection());
        if (auto* book = wxDynamicCast(window, wxBookCtrlBase)) entry += ", \"value\": " + std::to_string(book->GetSelection());
        if (auto* list = wxDynamicCast(window, wxListBox)) {
            std::string items;
            for (unsigned i = 0; i < list->GetCount(); ++i) items += (i ? ", " : "") + Q(list->GetString(i));
            entry += ", \"items\": [" + items + "]";
        }
        if (auto* grid = wxDynamicCast(window, wxPropertyGrid); grid && GridCutsOffNames(*grid))
            entry += ", \"clipped\": true";
        if (auto* gauge = wxDynamicCast(window, wxGauge))
            entry += ", \"value\": " + std::to_string(gauge->GetValue()) + ", \"range\": " + std::to_string(gauge->GetRange());
        out.push_back(entry + "}");
    }
    return out;
}

// Where the keyboard focus is: the part of the main window that holds it
// (view, outlook, output, properties, toolbar, frame; other: a dialog), the
// focused window's class and, in a text field, its text; null when no
// window of the program has it.
std::string FocusState(CMainFrame& frame) {
    wxWindow* focus = wxWindow::FindFocus();
    if (!focus) return "null";
    const std::pair<wxWindow*, const char*> parts[] = {
        {frame.Documents(), "view"}, {frame.OutlookBar(), "outlook"}, {frame.Output(), "output"},
        {frame.PropertiesPane(), "properties"}, {frame.ToolBar(), "toolbar"}};
    std::string part = focus == &frame ? "frame" : "other";
    for (wxWindow* window = focus; window && part == "other"; window = window->GetParent())
        for (const auto& [pane, name] : parts)
            if (window == pane) part = name;
    std::string state = "{\"pane\": " + Quote(part) + ", \"window\": " + Quote(TypeName(*focus));
    if (auto* field = dynamic_cast<wxTextEntry*>(focus)) state += ", \"text\": " + Q(field->GetValue());
    return state + "}";
}

struct ShownMessage {
    std::string text;
    int kind = 0;
};

// ---- the running script ----

class CScriptRunner : public wxEvtHandler {
public:
    explicit CScriptRunner(TestHookOptions options) : m_options(std::move(options)) {
        std::ifstream in(m_options.script);
        if (!m_options.script.empty() && !in) m_errors.push_back("cannot read the script " + m_options.script);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line[start] == '#') continue;
            m_steps.push_back(line.substr(start));
        }
        m_shownBox = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& request) {
            // Workers ask too: the records and the answers are the
            // user-interface thread's, as a shown box would be.
            int result = platform::kMessageBoxOk;
            bool show = false;
            RunOnUiThread([&] {
                m_messages.push_back({request.text, request.kind});
                show = m_realDialogs;
                if (show) return;
                const std::string answer = TakeAnswer();
                if (request.askOkCancel && (answer == "cancel" || answer == "no")) result = platform::kMessageBoxCancel;
            });
            // The program's own box, answered by the steps that follow.
            if (show && m_shownBox) return m_shownBox(request);
            return result;
        });
    }

    // The frame is up: the script starts.
    void Attach(CMainFrame& frame) {
        m_frame = &frame;
        wxEvtHandler::AddFilter(&m_menuEvents);
        wxEvtHandler::AddFilter(&m_dialogOpenings);
        // Popup menus report their opening up to the frame; a right click
        // waits for its popup.
        m_frame->Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& event) {
            if (event.IsPopup()) m_popupShown = true;
            event.Skip();
        });
        m_frame->Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& event) {
            if (event.IsPopup()) m_popupShown = false;
            event.Skip();
        });
        // A step that ends the program (Exit, the window closed) ends the
        // script: no step may reach the frame once it is gone.
        m_frame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == m_frame) {
                m_finished = true;
                m_frame = nullptr;
            }
            event.Skip();
        });
        m_frame->SetSaveQuestion([this](const std::string& name) {
            m_messages.push_back({"保存对 " + name + " 的修改?", 0});
            const std::string answer = TakeAnswer();
            if (answer == "cancel") return CProjectSession::SaveAnswer::Cancel;
            if (answer == "no") return CProjectSession::SaveAnswer::Discard;
            return CProjectSession::SaveAnswer::Save;
        });
        // The first step waits for the event loop: start-up finishes first.
        m_frame->SetFileChooser([this](const std::string& title, const std::string& wildcard, bool) {
            m_fileDialogs.push_back({title, wildcard});
            std::vector<std::string> files;
            if (!m_files.empty()) {
                files = m_files.front();
                m_files.pop_front();
            }
            return files;
        });
        m_timers.push_back(std::make_unique<CTickTimer>(*this));
        m_timers.back()->StartOnce(20);
    }

    const std::vector<ShownMessage>& Messages() const { return m_messages; }
    const std::vector<std::string>& Errors() const { return m_errors; }
    // The file dialogs asked for: title and filter.
    const std::vector<std::pair<std::string, std::string>>& FileDialogs() const { return m_fileDialogs; }

private:
    std::string TakeAnswer() {
        if (m_answers.empty()) return {};
        std::string answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }

    // The innermost one when a dialog opened another.
    // The toolkit's own choosers (Save As) count too: a step waits in them.
    static wxDialog* OpenModalDialog() { return InnermostModalDialog(); }

    static bool IsOpenModal(const wxDialog* wanted) {
        if (wanted && wanted == InnermostModalDialog()) return true;
        for (wxWindow* window : wxTopLevelWindows)
            if (window == wanted) return wanted->IsModal();
        return false;
    }

    // A step that opens a modal dialog waits inside the dialog's event
    // loop, which never runs the event source it was called from again: so
    // every tick comes from a timer of its own, started before the step.
    class CTickTimer : public wxTimer {
    public:
        explicit CTickTimer(CScriptRunner& runner) : m_runner(runner) {}
        void Notify() override { m_runner.Pump(); }

    private:
        CScriptRunner& m_runner;
    };

    void Pump() {
        if (m_finished || !m_frame || wxTheApp->IsScheduledForDestruction(m_frame)) return;
        m_timers.push_back(std::make_unique<CTickTimer>(*this));
        m_timers.back()->StartOnce(20);
        Tick();
    }

    void Tick() {
        if (m_picturing || m_dumping) return;
        // A real click that may open a dialog is taken by the event loop first.
        if (std::chrono::steady_clock::now() < m_pauseUntil) return;
        if (m_choice) {
            // The simulated input yields to the event loop: the ticks that
            // come meanwhile wait.
            if (m_choosing) return;
            m_choosing = true;
            StepPopupChoice();
            m_choosing = false;
            return;
        }
        // A hand step that opened a dialog waits in it: the next steps act on it.
        if (m_handActing && OpenModalDialog() == m_handDialog) return;
        // A step still running waits in a modal dialog: the next steps act on it.
        if (m_depth > 0 && !OpenModalDialog()) return;
        if (m_waitingIdle) {
            if (!IdleReached()) return;
            m_waitingIdle = false;
        }
        if (m_waitingReport) {
            if (ReportLoading() && std::chrono::steady_clock::now() < m_reportDeadline) return;
            if (ReportLoading()) m_errors.push_back("wait-report: the report view never showed its page");
            m_waitingReport = false;
        }
        if (m_waitingRestore) {
            // Seen maximized first; the window manager's restore then comes
            // as a change of state and one of size: both are waited for.
            m_seenMaximized = m_seenMaximized || m_frame->IsMaximized();
            const wxRect screen = wxDisplay(m_frame).GetClientArea();
            const wxSize size = m_frame->GetSize();
            const bool restored = m_seenMaximized && !m_frame->IsMaximized() &&
                                  (size.x < screen.width || size.y < screen.height);
            if (!restored && std::chrono::steady_clock::now() < m_restoreDeadline) return;
            if (!restored) m_errors.push_back("wait-restored: the main window was not restored from maximized");
            m_waitingRestore = false;
        }
        if (m_waitingMessages > 0) {
            if (m_messages.size() < m_waitingMessages && std::chrono::steady_clock::now() < m_messagesDeadline) return;
            if (m_messages.size() < m_waitingMessages) m_errors.push_back("wait-messages: fewer messages were shown");
            m_waitingMessages = 0;
        }
        if (!m_waitControl.step.empty()) {
            if (!ControlReached()) return;
            m_waitControl = {};
        }
        if (!m_waitCommand.step.empty()) {
            if (!m_menuEvents.given.count(m_waitCommand.id) && std::chrono::steady_clock::now() < m_waitCommandUntil)
                return;
            if (!m_menuEvents.given.count(m_waitCommand.id)) Fail(m_waitCommand.step, "the keys gave no such command");
            m_waitCommand = {};
        }
        if (m_waitingDialog) {
            if (!OpenModalDialog() && std::chrono::steady_clock::now() < m_dialogDeadline) return;
            if (!OpenModalDialog()) m_errors.push_back("wait-dialog: no dialog opened");
            m_waitingDialog = false;
        }
        if (m_waitingChooser) {
            const bool open = wxDynamicCast(OpenModalDialog(), wxFileDialog) != nullptr;
            if (!open && std::chrono::steady_clock::now() < m_dialogDeadline) return;
            if (!open) m_errors.push_back("wait-file-dialog: no file dialog opened");
            m_waitingChooser = false;
        }
        if (m_waitingClose) {
            if (IsOpenModal(m_waitingClose) && std::chrono::steady_clock::now() < m_closeDeadline) return;
            if (IsOpenModal(m_waitingClose)) m_errors.push_back("wait-closed: the dialog stayed open");
            m_waitingClose = nullptr;
        }
        if (m_steps.empty() || m_quit) {
            Finish();
            return;
        }
        const std::string step = m_steps.front();
        m_steps.pop_front();
        ++m_depth;
        try {
            Run(step);
        } catch (const std::exception& error) {
            m_errors.push_back(step + ": " + error.what());
        }
        --m_depth;
    }

    // The open dialog's control shows the text, or with "enabled" takes input;
    // a wait that outlasts its time fails the step.
    bool ControlReached() {
        wxDialog* dialog = OpenModalDialog();
        wxWindow* control = dialog ? dialog->FindWindow(m_waitControl.id) : nullptr;
        const bool reached = control && (m_waitControl.text == "enabled"
                                             ? control->IsEnabled()
                                             : control->GetLabel().utf8_string().find(m_waitControl.text) != std::string::npos);
        if (reached) return true;
        if (std::chrono::steady_clock::now() < m_waitControlUntil) return false;
        Fail(m_waitControl.step, "the control never showed it");
        return true;
    }

    bool ReportLoading() const {
        // The view's page holds the report window.
        for (CProjectView* view : m_frame->Views())
            for (wxWindow* child : view->Window()->GetChildren())
                if (auto* report = dynamic_cast<views::CReportViewWnd*>(child); report && report->IsLoading())
                    return true;
        return false;
    }

    bool IdleReached() {
        wxTheApp->ProcessPendingEvents();
        if (!m_holdingWorker) m_frame->Events().ProcessPending();
        if (m_frame->ProgressDialog()) return false;
        if (CVestrelDoc* doc = m_frame->GetActiveProjectDocument(); doc && doc->IsWorking()) return false;
        if (m_frame->HasDeferredActions()) return false;
        return std::chrono::steady_clock::now() >= m_idleNotBefore;
    }

    void Finish() {
        if (m_finished) return;
        m_finished = true;
        wxEvtHandler::RemoveFilter(&m_menuEvents);
        wxEvtHandler::RemoveFilter(&m_dialogOpenings);
        WriteDump(m_options.dump);
        const bool failed = !m_errors.empty();
        // The dump is written; the program ends without questions, once the
        // dialogs still open (a step may have failed inside one) have closed
        // in order and the workers have stopped.
        CallAfterPromptly(*m_frame, [this, failed] {
            g_failed = failed;
            m_frame->EndProgram([] { wxTheApp->ExitMainLoop(); });
        });
    }

    void WriteDump(const std::string& path) {
        if (path.empty()) return;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // Reading the windows may yield to the event loop (a loaded display
        // takes its time): the ticks that come meanwhile must not run the
        // next steps, or the dump shows what they did.
        m_dumping = true;
        const struct Done {
            bool& dumping;
            ~Done() { dumping = false; }
        } done{m_dumping};
        out << DumpFrameState(*m_frame);
        if (!out) m_errors.push_back("cannot write " + path);
    }

    static std::pair<std::string, std::string> Split(const std::string& text) {
        const size_t blank = text.find(' ');
        if (blank == std::string::npos) return {text, {}};
        return {text.substr(0, blank), text.substr(text.find_first_not_of(' ', blank))};
    }

    void Fail(const std::string& step, const std::string& why) { m_errors.push_back(step + ": " + why); }

    void Run(const std::string& step) {
        const auto [verb, rest] = Split(step);
        if (!verb.empty() && std::isdigit(static_cast<unsigned char>(verb[0]))) {
            RunCommand(step, std::stoi(verb));
        } else if (verb == "command") {
            RunCommand(step, std::stoi(rest));
        } else if (verb == "task") {
            m_frame->RunOutlookTask(std::stoi(rest));
        } else if (verb == "page") {
            m_frame->OutlookBar()->TurnToPage(std::stoi(rest));
        } else if (verb == "open") {
            if (!m_frame->OpenProject(rest)) Fail(step, "the project did not open");
        } else if (verb == "files") {
            std::vector<std::string> files;
            std::istringstream paths(rest);
            for (std::string path; std::getline(paths, path, '|');)
                if (!path.empty()) files.push_back(path);
            m_files.push_back(files);
        } else if (verb == "answer") {
            m_answers.push_back(rest);
        } else if (verb == "real-dialogs") {
            m_realDialogs = true;
            m_frame->SetFileChooser({});
        } else if (verb == "set") {
            SetControl(step, rest);
        } else if (verb == "button") {
            PressButton(step, rest);
        } else if (verb == "current") {
            MakeCurrent(step, rest);
        } else if (verb == "select") {
            SelectRows(step, rest);
        } else if (verb == "edit-property") {
            const auto [name, text] = Split(rest);
            if (!m_frame->PropertiesPane()->Grid().EditByName(name, text)) Fail(step, "no such editable property");
        } else if (verb == "caption") {
            // A click on one of the output pane's caption buttons.
            CSystemSelectButton* button = m_frame->Output()->CaptionButton(std::stoi(rest));
            if (!button) return Fail(step, "the output pane has no such caption button");
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->ProcessWindowEvent(click);
        } else if (verb == "click-tab") {
            const auto [which, index] = Split(rest);
            ClickTab(step, which, std::stoi(index), false);
        } else if (verb == "click-tool") {
            ClickTool(step, std::stoi(rest));
        } else if (verb == "close-tab") {
            ClickTab(step, "documents", std::stoi(rest), true);
        } else if (verb == "click" || verb == "type" || verb == "click-row" || verb == "double-click-row" ||
                   verb == "chart-drag" || verb == "chart-delete" || verb == "chart-check" || verb == "click-pane" ||
                   verb == "click-station" || verb == "click-property" || verb == "click-page") {
            m_handActing = true;
            m_handDialog = OpenModalDialog();
            RunHandStep(step, verb, rest);
            m_handActing = false;
        } else if (verb == "output-page") {
            m_frame->Output()->Pages()->SetSelection(size_t(std::stoi(rest)));
        } else if (verb == "wait-control") {
            const auto [id, text] = Split(rest);
            m_waitControl = {id == "ok" ? wxID_OK : id == "cancel" ? wxID_CANCEL : std::stoi(id), text, step};
            m_waitControlUntil = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        } else if (verb == "wait-idle") {
            m_waitingIdle = true;
            m_idleNotBefore = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        } else if (verb == "wait-report") {
            m_waitingReport = true;
            m_reportDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        } else if (verb == "wait-restored") {
            m_waitingRestore = true;
            m_seenMaximized = false;
            m_restoreDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        } else if (verb == "wait-messages") {
            // Commands given by real keys run when the event loop takes
            // them: their messages come some time after the step.
            m_waitingMessages = std::stoul(rest);
            m_messagesDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        } else if (verb == "hold-worker") {
            HoldWorker();
        } else if (verb == "release-worker") {
            m_holdingWorker = false;
            CallAfterPromptly(*m_frame, [frame = m_frame] { frame->Events().ProcessPending(); });
            if (auto* processing = dynamic_cast<CRouteSolveDlg*>(OpenModalDialog()))
                CallAfterPromptly(*processing, [processing] { processing->Messages().ProcessPending(); });
        } else if (verb == "wait-dialog") {
            // A command chosen by real keys runs from the event loop after
            // the step: its dialog opens when the loaded display gets to it.
            m_waitingDialog = true;
            m_dialogDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        } else if (verb == "wait-file-dialog") {
            // The toolkit's chooser opens from a dialog's button or after
            // another dialog has closed, when the event loop gets to it.
            m_waitingChooser = true;
            m_dialogDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        } else if (verb == "wait-closed") {
            m_waitingClose = OpenModalDialog();
            m_closeDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        } else if (verb == "screenshot") {
            Screenshot(step, rest);
        } else if (verb == "dump") {
            WriteDump(rest);
        } else if (verb == "key") {
            PressKeys(step, rest);
        } else if (verb == "press") {
            SendChords(step, rest);
        } else if (verb == "wait-command") {
            m_waitCommand = {cmd::WxId(std::stoi(rest)), step};
            m_waitCommandUntil = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        } else if (verb == "choose-popup") {
            std::istringstream fields(rest);
            PopupChoice choice;
            choice.step = step;
            fields >> choice.row >> choice.item >> choice.picture;
            if (choice.row < 0 || choice.item <= 0) return Fail(step, "choose-popup wants a row and an item");
            m_choice = choice;
        } else if (verb == "remove-file") {
            std::error_code ec;
            if (!std::filesystem::remove(rest, ec)) Fail(step, ec ? ec.message() : "no such file");
        } else if (verb == "pause") {
            m_pauseUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::stoi(rest));
        } else if (verb == "repaint-without-pause") {
            RepaintWithoutPause(step, std::stoi(rest));
        } else if (verb == "quit") {
            m_quit = true;
        } else {
            Fail(step, "unknown step");
        }
    }

    // The steps that act through the real mouse and keyboard.
    void RunHandStep(const std::string& step, const std::string& verb, const std::string& rest) {
        if (verb == "click" || verb == "type") {
            const auto [id, text] = Split(rest);
            wxDialog* dialog = OpenModalDialog();
            const int wanted = id == "ok" ? wxID_OK : id == "cancel" ? wxID_CANCEL : std::stoi(id);
            wxWindow* control = dialog ? dialog->FindWindow(wanted) : nullptr;
            if (!control) return Fail(step, "no control of that id in an open dialog");
            const std::string why = verb == "click" ? mousesteps::ClickControl(*control)
                                                    : mousesteps::TypeInto(*control, text);
            if (!why.empty()) Fail(step, why);
        } else if (verb == "click-page") {
            auto* sheet = dynamic_cast<wxPropertySheetDialog*>(OpenModalDialog());
            if (!sheet || !sheet->GetBookCtrl()) return Fail(step, "the open dialog has no pages");
            if (std::string why = mousesteps::ClickBookTab(*sheet->GetBookCtrl(), std::stoi(rest)); !why.empty())
                Fail(step, why);
        } else if (verb == "click-row" || verb == "double-click-row") {
            wxListCtrl* list = ActiveList();
            if (!list) return Fail(step, "the active view has no list");
            if (std::string why = mousesteps::ClickListRow(*list, std::stol(rest), verb == "double-click-row");
                !why.empty())
                Fail(step, why);
        } else if (verb == "click-pane") {
            wxWindow* pane = PaneWindow(rest);
            if (!pane) return Fail(step, "no such pane (map, outlook, output, properties)");
            if (std::string why = mousesteps::ClickAt(*pane, QuietSpot(*pane)); !why.empty()) Fail(step, why);
        } else if (verb == "click-station") {
            wxWindow* map = PaneWindow("map");
            const CStation* station = StationNamed(rest);
            if (!map || !station) return Fail(step, "the map is not the active view or has no such station");
            wxPoint at;
            station->GetScreenPoint(at.x, at.y);
            if (std::string why = mousesteps::ClickAt(*map, at); !why.empty()) Fail(step, why);
        } else if (verb == "click-property") {
            wxPropertyGrid* grid = m_frame->PropertiesPane()->GridWindow();
            wxPGProperty* property = grid->GetPropertyByLabel(wxString::FromUTF8(rest));
            if (!property) return Fail(step, "the properties pane shows no such property");
            // The middle of the property's value.
            const wxRect row = grid->GetPropertyRect(property, property);
            const int splitter = grid->GetSplitterPosition();
            const wxPoint at = grid->CalcScrolledPosition(
                wxPoint(splitter + (grid->GetClientSize().GetWidth() - splitter) / 2, row.y + row.height / 2));
            if (std::string why = mousesteps::ClickAt(*grid, at); !why.empty()) Fail(step, why);
        } else if (verb == "chart-drag" || verb == "chart-delete" || verb == "chart-check") {
            std::istringstream numbers(rest);
            int row = -1;
            double from = 0, to = 0;
            numbers >> row >> from >> to;
            CTrackerWnd& chart = *m_frame->Output()->SatellitePage();
            const std::string why = verb == "chart-drag"     ? mousesteps::DragOverChart(chart, row, from, to)
                                    : verb == "chart-delete" ? mousesteps::DeleteSpanFromChart(chart, row)
                                                             : mousesteps::ClickChartCheck(chart, row);
            if (!why.empty()) Fail(step, why);
        }
    }

    void RunCommand(const std::string& step, int id) {
        m_frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        if (!m_frame->IsCommandAvailable(id)) {
            Fail(step, "the command is not available");
            return;
        }
        wxCommandEvent click(wxEVT_MENU, cmd::WxId(id));
        click.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(click);
    }

    static void SendChange(wxWindow* control, wxEventType type, int value, const wxString& text = wxString()) {
        wxCommandEvent changed(type, control->GetId());
        changed.SetInt(value);
        changed.SetString(text);
        changed.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(changed);
    }

    void SetControl(const std::string& step, const std::string& rest) {
        const auto [id, text] = Split(rest);
        wxDialog* dialog = OpenModalDialog();
        wxWindow* control = dialog ? dialog->FindWindow(std::stoi(id)) : nullptr;
        if (auto* edit = wxDynamicCast(control, wxTextCtrl)) {
            edit->SetValue(wxString::FromUTF8(text));
            return;
        }
        // Check boxes take 1 or 0, radio buttons are chosen; a list takes
        // the entry of that text, or an item index.
        // A sheet's page book takes the index of the page to turn to.
        if (auto* book = wxDynamicCast(control, wxBookCtrlBase)) {
            const int page = std::atoi(text.c_str());
            if (page < 0 || size_t(page) >= book->GetPageCount()) Fail(step, "no such page");
            else book->SetSelection(size_t(page));
            return;
        }
        if (auto* check = wxDynamicCast(control, wxCheckBox)) {
            check->SetValue(text == "1");
            SendChange(control, wxEVT_CHECKBOX, check->GetValue());
            return;
        }
        if (auto* radio = wxDynamicCast(control, wxRadioButton)) {
            radio->SetValue(true);
            SendChange(control, wxEVT_RADIOBUTTON, 1);
            return;
        }
        // A radio box's buttons are chosen as a list's entries are.
        if (auto* items = dynamic_cast<wxItemContainerImmutable*>(control)) {
            // A number is an item index; any other text names the entry.
            const bool index = !text.empty() && text.size() < 6 && text.find_first_not_of("0123456789") == std::string::npos;
            int row = index ? (std::stoi(text) < static_cast<int>(items->GetCount()) ? std::stoi(text) : wxNOT_FOUND)
                            : items->FindString(wxString::FromUTF8(text), true);
            if (row != wxNOT_FOUND) {
                items->SetSelection(row);
                const wxEventType type = wxDynamicCast(control, wxListBox)    ? wxEVT_LISTBOX
                                         : wxDynamicCast(control, wxComboBox) ? wxEVT_COMBOBOX
                                         : wxDynamicCast(control, wxRadioBox) ? wxEVT_RADIOBOX
                                                                              : wxEVT_CHOICE;
                SendChange(control, type, row, items->GetString(row));
                return;
            }
            if (auto* combo = wxDynamicCast(control, wxComboBox)) {
                combo->SetValue(wxString::FromUTF8(text));
                return;
            }
            Fail(step, "no entry of that text");
            return;
        }
        Fail(step, "no control of that id in an open dialog");
    }

    void PressButton(const std::string& step, const std::string& which) {
        wxDialog* dialog = OpenModalDialog();
        if (!dialog) {
            Fail(step, "no dialog is open");
            return;
        }
        const int id = which == "ok" ? wxID_OK : which == "cancel" ? wxID_CANCEL : std::stoi(which);
        // The program's own painted buttons are controls that send the button event too.
        auto* button = wxDynamicCast(dialog->FindWindow(id), wxControl);
        if (!button) {
            Fail(step, "the dialog has no such button");
            return;
        }
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }

    // Real key presses through the X server: "Ctrl+S", "Ctrl+Shift+W",
    // "F1", "Down", "Enter", "Esc"; several chords separated by blanks. The
    // pointer rests on the frame first, so a display without a window
    // manager gives the frame the keys.
    void PressKeys(const std::string& step, const std::string& rest) {
        // Keys go where the X focus is: the frame (its active view), unless
        // a dialog or a popup menu just opened by a right click has them.
        if (!m_popupOpen && !OpenModalDialog()) {
            m_frame->Raise();
            if (CProjectView* view = m_frame->ActiveView()) view->Window()->SetFocus();
            wxTheApp->Yield(true);
        }
        if (rest.find("Enter") != std::string::npos || rest.find("Esc") != std::string::npos) m_popupOpen = false;
        SendChords(step, rest);
    }

    // The chords as real key presses, wherever the keyboard focus is.
    void SendChords(const std::string& step, const std::string& rest) {
        m_menuEvents.given.clear();
        wxUIActionSimulator input;
        std::istringstream chords(rest);
        for (std::string chord; chords >> chord;) {
            int modifiers = wxMOD_NONE;
            std::string key = chord;
            for (size_t plus; (plus = key.find('+')) != std::string::npos && plus + 1 < key.size();) {
                const std::string name = key.substr(0, plus);
                if (name == "Ctrl") modifiers |= wxMOD_CONTROL;
                else if (name == "Shift") modifiers |= wxMOD_SHIFT;
                else if (name == "Alt") modifiers |= wxMOD_ALT;
                else return Fail(step, "unknown modifier " + name);
                key = key.substr(plus + 1);
            }
            static const std::map<std::string, int> kNamed = {
                {"Down", WXK_DOWN}, {"Up", WXK_UP}, {"Enter", WXK_RETURN}, {"Esc", WXK_ESCAPE},
                {"Del", WXK_DELETE}, {"Tab", WXK_TAB}, {"F1", WXK_F1}, {"F2", WXK_F2}, {"F6", WXK_F6},
                {"F10", WXK_F10}, {"Ins", WXK_INSERT}, {"Back", WXK_BACK},
                {"Home", WXK_HOME}, {"End", WXK_END}};
            int code = 0;
            if (const auto named = kNamed.find(key); named != kNamed.end()) code = named->second;
            else if (key.size() == 1) code = std::tolower(static_cast<unsigned char>(key[0]));
            else return Fail(step, "unknown key " + key);
            if (!input.Char(code, modifiers)) Fail(step, "the key could not be sent");
        }
    }

    // From here on the status bar asks for its next paint while it paints,
    // and each paint takes `ms` milliseconds: the window of a loaded machine
    // that never stops repainting. The main loop never runs out of work.
    void RepaintWithoutPause(const std::string& step, int ms) {
        wxStatusBar* bar = m_frame->GetStatusBar();
        if (!bar || ms <= 0) return Fail(step, "no status bar, or no time for a paint");
        bar->Bind(wxEVT_PAINT, [bar, ms](wxPaintEvent& event) {
            wxMilliSleep(ms);
            bar->Refresh();
            event.Skip();
        });
        bar->Refresh();
    }

    // From here until release-worker, a worker's calls on the user-interface
    // thread wait (its output lines too): an import or export then lasts as
    // long as the steps between need, as a long one would. The frame's own
    // wake-up, which this one stands for when nothing is held, runs the
    // queue on the event loop.
    void HoldWorker() {
        m_holdingWorker = true;
        m_frame->Events().SetWakeUp([this, frame = m_frame] {
            if (!m_holdingWorker) CallAfterPromptly(*frame, [frame] { frame->Events().ProcessPending(); });
        });
        if (auto* processing = dynamic_cast<CRouteSolveDlg*>(OpenModalDialog())) HoldProcessingMessages(*processing);
    }

    // A processing run's worker waits the same way, at its next message to
    // the processing dialog (open now, or opening while the hold lasts),
    // whose buttons still take clicks: a stop then lands at a known point of
    // the run. The dialog's own wake-up, which this one stands for when
    // nothing is held, handles the messages on the event loop.
    void HoldProcessingMessages(CRouteSolveDlg& dialog) {
        dialog.Messages().SetWakeUp([this, &dialog] {
            if (!m_holdingWorker) CallAfterPromptly(dialog, [&dialog] { dialog.Messages().ProcessPending(); });
        });
    }

    // A real right click on a row of the active list view: its popup menu opens.
    bool ClickRowForPopup(const std::string& step, long row) {
        wxListCtrl* list = ActiveList();
        wxRect rect;
        if (!list || !list->GetItemRect(row, rect)) {
            Fail(step, "no such row in the active list");
            return false;
        }
        const wxPoint at = list->ClientToScreen(wxPoint(rect.x + std::min(rect.width / 2, 60), rect.y + rect.height / 2));
        wxUIActionSimulator input;
        input.MouseMove(at);
        wxTheApp->Yield(true);
        m_popupShown = false;
        input.MouseClick(wxMOUSE_BTN_RIGHT);
        m_popupOpen = true;
        return true;
    }

    // "choose-popup <row> <item> [picture]": the item (from 1) of the active
    // list's popup on the row, counting enabled items only, chosen as a user
    // does: a right click, the arrow keys and Enter. Each key waits until
    // the menu has highlighted the item it moved to, and the choice counts
    // once the menu has sent that item's command. A popup that closes
    // without it (taken away when the frame is activated late, after a
    // dialog closed or a page loaded) is opened again.
    struct PopupChoice {
        enum class Stage { Click, Opening, Moving, Closing } stage = Stage::Click;
        long row = -1;
        int item = 0;
        std::string picture;
        std::string step;
        int attempts = 0;
        std::vector<int> items;  // the enabled items' ids, top down
        size_t eventsBefore = 0;
        std::chrono::steady_clock::time_point deadline;
    };

    void StepPopupChoice() {
        PopupChoice& choice = *m_choice;
        const auto now = std::chrono::steady_clock::now();
        switch (choice.stage) {
            case PopupChoice::Stage::Click:
                m_menuEvents.Forget();
                if (!ClickRowForPopup(choice.step, choice.row)) return m_choice.reset();
                choice.stage = PopupChoice::Stage::Opening;
                choice.deadline = now + std::chrono::seconds(10);
                return;
            case PopupChoice::Stage::Opening:
                if (!m_popupShown || !m_menuEvents.popup) {
                    if (now >= choice.deadline) RetryPopupChoice("no popup menu opened");
                    return;
                }
                choice.items.clear();
                for (const wxMenuItem* entry : m_menuEvents.popup->GetMenuItems())
                    if (!entry->IsSeparator() && entry->IsEnabled()) choice.items.push_back(entry->GetId());
                if (size_t(choice.item) > choice.items.size()) {
                    Fail(choice.step, "the popup menu has fewer enabled items");
                    wxUIActionSimulator().Char(WXK_ESCAPE);
                    m_popupOpen = false;
                    return m_choice.reset();
                }
                SettleDisplay();
                if (!choice.picture.empty() && choice.attempts == 0) Screenshot(choice.step, choice.picture);
                return MovePopupHighlight();
            case PopupChoice::Stage::Moving:
                if (!m_popupShown) return RetryPopupChoice("the popup menu closed before the choice");
                if (m_menuEvents.highlights > choice.eventsBefore || now >= choice.deadline) MovePopupHighlight();
                return;
            case PopupChoice::Stage::Closing:
                if (m_menuEvents.commands > choice.eventsBefore) {
                    if (m_menuEvents.lastCommand != choice.items[size_t(choice.item - 1)])
                        Fail(choice.step, "the popup menu sent another item's command");
                    m_popupOpen = false;
                    m_choice.reset();
                    return;
                }
                if (now < choice.deadline) return;
                if (m_popupShown) wxUIActionSimulator().Char(WXK_ESCAPE);
                return RetryPopupChoice("the popup menu sent no command");
        }
    }

    // One arrow key towards the wanted item, or Enter on it.
    void MovePopupHighlight() {
        PopupChoice& choice = *m_choice;
        const int wanted = choice.item - 1;
        const auto at = std::find(choice.items.begin(), choice.items.end(), m_menuEvents.highlighted);
        const int current = at == choice.items.end() ? -1 : int(at - choice.items.begin());
        wxUIActionSimulator input;
        if (current == wanted) {
            choice.eventsBefore = m_menuEvents.commands;
            choice.stage = PopupChoice::Stage::Closing;
            choice.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            input.Char(WXK_RETURN);
            return;
        }
        choice.eventsBefore = m_menuEvents.highlights;
        choice.stage = PopupChoice::Stage::Moving;
        choice.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        input.Char(current < wanted ? WXK_DOWN : WXK_UP);
    }

    void RetryPopupChoice(const std::string& why) {
        PopupChoice& choice = *m_choice;
        if (++choice.attempts >= 5) {
            m_popupOpen = false;
            Fail(choice.step, why);
            m_choice.reset();
            return;
        }
        choice.stage = PopupChoice::Stage::Click;
        m_pauseUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    }

    // A processing dialog that opens while a hold lasts is held before its
    // first worker starts (its opening starts the run).
    class CDialogOpenings final : public wxEventFilter {
    public:
        explicit CDialogOpenings(CScriptRunner& runner) : m_runner(runner) {}
        int FilterEvent(wxEvent& event) override {
            if (event.GetEventType() == wxEVT_INIT_DIALOG && m_runner.m_holdingWorker)
                if (auto* processing = dynamic_cast<CRouteSolveDlg*>(event.GetEventObject()))
                    m_runner.HoldProcessingMessages(*processing);
            return Event_Skip;
        }

    private:
        CScriptRunner& m_runner;
    };

    // What the menus tell: the popup opened, the item highlighted, the
    // commands sent.
    class CMenuEvents final : public wxEventFilter {
    public:
        int FilterEvent(wxEvent& event) override {
            const wxEventType type = event.GetEventType();
            if (type == wxEVT_MENU) {
                ++commands;
                lastCommand = event.GetId();
                given.insert(event.GetId());
            } else if (type == wxEVT_MENU_HIGHLIGHT) {
                ++highlights;
                highlighted = event.GetId();
            } else if (type == wxEVT_MENU_OPEN) {
                if (auto& opened = static_cast<wxMenuEvent&>(event); opened.IsPopup()) popup = opened.GetMenu();
            }
            return Event_Skip;
        }
        void Forget() {
            popup = nullptr;
            highlighted = wxID_NONE;
        }
        std::set<int> given;  // the ids of the commands given since the last keys were sent
        size_t commands = 0, highlights = 0;
        int lastCommand = wxID_NONE, highlighted = wxID_NONE;
        wxMenu* popup = nullptr;
    };

    // The window a click into a pane lands in: the map view (when it is the
    // active view), the outlook bar's shown page, the output pane's shown
    // page, the properties pane's grid.
    wxWindow* PaneWindow(const std::string& name) const {
        if (name == "map") {
            CProjectView* view = m_frame->ActiveView();
            return view && view->ViewType() == kViewTypeMap ? view->Window() : nullptr;
        }
        if (name == "outlook") return m_frame->OutlookBar()->Page(m_frame->OutlookBar()->CurrentPage());
        if (name == "output") return m_frame->Output()->Pages()->GetCurrentPage();
        if (name == "properties") return m_frame->PropertiesPane()->GridWindow();
        return nullptr;
    }

    // Where a click into a pane lands clear of what it shows: a quarter in
    // from the left, three quarters down; in the property grid inside the
    // names' column, where a click opens no editor.
    static wxPoint QuietSpot(wxWindow& pane) {
        const wxSize size = pane.GetClientSize();
        if (auto* grid = wxDynamicCast(&pane, wxPropertyGrid))
            return wxPoint(grid->GetSplitterPosition() / 2, size.GetHeight() * 3 / 4);
        return wxPoint(size.GetWidth() / 4, size.GetHeight() * 3 / 4);
    }

    const CStation* StationNamed(const std::string& name) const {
        CVestrelDoc* doc = m_frame->GetActiveProjectDocument();
        for (int i = 0; doc && i < doc->GetStationCount(); ++i)
            if (doc->GetStation(i)->GetName() == name) return doc->GetStation(i);
        return nullptr;
    }

    wxListCtrl* ActiveList() const {
        CProjectView* view = m_frame->ActiveView();
        wxListCtrl* list = nullptr;
        std::vector<wxWindow*> pending;
        if (view) pending.push_back(view->Window());
        while (!list && !pending.empty()) {
            wxWindow* window = pending.back();
            pending.pop_back();
            list = wxDynamicCast(window, wxListCtrl);
            for (wxWindow* child : window->GetChildren()) pending.push_back(child);
        }
        return list;
    }

    // Selects the rows of the active list view (the first one focused), as
    // clicks in the list; every other row is deselected.
    void SelectRows(const std::string& step, const std::string& rest) {
        wxListCtrl* list = ActiveList();
        if (!list) {
            Fail(step, "the active view has no list");
            return;
        }
        for (long row = 0; row < list->GetItemCount(); ++row)
            list->SetItemState(row, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        std::istringstream rows(rest);
        bool first = true;
        for (long row = 0; rows >> row; first = false) {
            if (row < 0 || row >= list->GetItemCount()) {
                Fail(step, "no such row");
                return;
            }
            const long state = wxLIST_STATE_SELECTED | (first ? wxLIST_STATE_FOCUSED : 0);
            list->SetItemState(row, state, state);
        }
    }

    void MakeCurrent(const std::string& step, const std::string& rest) {
        CVestrelDoc* doc = m_frame->GetActiveProjectDocument();
        const auto [type, indexText] = Split(rest);
        const int index = indexText.empty() ? 0 : std::stoi(indexText);
        CMyObject* object = nullptr;
        if (doc) {
            if (type == "obs") object = doc->GetObsFile(index);
            else if (type == "vector") object = doc->GetVector(index);
            else if (type == "baseline") object = doc->GetBaseline(index);
            else if (type == "station") object = doc->GetStation(index);
        }
        if (!object) {
            Fail(step, "no such object");
            return;
        }
        m_frame->OnObjectChanged(doc, object, true, 0);
    }

    // A real mouse click (through the X server's input, as a person's) on a
    // notebook's tab or on the close button the tab shows.
    void ClickTab(const std::string& step, const std::string& which, int index, bool closeButton) {
        wxAuiNotebook* book = which == "outlook"     ? m_frame->OutlookBar()->Tabs()
                              : which == "output"    ? m_frame->Output()->Pages()
                              : which == "documents" ? m_frame->Documents()
                                                     : nullptr;
        if (!book) return Fail(step, "no such notebook (outlook, output, documents)");
        if (index < 0 || size_t(index) >= book->GetPageCount()) return Fail(step, "no such tab");
        // The tab row places its tabs when it paints: a first step may come before.
        SettleDisplay();
        wxWindow* page = book->GetPage(size_t(index));
        wxAuiTabCtrl* tabs = nullptr;
        for (wxWindow* child : book->GetChildren())
            if (auto* row = dynamic_cast<wxAuiTabCtrl*>(child); row && row->GetIdxFromWindow(page) != wxNOT_FOUND)
                tabs = row;
        if (!tabs) return Fail(step, "the tab is in no tab row");
        const wxRect rect = tabs->GetPage(size_t(tabs->GetIdxFromWindow(page))).rect;
        wxPoint point(rect.x + rect.width / 2, rect.y + rect.height / 2);
        if (closeButton) {
            // The close button is drawn inside the tab, at its right end.
            bool found = false;
            for (int x = rect.GetRight(); x > rect.x && !found; --x) {
                wxAuiTabContainerButton* button = nullptr;
                if (tabs->ButtonHitTest(x, point.y, &button) && button && button->id == wxAUI_BUTTON_CLOSE) {
                    point = wxPoint(button->rect.x + button->rect.width / 2, button->rect.y + button->rect.height / 2);
                    found = true;
                }
            }
            if (!found) return Fail(step, "the tab shows no close button");
        }
        wxUIActionSimulator input;
        input.MouseMove(tabs->ClientToScreen(point));
        SettleDisplay();
        input.MouseClick();
        SettleDisplay();
    }

    // A real mouse click on the main toolbar's button of a command. The
    // click is left to the event loop: what it opens (a modal dialog) runs
    // the following steps.
    void ClickTool(const std::string& step, int command) {
        SettleDisplay();
        CMyToolBar* tools = m_frame->ToolBar();
        const wxRect rect = tools->GetToolRect(cmd::WxId(command));
        if (rect.IsEmpty()) return Fail(step, "the toolbar shows no button of that command");
        wxUIActionSimulator input;
        input.MouseMove(tools->ClientToScreen(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2)));
        SettleDisplay();
        input.MouseClick();
        m_pauseUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    }

    // Lets the program take the input and redraw; the ticks that come
    // meanwhile run no step.
    void SettleDisplay() {
        m_picturing = true;
        for (int round = 0; round < 10; ++round) {
            m_frame->Update();
            wxTheApp->Yield(true);
            wxMilliSleep(20);
        }
        m_picturing = false;
    }

    void Screenshot(const std::string& step, const std::string& path) {
        // An open dialog stays on top, so the picture shows it over the frame.
        // (Not over an open popup menu: raised, the frame would cover it.)
        if (wxDialog* dialog = OpenModalDialog())
            dialog->Raise();
        else if (!m_popupOpen)
            m_frame->Raise();
        // The display draws what the steps before changed before it is read;
        // the ticks that come meanwhile run no step, which could close the
        // dialog being pictured.
        SettleDisplay();
        const wxImage picture = vestrel::CaptureScreenArea(m_frame->GetScreenRect());
        // The bitmap saves through the toolkit's own PNG writer; the image
        // would need wx's handlers installed.
        if (!picture.IsOk() || !wxBitmap(picture).SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG))
            Fail(step, "cannot write the picture");
    }

    CMainFrame* m_frame = nullptr;
    bool m_picturing = false;  // a screenshot waits for the display
    bool m_dumping = false;
    std::chrono::steady_clock::time_point m_pauseUntil;
    bool m_popupOpen = false;  // a right click opened a popup menu that has the keys
    bool m_popupShown = false;  // the toolkit says a popup menu is open
    std::optional<PopupChoice> m_choice;
    bool m_choosing = false;
    CMenuEvents m_menuEvents;
    CDialogOpenings m_dialogOpenings{*this};
    // A step of the real mouse or keyboard waits for the program to take
    // its input; the ticks that come meanwhile run no step on the window
    // it acts on (the innermost dialog then, or none).
    bool m_handActing = false;
    const wxDialog* m_handDialog = nullptr;
    TestHookOptions m_options;
    std::vector<std::unique_ptr<wxTimer>> m_timers;  // kept until the program ends
    std::deque<std::string> m_steps;
    std::deque<std::string> m_answers;
    std::deque<std::vector<std::string>> m_files;
    // From the step real-dialogs on, the toolkit's file choosers and the
    // program's message boxes show, each box still recorded.
    bool m_realDialogs = false;
    platform::MessageBoxHandler m_shownBox;
    std::vector<ShownMessage> m_messages;
    std::vector<std::pair<std::string, std::string>> m_fileDialogs;
    std::vector<std::string> m_errors;
    int m_depth = 0;
    bool m_waitingIdle = false;
    size_t m_waitingMessages = 0;
    std::chrono::steady_clock::time_point m_messagesDeadline;
    std::atomic<bool> m_holdingWorker = false;  // read by the worker's wake-up
    bool m_waitingReport = false;
    bool m_waitingDialog = false;
    bool m_waitingChooser = false;  // for the toolkit's file chooser
    bool m_waitingRestore = false;
    bool m_seenMaximized = false;
    std::chrono::steady_clock::time_point m_restoreDeadline;
    std::chrono::steady_clock::time_point m_dialogDeadline;
    std::chrono::steady_clock::time_point m_reportDeadline;
    struct ControlWait {
        int id = 0;
        std::string text;
        std::string step;
    } m_waitControl;
    std::chrono::steady_clock::time_point m_waitControlUntil;
    struct CommandWait {
        int id = 0;  // the toolkit's id of the command
        std::string step;
    } m_waitCommand;
    std::chrono::steady_clock::time_point m_waitCommandUntil;
    const wxDialog* m_waitingClose = nullptr;
    std::chrono::steady_clock::time_point m_closeDeadline;
    bool m_quit = false;
    bool m_finished = false;
    std::chrono::steady_clock::time_point m_idleNotBefore;
};

CScriptRunner* g_runner = nullptr;

}  // namespace

TestHookOptions TakeTestHookOptions(std::vector<std::string>& args) {
    TestHookOptions options;
    std::vector<std::string> kept;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--test-script" && i + 1 < args.size()) {
            options.script = args[++i];
        } else if (args[i] == "--dump-state" && i + 1 < args.size()) {
            options.dump = args[++i];
        } else {
            kept.push_back(args[i]);
        }
    }
    args = kept;
    if (options.script.empty())
        if (const char* script = std::getenv("VESTREL_TEST_SCRIPT")) options.script = script;
    if (options.dump.empty())
        if (const char* dump = std::getenv("VESTREL_DUMP_STATE")) options.dump = dump;
    return options;
}

bool TestHookFailed() { return g_failed; }

void InstallTestHook(const TestHookOptions& options) {
    // Lives as long as the program.
    if (!g_runner) g_runner = new CScriptRunner(options);
}

void StartTestHook(CMainFrame& frame) {
    if (g_runner) g_runner->Attach(frame);
}

std::string DumpFrameState(CMainFrame& frame) {
    frame.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    std::ostringstream out;
    out << "{\n\"title\": " << Q(frame.GetTitle());

    std::vector<std::string> menus;
    if (wxMenuBar* bar = frame.GetMenuBar())
        for (size_t i = 0; i < bar->GetMenuCount(); ++i) menus.push_back(Q(bar->GetMenuLabel(i)));
    out << ",\n\"menus\": " << List(menus, [](const std::string& m) { return m; });
    out << ",\n\"enabled\": "
        << List(frame.AvailableCommands(), [](int id) { return std::to_string(id); });
    // Every item of the shown menus as the user sees it: greyed or not.
    std::vector<std::string> items;
    if (wxMenuBar* bar = frame.GetMenuBar()) {
        std::vector<wxMenu*> pending;
        for (size_t i = 0; i < bar->GetMenuCount(); ++i) pending.push_back(bar->GetMenu(i));
        while (!pending.empty()) {
            wxMenu* menu = pending.front();
            pending.erase(pending.begin());
            menu->UpdateUI(&frame);
            for (wxMenuItem* item : menu->GetMenuItems()) {
                if (item->IsSubMenu()) {
                    pending.push_back(item->GetSubMenu());
                } else if (!item->IsSeparator()) {
                    items.push_back("{\"id\": " + std::to_string(cmd::CommandOf(item->GetId())) + ", \"label\": " +
                                    Q(item->GetItemLabel()) + ", \"enabled\": " + (item->IsEnabled() ? "true" : "false") +
                                    "}");
                }
            }
        }
    }
    out << ",\n\"menuItems\": " << List(items, [](const std::string& e) { return e; });
    const wxSize frameSize = frame.GetSize();
    out << ",\n\"frame\": {\"maximized\": " << (frame.IsMaximized() ? "true" : "false")
        << ", \"width\": " << frameSize.x << ", \"height\": " << frameSize.y << "}";
    out << ",\n\"status\": " << (frame.GetStatusBar() ? Q(frame.GetStatusBar()->GetStatusText(0)) : "\"\"");

    if (CVestrelDoc* doc = frame.GetActiveProjectDocument()) {
        out << ",\n\"project\": {\"path\": " << Quote(frame.Session().Path())
            << ", \"name\": " << Quote(doc->GetProjectName())
            << ", \"modified\": " << (doc->IsModified() ? "true" : "false")
            << ", \"log\": " << Quote(doc->GetLogPath()) << ", \"obsFiles\": " << doc->GetObsFileCount()
            << ", \"vectors\": " << doc->GetVectorCount() << ", \"baselines\": " << doc->GetBaselineCount()
            << ", \"stations\": " << doc->GetStationCount();
        // Stations with their position and its grid coordinates under the
        // project's coordinate system; vectors with their solution.
        std::vector<std::string> stations;
        for (int i = 0; i < doc->GetStationCount(); ++i) {
            const CStation* station = doc->GetStation(i);
            const BLH position = station->GetPosition();
            NEH grid;
            grid.GeodeticToGrid(position.B, position.L, position.H);
            char numbers[200];
            std::snprintf(numbers, sizeof numbers,
                          ", \"B\": %.9f, \"L\": %.9f, \"H\": %.4f, \"N\": %.4f, \"E\": %.4f",
                          position.B * 180 / M_PI, position.L * 180 / M_PI, position.H, grid.N, grid.E);
            stations.push_back("{\"name\": " + Quote(station->GetName()) + numbers + "}");
        }
        out << ", \"stationList\": " << List(stations, [](const std::string& e) { return e; });
        std::vector<std::string> vectors;
        for (int i = 0; i < doc->GetVectorCount(); ++i) {
            const CVector* vector = doc->GetVector(i);
            int type = -1;
            VectorSolution solution;
            std::string entry = "{\"name\": " + Quote(vector->GetName());
            if (vector->GetResultRowEx(type, solution)) {
                char numbers[240];
                std::snprintf(numbers, sizeof numbers,
                              ", \"length\": %.4f, \"rms\": %.4f, \"dX\": %.4f, \"dY\": %.4f, \"dZ\": %.4f",
                              solution.length, solution.rms, solution.dX, solution.dY, solution.dZ);
                entry += ", \"solution\": " + Quote(VectorSolutionTypeName(solution.type)) + numbers;
            }
            vectors.push_back(entry + "}");
        }
        out << ", \"vectorList\": " << List(vectors, [](const std::string& e) { return e; }) << "}";
    } else {
        out << ",\n\"project\": null";
    }

    std::vector<std::string> output;
    wxListCtrl* list = frame.Output()->MessageList();
    for (long row = 0; row < list->GetItemCount(); ++row)
        output.push_back("{\"text\": " + Q(list->GetItemText(row, 1)) +
                         ", \"kind\": " + std::to_string(frame.Output()->RowKind(int(row))) + "}");
    out << ",\n\"output\": " << List(output, [](const std::string& o) { return o; });

    out << ",\n\"outputPage\": " << frame.Output()->Pages()->GetSelection();
    out << ",\n\"satellites\": "
        << List(frame.Output()->SatellitePage()->RowTexts(), [](const std::string& row) { return Quote(row); });
    out << ",\n\"satelliteChart\": " << mousesteps::ChartState(*frame.Output()->SatellitePage());
    std::vector<std::string> shownSystems;
    for (const syssel::Switch& s : syssel::Switches())
        shownSystems.push_back(frame.Output()->CaptionButton(s.hit)->IsShownFlag() ? "true" : "false");
    out << ",\n\"systemButtons\": " << List(shownSystems, [](const std::string& s) { return s; });
    out << ",\n\"curves\": " << frame.Output()->QualityPage()->CurveList()->GetCount();
    out << ",\n\"properties\": "
        << List(frame.PropertiesPane()->Grid().Rows(), [](const CWxPropertyGrid::Row& row) {
               return "{\"group\": " + Quote(row.group) + ", \"name\": " + Quote(row.name) +
                      ", \"value\": " + Quote(row.value) + "}";
           });

    std::vector<std::string> pages;
    for (int page = 0; page < COutlookBar::kPageCount; ++page) {
        CLeftList* left = frame.OutlookBar()->Page(page);
        std::vector<std::string> items;
        for (long item = 0; item < left->GetItemCount(); ++item)
            items.push_back("{\"text\": " + Q(left->GetItemText(item)) +
                            ", \"code\": " + std::to_string(left->ItemCode(item)) + "}");
        pages.push_back(List(items, [](const std::string& i) { return i; }));
    }
    out << ",\n\"outlook\": {\"page\": " << frame.OutlookBar()->CurrentPage()
        << ", \"pages\": " << List(pages, [](const std::string& p) { return p; }) << "}";

    out << ",\n\"focus\": " << FocusState(frame);

    const CProjectView* active = frame.ActiveView();
    std::vector<std::string> views;
    for (CProjectView* view : frame.Views()) {
        const ViewState state = view->DumpState();
        const int page = frame.Documents()->GetPageIndex(view->Window());
        std::string text = "{\"type\": " + std::to_string(view->ViewType()) +
                           ", \"title\": " + (page >= 0 ? Q(frame.Documents()->GetPageText(size_t(page))) : "\"\"") +
                           ", \"active\": " + (view == active ? "true" : "false");
        text += ", \"columns\": " + List(state.columns, [](const std::string& c) { return Quote(c); });
        text += ", \"rows\": " + List(state.rows, [](const std::vector<std::string>& row) {
                    return List(row, [](const std::string& c) { return Quote(c); });
                });
        text += ", \"text\": " + Quote(state.text) + "}";
        views.push_back(text);
    }
    out << ",\n\"views\": " << List(views, [](const std::string& v) { return v; });

    std::vector<std::string> dialogs;
    std::vector<wxWindow*> shownWindows;
    for (wxWindow* window : wxTopLevelWindows)
        if (window != &frame && window->IsShown()) shownWindows.push_back(window);
    // The toolkit's own choosers (Save As) run modal without saying they
    // are shown.
    if (wxDialog* innermost = InnermostModalDialog();
        innermost && std::find(shownWindows.begin(), shownWindows.end(), innermost) == shownWindows.end())
        shownWindows.push_back(innermost);
    for (wxWindow* window : shownWindows) {
        std::string entry = "{\"title\": " + Q(window->GetLabel()) +
                            ", \"class\": " + Q(window->GetClassInfo()->GetClassName());
        if (auto* dialog = wxDynamicCast(window, wxDialog)) entry += std::string(", \"modal\": ") + (dialog->IsModal() ? "true" : "false");
        entry += ", \"controls\": " + List(DialogControls(window), [](const std::string& c) { return c; });
        dialogs.push_back(entry + "}");
    }
    out << ",\n\"dialogs\": " << List(dialogs, [](const std::string& d) { return d; });

    std::vector<std::string> messages, errors;
    if (g_runner) {
        for (const ShownMessage& message : g_runner->Messages())
            messages.push_back("{\"text\": " + Quote(message.text) + ", \"kind\": " + std::to_string(message.kind) + "}");
        for (const std::string& error : g_runner->Errors()) errors.push_back(Quote(error));
    }
    out << ",\n\"messages\": " << List(messages, [](const std::string& m) { return m; });
    std::vector<std::string> fileDialogs;
    if (g_runner)
        for (const auto& [title, wildcard] : g_runner->FileDialogs())
            fileDialogs.push_back("{\"title\": " + Quote(title) + ", \"wildcard\": " + Quote(wildcard) + "}");
    out << ",\n\"fileDialogs\": " << List(fileDialogs, [](const std::string& f) { return f; });

    // The toolkit's own button texts, as its dialogs show them.
    std::vector<std::string> stock;
    for (int id : {wxID_OK, wxID_CANCEL, wxID_YES, wxID_NO})
        stock.push_back(Q(wxGetStockLabel(id, wxSTOCK_NOFLAGS)));
    out << ",\n\"stockLabels\": " << List(stock, [](const std::string& s) { return s; });

    std::vector<std::string> recent;
    for (size_t i = 0; i < frame.RecentFiles().GetCount(); ++i) recent.push_back(Q(frame.RecentFiles().GetHistoryFile(i)));
    out << ",\n\"recent\": " << List(recent, [](const std::string& r) { return r; });
    out << ",\n\"errors\": " << List(errors, [](const std::string& e) { return e; });
    out << "\n}\n";
    return out.str();
}
