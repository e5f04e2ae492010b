#include "shell/app/PostedEvents.h"

#include <wx/app.h>
#include <wx/evtloop.h>

#include <glib.h>

#include <atomic>

namespace {

// One hand-over waits in the loop at a time; what is posted while it runs
// asks for the next.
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

gboolean HandOver(gpointer) {
    g_handOverWaiting.store(false);
    if (wxTheApp && !YieldingForSomeEvents()) wxTheApp->ProcessPendingEvents();
    return G_SOURCE_REMOVE;
}

}  // namespace

void HandOverPostedEventsSoon() {
    if (g_handOverWaiting.exchange(true)) return;
    // The repaints run at the loop's redraw priority, the toolkit's own
    // hand-over of posted events below it, at idle time.
    g_idle_add_full(G_PRIORITY_DEFAULT, HandOver, nullptr, nullptr);
}
