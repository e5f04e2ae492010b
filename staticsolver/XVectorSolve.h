// The one solver object behind a CBasaltdll: made in one allocation by Create,
// never copied, deleted through its own type.
#pragma once

#include "Basaltdll.h"
#include "StaticSolve.h"

namespace basalt {

class XVectorSolve final : public CStaticSolve {
public:
    /// The solver for one baseline from a copy of the caller's settings;
    /// null when memory is lacking.
    static XVectorSolve* Create(const tagSOLVEINFO& info, void* owner);

    /// Empties the broadcast and GLONASS orbit lists.
    void FreeStorage();

    /// Releases the work memory of a solve and tells the caller (kind 1).
    int FreeWork();

    ~XVectorSolve() override = default;
};

}  // namespace basalt
