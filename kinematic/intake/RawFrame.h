// The receiver's raw message framing as the intake reads it: sync bytes,
// header, body and a trailing CRC-32. Every frame is checked here before a
// decoder sees it, and each decoder reads its body only through the bounds
// checked here.
#pragma once

#include <cstdint>
#include <cstring>

namespace kinra {

// CRC-32 of the framing: reflected polynomial 0xEDB88320, register
// starting at 0, no final XOR. The library keeps its own copy: it links
// nothing of the main program.
uint32_t FrameCrc32(const uint8_t* data, int n);
// True when the register is 0 after the n bytes (header, body and the
// stored CRC).
bool CheckFrameCrc32(const uint8_t* data, int n);

// Little-endian field readers over a checked span.
inline uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int16_t ReadI16(const uint8_t* p)
{
    return static_cast<int16_t>(ReadU16(p));
}
inline int32_t ReadI32(const uint8_t* p)
{
    return static_cast<int32_t>(ReadU32(p));
}
inline double ReadF64(const uint8_t* p)
{
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One checked frame.
struct RawFrame {
    static constexpr int kStandardHeader = 28;
    // Header, body and CRC together.
    static constexpr int kMaxFrame = 6000;

    const uint8_t* data = nullptr;
    int headerLength = 0;
    int bodyLength = 0;
    uint16_t msgId = 0;
    uint16_t week = 0;
    uint32_t msOfWeek = 0;
    uint16_t formatWord = 0;

    const uint8_t* Body() const { return data + headerLength; }

    // Checks sync, header length, body length against the 6000-byte limit
    // and against the length the caller says the buffer holds, then the
    // CRC. False leaves the frame unusable.
    bool Parse(const uint8_t* frame, int length);
};

}  // namespace kinra
