/*
 * Raises one message box request while a paint guard is alive and another after it is gone: the
 * first must reach the guard's callback and not the box handler, the second must reach the handler
 * again.
 */
#include <gtest/gtest.h>

#include "shell/views/PaintGuard.h"
#include "shell/views/tests/headless/ViewTestSupport.h"

// A message raised while painting waits until painting is over.
TEST(PaintGuard, MessagesRaisedWhilePaintingAreShownAfterwards) {
    viewtest::ScriptedMessageBox box;
    std::vector<platform::MessageBoxRequest> later;
    {
        views::PaintGuard guard([&](std::vector<platform::MessageBoxRequest> held) { later = std::move(held); });
        platform::MessageBoxRequest r;
        r.text = "错误";
        r.askOkCancel = true;
        // The held request cannot wait for an answer, so the caller gets Cancel straight away.
        EXPECT_EQ(platform::ShowMessageBoxRequest(r), platform::kMessageBoxCancel) << "nobody said OK";
        EXPECT_TRUE(box.asked.empty()) << "no box inside painting";
    }
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].text, "错误");
    platform::MessageBoxRequest after;
    after.text = "after";
    platform::ShowMessageBoxRequest(after);
    EXPECT_EQ(box.asked, std::vector<std::string>{"after"}) << "the handler is back";
}
