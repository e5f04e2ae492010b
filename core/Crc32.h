// CRC-32 of the receiver's framed binary messages: reflected polynomial
// 0xEDB88320, register starting at 0, no final inversion (the NovAtel OEM
// convention). The CRC of a frame follows its header and body little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC of a block, for encoders that append it.
uint32_t Crc32(const unsigned char* block, size_t length);

// True when the register run over the whole frame, its four CRC bytes
// included, ends at 0; a length of 0 or less is true.
bool Crc32Check(const unsigned char* block, int length);
