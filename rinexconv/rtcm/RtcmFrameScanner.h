// Finding RTCM 3 frames in a file: preamble 0xD3, six zero bits, a 10-bit
// payload length, the payload and a CRC-24Q. The file is read in chunks of
// 5000 bytes; a frame cut by a chunk's end is read again from the start of
// the next chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace obsmill {

// CRC-24Q (initial value 0, most significant bit first).
uint32_t Crc24q(const uint8_t* bytes, size_t length);

// frame: preamble to CRC, frameBytes = payload length + 6; type: the 12-bit
// message number; consumed: bytes of the file up to the frame's end.
using RtcmFrameHandler = std::function<void(const uint8_t* frame, size_t frameBytes, int type, int64_t consumed)>;
// Called after each chunk with the bytes consumed so far.
using RtcmChunkHandler = std::function<void(int64_t consumed)>;

// Hands every frame whose CRC holds to onFrame, in file order.
void ScanRtcmFrames(std::FILE* file, const RtcmFrameHandler& onFrame, const RtcmChunkHandler& onChunk);

}  // namespace obsmill
