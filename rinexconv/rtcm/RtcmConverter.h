// Conversion of one RTCM 3 file: a first pass for the reference position,
// the GPS week of the stream's data (decided by its ephemerides) and the
// epoch interval, a second pass that writes the RINEX observation and
// navigation files, each epoch dated next to the one before.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/ConvertSettings.h"

namespace obsmill {

// First pass; seconds: the GPS second of week of the first epoch of the
// stream's time line (-1 without one), week: its GPS week as the stream's
// ephemerides give it (0 when nothing dates the stream).
void ScanRtcmFile(ConvertSettings& settings, int& week, double& seconds);
// The whole conversion; false when busy or the input cannot be opened.
bool ConvertRtcmFile(ConvertSettings& settings, ObsmillProgress progress);

}  // namespace obsmill
