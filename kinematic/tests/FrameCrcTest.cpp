// The frame check of the message intake: the CRC-32 of every length, eight
// bytes at a time and the bytes left, against bit-at-a-time division.
#include "IntakeFrames.h"
#include "intake/RawFrame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(FrameCrc32, MatchesBitwiseDivisionAtEveryLengthAndChecksItsOwnFrame)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 300; ++i) {
        const uint32_t crc = kinra::FrameCrc32(bytes.data(), static_cast<int>(bytes.size()));
        ASSERT_EQ(crc, intake_test::BitwiseCrc(bytes.data(), bytes.size())) << i;
        std::vector<uint8_t> frame = bytes;
        for (int k = 0; k < 4; ++k)
            frame.push_back(static_cast<uint8_t>(crc >> (8 * k)));
        EXPECT_TRUE(kinra::CheckFrameCrc32(frame.data(), static_cast<int>(frame.size()))) << i;
        frame[frame.size() / 2] ^= 0x10;
        EXPECT_FALSE(kinra::CheckFrameCrc32(frame.data(), static_cast<int>(frame.size()))) << i;
        bytes.push_back(static_cast<uint8_t>(i * 151 + 7));
    }
    EXPECT_EQ(kinra::FrameCrc32(nullptr, 0), 0u);
}
