/*
 * Walks a file through one fixed buffer, tests each possible frame start by its length and
 * checksum, and passes what holds to the frame handler. The file offset advances only by the bytes
 * used, so an unfinished tail is read again. The frame handler must be set; the chunk handler may
 * be empty.
 */
#include "rtcm/RtcmFrameScanner.h"

#include <algorithm>
#include <array>

#include "api/BitReader.h"

namespace obsmill {

namespace {
// Must exceed the longest frame, 1023 + 6 = 1029 bytes, or a cut frame could never be completed by
// reading again.
constexpr size_t kChunkBytes = 5000;
constexpr uint8_t kPreamble = 0xD3;

std::array<uint32_t, 256> MakeCrc24qTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 16;
        // The polynomial omits its x^24 term, so bits shifted past 24 pile up until the mask below
        // drops them.
        for (int k = 0; k < 8; ++k) c = (c & 0x800000u) ? ((c << 1) ^ 0x864CFBu) : (c << 1);
        t[i] = c & 0xFFFFFFu;
    }
    return t;
}
}  // namespace

uint32_t Crc24q(const uint8_t* bytes, size_t length) {
    static const std::array<uint32_t, 256> table = MakeCrc24qTable();
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i) crc = ((crc << 8) & 0xFFFFFFu) ^ table[((crc >> 16) ^ bytes[i]) & 0xFFu];
    return crc;
}

void ScanRtcmFrames(std::FILE* file, const RtcmFrameHandler& onFrame, const RtcmChunkHandler& onChunk) {
    if (std::fseek(file, 0, SEEK_END) != 0) return;
    const long length = std::ftell(file);
    if (length <= 0) return;
    const int64_t total = length;
    int64_t offset = 0;
    std::array<uint8_t, kChunkBytes> buffer{};
    while (offset < total) {
        if (std::fseek(file, long(offset), SEEK_SET) != 0) return;
        const size_t chunk = size_t(std::min<int64_t>(total - offset, int64_t(kChunkBytes)));
        if (std::fread(buffer.data(), 1, chunk, file) != chunk) return;
        size_t i = 0;
        while (i < chunk) {
            if (chunk - i < 5) break;   // read again at the start of the next chunk
            if (buffer[i] != kPreamble || (buffer[i + 1] & 0xFC) != 0) {
                ++i;
                continue;
            }
            // Bytes D3 01 2C give 1 * 256 + 44 = 300, a frame of 306 bytes.
            const size_t payload = size_t(((buffer[i + 1] & 0x03) << 8) | buffer[i + 2]);
            if (payload < 5) {
                ++i;
                continue;
            }
            if (chunk - i < payload + 6) break;
            const uint8_t* frame = buffer.data() + i;
            const uint32_t sent = (uint32_t(frame[payload + 3]) << 16) | (uint32_t(frame[payload + 4]) << 8) |
                                  frame[payload + 5];
            if (Crc24q(frame, payload + 3) != sent) {
                // Most likely a 0xD3 inside another frame's payload: look for the
                // next preamble right after it, so no frame within the announced
                // length is lost.
                ++i;
                continue;
            }
            i += payload + 6;
            // The frame points into the reused buffer, so a handler must copy whatever it keeps.
            onFrame(frame, payload + 6, int(GetBits(frame, payload + 6, 24, 12)), offset + int64_t(i));
        }
        // Without this stop, an incomplete tail at the file's end would be read forever.
        if (i == 0) break;   // nothing of the chunk could be used
        offset += int64_t(i);
        if (onChunk) onChunk(offset);
    }
}

}  // namespace obsmill
