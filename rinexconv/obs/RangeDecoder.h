// Decoding of the receiver's compressed range records (message 140; message
// 631 is accepted without decoding) into a tagRangeEpoch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "obs/EpochRecords.h"

namespace obsmill {

inline constexpr double kSpeedOfLight = 299792458.0;   // m/s, IS-GPS-200

// GLONASS frequency channel of slots 1-24; the records' own channel bits are
// not used. 0 outside 1-24.
int GlonassChannelOfSlot(int slot);
// Carrier wavelength in metres of a signal slot of a satellite; 0 when the
// system has no such slot.
double SlotWavelengthM(int satIndex, int slot);

// Finds or takes the satellite's entry and maps the record's signal to a
// slot. The satellite joins the list only when its record gets a slot.
bool AssignSignalSlot(tagRangeEpoch& epoch, int satIndex, uint32_t status, bool l2c, int& entry, int& slot);

// frame: header, body and CRC of one message; headerLength and bodyLength
// as read from its header. Sets status to 1. True when message 140 was
// decoded or 631 accepted; false when refused (the epoch keeps only the id).
bool DecodeRangeCmp(const uint8_t* frame, int headerLength, int bodyLength, uint16_t messageId,
                    uint16_t week, uint32_t milliseconds, bool l2c, tagRangeEpoch& epoch, int& status);

// True when message 140 (its body and the header's millisecond count) is
// decoded with a time of week the writers take and one of its records gives
// a satellite a first-slot pseudorange: an epoch the conversion writes,
// whatever systems the output keeps.
bool RangeCmpGivesEpoch(const uint8_t* body, int bodyLength, uint32_t milliseconds);

}  // namespace obsmill
