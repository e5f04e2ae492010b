// The frames of an RTCM 3 stream: preamble 0xD3, six reserved bits that
// are 0, a 10-bit message length, the message and a CRC-24Q over
// everything before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>

namespace rtcmstream {

// CRC-24Q: polynomial 0x1864CFB, register starting at 0, no final
// inversion.
uint32_t Crc24q(const uint8_t* bytes, size_t length);

struct Frame {
    std::span<const uint8_t> bytes;  // preamble to the end of the CRC
    int number = 0;                  // the message number
    int64_t end = 0;                 // the stream's offset just past the frame
    // Preamble to the end of the message, CRC excluded.
    std::span<const uint8_t> Message() const { return bytes.first(bytes.size() - 3); }
};

// Hands every frame whose CRC holds to `onFrame`, in stream order, from the
// stream's position on, read in blocks of at most 5000 bytes. A candidate
// whose CRC fails, or that would reach past the stream's end, is passed by
// one byte only, so that a 0xD3 inside another frame, or a damaged length,
// cannot swallow the good frames behind it.
// When `onFrame` returns false the scan stops with the stream positioned
// just after that frame. `onBlock`, when given, learns the offset reached
// after each block.
void ScanFrames(std::FILE* stream, const std::function<bool(const Frame&)>& onFrame,
                const std::function<void(int64_t offset)>& onBlock = {});

}  // namespace rtcmstream
