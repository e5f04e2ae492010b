// The navigation pane at the left of the main window: five pages, one per
// stage of the work, each a column of task icons. A double-clicked task goes
// to the frame by its code; turning to a page shows that stage's view.
#pragma once

#include <wx/panel.h>

#include <functional>

class wxAuiNotebook;
class wxAuiNotebookEvent;
class CLeftList;

class COutlookBar : public wxPanel {
public:
    static constexpr int kPageCount = 5;

    COutlookBar(wxWindow* parent, wxWindowID id, std::function<void(int code)> runTask,
                std::function<void(int page)> pageTurned);

    // The object type of the view a page shows (the map for the project page).
    static int ViewTypeOfPage(int page);

    void FillProjectPage();
    // Rebuilds the observation file, static, kinematic and adjustment pages.
    void RefillPages();
    // Turns to a page as the user's click on its tab does.
    void TurnToPage(int page);
    // Back on the first page without showing its view: a project comes and
    // goes with the map, that page's view, in front.
    void ReturnToFirstPage();
    int CurrentPage() const { return m_page; }

    // The width that shows every page's tab in full.
    int TabsWidth() const;

    CLeftList* Page(int index) const { return m_lists[index]; }
    wxAuiNotebook* Tabs() const { return m_tabs; }

private:
    void OnPageChanged(wxAuiNotebookEvent& event);
    void PageChanged(int page);

    wxAuiNotebook* m_tabs = nullptr;
    CLeftList* m_lists[kPageCount] = {};
    std::function<void(int)> m_pageTurned;
    int m_page = 0;
};
