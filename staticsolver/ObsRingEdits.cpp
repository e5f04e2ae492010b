// Single-entry edits of an arc's ring used by the differencing, the phase
// repair and the residual output.
#include <cmath>

#include "ObsRing.h"

namespace basalt {

void CObsRing::SetFlags(int k, uint8_t flags)
{
    if (tag_ObsEntry* e = At(k)) e->flags = flags;
}

void CObsRing::SetPhase(int k, bool good, int carrier, double value)
{
    tag_ObsEntry* e = At(k);
    if (!e) return;
    double* target = &e->wideLane;
    uint8_t usable = kWideLaneUsable;
    switch (carrier) {
    case 1: target = &e->phase[0]; usable = kPhase0; break;
    case 2: target = &e->phase[1]; usable = kPhase1; break;
    case 5: target = &e->phase[2]; usable = kPhase2; break;
    default: break;
    }
    if (good) {
        *target = value;
    } else {
        *target = 0.0;
        e->flags &= uint8_t(~usable);
    }
}

void CObsRing::SubtractEntry(int k, const CObsRing& reference)
{
    tag_ObsEntry* e = At(k);
    const tag_ObsEntry* r = reference.At(k);
    if (!e || !r) return;
    e->sdRange -= r->sdRange;
    e->mapping -= r->mapping;
    e->baseFirst -= r->baseFirst;
    e->roverFirst -= r->roverFirst;
    e->baseSecond -= r->baseSecond;
    e->roverSecond -= r->roverSecond;
    e->refRange = r->roverRange;
    e->refX = r->satX;
    e->refY = r->satY;
    e->refZ = r->satZ;
}

bool CObsRing::MarksAt(int k, double* m0, double* m1, double* m2) const
{
    *m0 = *m1 = *m2 = 0.0;
    // The caller's records treat ring position 0 as carrying no marks.
    if (Position(k) == 0) return false;
    const tag_ObsEntry& e = *At(k);
    *m0 = e.mark[0] / 10000.0;
    *m1 = e.mark[1] / 10000.0;
    *m2 = e.mark[2] / 10000.0;
    return true;
}

}  // namespace basalt
