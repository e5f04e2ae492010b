#include "core/Crc32.h"

#include <array>

namespace {

// Eight tables of the reflected CRC-32 polynomial: table 0 is the byte
// table, table k carries a byte through k further zero bytes. Eight bytes
// then take eight look-ups in one step ("slicing by 8"), with the value of
// eight steps of the byte table.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables MakeTables() {
    CrcTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][i] = c;
    }
    for (size_t k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr CrcTables kTables = MakeTables();
static_assert(kTables[0][1] == 0x77073096u && kTables[0][2] == 0xEE0E612Cu && kTables[0][255] == 0x2D02EF8Du);

uint32_t Little32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

uint32_t Crc32(const unsigned char* block, size_t length) {
    uint32_t crc = 0;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const uint32_t low = crc ^ Little32(block + i);
        const uint32_t high = Little32(block + i + 4);
        crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^ kTables[5][(low >> 16) & 0xFF] ^
              kTables[4][low >> 24] ^ kTables[3][high & 0xFF] ^ kTables[2][(high >> 8) & 0xFF] ^
              kTables[1][(high >> 16) & 0xFF] ^ kTables[0][high >> 24];
    }
    for (; i < length; ++i) crc = (crc >> 8) ^ kTables[0][(crc ^ block[i]) & 0xFF];
    return crc;
}

bool Crc32Check(const unsigned char* block, int length) {
    if (length <= 0) return true;
    return Crc32(block, static_cast<size_t>(length)) == 0;
}
