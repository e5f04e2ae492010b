// Workers never touch a window: what they ask of one runs on the
// user-interface thread, the worker waiting until it has run.
#pragma once

#include <cstddef>
#include <functional>

// Runs `action` at once on the user-interface thread; from any other thread
// queues it to the event loop and returns when it has run.
void RunOnUiThread(const std::function<void()>& action);

// Runs, on the user-interface thread, the actions workers have queued so
// far; returns how many ran. A thread that waits for a worker calls it
// over and over: the worker may be waiting in RunOnUiThread, and the event
// loop that would run its action is not running meanwhile.
size_t RunPendingUiCalls();
