#include "XVectorSolve.h"

#include <new>

namespace basalt {

XVectorSolve* XVectorSolve::Create(const tagSOLVEINFO& info, void* owner)
{
    auto* solver = new (std::nothrow) XVectorSolve();
    if (solver) {
        solver->FreeStorage();
        solver->Configure(info, owner);
    }
    return solver;
}

void XVectorSolve::FreeStorage()
{
    for (SatelliteGroup& g : groups) g.Clear();
    orbit.ClearBroadcast();
    FreeEpochTable();
}

int XVectorSolve::FreeWork()
{
    FreeEpochTable();
    Notify(kCallbackWorkReleased, 0, 0);
    return 0;
}

}  // namespace basalt
