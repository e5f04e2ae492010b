// RTCM 3 MSM4 observation messages into written RINEX epochs: the messages
// of one epoch collect in the driver's range epoch until one without the
// multiple-message bit completes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/ConvTime.h"
#include "obs/EpochControl.h"
#include "obs/EpochRecords.h"

namespace obsmill {

// Returns 1 while the epoch is incomplete or the message is not MSM4, 0 once
// an epoch was handled. week and referenceS: the GPS time of the epoch
// before (at first, the time the driver knows of the stream's start); an
// epoch takes the week that puts it next to that time, which then becomes
// its own.
int StoreMsmEpoch(tagRangeEpoch& range, int& week, double& referenceS, int messageNumber, const uint8_t* frame,
                  size_t frameBytes, tagEpochStore& store, const NavTimeContext& context, bool& firstFlag,
                  const ObsOutput& output);

// An MSM message the intake does not decode (another MSM kind, SBAS, QZSS)
// whose multiple-message bit is clear still ends the epoch of its time:
// streams often send such a message last. Hands the collected epoch on as
// its own last message would; 0 once an epoch was handled, 1 otherwise.
int EndMsmEpochByOtherMessage(tagRangeEpoch& range, int& week, double& referenceS, int messageNumber,
                              const uint8_t* frame, size_t frameBytes, tagEpochStore& store,
                              const NavTimeContext& context, bool& firstFlag, const ObsOutput& output);

}  // namespace obsmill
