/*
 * Keeps a list of borrowed view pointers and passes hints and the closing notice on to them. Both
 * rounds walk a copy of the list and check each view against the live list before calling it.
 */
#include "shell/views/ViewBus.h"

#include <algorithm>

namespace views {

void ViewBus::Add(ViewReceiver* view) {
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

void ViewBus::Remove(ViewReceiver* view) { std::erase(m_views, view); }

void ViewBus::Broadcast(const ViewReceiver* sender, int hint, CMyObject* object) {
    // A view may close (and leave the bus) while handling a hint.
    const std::vector<ViewReceiver*> views = m_views;
    // A view added during the round misses this hint.
    for (ViewReceiver* view : views) {
        if (view == sender) continue;
        if (std::find(m_views.begin(), m_views.end(), view) == m_views.end()) continue;
        view->OnUpdate(hint, object);
    }
}

void ViewBus::ForgetProject() {
    const std::vector<ViewReceiver*> views = m_views;
    for (ViewReceiver* view : views)
        if (std::find(m_views.begin(), m_views.end(), view) != m_views.end()) view->ForgetProject();
}

}  // namespace views
