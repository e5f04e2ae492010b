#include "shell/views/PaintGuard.h"

namespace views {

PaintGuard::PaintGuard(std::function<void(std::vector<platform::MessageBoxRequest>)> later)
    : m_later(std::move(later)) {
    m_previous = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& request) {
        m_held.push_back(request);
        // Nobody saw the question: nothing is done on its behalf.
        return platform::kMessageBoxCancel;
    });
}

PaintGuard::~PaintGuard() {
    platform::SetMessageBoxHandler(m_previous);
    if (!m_held.empty() && m_later) m_later(std::move(m_held));
}

}  // namespace views
