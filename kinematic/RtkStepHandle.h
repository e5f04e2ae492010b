// The handle operations behind AddOneStep and engine B's epoch entry.
#pragma once

#include "RtkHandle.h"

namespace kinra {

// Engine A's epoch entry on the step package and result record; returns 0.
int RtkAddStep(RtkHandle handle, tag_StepModel* step, tag_RtkResult* result, char* log, int logSize);
// Engine B's (the heading engine's) epoch entry; returns 0. No exported
// operation reaches it: the library's entry is engine A's.
int RtkAddStepB(RtkHandle handle, tag_StepModel* step, tag_RtkResult* result, char* log, int logSize);

}  // namespace kinra
