// The processing dialog of the document's tests that stop a run: the
// document's lines run as the program's dialog runs them, without its
// window, the user's hand at the dialog after every message.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "document/HeadlessSolve.h"
#include "document/VestrelDoc.h"
#include "platform/MessageTarget.h"
#include "processing/ProcessingRoad.h"
#include "processing/RouteSolveController.h"
#include "processing/StaticSolverWrapper.h"

class CMyLine;

namespace doctest {

// Runs `lines` through the processing dialog's controller on this thread,
// as RunHeadlessSolve does, the dialog's lines going to the document's
// output pane, until the last line has ended or the dialog ends. Once the
// controller has handled a message, `afterMessage` sees it and may act as
// the user does (press stop).
inline void RunStoppableSolve(
    CVestrelDoc& doc, const std::vector<CMyLine*>& lines,
    const std::function<void(RouteSolveController&, const platform::Message&)>& afterMessage) {
    HeadlessSolveView view(doc);
    ProcessingRoad road(*doc.GetBlProcessConfig(), TheStaticSolver());
    SolveDocument document(doc, road);
    RouteSolveController controller(view, document);
    platform::QueuedMessageTarget target([&](const platform::Message& m) -> intptr_t {
        const intptr_t r = controller.OnSolverNotify(static_cast<int>(m.wParam), m.lParam);
        afterMessage(controller, m);
        return r;
    });
    controller.SetMessageTarget(&target);
    for (CMyLine* line : lines) controller.AddLine(line);
    controller.Start();
    while (!controller.IsFinished() && !view.ended) target.WaitAndProcess(std::chrono::milliseconds(50));
    controller.SetMessageTarget(nullptr);
}

}  // namespace doctest
