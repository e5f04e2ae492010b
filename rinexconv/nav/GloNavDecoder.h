// GLONASS ephemerides of the raw receiver file: the receiver's decoded
// ephemeris (message 723) and the raw strings 1-4 (message 792).
#pragma once

#include "api/RawFrame.h"
#include "nav/NavRecords.h"

namespace obsmill {

// Fills the record and sets complete to 1 for messages 723 and 792; the
// leap-second holder takes the GPS-UTC offset the message gives. False for
// a bad frame, a short body, a slot of 0 or (792) a string count other
// than 4; true without effect for another id.
bool DecodeGloEphemeris(int& leapSeconds, const RawFrame& frame, tag_GloNavEphemeris& record, int& complete);

// Strings 1-4 of one GLONASS ephemeris (85 bits each, right-aligned in 11
// bytes, GLONASS ICD 4.4) into the record's orbit, clock and tk, tb, Bn, En.
void DecodeGloStrings(tag_GloNavEphemeris& record, const uint8_t* const strings[4]);

}  // namespace obsmill
