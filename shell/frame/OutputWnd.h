// The output pane at the bottom of the main window: its first page is the
// message list to which the whole program writes progress, warnings and
// errors, each line numbered, coloured by kind and time-stamped. Its
// caption row carries the four satellite-system switches of the project.
#pragma once

#include "shell/frame/OutputList.h"

#include <wx/panel.h>

#include <array>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

class wxAuiNotebook;

class CMyObject;
class CTrackerWnd;
class CQualityWnd;
class CNetworkWnd;
class CSystemSelectButton;
class CVestrelConfig;

// A message as one row of the list: a row shows one line, and the line
// breaks many messages carry (CR LF, LF) would show as boxes; each break
// becomes one blank, blanks and breaks at either end go.
std::string OutputRowText(const std::string& text);

class COutputWnd : public wxPanel {
public:
    // The list holds at most this many lines; the next one starts it afresh.
    static constexpr int kMaxRows = 300;

    explicit COutputWnd(wxWindow* parent, wxWindowID id = wxID_ANY);

    // Appends one line; kinds other than 1 (warning) and 2 (error) are
    // information. `now` is the time stamped on the line.
    void AddMessage(const std::string& text, int kind, std::time_t now = std::time(nullptr));
    void DeleteAllRows();

    // Shows the object on the satellite and quality pages; null empties them.
    // An epoch of the object already shown keeps the chart as it is.
    void ShowObject(CMyObject* object, bool force = false);

    // What the system switches act on: the active project's display mask
    // (null without a project), the current object, and the frame's refresh
    // of every pane for that object.
    struct Links {
        std::function<CVestrelConfig*()> config;
        std::function<CMyObject*()> current;
        std::function<void(CMyObject*)> refresh;
    };
    void Link(Links links) { m_links = std::move(links); }
    // A click on a caption button: a system button flips its system in the
    // project, rebuilds the satellite page and refreshes the panes.
    void OnPressButtons(int hit);
    CSystemSelectButton* CaptionButton(int hit) const;

    COutputList* MessageList() const { return m_list; }
    CTrackerWnd* SatellitePage() const { return m_tracker; }
    CQualityWnd* QualityPage() const { return m_quality; }
    CNetworkWnd* NetworkPage() const { return m_network; }
    wxAuiNotebook* Pages() const { return m_pages; }
    // The stored kind of a row (0, 1 or 2).
    int RowKind(int row) const;

private:
    void ShowNetwork(CMyObject* object);
    void ShowSatellites(CMyObject* object, bool force);
    // The buttons mirror the active project's mask.
    void SyncButtons();
    void OnListContextMenu(wxContextMenuEvent& event);

    wxAuiNotebook* m_pages = nullptr;
    COutputList* m_list = nullptr;
    CTrackerWnd* m_tracker = nullptr;
    CQualityWnd* m_quality = nullptr;
    CNetworkWnd* m_network = nullptr;
    CMyObject* m_networkParent = nullptr;  // not owned: the parent of the object last sketched
    CMyObject* m_shownObject = nullptr;  // not owned: the object whose satellites the chart shows
    std::array<CSystemSelectButton*, 4> m_buttons{};
    Links m_links;
    std::vector<unsigned char> m_rowKinds;
};

// "%Y-%m-%d  %H:%M:%S" in local time: two blanks between date and time.
std::string FormatOutputTime(std::time_t when);
