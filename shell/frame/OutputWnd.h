// The output pane at the bottom of the main window: its first page is the
// message list to which the whole program writes progress, warnings and
// errors, each line numbered, coloured by kind and time-stamped.
#pragma once

#include <wx/panel.h>

#include <ctime>
#include <string>
#include <vector>

class wxAuiNotebook;
class wxListCtrl;
class CMyObject;
class CTrackerWnd;
class CQualityWnd;
class CNetworkWnd;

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
    // Which satellite systems the satellite page leaves out (1 GPS, 2 BDS,
    // 3 GLONASS, 4 Galileo); the frame keeps it with the project.
    void SetHiddenSystems(unsigned mask) { m_hiddenSystems = mask; }

    wxListCtrl* MessageList() const { return m_list; }
    CTrackerWnd* SatellitePage() const { return m_tracker; }
    CQualityWnd* QualityPage() const { return m_quality; }
    CNetworkWnd* NetworkPage() const { return m_network; }
    wxAuiNotebook* Pages() const { return m_pages; }
    // The stored kind of a row (0, 1 or 2).
    int RowKind(int row) const;

private:
    void ShowNetwork(CMyObject* object);
    void OnListContextMenu(wxContextMenuEvent& event);

    wxAuiNotebook* m_pages = nullptr;
    wxListCtrl* m_list = nullptr;
    CTrackerWnd* m_tracker = nullptr;
    CQualityWnd* m_quality = nullptr;
    CNetworkWnd* m_network = nullptr;
    CMyObject* m_networkParent = nullptr;  // not owned: the parent of the object last sketched
    CMyObject* m_shownParent = nullptr;  // not owned: the parent of the object last shown
    unsigned m_hiddenSystems = 0;
    std::vector<unsigned char> m_rowKinds;
};

// "%Y-%m-%d  %H:%M:%S" in local time: two blanks between date and time.
std::string FormatOutputTime(std::time_t when);
