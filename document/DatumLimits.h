// The values an ellipsoid and a projection can hold. A coordinate system
// outside them gives no usable grid (a semi-major axis of 0 gives NaN
// coordinates, one of 1e308 northings of 1e138 m), so the datum library
// refuses such a system when it reads it and the dialogs when it is edited.
// The limits leave wide room around every real Earth ellipsoid and
// projection: they catch what cannot be, not what is unusual.
#pragma once

#include <string>

#include "core/TorvinDatum.h"

// The first value of the system outside its limits, as the message shown
// (the system's name, the value and its limits); empty when there is none.
std::string DatumValueFault(const TORVIN_DATUM& datum);
