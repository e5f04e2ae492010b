/*
 * Checks a tabbed settings sheet: its button texts, the absent Apply button, its pages and the
 * answers it returns. Each test adds pages to the sheet's own book control and calls FinishLayout
 * before looking at the sheet or running it.
 */
#include "controls/MySheetNew.h"

#include "controls/testing/WxTestEnvironment.h"

#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/panel.h>

namespace {

TEST(MySheetNew, HasTheProgramsButtonsAndNoApply) {
    CMySheetNew sheet(nullptr, "Settings");
    sheet.AddPage(new wxPanel(sheet.GetBookCtrl()), "One");
    sheet.AddPage(new wxPanel(sheet.GetBookCtrl()), "Two");
    sheet.FinishLayout();
    const std::pair<int, const char*> expected[] = {
        {wxID_OK, "确定"}, {wxID_CANCEL, "取消"}, {wxID_HELP, "帮助"}};
    for (const auto& [id, text] : expected) {
        auto* button = wxDynamicCast(sheet.FindWindow(id), wxButton);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_EQ(button->GetLabel().utf8_string(), text);
    }
    EXPECT_EQ(sheet.FindWindow(wxID_APPLY), nullptr);
    EXPECT_EQ(sheet.GetBookCtrl()->GetPageCount(), 2u);
    EXPECT_EQ(sheet.GetBookCtrl()->GetSelection(), 0);
}

// OK and Cancel end the sheet with their own answers.
TEST(MySheetNew, OkAndCancelEndTheSheet) {
    for (int id : {wxID_OK, wxID_CANCEL}) {
        CMySheetNew sheet(nullptr, "Settings");
        sheet.AddPage(new wxPanel(sheet.GetBookCtrl()), "One");
        sheet.FinishLayout();
        // The click has to be queued first, because ShowModal does not return until the sheet is
        // closed.
        wxtest::WhenModal([&sheet, id] { wxtest::ClickButton(&sheet, id); });
        EXPECT_EQ(sheet.ShowModal(), id);
    }
}

}  // namespace
