#include "shell/frame/OutputWnd.h"

#include "controls/testing/WxTestEnvironment.h"
#include "platform/testing/RecordingCanvas.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/listctrl.h>

#include <cstdlib>
#include <string>

namespace {

class OutputWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "output", wxDefaultPosition, wxSize(800, 300));
        m_output = new COutputWnd(m_frame);
        m_frame->Show();
        wxtest::PumpEvents();
    }
    void TearDown() override { m_frame->Destroy(); }

    std::string Text(int row, int column) const {
        return m_output->MessageList()->GetItemText(row, column).utf8_string();
    }

    wxFrame* m_frame = nullptr;
    COutputWnd* m_output = nullptr;
};

TEST_F(OutputWndTest, LinesAreNumberedTimeStampedAndColouredByKind) {
    setenv("TZ", "UTC", 1);
    tzset();
    const std::time_t when = 1765708200;  // 2025-12-14 10:30:00 UTC
    m_output->AddMessage("读取观测文件", 0, when);
    m_output->AddMessage("warning", 1, when);
    m_output->AddMessage("error", 2, when);
    m_output->AddMessage("odd kind", 9, when);
    wxListCtrl* list = m_output->MessageList();
    ASSERT_EQ(list->GetItemCount(), 4);
    EXPECT_EQ(Text(0, 0), "1");
    EXPECT_EQ(Text(0, 1), "读取观测文件");
    EXPECT_EQ(Text(0, 2), "2025-12-14  10:30:00");
    const platform::COLORREF expected[] = {platform::RGB(0, 128, 64), platform::RGB(255, 128, 64),
                                           platform::RGB(255, 0, 128), platform::RGB(0, 128, 64)};
    const int kinds[] = {0, 1, 2, 0};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(m_output->RowKind(row), kinds[row]) << row;
        // Every cell of the line is drawn in its kind's colour.
        for (int column = 0; column < 3; ++column) {
            vtest::RecordingCanvas canvas;
            m_output->MessageList()->DrawCellText(canvas, row, column, {0, 0, 200, 35}, false, false);
            const auto texts = canvas.OpsOf(vtest::CanvasOp::Kind::DrawText);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].state.textColor, expected[row]) << row << " " << column;
            EXPECT_EQ(texts[0].text, Text(row, column));
        }
    }
}

// The 300th line is numbered 300; the 301st starts the list afresh at 1.
TEST_F(OutputWndTest, ListHoldsThreeHundredLinesThenStartsAfresh) {
    for (int i = 1; i <= COutputWnd::kMaxRows; ++i) m_output->AddMessage("line", i == 1 ? 2 : 0);
    ASSERT_EQ(m_output->MessageList()->GetItemCount(), 300);
    EXPECT_EQ(Text(299, 0), "300");
    m_output->AddMessage("line 301", 0);
    ASSERT_EQ(m_output->MessageList()->GetItemCount(), 1);
    EXPECT_EQ(Text(0, 0), "1");
    EXPECT_EQ(Text(0, 1), "line 301");
    EXPECT_EQ(m_output->RowKind(0), 0);  // the old first row's kind is gone
}

// A pane narrower than the number and time columns must not hand the list
// a negative width.
TEST_F(OutputWndTest, NarrowPaneGivesTheTextColumnNoWidth) {
    m_frame->SetClientSize(150, 200);
    wxtest::PumpEvents();
    m_output->AddMessage("narrow", 0);
    EXPECT_EQ(m_output->MessageList()->GetColumnWidth(1), 0);
    EXPECT_EQ(m_output->MessageList()->GetColumnWidth(0), 35);
}

}  // namespace
