// GPS navigation messages of the raw receiver file: ionosphere/UTC
// parameters (message 8) and the ephemeris subframes 1-3 (message 41).
#pragma once

#include <cstdint>

#include "api/RawFrame.h"
#include "nav/NavRecords.h"

namespace obsmill {

// Message 8 into the store (present flag left to the caller). False for a
// bad frame or a body too short for its fields; true without effect for
// another id.
bool DecodeIonoUtc(const RawFrame& frame, GpsIonoUtcStore& store);

// Message 41; complete becomes 1 when the record was filled. False for a
// bad frame, a short body or a PRN outside 1-37.
bool DecodeGpsRawEphemeris(const RawFrame& frame, tag_NavEphemeris& record, int& complete);

// Subframes 1-3, ten 24-bit words each (3 bytes per word, parity removed),
// at the bit positions and scales of IS-GPS-200 20.3.3.3 and 20.3.3.4. The
// week is the broadcast 10-bit week; the transmission time the HOW's.
void DecodeGpsSubframes(tag_NavEphemeris& record, const uint8_t words[90]);

// True when the frame carries the sync bytes a navigation decoder needs.
bool HasNavSync(const RawFrame& frame);

}  // namespace obsmill
