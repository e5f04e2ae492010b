// RTCM 3 MSM4 observation messages into written RINEX epochs. The stream's
// epochs come from the assembly the program's reader shares
// (rtcmstream/): the messages of one instant make one epoch. The MSM4
// messages of an epoch collect in the driver's range epoch, and the epoch
// is written, when it lies on the stream's time line, once the message
// after it (or the stream's end) closes it. A scan of the stream's epochs
// before writing gives the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "api/ConvTime.h"
#include "obs/EpochControl.h"
#include "obs/EpochRecords.h"
#include "rtcmstream/StreamEpochs.h"

namespace obsmill {

// The MSM messages the conversion writes observations of: 1074 (GPS), 1084
// (GLONASS), 1094 (Galileo) and 1124 (BDS).
bool IsMsm4(int messageNumber);

// The time line of a stream's epochs, as the scan before writing found it.
struct MsmTimeLine {
    // For each epoch holding an MSM4 message, in stream order, whether it
    // lies on the line; and how many of them the writing pass completed.
    std::vector<bool> onLine;
    size_t completed = 0;
    // The latest epoch on the line, at first the line's first epoch (the
    // stream's start when none is): the data's time for the names and the
    // navigation records, never that of a dropped epoch.
    int lineWeek = 0;
    double lineS = 0.0;
};

// The line of `epochs`, a stream's epochs dated from its start (week,
// startS).
MsmTimeLine MsmTimeLineOf(const rtcmstream::StreamEpochs& epochs, int week, double startS);

// Adds an MSM4 message to the epoch collecting in `range`, its GLONASS
// times taken with `gpsUtcOffsetS`. Returns 1 for any other message, 0 once
// the message was taken.
int StoreMsmEpoch(tagRangeEpoch& range, int messageNumber, const uint8_t* frame, size_t frameBytes,
                  int gpsUtcOffsetS, bool firstFlag);

// The epoch collected in `range` closed as `epoch`: written when it lies on
// the line, and cleared.
void CompleteMsmEpoch(const rtcmstream::MsmEpoch& epoch, tagRangeEpoch& range, MsmTimeLine& time,
                      tagEpochStore& store, const NavTimeContext& context, bool& firstFlag, const ObsOutput& output);

}  // namespace obsmill
