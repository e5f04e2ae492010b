#include "api/BitReader.h"

namespace obsmill {

uint64_t GetBits(const uint8_t* buffer, size_t sizeBytes, int pos, int count) {
    if (count <= 0 || count > 64 || pos < 0 || !buffer) return 0;
    if (uint64_t(pos) + uint64_t(count) > uint64_t(sizeBytes) * 8) return 0;
    uint64_t value = 0;
    for (int i = pos; i < pos + count; ++i) value = (value << 1) | ((buffer[i / 8] >> (7 - i % 8)) & 1u);
    return value;
}

}  // namespace obsmill
