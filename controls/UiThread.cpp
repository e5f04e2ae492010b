#include "controls/UiThread.h"

#include <wx/app.h>
#include <wx/thread.h>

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

}  // namespace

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
    wxTheApp->CallAfter([] { RunPendingUiCalls(); });
    done.get();
}
