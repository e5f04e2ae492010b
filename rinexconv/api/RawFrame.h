// One message frame of a raw receiver file and the reader that finds frames
// in the byte stream: sync AA 44 12, header length, header, body, CRC-32.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace obsmill {

// Little-endian field reads; callers check the offsets against the length.
inline uint16_t LeU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t LeU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline double LeF64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}
inline float LeF32(const uint8_t* p) {
    const uint32_t v = LeU32(p);
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

struct RawFrame {
    static constexpr int kMinHeaderLength = 20;   // must hold the fields up to offset 19
    static constexpr int kMaxBodyLength = 8092;

    std::vector<uint8_t> bytes;   // header, body and CRC
    int headerLength = 0;
    uint16_t messageId = 0;
    int bodyLength = 0;
    uint8_t timeStatus = 0;
    uint16_t week = 0;
    uint32_t milliseconds = 0;

    const uint8_t* Body() const { return bytes.data() + headerLength; }
    // Fills the header fields from bytes; false when the frame cannot be one.
    bool ParseHeader();
};

// Reads frames from a file, byte by byte while searching for the sync.
class CRawFrameReader {
public:
    // consumed is advanced by every byte examined.
    CRawFrameReader(std::FILE* file, int64_t& consumed) : m_file(file), m_consumed(consumed) {}
    // Next frame whose CRC holds; false at the end of the file.
    bool Next(RawFrame& frame);

private:
    int GetByte();
    bool ReadExact(uint8_t* dst, size_t n);

    std::FILE* m_file;
    int64_t& m_consumed;
};

}  // namespace obsmill
