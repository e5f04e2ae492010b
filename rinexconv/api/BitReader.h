// Reading bit fields of navigation messages, most significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace obsmill {

// The unsigned value of count bits from bit position pos (bit 0 is the most
// significant bit of byte 0). 0 when count is 0 or less, above 64, or when
// the field does not lie inside the buffer of sizeBytes bytes.
uint64_t GetBits(const uint8_t* buffer, size_t sizeBytes, int pos, int count);

}  // namespace obsmill
