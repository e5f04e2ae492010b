/*
 * Builds the navigation pane from constant page tables and reports page turns to its owner. Clicks
 * and TurnToPage both end in PageChanged, which compares with m_page and calls m_pageTurned only
 * for a real change; ReturnToFirstPage moves the notebook and m_page together without a call. Task
 * codes bypass this class: each list receives runTask directly.
 */
#include "shell/frame/OutlookBar.h"

#include "controls/LeftList.h"
#include "model/MyObject.h"
#include "shell/frame/ViewRegistry.h"

#include <span>

#include <wx/aui/auibook.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>

namespace {

struct PageItem {
    const char* text;
    int image;
    int code;
};

constexpr PageItem kProjectItems[] = {{"新建项目", 0, 26}, {"打开项目", 1, 27}, {"项目属性", 2, 1}};
constexpr PageItem kObsItems[] = {{"导入数据", 4, 28}, {"星历管理", 5, 20}, {"星历下载", 6, 29}};
// Rows may share an icon but not a code: "解算参数" has image 7 on three pages, with code 4 here, 5 on
// the kinematic page and 37 on the adjustment page.
constexpr PageItem kStaticItems[] = {
    {"解算参数", 7, 4}, {"开始解算", 8, 30}, {"基线报告", 9, 32}, {"闭合环", 10, 33}, {"分析基线", 11, 31}};
constexpr PageItem kKinematicItems[] = {
    {"解算参数", 7, 5}, {"开始解算", 12, 34}, {"报告设置", 13, 35}, {"基线报告", 9, 36}};
constexpr PageItem kAdjustItems[] = {
    {"平差参数", 7, 37}, {"站点约束", 16, 38}, {"进行平差", 14, 39}, {"报告设置", 13, 42}, {"平差报告", 9, 40}};

struct PageDef {
    const char* title;
    int id;
    std::span<const PageItem> items;
};
// The position in this table is the page number that m_lists, the notebook and ViewTypeOfPage all
// use, so reordering rows means changing that switch too.
const PageDef kPages[COutlookBar::kPageCount] = {
    {"工程项目", 308, kProjectItems}, {"观测文件", 307, kObsItems}, {"静态基线", 313, kStaticItems},
    {"动态基线", 312, kKinematicItems}, {"站点平差", 311, kAdjustItems},
};

void FillPage(CLeftList* list, std::span<const PageItem> items) {
    CTreePara para;
    for (const PageItem& item : items) para.Add(item.text, item.image, item.code);
    list->Fill(para);
}

}  // namespace

COutlookBar::COutlookBar(wxWindow* parent, wxWindowID id, std::function<void(int code)> runTask,
                         std::function<void(int page)> pageTurned)
    : wxPanel(parent, id), m_pageTurned(std::move(pageTurned)) {
    SetName(wxString::FromUTF8("Outlook栏"));
    m_tabs = new wxAuiNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_NB_BOTTOM);
    for (int i = 0; i < kPageCount; ++i) {
        m_lists[i] = new CLeftList(m_tabs, kPages[i].id, runTask);
        m_tabs->AddPage(m_lists[i], wxString::FromUTF8(kPages[i].title), i == 0);
    }
    // Bound only after the pages are in, so that adding them cannot reach m_pageTurned.
    m_tabs->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, &COutlookBar::OnPageChanged, this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_tabs, 1, wxEXPAND);
    SetSizer(sizer);
    FillProjectPage();
    RefillPages();
}

int COutlookBar::TabsWidth() const {
    // Each tab: its text (the active one's is bold) with the art's margins
    // on both sides.
    wxClientDC dc(m_tabs);
    dc.SetFont(m_tabs->GetFont().Bold());
    int width = 0;
    // Measuring every text in bold covers whichever tab is active. Five texts of 60 pixels would
    // give 5 * (60 + 20) + 10 = 410.
    for (int i = 0; i < kPageCount; ++i) width += dc.GetTextExtent(m_tabs->GetPageText(size_t(i))).x + 20;
    return width + 10;
}

int COutlookBar::ViewTypeOfPage(int page) {
    switch (page) {
        case 0: return kViewTypeMap;
        case 1: return kObjectTypeObsFile;
        case 2: return kObjectTypeVector;
        case 3: return kObjectTypeBaseline;
        case 4: return kObjectTypeStation;
        default: return 0;
    }
}

void COutlookBar::FillProjectPage() { FillPage(m_lists[0], kPages[0].items); }

void COutlookBar::RefillPages() {
    for (int i = 1; i < kPageCount; ++i) FillPage(m_lists[i], kPages[i].items);
}

void COutlookBar::TurnToPage(int page) {
    if (page < 0 || page >= kPageCount) return;
    m_tabs->SetSelection(size_t(page));  // reports the change like a click
    // If the notebook's event has already recorded the page, this call returns at once, so the
    // callback runs a single time.
    PageChanged(page);
}

void COutlookBar::ReturnToFirstPage() {
    m_tabs->ChangeSelection(0);  // reports nothing
    // Must follow the notebook by hand: were m_page left at 3, a later click on page 3 would look
    // like no change and its view would not be shown.
    m_page = 0;
}

void COutlookBar::OnPageChanged(wxAuiNotebookEvent& event) {
    PageChanged(event.GetSelection());
    event.Skip();
}

void COutlookBar::PageChanged(int page) {
    // The page already shown shows no view again.
    if (page == m_page) return;
    // Stored before the callback, so a callback that turns to this same page again ends at the
    // check above.
    m_page = page;
    if (m_pageTurned) m_pageTurned(page);
}
