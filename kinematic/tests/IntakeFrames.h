// Test-side encoder of the receiver's raw framing, with its own bitwise
// CRC-32 so that the library's table-driven one is checked, not copied.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace intake_test {

// Builds binary test messages: Body's chained writers append a payload field by field, and Frame
// puts a header before those bytes and a checksum from BitwiseCrc after them. Multi-byte values
// are copied straight from memory, so the layout is little-endian only on a little-endian host.
inline uint32_t BitwiseCrc(const uint8_t* p, size_t n)
{
    // Starting at zero with no final inversion differs from zlib's CRC-32; empty input gives 0.
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

// Little-endian body writer.
struct Body {
    std::vector<uint8_t> bytes;

    Body& U8(uint32_t v)
    {
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Body& U16(uint32_t v) { return Raw(static_cast<uint16_t>(v)); }
    Body& U32(uint32_t v) { return Raw(v); }
    Body& I16(int v) { return Raw(static_cast<int16_t>(v)); }
    Body& I32(int32_t v) { return Raw(v); }
    Body& F64(double v) { return Raw(v); }
    Body& Zeros(size_t n)
    {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    // The size of T sets how many bytes are appended, which is why U16 and I16 cast first:
    // U16(65537) writes two bytes holding 1.
    template <class T>
    Body& Raw(T v)
    {
        uint8_t b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        bytes.insert(bytes.end(), b, b + sizeof v);
        return *this;
    }
};

struct FrameOptions {
    int headerLength = 28;
    uint16_t week = 1562;
    uint32_t msOfWeek = 515226000;
    uint16_t formatWord = 0;
};

inline std::vector<uint8_t> Frame(uint16_t id, const std::vector<uint8_t>& body, FrameOptions o = {})
{
    // At least 28 bytes, so the fixed offsets below stay in bounds; a headerLength of 20 is cut
    // back afterwards and loses the format word at 26.
    std::vector<uint8_t> f(static_cast<size_t>(o.headerLength < 28 ? 28 : o.headerLength), 0);
    f[0] = 0xAA;
    f[1] = 0x44;
    f[2] = 0x12;
    f[3] = static_cast<uint8_t>(o.headerLength);
    std::memcpy(&f[4], &id, 2);
    const uint16_t n = static_cast<uint16_t>(body.size());
    std::memcpy(&f[8], &n, 2);
    std::memcpy(&f[14], &o.week, 2);
    std::memcpy(&f[16], &o.msOfWeek, 4);
    std::memcpy(&f[26], &o.formatWord, 2);
    f.resize(static_cast<size_t>(o.headerLength));
    // Reserving first also keeps g++ 12 from a false array-bounds warning
    // on the insert.
    f.reserve(f.size() + body.size() + 4);
    f.insert(f.end(), body.begin(), body.end());
    // Computed before the checksum is appended, so it covers header and body only.
    const uint32_t crc = BitwiseCrc(f.data(), f.size());
    uint8_t c[4];
    std::memcpy(c, &crc, 4);
    f.insert(f.end(), c, c + 4);
    return f;
}

}  // namespace intake_test
