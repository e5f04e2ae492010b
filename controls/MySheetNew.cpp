/*
 * Builds a tabbed property sheet: the constructor creates and relabels the buttons, AddPage fills
 * the book, and FinishLayout sizes the result.
 */
#include "controls/MySheetNew.h"

#include <wx/bookctrl.h>
#include <wx/button.h>

CMySheetNew::CMySheetNew(wxWindow* parent, const wxString& caption)
    : wxPropertySheetDialog(parent, wxID_ANY, caption) {
    CreateButtons(wxOK | wxCANCEL | wxHELP);
    const std::pair<int, const char*> labels[] = {
        {wxID_OK, "确定"}, {wxID_CANCEL, "取消"}, {wxID_HELP, "帮助"}};
    for (const auto& [id, text] : labels)
        if (auto* button = wxDynamicCast(FindWindow(id), wxButton))
            button->SetLabel(wxString::FromUTF8(text));
}

void CMySheetNew::AddPage(wxWindow* page, const wxString& title) {
    // The count is read before the page goes in, so it is 0 for the first page alone.
    GetBookCtrl()->AddPage(page, title, GetBookCtrl()->GetPageCount() == 0);
}

void CMySheetNew::FinishLayout() { LayoutDialog(); }
