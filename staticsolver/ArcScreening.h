// Walks over the usable arcs of the four paired satellite groups, the arcs
// that the screening, the phase repair and the ambiguity steps visit.
#pragma once

#include "XVectorSolve.h"

namespace basalt {

inline constexpr int kScreenedGroups = 4;

template <typename Visit>
void ForEachUsableArc(XVectorSolve& solver, Visit&& visit)
{
    for (int g = 0; g < kScreenedGroups; ++g) {
        SatelliteGroup& group = solver.groups[g];
        for (int i = 0; i < group.usableCount && i < group.Size(); ++i) visit(*group.arcs[size_t(i)]);
    }
}

}  // namespace basalt
