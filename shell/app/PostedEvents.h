// What is posted to the user-interface thread (CallAfter, the wake-ups of
// the workers' message queues, the frame's deferred actions) waits in the
// toolkit until its main loop has nothing else to do. A window that repaints
// without pause, as on a loaded machine, leaves it nothing else to do never:
// a worker waiting for its answer then waits for ever. Handed over at the
// loop's ordinary priority, ahead of the repaints, what is posted arrives
// however busy the window is.
#pragma once

// Any thread: the events posted so far are handled at the main loop's next
// turn. The application calls it each time an event is posted.
void HandOverPostedEventsSoon();
