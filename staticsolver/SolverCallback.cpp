#include "SolverCallback.h"

namespace basalt {
namespace {
SolveCallback g_callback = nullptr;
}

void SetSolveCallback(SolveCallback cb) { g_callback = cb; }
SolveCallback CurrentSolveCallback() { return g_callback; }

}  // namespace basalt
