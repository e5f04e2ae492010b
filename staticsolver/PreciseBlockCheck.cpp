#include "PreciseBlockCheck.h"

namespace basalt {

bool PreciseBlockFits(int32_t index, uint16_t n, const uint16_t* sats)
{
    if (index < 0 || index >= kPreciseBlockCapacity) return false;
    if (index == 0 && (n > kPreciseSatCapacity || (n > 0 && !sats))) return false;
    return true;
}

}  // namespace basalt
