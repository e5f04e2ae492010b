/*
 * Assembles the output pane and keeps its pages in step with the current object and the system
 * switches. AddMessage writes to the list and to m_rowKinds, which the list reads back through
 * RowKind while drawing. ShowObject passes an object on to the quality, network and satellite
 * pages, and the last two remember a parent or object so that stepping through epochs of one
 * baseline stays cheap. A switch press goes through OnPressButtons, which changes the project's
 * configuration obtained through m_links, then updates the buttons, the chart and the other panes.
 */
#include "shell/frame/OutputWnd.h"

#include "controls/TrackerWnd.h"
#include "core/Satellites.h"
#include "document/VestrelDoc.h"
#include "model/MyObject.h"
#include "model/Satellite.h"
#include "model/VestrelConfig.h"
#include "controls/NewListCtrl.h"
#include "shell/frame/NetworkWnd.h"
#include "shell/app/ShellState.h"
#include "shell/frame/OutputList.h"
#include "shell/frame/QualityWnd.h"
#include "shell/frame/SystemSelect.h"
#include "shell/frame/SystemSelectButton.h"

#include <wx/aui/auibook.h>
#include <wx/aui/tabart.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include <algorithm>

namespace {
constexpr int kNumberWidth = 35;
constexpr int kTimeWidth = 200;
// The number and time columns together, 35 + 200; it has to change with either of them.
constexpr int kWidthBesideText = 235;
constexpr int kClearCommand = 57632;
}  // namespace

std::string FormatOutputTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d  %H:%M:%S", &local);
    return text;
}

COutputWnd::COutputWnd(wxWindow* parent, wxWindowID id) : wxPanel(parent, id) {
    m_pages = new wxAuiNotebook(this, 1, wxDefaultPosition, wxDefaultSize,
                                wxAUI_NB_TOP | wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS);
    m_list = new COutputList(m_pages, 2, [this](long row) { return RowKind(static_cast<int>(row)); });
    const wxString header = wxString::FromUTF8("输出");
    m_list->AppendColumn(header, wxLIST_FORMAT_LEFT, kNumberWidth);
    // These widths last only until the first AddMessage, which sets all three columns from the
    // pane's current width.
    m_list->AppendColumn(header, wxLIST_FORMAT_LEFT, 500);
    m_list->AppendColumn(header, wxLIST_FORMAT_LEFT, 100);
    m_list->SetEvenRowColor(*wxWHITE);
    m_list->SetOddRowColor(*wxWHITE);
    m_list->SetColumnLineColor(*wxWHITE);
    m_list->SetHeaderHeight(0);
    m_pages->AddPage(m_list, wxString::FromUTF8("输出"), true);
    // Texts the tracker reports land in the message list as errors (kind 2).
    m_tracker = new CTrackerWnd(m_pages, 3, [this](const std::string& text) { AddMessage(text, 2); });
    // The excluded spans are saved with the project: an edit that did not
    // mark it would be lost without a save question.
    m_tracker->SetChangeHandler([] {
        if (CVestrelDoc* doc = GetActiveProjectDoc()) doc->SetModifiedFlag();
    });
    m_pages->AddPage(m_tracker, wxString::FromUTF8("卫星"));
    m_quality = new CQualityWnd(m_pages, 4);
    m_pages->AddPage(m_quality, wxString::FromUTF8("质量"));
    m_network = new CNetworkWnd(m_pages, 5);
    m_pages->AddPage(m_network, wxString::FromUTF8("网图"));
    m_list->Bind(wxEVT_CONTEXT_MENU, &COutputWnd::OnListContextMenu, this);
    // The pages' tabs in the pane's green and cyan.
    auto* tabs = new wxAuiGenericTabArt;
    tabs->SetColour(wxColour(140, 255, 170));
    tabs->SetActiveColour(wxColour(120, 255, 255));
    // The notebook takes ownership of the art object.
    m_pages->SetArtProvider(tabs);

    // The caption row: the system switches at its right end.
    auto* caption = new wxBoxSizer(wxHORIZONTAL);
    caption->AddStretchSpacer();
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const syssel::Switch& s = syssel::Switches()[i];
        // The switch's hit number doubles as the button's window id, which is why the handler can
        // pass event.GetId() on as the hit. m_buttons keeps the order of syssel::Switches(), and
        // SyncButtons relies on it.
        m_buttons[i] = new CSystemSelectButton(this, s.hit, s.tag);
        caption->Add(m_buttons[i], 0, wxLEFT, 1);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { OnPressButtons(event.GetId()); }, s.hit);
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(caption, 0, wxEXPAND | wxALL, 1);
    sizer->Add(m_pages, 1, wxEXPAND);
    SetSizer(sizer);
}

std::string OutputRowText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // CR LF is taken as one break. "\r\nA\r\nB\n" becomes " A B ", and the trimming below
        // leaves "A B".
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += ' ';
        } else {
            out += c;
        }
    }
    const size_t first = out.find_first_not_of(' ');
    // An empty text, or one of nothing but blanks and breaks, gives an empty row text.
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

void COutputWnd::AddMessage(const std::string& text, int kind, std::time_t now) {
    // A pane narrower than the other two columns leaves the text column
    // empty rather than handing the list a negative width.
    const int textWidth = std::max(0, m_list->GetClientSize().GetWidth() - kWidthBesideText);
    m_list->SetColumnWidth(0, kNumberWidth);
    m_list->SetColumnWidth(1, textWidth);
    m_list->SetColumnWidth(2, kTimeWidth);

    long row = m_list->GetItemCount();
    // With 300 rows present the list is emptied, and the new message becomes row 0, numbered 1.
    if (row >= kMaxRows) {
        DeleteAllRows();
        row = 0;
    }
    const unsigned char stored = kind == 1 || kind == 2 ? static_cast<unsigned char>(kind) : 0;
    // The kind is stored before the row is inserted, so a draw of the new row already finds its
    // colour.
    m_rowKinds.resize(row + 1);
    m_rowKinds[row] = stored;

    m_list->InsertItem(row, wxString::Format("%ld", row + 1));
    m_list->SetItem(row, 1, wxString::FromUTF8(OutputRowText(text)));
    m_list->SetItem(row, 2, FormatOutputTime(now));
    m_list->EnsureVisible(row);
}

void COutputWnd::ShowObject(CMyObject* object, bool force) {
    SyncButtons();
    m_quality->ShowObject(object);
    ShowNetwork(object);
    ShowSatellites(object, force);
}

void COutputWnd::ShowSatellites(CMyObject* object, bool force) {
    if (!object) {
        m_tracker->Reset();
        m_shownObject = nullptr;
        return;
    }
    // An epoch solution of the baseline already shown only moves the
    // cursor: the chart keeps the baseline's rows and check boxes. Forced
    // (a system switched), the baseline's rows are rebuilt under it.
    CMyObject* epoch = nullptr;
    // The null test matters: m_shownObject is null while the chart is empty, and an object without
    // a parent would otherwise match it.
    if (object->GetParent() && object->GetParent() == m_shownObject) {
        if (!force) {
            m_tracker->SetCursorEpoch(object);
            m_tracker->Refresh();
            return;
        }
        epoch = object;
        // From here the baseline is what gets charted; the epoch is kept aside to place the cursor
        // at the end.
        object = m_shownObject;
    }
    m_shownObject = object;
    m_tracker->Reset();
    const CVestrelConfig* config = m_links.config ? m_links.config() : nullptr;
    for (int i = 0; i < object->GetSatelliteCount(); ++i) {
        CSatellite* satellite = object->GetSatellite(i);
        if (!satellite) continue;
        // Only the value 2 leaves a system's satellites out; without a configuration all of them
        // are added.
        if (config && config->IsSystemShown(GetSatSystem(satellite->GetId())) == 2) continue;
        m_tracker->AddSatellite(satellite);
    }
    m_tracker->Fill(object);
    if (epoch) m_tracker->SetCursorEpoch(epoch);
}

void COutputWnd::OnPressButtons(int hit) {
    CVestrelConfig* config = m_links.config ? m_links.config() : nullptr;
    const int system = syssel::SystemOfHit(hit);
    // A hit that belongs to no system, or a press without a project, changes nothing.
    if (!config || !system) return;
    CMyObject* current = m_links.current ? m_links.current() : nullptr;
    syssel::Toggle(*config, system);
    SyncButtons();
    // Forced, because an epoch of the charted baseline would otherwise only move the cursor and
    // leave the rows of the old system selection.
    ShowSatellites(current, true);
    if (m_links.refresh) m_links.refresh(current);
}

CSystemSelectButton* COutputWnd::CaptionButton(int hit) const {
    for (CSystemSelectButton* button : m_buttons)
        if (button->Hit() == hit) return button;
    return nullptr;
}

void COutputWnd::SyncButtons() {
    const CVestrelConfig* config = m_links.config ? m_links.config() : nullptr;
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->SetShownFlag(syssel::IsShown(config, syssel::Switches()[i].system));
}

void COutputWnd::DeleteAllRows() {
    // The list and m_rowKinds are emptied together, since a row number indexes both.
    m_list->DeleteAllRows();
    m_rowKinds.clear();
}

int COutputWnd::RowKind(int row) const {
    // A row without a stored kind is drawn as information instead of reading past the vector.
    return row >= 0 && row < static_cast<int>(m_rowKinds.size()) ? m_rowKinds[row] : 0;
}

void COutputWnd::OnListContextMenu(wxContextMenuEvent&) {
    wxMenu menu;
    menu.Append(kClearCommand, wxString::FromUTF8("&清除"));
    // The call waits for the user's choice, so the menu can live on the stack; dismissing it
    // returns another id and the list stays.
    if (m_list->GetPopupMenuSelectionFromUser(menu) == kClearCommand) DeleteAllRows();
}

void COutputWnd::ShowNetwork(CMyObject* object) {
    // Another epoch of the baseline already sketched changes nothing there.
    CMyObject* parent = object ? object->GetParent() : nullptr;
    if (parent && parent == m_networkParent) return;
    if (parent) m_networkParent = parent;
    // Only a repaint is requested: the network window looks up the current object itself when it
    // paints.
    m_network->Refresh();
}
