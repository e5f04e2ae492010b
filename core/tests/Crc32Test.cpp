#include "core/Crc32.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/testing/TestData.h"

namespace {

std::vector<unsigned char> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t LittleEndian32(const unsigned char* p) {
    return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The frames of a NovAtel OEM binary log: sync AA 44 12, header length at
// byte 3, body length at bytes 8-9, then header + body + 4 CRC bytes.
struct Frame {
    size_t offset, size;
};

std::vector<Frame> Frames(const std::vector<unsigned char>& d) {
    std::vector<Frame> frames;
    size_t i = 0;
    while (i + 10 <= d.size()) {
        if (!(d[i] == 0xAA && d[i + 1] == 0x44 && d[i + 2] == 0x12)) {
            ++i;
            continue;
        }
        const size_t size = size_t{d[i + 3]} + d[i + 8] + size_t{d[i + 9]} * 256 + 4;
        if (i + size > d.size()) break;  // the log is cut inside its last message
        frames.push_back({i, size});
        i += size;
    }
    return frames;
}

TEST(Crc32, EveryFrameOfARealOemvLogChecks) {
    const auto path = vtest::TestDataFile("novatel/oemv_200911218.gps");
    VTEST_REQUIRE_DATA(path);
    const std::vector<unsigned char> data = ReadAll(path);
    const std::vector<Frame> frames = Frames(data);
    ASSERT_EQ(frames.size(), 317u);
    for (const Frame& f : frames) {
        const unsigned char* p = data.data() + f.offset;
        ASSERT_TRUE(Crc32Check(p, static_cast<int>(f.size))) << "frame at " << f.offset;
        ASSERT_EQ(Crc32(p, f.size - 4), LittleEndian32(p + f.size - 4)) << "frame at " << f.offset;
    }
    // Any single flipped bit in a frame is caught.
    std::vector<unsigned char> frame(data.begin() + frames[5].offset,
                                     data.begin() + frames[5].offset + frames[5].size);
    for (size_t bit = 0; bit < frame.size() * 8; ++bit) {
        frame[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
        ASSERT_FALSE(Crc32Check(frame.data(), static_cast<int>(frame.size()))) << "bit " << bit;
        frame[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
    }
}

// Bit-at-a-time division by the reflected polynomial, as a second opinion.
uint32_t BitwiseCrc(const std::vector<unsigned char>& bytes) {
    uint32_t crc = 0;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

TEST(Crc32, MatchesBitwiseDivisionAndSmallCases) {
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(Crc32(bytes.data(), bytes.size()), BitwiseCrc(bytes)) << i;
        bytes.push_back(static_cast<unsigned char>(i * 37 + 11));
    }
    const unsigned char zero = 0x00, one = 0x01;
    EXPECT_TRUE(Crc32Check(nullptr, 0));
    EXPECT_TRUE(Crc32Check(&one, -3));
    EXPECT_TRUE(Crc32Check(&zero, 1));
    EXPECT_FALSE(Crc32Check(&one, 1));
    EXPECT_EQ(Crc32(&one, 1), 0x77073096u);
}

}  // namespace
