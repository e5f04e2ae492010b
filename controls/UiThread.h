// Workers never touch a window: what they ask of one runs on the
// user-interface thread, the worker waiting until it has run.
#pragma once

#include <cstddef>
#include <functional>

#include <wx/event.h>

// Runs `action` at once on the user-interface thread; from any other thread
// queues it to the event loop and returns when it has run.
void RunOnUiThread(const std::function<void()>& action);

// Runs, on the user-interface thread, the actions workers have queued so
// far; returns how many ran. A thread that waits for a worker calls it
// over and over: the worker may be waiting in RunOnUiThread, and the event
// loop that would run its action is not running meanwhile.
size_t RunPendingUiCalls();

// What is posted to a window (CallAfter) waits in the toolkit until its
// main loop has nothing else to do; a window that repaints without pause,
// as on a loaded machine, never lets that moment come. Any thread: the
// events posted so far are handled at the main loop's next turn, ahead of
// the repaints.
void HandOverPostedEventsSoon();

// Posts `call` to the window's thread as `handler`'s CallAfter does (it is
// dropped when the handler goes first) and hands it over at the main
// loop's next turn: what a worker hands a window, and what the window
// does once the worker's word came, never waits for an idle moment. Any
// thread.
template <typename Call>
void CallAfterPromptly(wxEvtHandler& handler, const Call& call) {
    handler.CallAfter(call);
    HandOverPostedEventsSoon();
}
