// The left pane's task lists: CTreePara is the list of entries (caption,
// icon, task code) a page builds, CLeftList the icon list that shows one
// centred column of them and hands the task code of a double-clicked item
// to its owner.
#pragma once

#include <wx/listctrl.h>

#include <functional>
#include <string>
#include <vector>

class CTreePara {
public:
    struct SPara {
        int image = 0;
        std::string caption;
        int code = 0;
    };

    void Add(const std::string& caption, int image, int code) { m_entries.push_back({image, caption, code}); }
    // Iteration: false when the list is empty or the last entry was passed.
    bool GetFirst(std::string& caption, int& image, int& code);
    bool GetNext(std::string& caption, int& image, int& code);
    const std::vector<SPara>& Entries() const { return m_entries; }

private:
    bool Current(std::string& caption, int& image, int& code) const;

    size_t m_cursor = 0;
    std::vector<SPara> m_entries;
};

class CLeftList : public wxListCtrl {
public:
    using OpenItemHandler = std::function<void(int code)>;

    CLeftList(wxWindow* parent, wxWindowID id, OpenItemHandler openItem);

    // Replaces the items by the entries, in order, each keeping its code.
    void Fill(CTreePara& para);
    // Runs the task of a code through the owner's handler.
    void OpenItem(int code);
    int ItemCode(long item) const { return int(GetItemData(item)); }

private:
    void OnActivated(wxListEvent& event);

    OpenItemHandler m_openItem;
    wxImageList m_images;
};
