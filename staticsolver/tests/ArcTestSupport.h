// Small builders shared by the arc and group tests: a solver with a clean
// settings copy and arcs filled epoch by epoch.
#pragma once

#include <cstring>
#include <functional>
#include <memory>

#include "XVectorSolve.h"

namespace basalt::arctest {

inline std::unique_ptr<XVectorSolve> MakeSolver(int minEpochs = 5, int maxEpochs = 400, int mode = 4)
{
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    info->systemMask = 0x80808080u;
    info->minEpochs = minEpochs;
    info->maxEpochs = maxEpochs;
    info->processingMode = mode;
    return std::unique_ptr<XVectorSolve>(XVectorSolve::Create(*info, nullptr));
}

/// Epoch table rows at `step` seconds from `start`; a zero base clock.
inline void FillTimes(XVectorSolve& s, int rows, double start, double step)
{
    ASSERT_TRUE(s.AllocateEpochTable(rows));
    for (int k = 0; k < rows; ++k) s.Row(k)->time = start + step * k;
}

struct EpochValues {
    uint8_t flags = 0x0F;           // code and phase of slots 0 and 1
    double code[3] = {1.0, 1.0, 1.0};
    double phase[3] = {0.5, 0.5, 0.5};
    uint8_t elevation = 40;
};

/// Stores epochs first..last of an arc of `sat`, as the epoch intake does.
inline CDimension* FillArc(XVectorSolve& s, int sat, int first, int last,
                           const std::function<EpochValues(int)>& at, int capacity = 400)
{
    CDimension* arc = nullptr;
    for (int k = first; k <= last; ++k) {
        arc = s.FindOrCreateArc(sat, k, capacity);
        if (!arc) return nullptr;
        arc->lastEpoch = k;
        const EpochValues v = at(k);
        arc->SetFlags(k, v.flags);
        arc->ring.At(k)->elevation = v.elevation;
        for (int slot = 0; slot < 3; ++slot) arc->SetSlot(slot, k, v.flags, v.code[slot], v.phase[slot]);
    }
    return arc;
}

inline EpochValues Plain(int) { return EpochValues{}; }

}  // namespace basalt::arctest
