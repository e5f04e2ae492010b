// RTCM 3 MSM4 observation messages into written RINEX epochs: the messages
// of one epoch collect in the driver's range epoch until one without the
// multiple-message bit completes it. A scan of the stream's epochs before
// writing gives the stream's time line; only the epochs on it are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "api/ConvTime.h"
#include "obs/EpochControl.h"
#include "obs/EpochRecords.h"

namespace obsmill {

// The time line of a stream's epochs. MSM messages carry a time within the
// week only: each epoch takes the week that puts it next to the epoch
// before it in the stream (the first, next to the time the driver knows of
// the stream's start).
struct MsmTimeLine {
    // What the next epoch is dated next to.
    int week = 0;
    double referenceS = 0.0;
    // For each epoch of the stream, in stream order, whether it lies on the
    // line; and how many epochs the writing pass completed so far.
    std::vector<bool> onLine;
    size_t completed = 0;
    // The latest epoch on the line, at first the line's first epoch (the
    // stream's start when none is): the data's time for the names and the
    // navigation records, never that of a dropped epoch.
    int lineWeek = 0;
    double lineS = 0.0;
};

// The GPS time of an epoch of the stream.
struct MsmEpochTime {
    int week = 0;
    double secondOfWeek = 0.0;
};

// The scan before writing: every frame of the stream in its order, the MSM4
// epochs assembled and dated as the writing pass assembles and dates them.
class CMsmEpochScan {
public:
    // The stream's start: what its first epoch is dated next to.
    CMsmEpochScan(int week, double referenceS);
    ~CMsmEpochScan();

    void Take(int messageNumber, const uint8_t* frame, size_t frameBytes);
    // The line of the epochs taken, for the writing pass from the same start.
    MsmTimeLine Line() const;

private:
    std::unique_ptr<tagRangeEpoch> m_range;
    MsmTimeLine m_start;
    MsmTimeLine m_time;
    std::vector<MsmEpochTime> m_epochs;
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
