// The per-epoch decisions of AddOneStep that need no solver state: which
// solution a step goes to and what of the step record the result carries.
#pragma once

#include "Kinradll.h"

namespace kinra {

// Step kinds: 1 and 3 are solved from codes alone, every other kind goes
// to the RTK engine.
enum StepKind : int {
    kStepNone = 0,
    kStepCodeSingle = 1,
    kStepCodeDiff = 3,
    kStepRtk = 4,
};

// The kind of a step from its four per-system status bytes (GPS, BDS,
// GLONASS, Galileo). Base data that is too old cannot carry an RTK step:
// status 4 then falls back to 1 in the step record itself.
int ChooseStepKind(tag_StepModel& step, bool tooOld);

// Copies the step counters, the base position and the rover's approximate
// position of the step record into the result record.
void CopyStepHeader(const tag_StepModel& step, tag_RtkResult& result);

}  // namespace kinra
