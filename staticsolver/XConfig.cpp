#include "XConfig.h"

#include <cmath>

#include "SatelliteNumbering.h"

namespace basalt {

XConfig::XConfig()
    : modelConstants{kSpeedOfLight,
                     std::sqrt(3.986005e14),   // GM, m^3/s^2, IS-GPS-200 Table 20-IV
                     7.2921151467e-5}          // rad/s, IS-GPS-200 Table 20-IV
{
}

}  // namespace basalt
