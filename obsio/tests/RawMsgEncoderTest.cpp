#include "obsio/RawMsgEncoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "core/Crc32.h"
#include "obsio/EphemerisDecoders.h"
#include "obsio/tests/FrameTestSupport.h"

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The three readers' limits: the main program's body limit, the RINEX
// converter's and the kinematic library's header + body limit.
void ExpectWithinEveryReadersLimits(const RawFrame& f) {
    EXPECT_LE(f.bodyLength, 8192);
    EXPECT_LT(f.bodyLength, 8093);
    EXPECT_GE(f.headerLength, 4);
    EXPECT_LE(f.headerLength + f.bodyLength, 5996);
}

}  // namespace

// The carrier plan byte for byte: each group gets the carriers of the three
// slots that the epoch messages carry, BDS's third being B2I/B2b (C7I,
// C7D) at 1207.14 MHz, not B2a.
TEST(RawMsgEncoder, CarrierPlanFrameIsByteExact) {
    std::vector<uint8_t> expected = {0xAA, 0x44, 0x12, 28, 0x27, 0x06, 2, 0x20, 71, 0, 0, 0, 0, 180, 0x00, 0x08,
                                     0, 0, 0, 0, 0x00, 0x00, 0x10, 0x00, 0, 0, 1, 0};
    expected.push_back(5);
    const struct {
        uint8_t first, last;
        uint32_t f1, f2, f3;
    } groups[] = {{1, 37, 1575420000, 1227600000, 1176450000},
                  {141, 158, 1561098000, 1268520000, 1207140000},
                  {159, 203, 1561098000, 1268520000, 1207140000},
                  {71, 106, 1575420000, 1207140000, 1176450000},
                  {131, 140, 1575420000, 1227600000, 1176450000}};
    for (const auto& g : groups) {
        expected.push_back(g.first);
        expected.push_back(g.last);
        PutU32(expected, g.f1);
        PutU32(expected, g.f2);
        PutU32(expected, g.f3);
    }
    PutU32(expected, Crc32(expected.data(), expected.size()));
    ASSERT_EQ(expected.size(), 103u);

    std::vector<uint8_t> buffer(600, 0xEE);
    int length = 0;
    ASSERT_TRUE(CRawMsgEncoder::Encode1575(buffer, length));
    ASSERT_EQ(length, 103);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 103), expected);
    const auto frame = CheckRawFrame(std::span<const uint8_t>(buffer.data(), 103));
    ASSERT_TRUE(frame);
    ExpectWithinEveryReadersLimits(*frame);
    // The kinematic library takes frequencies strictly between 1e9 and 2e9 Hz.
    for (int g = 0; g < 5; ++g)
        for (int k = 0; k < 3; ++k) {
            uint32_t f;
            std::memcpy(&f, frame->Body().data() + 3 + 14 * g + 4 * k, 4);
            EXPECT_GT(f, 999999999u);
            EXPECT_LT(f, 2000000001u);
        }
}

TEST(RawMsgEncoder, Random71RoundTrip) {
    std::mt19937_64 random(71);
    for (int round = 0; round < 50; ++round) {
        tag_ServerEphemeris eph;
        auto* raw = reinterpret_cast<uint8_t*>(&eph);
        for (size_t i = 0; i < sizeof eph; ++i) raw[i] = static_cast<uint8_t>(random());
        std::vector<uint8_t> buffer(600, 0);
        ASSERT_TRUE(CRawMsgEncoder::Encode71(2100, 345600000, eph, buffer, 232));
        const auto frame = CheckRawFrame(std::span<const uint8_t>(buffer.data(), 232));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->messageId, 71);
        EXPECT_EQ(frame->bodyLength, 200);
        EXPECT_EQ(frame->gpsWeek, 2100);
        ExpectWithinEveryReadersLimits(*frame);
        tag_ServerEphemeris got{};
        ASSERT_TRUE(DecodeEphemeris71(frame->Body(), got));
        tag_ServerEphemeris want = eph;
        want.auxKind = 0;
        EXPECT_EQ(std::memcmp(&got, &want, 200), 0) << "round " << round;
    }
}

TEST(RawMsgEncoder, Random723RoundTrip) {
    std::mt19937_64 random(723);
    auto value = [&random](double scale) { return (static_cast<double>(random() % 2000001) - 1000000.0) * scale; };
    for (int round = 0; round < 50; ++round) {
        __M723DATA msg{};
        msg.satIndex = static_cast<uint16_t>(38 + random() % 24);
        msg.channelPlus7 = static_cast<uint16_t>(random() % 21);
        msg.satType = static_cast<uint8_t>(random() % 4);
        msg.week = static_cast<uint16_t>(random() % 4000);
        msg.refTimeMs = static_cast<int32_t>(random() % 604800000);
        msg.glonassMinusGpsS = 10800 - 18;
        msg.nt = static_cast<uint16_t>(random() % 1462);
        msg.tbIndex = static_cast<uint32_t>(random() % 96);
        msg.health = static_cast<uint32_t>(random() % 2);
        for (int k = 0; k < 3; ++k) {
            msg.posM[k] = value(20.0);
            msg.velMS[k] = value(0.003);
            msg.accMS2[k] = value(1e-9);
        }
        msg.tauN = value(1e-10);
        msg.deltaTauN = value(1e-15);
        msg.gammaN = value(1e-17);
        msg.tkS = static_cast<uint32_t>(random() % 86400);
        msg.carried50 = static_cast<uint32_t>(random() % 65536);
        msg.ft = static_cast<uint32_t>(random() % 16);
        msg.en = static_cast<uint32_t>(random() % 32);
        msg.pFlags = static_cast<uint32_t>(random() % 32);
        msg.valid = 1;

        std::vector<uint8_t> buffer(600, 0);
        ASSERT_TRUE(CRawMsgEncoder::Encode723(msg.week, static_cast<uint32_t>(msg.refTimeMs), msg, buffer, 184));
        const auto frame = CheckRawFrame(std::span<const uint8_t>(buffer.data(), 184));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->bodyLength, 152);
        ExpectWithinEveryReadersLimits(*frame);
        for (int i = 144; i < 152; ++i) EXPECT_EQ(frame->Body()[i], 0);
        __M723DATA got{};
        ASSERT_TRUE(DecodeGlonassEphemeris(frame->Body(), got, nullptr));
        EXPECT_EQ(std::memcmp(&got, &msg, sizeof msg), 0) << "round " << round;
    }
}

// The largest epochs the driver can send: 40 satellites with every signal.
TEST(RawMsgEncoder, FullEpochFramesStayWithinEveryReadersLimits) {
    auto base = std::make_unique<__M918MesTotal>();
    std::memset(base.get(), 0, sizeof(__M918MesTotal));
    auto rover = std::make_unique<__M919MesTotal>();
    std::memset(rover.get(), 0, sizeof(__M919MesTotal));
    base->count = rover->count = kEpochMessageMaxSatellites;
    base->maskA = rover->maskA = 0x3F;  // GPS and BDS slots 0-2
    for (int i = 0; i < kEpochMessageMaxSatellites; ++i) {
        base->satIndex[i] = static_cast<uint8_t>(i < 32 ? i + 1 : 141 + i);
        rover->sat[i].satIndex = base->satIndex[i];
    }
    std::vector<uint8_t> buffer(8192);
    int length = 0;
    ASSERT_TRUE(CRawMsgEncoder::Encode918(*base, buffer, length));
    EXPECT_EQ(length, 28 + 40 + 40 * 52 + 4);
    ExpectWithinEveryReadersLimits(*CheckRawFrame(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(length))));
    ASSERT_TRUE(CRawMsgEncoder::Encode919(*rover, buffer, length, kMsgRoverEpoch));
    EXPECT_EQ(length, 28 + 52 + 40 * 52 + 4);
    ExpectWithinEveryReadersLimits(*CheckRawFrame(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(length))));
}

TEST(RawMsgEncoder, BuffersTooSmallAreRefused) {
    std::vector<uint8_t> small(100);
    int length = 0;
    tag_ServerEphemeris eph{};
    __M723DATA glo{};
    EXPECT_FALSE(CRawMsgEncoder::Encode1575(std::span<uint8_t>(small.data(), 102), length));
    EXPECT_FALSE(CRawMsgEncoder::Encode71(1, 0, eph, small, 232));
    EXPECT_FALSE(CRawMsgEncoder::Encode723(1, 0, glo, small, 184));
    std::vector<uint8_t> big(600);
    EXPECT_FALSE(CRawMsgEncoder::Encode71(1, 0, eph, big, 200));  // body shorter than the record part
}
