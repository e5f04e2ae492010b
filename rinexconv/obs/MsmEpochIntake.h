// RTCM 3 MSM4 observation messages into written RINEX epochs: the messages
// of one epoch collect in the driver's range epoch until one without the
// multiple-message bit completes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "api/ConvTime.h"
#include "api/RangeTimeLine.h"
#include "obs/EpochControl.h"
#include "obs/EpochRecords.h"

namespace obsmill {

// The time line of a stream's epochs. MSM messages carry a time within the
// week only: each epoch takes the week that puts it next to the latest
// epoch on the line (at first, the time the driver knows of the stream's
// start), and an epoch dated far ahead of it counts only when the epochs
// after it continue from it.
struct MsmTimeLine {
    int week = 0;
    double referenceS = 0.0;
    CRangeTimeLine line;
    // The GPS seconds of week of up to `count` epochs after the one in hand,
    // dated afterS, in stream order (GLONASS times with the GPS-UTC given).
    std::function<std::vector<double>(double afterS, size_t count, int gpsUtcOffsetS)> nextSeconds;
};

// Returns 1 while the epoch is incomplete or the message is not MSM4, 0 once
// an epoch was handled.
int StoreMsmEpoch(tagRangeEpoch& range, MsmTimeLine& time, int messageNumber, const uint8_t* frame,
                  size_t frameBytes, tagEpochStore& store, const NavTimeContext& context, bool& firstFlag,
                  const ObsOutput& output);

// An MSM message the intake does not decode (another MSM kind, SBAS, QZSS)
// whose multiple-message bit is clear still ends the epoch of its time:
// streams often send such a message last. Hands the collected epoch on as
// its own last message would; 0 once an epoch was handled, 1 otherwise.
int EndMsmEpochByOtherMessage(tagRangeEpoch& range, MsmTimeLine& time, int messageNumber, const uint8_t* frame,
                              size_t frameBytes, tagEpochStore& store, const NavTimeContext& context,
                              bool& firstFlag, const ObsOutput& output);

}  // namespace obsmill
