// An RTCM 3 stream reduced to its whole-second instants: what a base that
// logs at 1 Hz records of a receiver that measures at 5 Hz.
#pragma once

#include <cstdint>
#include <vector>

#include "obsio/tests/support/RtcmStreamSupport.h"
#include "rtcmstream/Frames.h"

namespace wholesecond {

// Whether the frame is an MSM message of an instant between whole seconds.
// Each system's time scale lies whole seconds from GPS time, so the
// milliseconds of its own time field tell: GLONASS's 27 bits of the day
// after the day of week, the others' 30 bits of the week.
inline bool IsMsmBetweenSeconds(const std::vector<uint8_t>& frame) {
    const auto number = rtcmtest::GetBits(frame, 24, 12);
    if (number < 1071 || number > 1137 || number % 10 < 1 || number % 10 > 7) return false;
    const bool glonass = number / 10 == 108;
    const uint64_t ms = glonass ? rtcmtest::GetBits(frame, 51, 27) : rtcmtest::GetBits(frame, 48, 30);
    return ms % 1000 != 0;
}

// Every frame of `stream`, in order, but the MSM messages of instants
// between whole seconds.
inline std::vector<uint8_t> WholeSecondInstantsOf(const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> kept;
    for (const std::vector<uint8_t>& frame : rtcmtest::SplitFrames(stream, rtcmstream::Crc24q))
        if (!IsMsmBetweenSeconds(frame)) kept.insert(kept.end(), frame.begin(), frame.end());
    return kept;
}

}  // namespace wholesecond
