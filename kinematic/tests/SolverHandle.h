// A solver context owned by a test through the handle functions, released
// when the test ends.
#pragma once

#include "RtkContext.h"
#include "RtkHandle.h"

#include <memory>

namespace ktest {

struct ContextDeleter {
    void operator()(void* h) const { kinra::RtkRelease(h); }
};
using Solver = std::unique_ptr<void, ContextDeleter>;

inline Solver NewSolver()
{
    return Solver(kinra::RtkCreate());
}

inline kinra::CRtkContext& Ctx(const Solver& s)
{
    return *kinra::CRtkContext::FromHandle(s.get());
}

}  // namespace ktest
