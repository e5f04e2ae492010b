// BeiDou B1I navigation words of the raw receiver file (message 412): the
// D1 message of MEO and IGSO satellites (subframes 1-3) and the D2 message
// of GEO satellites (subframe 1, pages 1-10), BDS-SIS-ICD-B1I 3.0 5.2, 5.3.
#pragma once

#include <cstdint>

#include "api/RawFrame.h"
#include "nav/NavRecords.h"

namespace obsmill {

// Number of navigation words the message carries: ten groups of ten.
inline constexpr int kBdsWordCount = 100;

// Message 412 into the record; complete becomes 1. False for a bad frame or
// a body shorter than its 412 bytes; true without effect for another id.
bool DecodeBdsRawSubframes(const RawFrame& frame, tag_NavEphemeris& record, int& complete);

// Decodes the 100 words (30-bit words right-aligned) of one satellite,
// choosing D2 for the GEO satellites and D1 for all others.
void DecodeBdsWords(tag_NavEphemeris& record, int satellite, const uint32_t words[kBdsWordCount]);

// True for the PRNs the ICD gives to GEO satellites (D2 message).
bool IsBdsGeo(int satellite);

}  // namespace obsmill
