#include "platform/MessageTarget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::kWmUser;
using platform::Message;

constexpr uint32_t kMsgOutput = kWmUser + 110;
constexpr uint32_t kMsgNotify = kWmUser + 100;

TEST(DirectMessageTarget, HandlesOnTheCallingThreadOneAtATime) {
    std::atomic<int> inside{0}, overlaps{0}, posts{0};
    platform::DirectMessageTarget target([&](const Message& m) -> intptr_t {
        if (++inside > 1)
            ++overlaps;
        if (m.code == kMsgNotify)
            ++posts;
        const intptr_t result = m.lParam * 2;
        --inside;
        return result;
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                EXPECT_EQ(target.Send(kMsgOutput, 85, t * 1000 + i), 2 * (t * 1000 + i));
                EXPECT_TRUE(target.Post(kMsgNotify, 0, i));
            }
        });
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(posts, 2000);
}

TEST(DirectMessageTarget, AHandlerMaySendToItsOwnTarget) {
    platform::DirectMessageTarget* self = nullptr;
    platform::DirectMessageTarget target([&](const Message& m) -> intptr_t {
        return m.wParam == 0 ? 1 : 1 + self->Send(m.code, m.wParam - 1);
    });
    self = &target;
    EXPECT_EQ(target.Send(kMsgNotify, 3), 4);
}

// The worker's Send blocks until the owner handles it, and returns what the
// handler returned; the record it points to is read by the owner meanwhile.
TEST(QueuedMessageTarget, SendFromAWorkerWaitsForTheOwnerAndReturnsItsResult) {
    struct Output { int kind; std::string text; };
    std::vector<std::string> shown;
    std::thread::id handledOn;
    platform::QueuedMessageTarget target([&](const Message& m) -> intptr_t {
        handledOn = std::this_thread::get_id();
        const auto* record = reinterpret_cast<const Output*>(m.lParam);
        shown.push_back(record->text);
        return static_cast<intptr_t>(m.wParam) + record->kind;
    });
    std::promise<void> queued;
    target.SetWakeUp([&] { queued.set_value(); });

    std::atomic<bool> returned{false};
    intptr_t result = -1;
    std::thread worker([&] {
        const Output record{2, "基线解算失败"};
        result = target.Send(kMsgOutput, 85, reinterpret_cast<intptr_t>(&record));
        returned = true;
    });
    queued.get_future().wait();
    EXPECT_FALSE(returned) << "Send returned before the message was handled";
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(target.ProcessPending(), 1u);
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(result, 87);
    EXPECT_EQ(shown, std::vector<std::string>{"基线解算失败"});
    EXPECT_EQ(handledOn, std::this_thread::get_id());
}

TEST(QueuedMessageTarget, PostsAndSendsArriveInTheOrderEachThreadMadeThem) {
    std::vector<std::pair<uintptr_t, intptr_t>> seen;  // (thread, sequence)
    std::atomic<int> finished{0};
    platform::QueuedMessageTarget target([&](const Message& m) -> intptr_t {
        if (m.code == kMsgNotify + 1) {
            ++finished;
            return 0;
        }
        seen.emplace_back(m.wParam, m.lParam);
        return m.lParam;
    });
    constexpr int kThreads = 3, kEach = 300;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                if (i % 50 == 49)
                    EXPECT_EQ(target.Send(kMsgNotify, t, i), i);
                else
                    EXPECT_TRUE(target.Post(kMsgNotify, t, i));
            }
            target.Post(kMsgNotify + 1);
        });
    // The owner's modal wait: keep handling until every worker has said done.
    while (finished < kThreads)
        target.WaitAndProcess(20ms);
    for (std::thread& w : workers)
        w.join();

    ASSERT_EQ(seen.size(), size_t(kThreads * kEach));
    std::vector<intptr_t> next(kThreads, 0);
    for (const auto& [thread, sequence] : seen)
        EXPECT_EQ(sequence, next[thread]++) << "thread " << thread;
}

TEST(QueuedMessageTarget, SendOnTheOwningThreadRunsAtOnce) {
    std::vector<intptr_t> seen;
    platform::QueuedMessageTarget target([&](const Message& m) -> intptr_t {
        seen.push_back(m.lParam);
        return m.lParam + 1;
    });
    EXPECT_TRUE(target.Post(kMsgNotify, 0, 1));
    EXPECT_EQ(target.Send(kMsgNotify, 0, 2), 3);
    EXPECT_EQ(seen, std::vector<intptr_t>{2});  // the post waits for the owner's loop
    EXPECT_EQ(target.ProcessPending(), 1u);
    EXPECT_EQ(seen, (std::vector<intptr_t>{2, 1}));
}

TEST(QueuedMessageTarget, CloseReleasesAWaitingSenderAndRefusesMore) {
    int handled = 0;
    platform::QueuedMessageTarget target([&](const Message&) -> intptr_t { return ++handled + 100; });
    std::promise<void> queued;
    std::atomic<bool> once{false};
    target.SetWakeUp([&] {
        if (!once.exchange(true))
            queued.set_value();
    });
    intptr_t result = -1;
    std::thread worker([&] { result = target.Send(kMsgNotify); });
    queued.get_future().wait();
    target.Close();
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(target.Post(kMsgNotify));
    EXPECT_EQ(target.Send(kMsgNotify), 0);
    std::thread([&] { EXPECT_EQ(target.Send(kMsgNotify), 0); }).join();
    EXPECT_EQ(target.ProcessPending(), 0u);
    EXPECT_EQ(handled, 0);
}

TEST(QueuedMessageTarget, AThrowingHandlerStillReleasesTheSender) {
    platform::QueuedMessageTarget target([](const Message&) -> intptr_t {
        throw std::runtime_error("handler failed");
    });
    std::promise<void> queued;
    target.SetWakeUp([&] { queued.set_value(); });
    intptr_t result = -1;
    std::thread worker([&] { result = target.Send(kMsgNotify); });
    queued.get_future().wait();
    EXPECT_THROW(target.ProcessPending(), std::runtime_error);
    worker.join();
    EXPECT_EQ(result, 0);
}

}  // namespace
