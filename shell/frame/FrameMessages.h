// What workers and file readers ask of the main frame: write an output
// line, close the progress dialog, update the views. Inside the program they
// are typed events (CFrameEvents): a record is copied into the event on the
// sender's thread, so no address of a sender's record ever waits in a queue.
// Senders that speak the numbered messages (WM_USER+110 code 85 with a
// NamedValue, code 86; WM_USER+106) reach the frame through the
// MessageTarget that CFrameEvents::Target() gives; it turns each message
// into its event while the sender still waits in Send.
#pragma once

#include "platform/MessageTarget.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace frame_msg {

inline constexpr uint32_t kOutput = platform::kWmUser + 110;
inline constexpr uintptr_t kOutputLine = 85;           // lParam: a NamedValue*
inline constexpr uintptr_t kCloseProgressDialog = 86;  // lParam: 0
inline constexpr uint32_t kUpdateViews = platform::kWmUser + 106;

}  // namespace frame_msg

struct OutputLineEvent {
    int kind = 0;  // 0 information, 1 warning, 2 error
    std::string text;
};
struct CloseProgressEvent {};
struct UpdateViewsEvent {
    int hint = 100;
};
using FrameEvent = std::variant<OutputLineEvent, CloseProgressEvent, UpdateViewsEvent>;

// The frame's event queue. Send blocks until the frame has handled the
// event on the user-interface thread (at once when sent from it); Post
// returns at once. After Close, Send answers 0 and Post false.
class CFrameEvents {
public:
    using Handler = std::function<intptr_t(const FrameEvent&)>;

    explicit CFrameEvents(Handler handler);
    ~CFrameEvents();
    CFrameEvents(const CFrameEvents&) = delete;
    CFrameEvents& operator=(const CFrameEvents&) = delete;

    intptr_t Send(FrameEvent event);
    bool Post(FrameEvent event);

    // The numbered-message face for senders that hold a MessageTarget.
    platform::MessageTarget& Target();

    // See QueuedMessageTarget: the GUI's wake-up schedules ProcessPending.
    void SetWakeUp(std::function<void()> wakeUp);
    size_t ProcessPending();
    void Close();

private:
    class LegacyTarget;

    // Events wait here under a number; the queue carries only the number.
    uintptr_t Store(FrameEvent event);
    intptr_t Dispatch(const platform::Message& message);

    Handler m_handler;
    std::mutex m_mutex;
    std::map<uintptr_t, FrameEvent> m_waiting;
    uintptr_t m_next = 1;
    std::unique_ptr<platform::QueuedMessageTarget> m_queue;
    std::unique_ptr<LegacyTarget> m_legacy;
};
