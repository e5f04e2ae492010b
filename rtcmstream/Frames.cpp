#include "rtcmstream/Frames.h"

#include <array>
#include <sys/types.h>
#include <vector>

#include "rtcmstream/FrameBits.h"

namespace rtcmstream {

namespace {

constexpr uint8_t kPreamble = 0xD3;
constexpr size_t kBlockBytes = 5000;
constexpr size_t kFrameHeaderBytes = 3;
constexpr size_t kCrcBytes = 3;

// The CRC of each byte value: every frame of a stream is checked on each
// of its readings, at one step a byte.
std::array<uint32_t, 256> Crc24qTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t value = 0; value < 256; ++value) {
        uint32_t crc = value << 16;
        for (int b = 0; b < 8; ++b) {
            crc <<= 1;
            if (crc & 0x1000000u) crc ^= 0x1864CFBu;
        }
        table[value] = crc & 0xFFFFFFu;
    }
    return table;
}

}  // namespace

uint32_t Crc24q(const uint8_t* bytes, size_t length) {
    static const std::array<uint32_t, 256> table = Crc24qTable();
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i) crc = ((crc << 8) & 0xFFFFFFu) ^ table[((crc >> 16) ^ bytes[i]) & 0xFFu];
    return crc;
}

void ScanFrames(std::FILE* stream, const std::function<bool(const Frame&)>& onFrame,
                const std::function<void(int64_t offset)>& onBlock) {
    std::vector<uint8_t> block(kBlockBytes);
    while (true) {
        const off_t start = ftello(stream);
        if (start < 0) return;
        const size_t n = std::fread(block.data(), 1, block.size(), stream);
        if (n == 0) return;
        size_t i = 0;
        // A frame cut by the block's end is read again from the next block.
        while (n - i >= kFrameHeaderBytes + 2) {
            if (block[i] != kPreamble || (block[i + 1] >> 2) != 0) {
                ++i;
                continue;
            }
            const size_t length = static_cast<size_t>(block[i + 1] & 0x03) << 8 | block[i + 2];
            if (length < 5) {
                ++i;
                continue;
            }
            const size_t size = kFrameHeaderBytes + length + kCrcBytes;
            if (i + size > n) {
                // The next block starts with the frame; at the stream's end
                // no frame is that long, and the bytes behind its false
                // preamble are frames of their own.
                if (n == block.size()) break;
                ++i;
                continue;
            }
            const uint8_t* bytes = block.data() + i;
            const uint32_t sent = static_cast<uint32_t>(bytes[size - 3]) << 16 |
                                  static_cast<uint32_t>(bytes[size - 2]) << 8 | bytes[size - 1];
            if (Crc24q(bytes, size - kCrcBytes) != sent) {
                ++i;
                continue;
            }
            i += size;
            const Frame frame{std::span<const uint8_t>(bytes, size), MessageNumber({bytes, size}),
                              static_cast<int64_t>(start) + static_cast<int64_t>(i)};
            if (!onFrame(frame)) {
                fseeko(stream, start + static_cast<off_t>(i), SEEK_SET);
                return;
            }
        }
        if (i == 0) return;  // no progress: a tail shorter than its frame
        if (fseeko(stream, start + static_cast<off_t>(i), SEEK_SET) != 0) return;
        if (onBlock) onBlock(static_cast<int64_t>(start) + static_cast<int64_t>(i));
    }
}

}  // namespace rtcmstream
