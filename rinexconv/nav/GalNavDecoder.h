// Galileo ephemerides of the raw receiver file (message 1122).
#pragma once

#include "api/RawFrame.h"
#include "nav/NavRecords.h"

namespace obsmill {

// The message body field by field into the record; complete becomes 1.
// False for a bad frame or a body shorter than the record; true without
// effect for another id. A longer body is read up to the record's end.
bool DecodeGalEphemeris(const RawFrame& frame, tag_GalNavEphemeris& record, int& complete);

}  // namespace obsmill
