// RINEX 2.10/2.11 and 3.01/3.02 observation headers.
#pragma once

#include <string>

#include "api/ConvTime.h"

namespace obsmill {

struct ObsHeaderInfo {
    int versionCode = 3;
    std::string markerName;
    std::string path;
    CalendarTime firstObs;
    double intervalS = 0.0;
    double xyzM[3] = {0.0, 0.0, 0.0};
    bool l2c = false;
    CalendarTime writtenUtc;   // date of writing, RINEX 3 only
};

// Both append to the file at info.path; nothing happens when it cannot be opened.
void WriteRinex2ObsHeader(const ObsHeaderInfo& info);
void WriteRinex3ObsHeader(const ObsHeaderInfo& info);
// The current UTC date and time for the RINEX 3 header.
CalendarTime UtcNow();

}  // namespace obsmill
