// The one way a worker's results reach the project: a worker builds them
// apart (files read, their stations' data, lines solved on copies) and hands
// them over; the thread that owns the project (the user-interface thread)
// puts them into the sets and the objects there while the worker waits.
// Only that thread changes the project's sets and the objects in them, so a
// paint, an idle update or a list refill never reads what a worker writes.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/MessageTarget.h"

class CWorkerHandOver {
public:
    // The constructing thread becomes the owner.
    CWorkerHandOver();

    // Worker side: runs `apply` on the owning thread (at once when called
    // there) and returns once it has run; false when the owner takes no
    // more (closed), `apply` then not run.
    bool Run(const std::function<void()>& apply);

    // Owner side: applies every hand-over waiting; how many.
    size_t TakePending();
    // Called, on the worker's thread, each time a hand-over waits: a GUI
    // schedules TakePending on its event loop here.
    void SetWakeUp(std::function<void()> wakeUp);
    // Takes no more: a worker waiting is released unapplied.
    void Close();

private:
    platform::QueuedMessageTarget m_target;
};
