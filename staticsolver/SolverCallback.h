// The progress callback is one process-wide slot: every CreateBaseline
// replaces it, so all solvers of a process report through the last one given.
#pragma once

#include "Basaltdll.h"

namespace basalt {

void SetSolveCallback(SolveCallback cb);
SolveCallback CurrentSolveCallback();

}  // namespace basalt
