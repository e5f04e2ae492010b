// Debug-only trace channel of the library (the "HRTK-" lines). Traces never
// reach a caller's log buffer; they go to standard error only when the
// environment variable VESTREL_TRACE is set.
#pragma once

namespace kinra {

void TraceOut(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True when traces are written; lets callers skip reading trace-only data.
bool TraceEnabled();

}  // namespace kinra
