// No modal box may open while a window paints: a message raised inside a
// paint handler (by drawing code or anything it calls) is held back,
// answered with Cancel (nobody saw it), and shown once painting is over.
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/MessageBoxHandler.h"

namespace views {

class PaintGuard {
public:
    // `later` receives the held messages after the guard ends (the GUI
    // posts them to the event loop; tests look at them).
    explicit PaintGuard(std::function<void(std::vector<platform::MessageBoxRequest>)> later);
    ~PaintGuard();
    PaintGuard(const PaintGuard&) = delete;
    PaintGuard& operator=(const PaintGuard&) = delete;

private:
    std::vector<platform::MessageBoxRequest> m_held;
    std::function<void(std::vector<platform::MessageBoxRequest>)> m_later;
    platform::MessageBoxHandler m_previous;
};

}  // namespace views
