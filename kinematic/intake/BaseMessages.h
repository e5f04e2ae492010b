// Decoders of the messages about the base station and single satellites
// that are not context members.
#pragma once

#include <cstdint>

namespace kinra {

inline constexpr int kMaxMarkPairs = 64;

// Message 1574 body: copies at most 64 (index, mark) pairs into the two
// lists and returns the message's pair count. The body must hold the pairs
// copied (see SatMarksLength).
int DecodeSatMarks(const uint8_t* body, uint8_t satIds[kMaxMarkPairs], uint8_t marks[kMaxMarkPairs]);
// Bytes a message 1574 body needs; 0 when it cannot hold its count.
int SatMarksLength(const uint8_t* body, int length);
// Bytes message 1573 and 1575 bodies need for their counts; 0 when too
// short to hold the count.
int SatCorrectionsLength(const uint8_t* body, int length);
int FrequencyPlanLength(const uint8_t* body, int length);

}  // namespace kinra
