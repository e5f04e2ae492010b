// The ground mark under an antenna: the antenna reference point lowered by
// the antenna height along the ellipsoid normal. Solution summaries and
// result rows report marks, not antennas.
#pragma once

#include "Geodesy.h"

namespace basalt {

struct GroundMark {
    Blh blh;   // latitude, longitude (rad), height (m) of the mark
    Xyz xyz;   // ECEF of the mark, m
};

/// The mark `antennaHeightM` below the WGS-84 antenna position `antenna`.
GroundMark GroundMarkOf(const Xyz& antenna, double antennaHeightM);

}  // namespace basalt
