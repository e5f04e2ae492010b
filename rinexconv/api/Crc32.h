// CRC-32 of the receiver's message frames: IEEE 802.3 polynomial in its
// reflected form (0xEDB88320), initial value 0, no final inversion.
#pragma once

#include <cstddef>
#include <cstdint>

namespace obsmill {

uint32_t Crc32(const uint8_t* bytes, size_t length);
// True when the CRC over the frame with its stored CRC appended (least
// significant byte first) is zero, i.e. the frame is intact.
bool Crc32Check(const uint8_t* bytes, size_t length);

}  // namespace obsmill
