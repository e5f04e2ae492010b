#include "RtkStepHandle.h"

#include "RtkContext.h"

namespace kinra {

int RtkAddStep(RtkHandle handle, tag_StepModel* step, tag_RtkResult* result, char* log, int logSize)
{
    CRtkContext::FromHandle(handle)->AddOneStepEntry(step, result, log, logSize);
    return 0;
}

int RtkAddStepB(RtkHandle handle, tag_StepModel* step, tag_RtkResult* result, char* log, int logSize)
{
    CRtkContext::FromHandle(handle)->AddOneStepEntryB(step, result, log, logSize);
    return 0;
}

}  // namespace kinra
