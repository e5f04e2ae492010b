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

// Messages written with line breaks (the import's failure text, the
// library's reports) show as one readable row: no break reaches the list,
// where it would be drawn as a box.
TEST_F(OutputWndTest, LineBreaksBecomeBlanksInTheRow) {
    const struct {
        const char* text;
        const char* row;
    } cases[] = {
        {"2 个观测文件加载失败,或许因为如下原因:\r\n1. 文件已经加载;\r\n2. 错误/损坏 格式;", "2 个观测文件加载失败,或许因为如下原因: 1. 文件已经加载; 2. 错误/损坏 格式;"},
        {"无法打开项目文件:\n/data/a.vtj", "无法打开项目文件: /data/a.vtj"},
        {"导入数据:\r\n", "导入数据:"},
        {"\r\n", ""},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputRowText(c.text), c.row) << c.text;
        m_output->AddMessage(c.text, 0);
        const std::string shown = Text(m_output->MessageList()->GetItemCount() - 1, 1);
        EXPECT_EQ(shown, c.row);
        EXPECT_EQ(shown.find_first_of("\r\n"), std::string::npos);
    }
}
