#include "platform/MessageTarget.h"

namespace platform {

// The answer slot of one Send from another thread; it lives on the
// sender's stack until the owner (or Close) marks it done.
struct QueuedMessageTarget::Reply {
    intptr_t result = 0;
    bool done = false;
};

intptr_t DirectMessageTarget::Send(uint32_t code, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard lock(m_mutex);
    return m_handler(Message{code, wParam, lParam});
}

bool DirectMessageTarget::Post(uint32_t code, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard lock(m_mutex);
    m_handler(Message{code, wParam, lParam});
    return true;
}

QueuedMessageTarget::QueuedMessageTarget(MessageHandler handler)
    : m_handler(std::move(handler)), m_owner(std::this_thread::get_id()) {}

QueuedMessageTarget::~QueuedMessageTarget() {
    Close();
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_sendersInside == 0; });
}

void QueuedMessageTarget::SetWakeUp(std::function<void()> wakeUp) {
    std::lock_guard lock(m_mutex);
    m_wakeUp = std::move(wakeUp);
}

bool QueuedMessageTarget::Enqueue(const Entry& entry) {
    std::function<void()> wakeUp;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        m_queue.push_back(entry);
        wakeUp = m_wakeUp;
    }
    m_changed.notify_all();
    if (wakeUp)
        wakeUp();
    return true;
}

intptr_t QueuedMessageTarget::Send(uint32_t code, uintptr_t wParam, intptr_t lParam) {
    const Message message{code, wParam, lParam};
    if (std::this_thread::get_id() == m_owner) {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return 0;
        }
        return m_handler(message);
    }

    Reply reply;
    {
        std::lock_guard lock(m_mutex);
        ++m_sendersInside;
    }
    const bool queued = Enqueue(Entry{message, &reply});
    std::unique_lock lock(m_mutex);
    if (queued)
        m_changed.wait(lock, [&] { return reply.done; });
    --m_sendersInside;
    m_changed.notify_all();  // the destructor may be waiting for us
    return reply.result;
}

bool QueuedMessageTarget::Post(uint32_t code, uintptr_t wParam, intptr_t lParam) {
    return Enqueue(Entry{Message{code, wParam, lParam}, nullptr});
}

size_t QueuedMessageTarget::ProcessPending() {
    size_t handled = 0;
    for (;;) {
        Entry entry;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty())
                return handled;
            entry = m_queue.front();
            m_queue.pop_front();
        }
        intptr_t result = 0;
        // Whatever the handler does, a waiting sender is released.
        struct Release {
            QueuedMessageTarget& target;
            Reply* reply;
            intptr_t& result;
            ~Release() {
                if (!reply)
                    return;
                {
                    std::lock_guard lock(target.m_mutex);
                    reply->result = result;
                    reply->done = true;
                }
                target.m_changed.notify_all();
            }
        } release{*this, entry.reply, result};
        result = m_handler(entry.message);
        ++handled;
    }
}

size_t QueuedMessageTarget::WaitAndProcess(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, timeout, [this] { return !m_queue.empty() || m_closed; });
    }
    return ProcessPending();
}

void QueuedMessageTarget::Close() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        for (const Entry& entry : m_queue)
            if (entry.reply)
                entry.reply->done = true;  // result stays 0
        m_queue.clear();
    }
    m_changed.notify_all();
}

}  // namespace platform
