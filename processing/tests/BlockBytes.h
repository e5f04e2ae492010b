// Expected project-file blocks built by hand, value by value, little-endian.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// Each call appends to bytes and returns the builder, so the chain order is the block order.
// Int(100) adds 64 00 00 00 in hex, whatever the host's byte order.
struct BlockBytes {
    std::vector<uint8_t> bytes;
    BlockBytes& Int(int32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    BlockBytes& Real(double v) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>((u >> (8 * i)) & 0xFF));
        return *this;
    }
};
