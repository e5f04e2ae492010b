/*
 * Carries a closure to the owning thread as the address in a message: Run sends it, and Apply
 * calls it there through m_target.
 */
#include "document/WorkerHandOver.h"

namespace {

// The hand-over's message: lParam is the sender's action, alive while it
// waits in Send.
constexpr uint32_t kWmHandOver = platform::kWmUser + 1000;

intptr_t Apply(const platform::Message& message) {
    if (message.code != kWmHandOver || message.lParam == 0) return 0;
    (*reinterpret_cast<const std::function<void()>*>(message.lParam))();
    // Run compares Send's result with this 1, so a 0 from the guard above makes it return false.
    return 1;
}

}  // namespace

CWorkerHandOver::CWorkerHandOver() : m_target(Apply) {}

bool CWorkerHandOver::Run(const std::function<void()>& apply) {
    return m_target.Send(kWmHandOver, 0, reinterpret_cast<intptr_t>(&apply)) == 1;
}

size_t CWorkerHandOver::TakePending() { return m_target.ProcessPending(); }

void CWorkerHandOver::SetWakeUp(std::function<void()> wakeUp) { m_target.SetWakeUp(std::move(wakeUp)); }

void CWorkerHandOver::Close() { m_target.Close(); }
