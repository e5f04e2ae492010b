#include "core/MessageBox.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/MessageBoxHandler.h"

namespace {

using platform::MessageBoxRequest;

// Records every request and answers with a fixed button.
class RecordingHandler {
public:
    explicit RecordingHandler(int answer) {
        platform::SetMessageBoxHandler([this, answer](const MessageBoxRequest& r) {
            seen.push_back(r);
            return answer;
        });
    }
    ~RecordingHandler() { platform::SetMessageBoxHandler({}); }
    std::vector<MessageBoxRequest> seen;
};

TEST(ShowMessageBox, PassesKindAndButtonsAndReturnsOkOnlyWhenAsked) {
    struct Case { int kind; bool ask; int answer; int expected; };
    const Case cases[] = {
        {1, true, platform::kMessageBoxOk, 1},     {2, true, platform::kMessageBoxCancel, 2},
        {0, false, platform::kMessageBoxOk, 2},    {0, false, platform::kMessageBoxCancel, 2},
        {7, true, 0, 2},                            {7, true, 6, 2},
    };
    for (const Case& c : cases) {
        RecordingHandler handler(c.answer);
        EXPECT_EQ(ShowMessageBox("是否保存?", c.kind, c.ask, false), c.expected);
        ASSERT_EQ(handler.seen.size(), 1u);
        EXPECT_EQ(handler.seen[0].kind, c.kind);
        EXPECT_EQ(handler.seen[0].askOkCancel, c.ask);
        EXPECT_EQ(handler.seen[0].text, "是否保存?");
    }
}

TEST(ShowMessageBox, WithoutHandlerTheFocusedButtonAnswers) {
    platform::SetMessageBoxHandler({});
    EXPECT_EQ(ShowMessageBox("继续?", 0, true, false), 1);
    EXPECT_EQ(ShowMessageBox("完成", 0, false, false), 2);
}

TEST(ShowMessageBox, BreaksPathsAfterSeparators) {
    struct Case { const char* text; bool breakPaths; const char* shown; };
    const Case cases[] = {
        // nothing to break
        {"无法打开文件", true, "无法打开文件"},
        {"C:\\a\\b.txt", false, "C:\\a\\b.txt"},
        // ten-character segments: cut after the fourth separator, the file
        // name on a line of its own
        {"aaaaaaaaa\\bbbbbbbbb\\ccccccccc\\ddddddddd\\eeeeeeeee\\file.vrx", true,
         "aaaaaaaaa\\bbbbbbbbb\\ccccccccc\\ddddddddd\\\r\neeeeeeeee\\\r\nfile.vrx"},
        // passing 30 exactly at the last separator leaves an empty line
        {"aaaaaaaaa\\bbbbbbbbb\\ccccccccc\\ddddddddd\\file.vrx", true,
         "aaaaaaaaa\\bbbbbbbbb\\ccccccccc\\ddddddddd\\\r\n\r\nfile.vrx"},
        {"short\\path.vrx", true, "short\\\r\npath.vrx"},
        // this system's own separator breaks the same way
        {"/home/surveyor/projects/2021/site/base0010.21o", true,
         "/home/surveyor/projects/2021/site/\r\n\r\nbase0010.21o"},
        // 30 characters are not yet too long; Chinese counts per character
        {"测量数据测量数据测量数据测量数据测量数据测量数据测量数据测/x/y.txt", true,
         "测量数据测量数据测量数据测量数据测量数据测量数据测量数据测/x/\r\n\r\ny.txt"},
        {"测量数据测量数据测量数据测量数据测量数据测量数据测量数据测量/x/y.txt", true,
         "测量数据测量数据测量数据测量数据测量数据测量数据测量数据测量/\r\nx/\r\ny.txt"},
    };
    for (const Case& c : cases) {
        RecordingHandler handler(platform::kMessageBoxOk);
        ShowMessageBox(c.text, 0, false, c.breakPaths);
        ASSERT_EQ(handler.seen.size(), 1u);
        EXPECT_EQ(handler.seen[0].text, c.shown) << c.text;
    }
}

}  // namespace
