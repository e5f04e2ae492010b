// The handle operation behind AddOneStep.
#pragma once

#include "RtkHandle.h"

namespace kinra {

// Engine A's epoch entry on the step package and result record; returns 0.
int RtkAddStep(RtkHandle handle, tag_StepModel* step, tag_RtkResult* result, char* log, int logSize);

}  // namespace kinra
