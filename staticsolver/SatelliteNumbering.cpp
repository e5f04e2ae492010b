#include "SatelliteNumbering.h"

namespace basalt {

int FoldIndex(int index)
{
    if (index >= 281 && index <= 343) return index - 140;
    if (index >= 211 && index <= 273) return index - 70;
    return index;
}

int SystemOf(int index)
{
    if (index >= 1 && index <= 37) return kSysGps;
    if (index >= 38 && index <= 61) return kSysGlonass;
    if (index >= 71 && index <= 106) return kSysGalileo;
    if ((index >= 141 && index <= 203) || (index >= 211 && index <= 273) || (index >= 281 && index <= 343))
        return kSysBds;
    return kSysNone;
}

}  // namespace basalt
