// The frames of a stream: the CRC-24Q and the scan that hands out the
// frames whose CRC holds, across blocks, past damage, stopping where asked.
#include "rtcmstream/Frames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "rtcmstream/tests/MsmHeaders.h"

namespace {

TEST(Frames, Crc24qOfTheCheckString) {
    // The check value of CRC-24/LTE-A, the catalogued name of CRC-24Q
    // (polynomial 0x864CFB, register 0, no final inversion).
    const std::string check = "123456789";
    EXPECT_EQ(rtcmstream::Crc24q(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCDE703u);
    EXPECT_EQ(rtcmstream::Crc24q(nullptr, 0), 0u);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

TEST(Frames, EveryGoodFrameInOrderAcrossBlocksPastDamage) {
    // 600 frames of 28 bytes (more than three blocks of 5000), each led by
    // a false preamble of a 70-byte frame, every seventh with a broken CRC:
    // the last false preamble reaches past the stream's end.
    std::vector<uint8_t> stream;
    std::vector<int64_t> ends;
    for (uint32_t i = 0; i < 600; ++i) {
        stream.insert(stream.end(), {0xD3, 0x00, 0x40});
        msmtest::Message frame = msmtest::Frame(1074, i * 1000, false);
        if (i % 7 == 3) frame.back() ^= 0x01;
        stream.insert(stream.end(), frame.begin(), frame.end());
        if (i % 7 != 3) ends.push_back(static_cast<int64_t>(stream.size()));
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
    ASSERT_TRUE(file);
    ASSERT_EQ(std::fwrite(stream.data(), 1, stream.size(), file.get()), stream.size());
    std::rewind(file.get());

    std::vector<int64_t> seen;
    int64_t lastBlock = 0;
    // Stopped after the 100th frame, the scan goes on from there.
    for (int scan = 0; scan < 2; ++scan) {
        rtcmstream::ScanFrames(
            file.get(),
            [&](const rtcmstream::Frame& f) {
                EXPECT_EQ(f.number, 1074);
                EXPECT_EQ(f.bytes.size(), 28u);
                EXPECT_EQ(f.Message().size(), 25u);
                seen.push_back(f.end);
                return seen.size() != 100;
            },
            [&](int64_t offset) { lastBlock = offset; });
    }
    EXPECT_EQ(seen, ends);
    EXPECT_EQ(lastBlock, ends.back());
}

}  // namespace
