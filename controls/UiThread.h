// Workers never touch a window: what they ask of one runs on the
// user-interface thread, the worker waiting until it has run.
#pragma once

#include <functional>

// Runs `action` at once on the user-interface thread; from any other thread
// queues it to the event loop and returns when it has run.
void RunOnUiThread(const std::function<void()>& action);
