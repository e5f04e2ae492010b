// Elapsed time and the developer trace.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds of a monotonic clock that starts at an arbitrary point;
// only differences mean anything. It never jumps with the wall clock and,
// being 64-bit, never wraps.
uint64_t TickCountMs();

// True when the environment variable VESTREL_TRACE is set to anything but
// empty or "0".
bool TraceEnabled();

// printf-style developer trace: one line on stderr, prefixed with the tick
// count, written only when TraceEnabled(). A trailing newline is added
// when the text lacks one.
void Trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
