/*
 * Turns a page's list of entries into icon items and reports the task code of an activated one.
 * Fill walks a CTreePara with its built-in cursor and stores each code as the item's data.
 * OnActivated reads that code back and passes it through OpenItem to the owner's handler. An
 * entry's image number is an index into m_images, so the order of kIcons matters.
 */
#include "controls/LeftList.h"

#include <wx/artprov.h>

namespace {

constexpr int kIconSize = 48;

// Stand-ins for the task icons, from the desktop's icon theme.
const wxArtID kIcons[] = {
    wxART_NEW,          wxART_FILE_OPEN,   wxART_REPORT_VIEW, wxART_INFORMATION, wxART_PLUS,
    wxART_LIST_VIEW,    wxART_GO_DOWN,     wxART_EXECUTABLE_FILE, wxART_GO_FORWARD, wxART_PRINT,
    wxART_REDO,         wxART_FIND,        wxART_GO_FORWARD,  wxART_HELP_SETTINGS, wxART_TICK_MARK,
    wxART_HELP_BOOK,    wxART_GO_HOME,
};

}  // namespace

// On false the output arguments keep their old values.
bool CTreePara::Current(std::string& caption, int& image, int& code) const {
    if (m_cursor >= m_entries.size()) return false;
    caption = m_entries[m_cursor].caption;
    image = m_entries[m_cursor].image;
    code = m_entries[m_cursor].code;
    return true;
}

bool CTreePara::GetFirst(std::string& caption, int& image, int& code) {
    m_cursor = 0;
    return Current(caption, image, code);
}

bool CTreePara::GetNext(std::string& caption, int& image, int& code) {
    // The cursor stops one past the last entry, so further calls keep returning false. With two
    // entries it goes 0, 1, 2, and 2 ends the walk.
    if (m_cursor < m_entries.size()) ++m_cursor;
    return Current(caption, image, code);
}

CLeftList::CLeftList(wxWindow* parent, wxWindowID id, OpenItemHandler openItem)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxLC_ICON | wxLC_SINGLE_SEL | wxLC_AUTOARRANGE | wxBORDER_NONE),
      m_openItem(std::move(openItem)),
      m_images(kIconSize, kIconSize, true, 0) {
    for (const wxArtID& art : kIcons)
        m_images.Add(wxArtProvider::GetBitmap(art, wxART_OTHER, wxSize(kIconSize, kIconSize)));
    // SetImageList does not take ownership, so the images live in a member of the list.
    SetImageList(&m_images, wxIMAGE_LIST_NORMAL);
    SetTextColour(wxColour(0, 128, 64));
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CLeftList::OnActivated, this);
}

void CLeftList::Fill(CTreePara& para) {
    DeleteAllItems();
    std::string caption;
    int image = 0, code = 0;
    long row = 0;
    for (bool more = para.GetFirst(caption, image, code); more; more = para.GetNext(caption, image, code)) {
        const long item = InsertItem(row++, wxString::FromUTF8(caption), image);
        SetItemData(item, code);
    }
    Arrange();
}

void CLeftList::OpenItem(int code) {
    // An empty handler is allowed; the call then does nothing.
    if (m_openItem) m_openItem(code);
}

void CLeftList::OnActivated(wxListEvent& event) {
    if (event.GetIndex() >= 0) OpenItem(ItemCode(event.GetIndex()));
}
