// Conversion of one RTCM 3 file: a first pass for the reference position,
// the GPS week of the first GPS ephemeris and the epoch interval, a second
// pass that writes the RINEX observation and navigation files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/ConvertSettings.h"

namespace obsmill {

// First pass; week and seconds of the first message 1019 (0 without one);
// firstEpochS, when given, gets the time of week of the first GPS MSM4
// epoch (-1 without one).
void ScanRtcmFile(ConvertSettings& settings, int& week, double& seconds, double* firstEpochS = nullptr);
// The whole conversion; false when busy or the input cannot be opened.
bool ConvertRtcmFile(ConvertSettings& settings, ObsmillProgress progress);

}  // namespace obsmill
