// The grid conversions of the current coordinate system by projection type
// (NEH::GeodeticToGrid, BLH::GridToGeodetic), and the local grid transform
// and range check that sit beside them.
//
// Types converted here: 0 (transverse Mercator series), 2 (UTM), 3, 4, 5
// and 28 (oblique Mercator), 9 (Bonne), 10 (Cassini-Soldner), 11 (New Zealand Map
// Grid), 12 and 13 (Stereo 70 and Stereo 30 double stereographic grids),
// 14 (Gauss-Krueger), 18 (azimuthal equidistant), the GCTP types and the
// world maps 21, 22 and 24-27 (WorldProjections.h). Every other
// code converts as an unknown type does: grid (0, 0, 0) with the axis
// reversals applied, geodetic (0, 0, 0).
#pragma once

#include "core/Coordinates.h"

// Plugs the conversions into core's dispatch point. The program calls it
// once at start-up, before the first conversion; calling it again is harmless.
void InstallProjectionDispatch();

// The conversions themselves (what the dispatch point calls).
void ProjectGeodeticToGrid(double B, double L, double H, NEH& grid);
void ProjectGridToGeodetic(const NEH& grid, BLH& geodetic);

