// Navigation intake of an RTCM 3 conversion: ephemeris messages 1019, 1042
// and 63, 1020 and 1046 to the RINEX navigation writers, with their weeks
// resolved against the data's own time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/ConvTime.h"
#include "nav/NavDispatch.h"
#include "nav/RtcmEphemerisDecoder.h"

namespace obsmill {

// frame: the RTCM 3 frame from its preamble, frameBytes long. weekOut and
// secondsOut get the resolved week and whole-second time of the record
// (1019, 1042, 63: toc; 1020: reference time; 1046: the message's week and
// toc); other numbers, and frames too short for their message, change
// nothing. The context's dataWeek and seconds (GPS time of the data, kept
// by the caller when it knows it) decide which week a toc near a week's turn
// belongs to and date a 1020 that carries no day number; such a 1020 is
// dropped while they are unknown. Always true.
bool DecodeRtcmNavMessage(int& leapSeconds, int& weekOut, double& secondsOut, int messageNumber, const uint8_t* frame,
                          size_t frameBytes, NavTimeContext& context, int versionCode, bool first,
                          const NavFileNames& names);

// The RTCM Galileo record field by field into the writer's record.
void ConvertRtcmGalEphemeris(const RtcmGalEphemeris& from, tag_GalNavEphemeris& to);

}  // namespace obsmill
