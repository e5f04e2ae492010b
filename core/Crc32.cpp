#include "core/Crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x77073096u && kTable[2] == 0xEE0E612Cu && kTable[255] == 0x2D02EF8Du);

}  // namespace

uint32_t Crc32(const unsigned char* block, size_t length) {
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ kTable[(crc ^ block[i]) & 0xFF];
    return crc;
}

bool Crc32Check(const unsigned char* block, int length) {
    if (length <= 0) return true;
    return Crc32(block, static_cast<size_t>(length)) == 0;
}
