/*
 * Carries typed events from any thread to the frame's one handler, through a queue that moves only
 * numbers. Send and Post store the event under a fresh number and queue that number; Dispatch
 * takes the event out again and calls the handler. Senders that still use numbered messages go
 * through LegacyTarget, which translates them first. The mutex guards the waiting events and the
 * counter.
 */
#include "shell/frame/FrameMessages.h"

#include "document/VestrelDoc.h"

namespace {
constexpr uint32_t kEventCode = platform::kWmUser + 900;
}

// Turns each numbered message into its typed event on the sender's thread,
// while the sender's record is still alive.
class CFrameEvents::LegacyTarget final : public platform::MessageTarget {
public:
    explicit LegacyTarget(CFrameEvents& events) : m_events(events) {}

    // A message with no typed event never reaches the queue: it is answered here with 1 for the
    // output code and 0 for any other.
    intptr_t Send(uint32_t code, uintptr_t wParam, intptr_t lParam) override {
        if (auto event = Translate(code, wParam, lParam)) return m_events.Send(std::move(*event));
        return code == frame_msg::kOutput ? 1 : 0;
    }
    bool Post(uint32_t code, uintptr_t wParam, intptr_t lParam) override {
        // A posted record would be read after its sender moved on: only
        // records without an address may be posted.
        if (code == frame_msg::kOutput && wParam == frame_msg::kOutputLine) return false;
        // A message that translates to nothing is reported as posted, although nothing is queued.
        if (auto event = Translate(code, wParam, lParam)) return m_events.Post(std::move(*event));
        return true;
    }

private:
    static std::optional<FrameEvent> Translate(uint32_t code, uintptr_t wParam, intptr_t lParam) {
        if (code == frame_msg::kOutput && wParam == frame_msg::kOutputLine) {
            const auto* line = reinterpret_cast<const NamedValue*>(lParam);
            if (!line) return std::nullopt;
            return OutputLineEvent{line->kind, line->text};
        }
        if (code == frame_msg::kOutput && wParam == frame_msg::kCloseProgressDialog)
            return CloseProgressEvent{};
        // Only 10 is passed on as it is; every other value, such as 0 or 55, becomes 100.
        if (code == frame_msg::kUpdateViews) return UpdateViewsEvent{wParam == 10 ? 10 : 100};
        return std::nullopt;
    }

    CFrameEvents& m_events;
};

CFrameEvents::CFrameEvents(Handler handler)
    : m_handler(std::move(handler)),
      m_queue(std::make_unique<platform::QueuedMessageTarget>(
          [this](const platform::Message& message) { return Dispatch(message); })),
      m_legacy(std::make_unique<LegacyTarget>(*this)) {}

CFrameEvents::~CFrameEvents() { Close(); }

platform::MessageTarget& CFrameEvents::Target() { return *m_legacy; }

uintptr_t CFrameEvents::Store(FrameEvent event) {
    std::lock_guard lock(m_mutex);
    const uintptr_t number = m_next++;
    m_waiting.emplace(number, std::move(event));
    return number;
}

// The event is moved out under the lock, but the handler runs after the lock is released, so it
// can send or post further events without blocking on m_mutex. A number no longer waiting gives 0.
intptr_t CFrameEvents::Dispatch(const platform::Message& message) {
    std::optional<FrameEvent> event;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_waiting.find(message.wParam);
        if (found == m_waiting.end()) return 0;
        event = std::move(found->second);
        m_waiting.erase(found);
    }
    return m_handler(*event);
}

intptr_t CFrameEvents::Send(FrameEvent event) {
    const uintptr_t number = Store(std::move(event));
    const intptr_t result = m_queue->Send(kEventCode, number);
    std::lock_guard lock(m_mutex);
    m_waiting.erase(number);  // a closed queue never handled it
    return result;
}

// When the queue refuses the number, the event is withdrawn, or it would stay in m_waiting until
// Close.
bool CFrameEvents::Post(FrameEvent event) {
    const uintptr_t number = Store(std::move(event));
    if (m_queue->Post(kEventCode, number)) return true;
    std::lock_guard lock(m_mutex);
    m_waiting.erase(number);
    return false;
}

void CFrameEvents::SetWakeUp(std::function<void()> wakeUp) { m_queue->SetWakeUp(std::move(wakeUp)); }

size_t CFrameEvents::ProcessPending() { return m_queue->ProcessPending(); }

// The queue is closed before the events are dropped. A number dispatched after that finds no event
// and does nothing.
void CFrameEvents::Close() {
    m_queue->Close();
    std::lock_guard lock(m_mutex);
    m_waiting.clear();
}
