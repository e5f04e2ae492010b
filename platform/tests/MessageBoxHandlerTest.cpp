#include "platform/ui/MessageBoxHandler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::MessageBoxRequest;

TEST(MessageBoxHandler, RecordingHandlerSeesRequestAndPreviousIsReturned) {
    std::vector<MessageBoxRequest> seen;
    auto previous = platform::SetMessageBoxHandler([&](const MessageBoxRequest& r) {
        seen.push_back(r);
        return platform::kMessageBoxOk;
    });
    EXPECT_FALSE(previous);
    EXPECT_EQ(platform::ShowMessageBoxRequest({"保存吗?", 1, true}), platform::kMessageBoxOk);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "保存吗?");
    EXPECT_EQ(seen[0].kind, 1);
    EXPECT_TRUE(platform::SetMessageBoxHandler({}));
}

TEST(MessageBoxHandler, OkCountsOnlyWhenAsked) {
    platform::SetMessageBoxHandler([](const MessageBoxRequest&) { return platform::kMessageBoxOk; });
    EXPECT_EQ(platform::ShowMessageBoxRequest({"done", 0, false}), platform::kMessageBoxCancel);
    platform::SetMessageBoxHandler([](const MessageBoxRequest&) { return 7; });
    EXPECT_EQ(platform::ShowMessageBoxRequest({"sure?", 0, true}), platform::kMessageBoxCancel);
}

TEST(MessageBoxHandler, HeadlessDefaultAnswersTheFocusedButton) {
    platform::SetMessageBoxHandler({});
    EXPECT_EQ(platform::ShowMessageBoxRequest({"question", 0, true}), platform::kMessageBoxOk);
    EXPECT_EQ(platform::ShowMessageBoxRequest({"note", 2, false}), platform::kMessageBoxCancel);
}

}  // namespace
