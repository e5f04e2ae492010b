// Conversion of one RTCM 3 file: a first pass for the reference position,
// the GPS week of the stream's data (decided by its ephemerides) and the
// epoch interval, a second pass that writes the RINEX observation and
// navigation files, each epoch dated next to the one before.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/ConvertSettings.h"
#include "rtcmstream/StreamStart.h"

namespace obsmill {

// First pass: the GPS second of week of the first epoch of the stream's
// time line (-1 without one), its GPS week as the stream's ephemerides give
// it (0 when nothing dates the stream) and the stream's time scales.
rtcmstream::StreamStart::Start ScanRtcmFile(ConvertSettings& settings);
// The whole conversion; false when busy or the input cannot be opened.
bool ConvertRtcmFile(ConvertSettings& settings, ObsmillProgress progress);

}  // namespace obsmill
