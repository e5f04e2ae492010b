// Navigation intake of a raw conversion: decodes messages 8, 41, 412, 723,
// 792 and 1122, resolves their weeks against the data's own time, attaches
// the ionosphere/UTC block and hands each record to the writer of its system.
#pragma once

#include <string>

#include "api/ConvTime.h"
#include "api/RawFrame.h"
#include "nav/NavRecords.h"

namespace obsmill {

struct NavFileNames {
    std::string gps, glonass, bds, galileo;
};

// False when the frame or its message is refused (the driver keeps the
// system's first-record flag then); true when a record went to a writer,
// message 8 was stored, or the id is not a navigation message.
bool DecodeRawNavMessage(int& leapSeconds, const RawFrame& frame, NavTimeContext& context, int versionCode,
                         bool first, const NavFileNames& names);

// The full GPS week of a truncated week count (modulus 1024 for the legacy
// 10-bit week, 256 for the 8-bit UTC week) nearest to a full reference week.
int NearestFullWeek(int truncatedWeek, int modulus, int referenceWeek);

// Attaches the GPS ionosphere/UTC store to a GPS record of a full week.
void AttachGpsIonoUtc(tag_NavEphemeris& record, const GpsIonoUtcStore& store);
// BDS: coefficients of the BDS store, else of the GPS store; UTC terms of
// the GPS store.
void AttachBdsIonoUtc(tag_NavEphemeris& record, const BdsIonoStore& bds, const GpsIonoUtcStore& gps);

}  // namespace obsmill
