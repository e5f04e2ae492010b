#include "controls/UiThread.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/thread.h>

#include <glib.h>

#include <atomic>
#include <deque>
#include <future>
#include <memory>
#include <mutex>

namespace {

struct QueuedCall {
    const std::function<void()>* action = nullptr;
    std::promise<void> done;
};

std::mutex g_mutex;
std::deque<std::shared_ptr<QueuedCall>> g_calls;

// One hand-over waits in the main loop at a time; what is posted while it
// runs asks for the next.
std::atomic<bool> g_handOverWaiting{false};

// A yield that lets only some kinds of event through leaves the posted
// ones where they are, as the toolkit's own yield does.
bool YieldingForSomeEvents() {
    const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop || !loop->IsYielding()) return false;
    for (const wxEventCategory category :
         {wxEVT_CATEGORY_UI, wxEVT_CATEGORY_USER_INPUT, wxEVT_CATEGORY_SOCKET, wxEVT_CATEGORY_TIMER,
          wxEVT_CATEGORY_THREAD, wxEVT_CATEGORY_UNKNOWN, wxEVT_CATEGORY_CLIPBOARD})
        if (!loop->IsEventAllowedInsideYield(category)) return true;
    return false;
}

gboolean HandOverPostedEvents(gpointer) {
    g_handOverWaiting.store(false);
    if (wxTheApp && !YieldingForSomeEvents()) wxTheApp->ProcessPendingEvents();
    return G_SOURCE_REMOVE;
}

}  // namespace

void HandOverPostedEventsSoon() {
    if (g_handOverWaiting.exchange(true)) return;
    // The toolkit's main loop is GLib's: its repaints run at the redraw
    // priority, its own hand-over of posted events below that, when idle.
    g_idle_add_full(G_PRIORITY_DEFAULT, HandOverPostedEvents, nullptr, nullptr);
}

size_t RunPendingUiCalls() {
    size_t ran = 0;
    for (;;) {
        std::shared_ptr<QueuedCall> call;
        {
            std::lock_guard lock(g_mutex);
            if (g_calls.empty()) return ran;
            call = std::move(g_calls.front());
            g_calls.pop_front();
        }
        try {
            (*call->action)();
            call->done.set_value();
        } catch (...) {
            call->done.set_exception(std::current_exception());
        }
        ++ran;
    }
}

void RunOnUiThread(const std::function<void()>& action) {
    if (wxIsMainThread()) {
        action();
        return;
    }
    auto call = std::make_shared<QueuedCall>();
    call->action = &action;
    std::future<void> done = call->done.get_future();
    {
        std::lock_guard lock(g_mutex);
        g_calls.push_back(std::move(call));
    }
    // The event loop runs the queue; a thread waiting for this worker runs
    // it itself (RunPendingUiCalls).
    CallAfterPromptly(*wxTheApp, [] { RunPendingUiCalls(); });
    done.get();
}
