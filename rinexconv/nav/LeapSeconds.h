// GPS-UTC in whole seconds at a GPS time, from the leap seconds announced
// by the IERS (Bulletin C) up to 2017-01-01, the last one so far.
#pragma once

namespace obsmill {

int GpsMinusUtcAt(int gpsWeek, double secondsOfWeek);

}  // namespace obsmill
