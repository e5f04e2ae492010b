// The New Zealand Map Grid as the grid of the current coordinate system: the
// grid routine always works on the International ellipsoid, and refusals are
// shown to the user, in which case the height is left as it was.
#pragma once

#include "core/Coordinates.h"

void NzmgDispatchToGrid(double B, double L, double H, NEH& grid);
void NzmgDispatchToGeodetic(double N, double E, double H, BLH& geodetic);
