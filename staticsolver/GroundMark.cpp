#include "GroundMark.h"

namespace basalt {

GroundMark GroundMarkOf(const Xyz& antenna, double antennaHeightM)
{
    GroundMark mark;
    mark.blh = XyzToBlh(antenna);
    mark.blh.h -= antennaHeightM;
    mark.xyz = BlhToXyz(mark.blh);
    return mark;
}

}  // namespace basalt
