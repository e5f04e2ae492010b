// RINEX meteorological files from the sensor readings of the raw receiver
// file (messages 106 and 108): one record per message, the header with the
// first one of a conversion.
#pragma once

#include <string>

#include "api/RawFrame.h"

namespace obsmill {

// False for a bad frame, a body too short for its fields or a file that
// cannot be opened; true without writing for a message of another id.
// x, y, z, h: the sensor position (ECEF metres) and height.
bool WriteMet106(const RawFrame& frame, int versionCode, bool first, const std::string& path, double x, double y,
                 double z, double h);
bool WriteMet108(const RawFrame& frame, int versionCode, bool first, const std::string& path, double x, double y,
                 double z, double h);

}  // namespace obsmill
