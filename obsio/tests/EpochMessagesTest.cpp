/*
 * Exercises the 918 and 919 epoch messages in both directions, and the conversion of a 919 record
 * to a tag_StaticEpoch. Some tests build a body byte by byte with Fixed919 and AddSatellite and
 * give it straight to a decoder, which shows layout errors that an encoder and a decoder could
 * share. The round trips fill a record with random values, encode a copy, pass the bytes through
 * CheckRawFrame and compare the decoded body with the record kept back. Records start from Zeroed
 * because several comparisons run over raw memory.
 */
#include "obsio/EpochMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "obsio/RawMsgEncoder.h"
#include "obsio/tests/FrameTestSupport.h"

using obsio_test::View;

namespace {

// The count is only written here, not tied to what AddSatellite appends later, so a test can
// announce more satellites than the body holds.
std::vector<uint8_t> Fixed919(uint8_t count, uint8_t maskA, uint8_t maskB) {
    std::vector<uint8_t> body(52, 0);
    body[0] = count;
    body[1] = maskA;
    body[2] = maskB;
    return body;
}

// Appends 4 + 16 * blocks bytes, the satellite layout both messages share. The caller must pass as
// many blocks as the mask has bits for that satellite's system, or the decoder finds the next
// satellite at the wrong offset. The bytes 90, 0 are one 16-bit azimuth, low byte first.
void AddSatellite(std::vector<uint8_t>& body, uint8_t sat, int blocks, double pr, uint32_t phaseWord) {
    body.insert(body.end(), {sat, 30, 90, 0});
    for (int b = 0; b < blocks; ++b) {
        // The range starts at offset 4, which is not a multiple of 8, so it is copied in with
        // memcpy instead of being stored through a double pointer.
        uint8_t block[16] = {0x81, 44, 1, 9};
        std::memcpy(block + 4, &pr, 8);
        std::memcpy(block + 12, &phaseWord, 4);
        body.insert(body.end(), block, block + 16);
    }
}

template <class T>
std::unique_ptr<T> Zeroed() {
    auto p = std::make_unique<T>();
    // make_unique already zeroes the members; the memset also clears padding bytes, which the
    // memcmp checks would otherwise compare as well. T has to be a plain record for this to be
    // valid.
    std::memset(p.get(), 0, sizeof(T));
    return p;
}

}  // namespace

// A Galileo satellite takes no block when mask B is 0, in the body and in
// the decoded record alike.
TEST(EpochMessages, Decode919FollowsEachSystemsMask) {
    auto body = Fixed919(2, 0x07, 0);
    AddSatellite(body, 5, 3, 2.1e7, 0x100);
    AddSatellite(body, 75, 0, 0, 0);
    // 52 fixed bytes, 4 + 3 * 16 = 52 for satellite 5, and a bare 4-byte header for satellite 75
    // make 108.
    ASSERT_EQ(body.size(), 108u);
    auto msg = Zeroed<__M919MesTotal>();
    ASSERT_TRUE(Decode919(body, *msg));
    EXPECT_EQ(msg->count, 2);
    EXPECT_EQ(msg->sat[0].satIndex, 5);
    EXPECT_EQ(msg->sat[0].signal[2].pseudorangeM, 2.1e7);
    EXPECT_EQ(msg->sat[1].satIndex, 75);
    EXPECT_EQ(msg->sat[1].azimuthDeg, 90);
    EXPECT_EQ(msg->sat[1].signal[0].pseudorangeM, 0.0);
}

TEST(EpochMessages, Decode918PutsABlockIntoItsSlot) {
    // The fixed part of a 918 body is 40 bytes, with the count at 36 and the first mask at 37.
    std::vector<uint8_t> body(40, 0);
    body[36] = 1;
    body[37] = 0x02;  // GPS slot 1 only
    AddSatellite(body, 9, 1, 2.2e7, 0x200);
    auto msg = Zeroed<__M918MesTotal>();
    ASSERT_TRUE(Decode918(body, *msg));
    EXPECT_EQ(msg->count, 1);
    EXPECT_EQ(msg->satIndex[0], 9);
    // The body holds a single block, yet it lands in slot 1 because bit 1 of the mask is the one
    // set. This record is indexed by slot first and satellite second, the reverse of the 919
    // record.
    EXPECT_EQ(msg->slot[1].pseudorangeM[0], 2.2e7);
    EXPECT_EQ(msg->slot[1].phaseWord[0], 0x200);
    EXPECT_EQ(msg->slot[0].pseudorangeM[0], 0.0);
}

// Bodies that announce more than they hold, or more satellites than the
// record has room for, give an empty record and no read past the body.
TEST(EpochMessages, ShortOrOvercountedBodiesGiveNoSatellites) {
    // All 41 satellites are really there, so the length is consistent and only the limit of 40 can
    // cause the refusal.
    auto over = Fixed919(41, 0x07, 0);
    for (int i = 0; i < 41; ++i) AddSatellite(over, 5, 3, 2.1e7, 0);
    auto shortBody = Fixed919(2, 0x07, 0);
    AddSatellite(shortBody, 5, 3, 2.1e7, 0);
    // The third body is cut to 30 bytes, less than the fixed part itself.
    const std::vector<uint8_t> cases[] = {over, shortBody, std::vector<uint8_t>(shortBody.begin(), shortBody.begin() + 30)};
    for (const auto& body : cases) {
        auto msg = Zeroed<__M919MesTotal>();
        // A stale count shows whether the decoder resets it on failure; returning false alone
        // would leave 7 behind.
        msg->count = 7;
        EXPECT_FALSE(Decode919(body, *msg));
        EXPECT_EQ(msg->count, 0);
    }
    std::vector<uint8_t> base(40, 0);
    base[36] = 3;
    base[37] = 0xFF;
    AddSatellite(base, 5, 3, 2.1e7, 0);
    auto msg = Zeroed<__M918MesTotal>();
    EXPECT_FALSE(Decode918(base, *msg));
    EXPECT_EQ(msg->count, 0);
}

TEST(EpochMessages, PhaseWordsBecomeMinusThePhase) {
    auto msg = Zeroed<__M919MesTotal>();
    msg->count = 2;
    msg->week = 2100;
    msg->seconds = 345600.5;
    msg->positionM[0] = -2.0e6;
    msg->sat[0].satIndex = 5;
    msg->sat[0].signal[0] = {0x81, 44, 1, 7, {}, 2.1e7, {}, 0x00000100, {}};
    msg->sat[1].satIndex = 40;
    // The word is held as int32_t but counts as unsigned: 0xFFFFFF00 is 4294967040, and divided by
    // 256 and negated it gives -16777215. Read as signed it would be -256 and come out as +1.
    msg->sat[1].signal[1] = {0x81, 40, 1, 3, {}, 2.2e7, {}, static_cast<int32_t>(0xFFFFFF00u), {}};
    auto epoch = Zeroed<tag_StaticEpoch>();
    ASSERT_TRUE(Convert919ToEpoch(*msg, *epoch));
    EXPECT_EQ(epoch->satCount, 2);
    EXPECT_EQ(epoch->gpsWeek, 2100);
    EXPECT_EQ(epoch->secondOfWeek, 345600.5);
    EXPECT_EQ(epoch->receiverXyzM[0], -2.0e6);
    // The epoch is indexed by slot first, so signal[1] of sat[1] is found at [1][1] and signal[0]
    // of sat[0] at [0][0].
    EXPECT_EQ(epoch->phaseCycles[0][0], -1.0);
    EXPECT_EQ(epoch->phaseCycles[1][1], -16777215.0);
    EXPECT_EQ(epoch->signalFlag[0][0], 0x81);
    EXPECT_EQ(epoch->lockCount[0][0], 7);
    EXPECT_EQ(epoch->codeM[1][1], 2.2e7);
}

namespace {

// Draws an index that both encoders keep. The round trips depend on this, since a satellite left
// out would lower the count and shift the ones behind it.
uint8_t EncodableSatellite(std::mt19937& random) {
    static constexpr int kRanges[][2] = {{1, 32}, {38, 61}, {71, 106}, {141, 202}};
    const auto& r = kRanges[random() % 4];
    // Both ends of the range can be drawn: for 38 to 61 the remainder is taken by 24, giving 0 to
    // 23.
    return static_cast<uint8_t>(r[0] + random() % (r[1] - r[0] + 1));
}

}  // namespace

// Random rover epochs survive encode -> frame check -> decode.
TEST(EpochMessages, Random919RoundTrip) {
    // The fixed seed makes each run draw the same epochs, so a round number in a failure message
    // can be reproduced.
    std::mt19937 random(919);
    for (int round = 0; round < 50; ++round) {
        auto msg = Zeroed<__M919MesTotal>();
        msg->week = static_cast<uint16_t>(1000 + random() % 2000);
        msg->seconds = (random() % 604800000) / 1000.0;
        // 0 to 40, so the empty epoch and the full one are both possible.
        msg->count = static_cast<uint8_t>(random() % 41);
        msg->maskA = static_cast<uint8_t>(random());
        msg->maskB = static_cast<uint8_t>(random() & 7);
        msg->flagsC = static_cast<uint8_t>(random() & 1);
        for (auto& p : msg->presence) p = static_cast<uint8_t>((random() & 1) * 4);
        for (auto& w : msg->receiverWords) w = static_cast<uint32_t>(random());
        for (auto& x : msg->positionM) x = static_cast<int32_t>(random() % 20000000) - 10000000;
        for (auto& x : msg->further) x = (static_cast<int>(random() % 200000) - 100000) / 1000.0;
        for (int i = 0; i < msg->count; ++i) {
            M919Satellite& s = msg->sat[i];
            s.satIndex = EncodableSatellite(random);
            s.elevationDeg = static_cast<uint8_t>(random() % 90);
            s.azimuthDeg = static_cast<uint16_t>(random() % 360);
            // Only slots the mask admits are filled. A value in any other slot would not be
            // carried in the body, and the memcmp after decoding would fail.
            const unsigned mask = DecoderSlotMask(s.satIndex, msg->maskA, msg->maskB);
            for (int k = 0; k < 3; ++k)
                if (mask & (1u << k))
                    s.signal[k] = {0x81, static_cast<uint8_t>(random() % 60), 1, static_cast<uint8_t>(random()), {},
                                   2.0e7 + random() % 100000000 / 128.0, {}, static_cast<int32_t>(random()), {}};
        }
        std::vector<uint8_t> buffer(kEncode919ClearedBytes);
        int length = 0;
        // The encoder lowers the count of the record it is given when it leaves satellites out, so
        // it works on a copy and msg stays as the reference.
        auto sent = std::make_unique<__M919MesTotal>(*msg);
        ASSERT_TRUE(CRawMsgEncoder::Encode919(*sent, buffer, length, kMsgRoverEpoch));
        const auto frame = CheckRawFrame(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(length)));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->gpsWeek, msg->week);
        EXPECT_EQ(frame->versionWord, 128);
        // Compared with the same truncated product, not with the integer drawn: dividing by 1000
        // and multiplying back can end just below the whole number.
        EXPECT_EQ(frame->milliseconds, static_cast<uint32_t>(msg->seconds * 1000.0));
        auto got = Zeroed<__M919MesTotal>();
        ASSERT_TRUE(Decode919(frame->Body(), *got));
        ASSERT_EQ(got->count, msg->count);
        EXPECT_EQ(got->maskA, msg->maskA);
        EXPECT_EQ(got->flagsC, msg->flagsC);
        EXPECT_EQ(std::memcmp(got->presence, msg->presence, 4), 0);
        EXPECT_EQ(std::memcmp(got->receiverWords, msg->receiverWords, 16), 0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(got->positionM[k], msg->positionM[k]);
            EXPECT_DOUBLE_EQ(got->further[k], msg->further[k]);
        }
        // Covers only the satellites counted; for an empty epoch the size is 0 and the check
        // passes.
        EXPECT_EQ(std::memcmp(got->sat, msg->sat, sizeof(M919Satellite) * msg->count), 0) << "round " << round;
    }
}

TEST(EpochMessages, Random918RoundTrip) {
    std::mt19937 random(918);
    for (int round = 0; round < 50; ++round) {
        auto msg = Zeroed<__M918MesTotal>();
        msg->version = 1;
        msg->week = static_cast<uint16_t>(1000 + random() % 2000);
        // Whole seconds within one week, expressed in milliseconds.
        msg->milliseconds = static_cast<uint32_t>(random() % 604800) * 1000;
        msg->systems = static_cast<uint8_t>(random());
        msg->carried1 = static_cast<uint8_t>(random());
        msg->carried2 = static_cast<uint16_t>(random());
        msg->carried3 = static_cast<uint32_t>(random());
        msg->carried4 = static_cast<uint16_t>(random());
        msg->carried5 = static_cast<uint8_t>(random());
        msg->carried6 = static_cast<uint8_t>(random());
        msg->carried7 = static_cast<uint8_t>(random());
        // The remainder stays below 2000000000 and so fits an int before the subtraction; the
        // result lies within 10000000 m either way, in steps of a centimetre.
        for (auto& x : msg->basePositionM) x = (static_cast<int>(random() % 2000000000) - 1000000000) / 100.0;
        msg->count = static_cast<uint8_t>(random() % 41);
        msg->maskA = static_cast<uint8_t>(random());
        msg->maskB = static_cast<uint8_t>(random() & 7);
        for (int i = 0; i < msg->count; ++i) {
            msg->satIndex[i] = EncodableSatellite(random);
            msg->elevationDeg[i] = static_cast<uint8_t>(random() % 90);
            msg->azimuthDeg[i] = static_cast<uint16_t>(random() % 360);
            const unsigned mask = DecoderSlotMask(msg->satIndex[i], msg->maskA, msg->maskB);
            for (int k = 0; k < 3; ++k) {
                // Skipped entries stay zero, as the decoder has to leave them for the comparison
                // of the whole record to hold.
                if (!(mask & (1u << k))) continue;
                M918Signals& s = msg->slot[k];
                s.flag[i] = 1;
                s.cn0[i] = static_cast<uint8_t>(random() % 60);
                s.aux[i] = 1;
                s.lock[i] = static_cast<uint8_t>(random());
                s.pseudorangeM[i] = 2.0e7 + random() % 100000000 / 128.0;
                s.phaseWord[i] = static_cast<int32_t>(random());
            }
        }
        std::vector<uint8_t> buffer(8192);
        int length = 0;
        auto sent = std::make_unique<__M918MesTotal>(*msg);
        ASSERT_TRUE(CRawMsgEncoder::Encode918(*sent, buffer, length));
        const auto frame = CheckRawFrame(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(length)));
        ASSERT_TRUE(frame);
        auto got = Zeroed<__M918MesTotal>();
        // Decode918 sees only the body, so the fields kept outside it are set by hand before the
        // whole records are compared; week and time come from the checked frame.
        got->version = msg->version;
        got->week = frame->gpsWeek;
        got->milliseconds = frame->milliseconds;
        ASSERT_TRUE(Decode918(frame->Body(), *got));
        // Unlike the 919 check this spans the complete record, so anything written behind the last
        // satellite also fails it.
        EXPECT_EQ(std::memcmp(got.get(), msg.get(), sizeof(__M918MesTotal)), 0) << "round " << round;
    }
}

// Satellites the kinematic library does not take (QZSS, GPS 33-37, BDS
// 203) are left out, and the count says so in body and record.
TEST(EpochMessages, EncodersLeaveOutSatellitesOutsideTheirRanges) {
    auto base = Zeroed<__M918MesTotal>();
    base->count = 3;
    base->maskA = 0xFF;
    base->maskB = 0x07;
    const uint8_t sats[] = {5, 35, 150};
    std::memcpy(base->satIndex, sats, 3);
    std::vector<uint8_t> buffer(8192);
    int length = 0;
    ASSERT_TRUE(CRawMsgEncoder::Encode918(*base, buffer, length));
    EXPECT_EQ(base->count, 2);
    const RawFrame frame = *CheckRawFrame(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(length)));
    EXPECT_EQ(frame.Body()[36], 2);
    EXPECT_EQ(frame.bodyLength, 40 + 2 * (4 + 48));
    EXPECT_EQ(frame.Body()[40], 5);
    // Satellite 150 was third in the record and is now second in the body, 52 bytes after the
    // first: the gap left by 35 is closed.
    EXPECT_EQ(frame.Body()[40 + 52], 150);

    auto rover = Zeroed<__M919MesTotal>();
    rover->count = 4;
    rover->maskA = 0xFF;
    // 33, 140 and 203 each lie one step outside an accepted range, which pins the limits at 32,
    // 141 and 202.
    const uint8_t left[] = {131, 140, 33, 203};
    for (int i = 0; i < 4; ++i) rover->sat[i].satIndex = left[i];
    std::vector<uint8_t> roverBuffer(kEncode919ClearedBytes);
    ASSERT_TRUE(CRawMsgEncoder::Encode919(*rover, roverBuffer, length, kMsgRoverEpoch));
    // Leaving out every satellite is still a success: the frame holds the 52-byte fixed part and
    // 32 bytes around it.
    EXPECT_EQ(length, 84);
    EXPECT_EQ(rover->count, 0);
}

TEST(EpochMessages, EncodedTimesTruncateToMilliseconds) {
    auto rover = Zeroed<__M919MesTotal>();
    // 1234999.6 ms, where rounding would give 1235000 and move the epoch to the next whole second.
    rover->seconds = 1234.9996;
    std::vector<uint8_t> buffer(kEncode919ClearedBytes);
    int length = 0;
    ASSERT_TRUE(CRawMsgEncoder::Encode919(*rover, buffer, length, kMsgRoverEpoch));
    EXPECT_EQ(View(std::vector<uint8_t>(buffer.begin(), buffer.begin() + length)).milliseconds, 1234999u);

    auto base = Zeroed<__M918MesTotal>();
    base->milliseconds = 1234999;
    std::vector<uint8_t> baseBuffer(8192);
    ASSERT_TRUE(CRawMsgEncoder::Encode918(*base, baseBuffer, length));
    EXPECT_EQ(View(std::vector<uint8_t>(baseBuffer.begin(), baseBuffer.begin() + length)).milliseconds, 1234999u)
        << "a base epoch a millisecond before the whole second keeps its time";
}
