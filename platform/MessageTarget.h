// Messages from workers to the windows that show their progress and
// results, in place of SendMessage and PostMessage to a window handle.
// Workers never touch a window: they hold a MessageTarget.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// Message codes keep their numbers: WM_USER + n.
inline constexpr uint32_t kWmUser = 0x0400;

struct Message {
    uint32_t code = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;  // often a pointer to a record the sender keeps alive
};

using MessageHandler = std::function<intptr_t(const Message&)>;

class MessageTarget {
public:
    virtual ~MessageTarget() = default;

    // Delivers the message and returns once it has been handled, with the
    // handler's result; 0 when the target no longer takes messages. The
    // sender may pass pointers to its own records: they are done with when
    // Send returns.
    virtual intptr_t Send(uint32_t code, uintptr_t wParam = 0, intptr_t lParam = 0) = 0;

    // Queues the message behind those sent or posted before it and returns
    // at once; false when the target no longer takes messages.
    virtual bool Post(uint32_t code, uintptr_t wParam = 0, intptr_t lParam = 0) = 0;
};

// The headless target: the handler runs directly on the sending or posting
// thread, one message at a time. A handler may send to its own target.
class DirectMessageTarget final : public MessageTarget {
public:
    explicit DirectMessageTarget(MessageHandler handler) : m_handler(std::move(handler)) {}

    intptr_t Send(uint32_t code, uintptr_t wParam = 0, intptr_t lParam = 0) override;
    bool Post(uint32_t code, uintptr_t wParam = 0, intptr_t lParam = 0) override;

private:
    std::recursive_mutex m_mutex;
    MessageHandler m_handler;
};

// A target whose handler runs on one owning thread, the thread that made
// it (the user-interface thread). Other threads' messages wait in one queue
// until the owner processes them, in the order they came; their Send blocks
// until then. A Send on the owning thread runs the handler at once, as
// sending to a window of one's own thread does.
//
// The owner drains the queue with ProcessPending or WaitAndProcess. A GUI
// installs a wake-up that schedules ProcessPending on its event loop. An
// owner that waits for a worker must keep draining meanwhile, or a worker's
// Send waits for ever.
class QueuedMessageTarget final : public MessageTarget {
public:
    explicit QueuedMessageTarget(MessageHandler handler);
    // Closes the target and waits until no sender is left inside Send.
    ~QueuedMessageTarget() override;

    QueuedMessageTarget(const QueuedMessageTarget&) = delete;
    QueuedMessageTarget& operator=(const QueuedMessageTarget&) = delete;

    intptr_t Send(uint32_t code, uintptr_t wParam = 0, intptr_t lParam = 0) override;
    bool Post(uint32_t code, uintptr_t wParam = 0, intptr_t lParam = 0) override;

    // Called, on the queueing thread, each time a message is queued.
    void SetWakeUp(std::function<void()> wakeUp);

    // Owner only: handles every queued message, those queued meanwhile
    // included; returns how many were handled. An exception of the handler
    // reaches the owner; a sender waiting for that message gets 0.
    size_t ProcessPending();

    // Owner only: waits up to the timeout for a message, then handles all
    // that are queued; returns how many were handled.
    size_t WaitAndProcess(std::chrono::milliseconds timeout);

    // Takes no more messages: queued posts are dropped, waiting senders
    // get 0, later Sends answer 0 and Posts false.
    void Close();

private:
    struct Reply;
    struct Entry {
        Message message;
        Reply* reply = nullptr;  // null for a post
    };

    bool Enqueue(const Entry& entry);

    const MessageHandler m_handler;
    const std::thread::id m_owner;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Entry> m_queue;
    std::function<void()> m_wakeUp;
    bool m_closed = false;
    int m_sendersInside = 0;
};

}  // namespace platform
