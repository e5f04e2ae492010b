/*
 * Feeds the lines to the solve controller, then handles queued messages in waits of up to 50 ms
 * until the controller has finished or the view holds a non-zero dialog result.
 */
#include "document/HeadlessSolve.h"

#include <chrono>

#include "platform/MessageTarget.h"
#include "processing/ProcessingRoad.h"
#include "processing/SolverNotify.h"
#include "processing/StaticSolverWrapper.h"

void RunHeadlessSolve(CVestrelDoc& doc, HeadlessSolveView& view, const std::vector<CMyLine*>& lines) {
    ProcessingRoad road(*doc.GetBlProcessConfig(), TheStaticSolver());
    SolveDocument document(doc, road);
    RouteSolveController controller(view, document);
    platform::QueuedMessageTarget target([&controller](const platform::Message& m) -> intptr_t {
        return m.code == kWmSolverNotify ? controller.OnSolverNotify(static_cast<int>(m.wParam), m.lParam) : 0;
    });
    controller.SetMessageTarget(&target);
    for (CMyLine* line : lines) controller.AddLine(line);
    controller.Start();
    while (!controller.IsFinished() && !view.ended) target.WaitAndProcess(std::chrono::milliseconds(50));
    // Locals are destroyed in reverse order, target before controller, so the controller must let
    // go of its pointer first.
    controller.SetMessageTarget(nullptr);
}
