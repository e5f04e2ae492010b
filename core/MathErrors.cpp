#include "core/MathErrors.h"

#include <atomic>
#include <cfenv>

namespace {
std::atomic<bool> g_checkFlag{false};
}  // namespace

void SetMathErrorCheckFlag(bool on) { g_checkFlag.store(on, std::memory_order_relaxed); }

bool MathErrorCheckFlag() { return g_checkFlag.load(std::memory_order_relaxed); }

int HandleMathError(MathErrorKind kind) {
    if (kind != MathErrorKind::Domain) return 0;
    if (MathErrorCheckFlag()) throw 1;
    return 1;
}

void ClearMathErrors() { std::feclearexcept(FE_ALL_EXCEPT); }

void CheckMathErrors() {
    const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW);
    std::feclearexcept(FE_ALL_EXCEPT);
    if (raised & FE_DIVBYZERO) HandleMathError(MathErrorKind::Singularity);
    if (raised & FE_OVERFLOW) HandleMathError(MathErrorKind::Overflow);
    if (raised & FE_UNDERFLOW) HandleMathError(MathErrorKind::Underflow);
    if (raised & FE_INVALID) HandleMathError(MathErrorKind::Domain);
}
