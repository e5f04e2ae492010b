// From observation-class messages to written RINEX epochs: storing a range
// message, the interval filter, the week check, the header written once
// before the first epoch with satellites, and event epochs.
#pragma once

#include <string>

#include "api/ConvTime.h"
#include "api/RawFrame.h"
#include "obs/EpochRecords.h"

namespace obsmill {

// Where and how one conversion writes its observation file.
struct ObsOutput {
    int versionCode = 3;
    std::string markerName;
    std::string path;
    double intervalS = 0.0;
    double xyzM[3] = {0.0, 0.0, 0.0};
    bool l2c = false;
};

// Process-wide: set when the first observation message of a conversion
// arrives, cleared once the header is written. No event epoch before it.
bool IsHeaderPending();
void SetHeaderPending(bool pending);

// Messages 140, 631 (ranges) and 231, 616 (event marks).
void StoreRangeMessage(const RawFrame& frame, tagEpochStore& store, const NavTimeContext& context, bool firstFlag,
                       const ObsOutput& output);

void WriteObsEpoch(tagEpochStore& store, const NavTimeContext& context, double timeS, const ObsOutput& output);

}  // namespace obsmill
