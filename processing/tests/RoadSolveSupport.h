// A vector solved through the static processing road as the processing
// dialog's worker solves it, its messages handed to the test.
#pragma once

#include <cstring>
#include <memory>
#include <utility>

#include "core/Coordinates.h"
#include "model/Vector.h"
#include "platform/MessageTarget.h"
#include "processing/LineEphemerides.h"
#include "processing/SolverNotify.h"
#include "processing/StaticProcessingRoad.h"

namespace ptest {

struct RoadSolution {
    int type = 0;   // 5 fixed, 3 float, 0 none
    double ratio = 0.0;
    XYZ vector;     // start to end, m
};

// Every message of the run goes to `onMessage`; the vector's last result
// row is the answer. The ephemerides are loaded first, as the dialog's
// thread loads them before its worker starts.
inline RoadSolution SolveThroughRoad(CVector& vector, StaticSolveRoad& road, platform::MessageHandler onMessage) {
    LoadLineEphemerides(vector);
    auto info = std::make_unique<tagSOLVEINFO>();
    std::memset(info.get(), 0, sizeof *info);
    info->leapSeconds = 18;
    platform::DirectMessageTarget target{std::move(onMessage)};
    info->hNotifyWindow = notify_targets::Register(&target);
    vector.Solve(&road, nullptr, info.get());
    notify_targets::Unregister(info->hNotifyWindow);
    RoadSolution r;
    int type = -1;
    VectorSolution s;
    if (!vector.GetResultRowEx(type, s)) return r;
    r.type = type;
    r.ratio = s.ratioX10 / 10.0;
    r.vector = XYZ(s.dX, s.dY, s.dZ);
    return r;
}

}  // namespace ptest
