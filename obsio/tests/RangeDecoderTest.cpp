/*
 * Checks how compressed range messages (140) become epochs. Two real logs go through the frame
 * reader and the decoder, and every epoch is compared with an independent reference taken in the
 * same order. The other tests pack records into a message body by hand, wrap it in a frame and
 * decode that, to pin down satellite and slot sorting, the carrier rollover, refused messages and
 * the merging of messages of one second. Decoded values are found by slot first and then by the
 * satellite's position in the epoch.
 */
#include "obsio/RangeDecoder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/Crc32.h"
#include "core/Satellites.h"
#include "obsio/tests/FrameTestSupport.h"
#include "obsio/tests/ReferenceFiles.h"
#include "platform/testing/TestData.h"

using obsio_test::MakeFrame;
using obsio_test::ReadFile;
using obsio_test::View;

namespace {

// Quantisation of the log (1/128 m, 1/256 cycle) and of the RINEX text
// (three decimals).
constexpr double kRangeTolM = 0.0006;
// Rounding to three decimals moves a value by at most 0.0005, so 0.0006 leaves a little room on
// top.
constexpr double kPhaseTolCycles = 0.0006;

// The position found here is the second index of the code, phase, C/N0 and lock arrays. Only the
// first satCount entries are searched, and -1 means the satellite is not in the epoch.
int EpochPosition(const tag_StaticEpoch& e, int sat) {
    for (int i = 0; i < e.satCount; ++i)
        if (e.satIndex[i] == sat) return i;
    return -1;
}

}  // namespace

// Every message 140 of a real OEMV log against the RINEX file an
// independent converter made of it: GPS and GLONASS L1/L2 pseudorange,
// carrier phase and C/N0.
TEST(RangeDecoder, OemvLogMatchesIndependentRinex) {
    const auto log = vtest::TestDataFile("novatel/oemv_200911218.gps");
    const auto rinex = vtest::TestDataFile("novatel/reference/oemv_200911218_v211.obs");
    VTEST_REQUIRE_DATA(log);
    VTEST_REQUIRE_DATA(rinex);
    const auto reference = obsio_test::ReadRinex2Obs(rinex);
    ASSERT_EQ(reference.size(), 46u);

    const auto bytes = ReadFile(log);
    MemoryByteSource source(bytes);
    CRawFrameReader reader(source, RawResyncPoint::AfterHeaderLength);
    int epochs = 0, compared = 0, glonass = 0, referenceSignals = 0;
    while (auto frame = reader.Next()) {
        if (frame->messageId != kMsgCompressedRange) continue;
        CEpoch epoch;
        ASSERT_TRUE(DecodeRangeMessage(*frame, epoch));
        const tag_StaticEpoch& e = epoch.Record();
        EXPECT_EQ(e.gpsWeek, 1562);
        // GPS weeks start at midnight, so the remainder by 86400 is the second of the day: 259205
        // gives 5.
        const int secondOfDay = static_cast<int>(std::lround(e.secondOfWeek)) % 86400;
        // Message and reference epoch are paired by order alone. The time check on the next line
        // stops the test as soon as one side has an epoch more or less than the other.
        const obsio_test::RinexObsEpoch& ref = reference.at(static_cast<size_t>(epochs++));
        ASSERT_EQ(secondOfDay, ref.secondOfDay);
        for (const auto& [sat, values] : ref.obs) {
            const int pos = EpochPosition(e, sat);
            const struct {
                int slot;
                const char *code, *phase, *snr;
            } signals[] = {{0, "C1", "L1", "S1"}, {1, "P2", "L2", "S2"}};
            for (const auto& s : signals) {
                if (!values.count(s.code)) continue;
                // Counted before the decoded value is looked up, so a signal the decoder missed
                // makes the two totals differ at the end instead of passing unnoticed.
                ++referenceSignals;
                if (pos < 0 || e.codeM[s.slot][pos] == 0) continue;
                const std::string where = FormatPrn(sat) + " " + s.code + " at " + std::to_string(secondOfDay);
                EXPECT_NEAR(e.codeM[s.slot][pos], values.at(s.code), kRangeTolM) << where;
                if (values.count(s.phase)) {
                    EXPECT_NEAR(e.phaseCycles[s.slot][pos], values.at(s.phase), kPhaseTolCycles) << where;
                }
                EXPECT_EQ(e.cn0DbHz[s.slot][pos], values.at(s.snr)) << where;
                ++compared;
                if (GetSatSystem(sat) == kSysGlonass) ++glonass;
            }
        }
        // Nothing we decode is missing from the reference.
        for (int i = 0; i < e.satCount; ++i)
            EXPECT_TRUE(ref.obs.count(e.satIndex[i])) << FormatPrn(e.satIndex[i]) << " at " << secondOfDay;
    }
    EXPECT_EQ(epochs, 46);
    // Equal totals would also hold for a reference without GLONASS, so a minimum is asked for.
    EXPECT_GT(glonass, 100);
    EXPECT_EQ(compared, referenceSignals);  // every reference signal was decoded
}

// The GAVLab receiver's compressed ranges against the receiver maker's own
// decompression of the same log.
TEST(RangeDecoder, GavlabLogMatchesItsDecompressedReference) {
    const auto log = vtest::TestDataFile("novatel/gavlab_test2_rcvr1.dat");
    const auto ascii = vtest::TestDataFile("novatel/gavlab_test2_rcvr1_decompressed.ASC");
    VTEST_REQUIRE_DATA(log);
    VTEST_REQUIRE_DATA(ascii);
    const auto reference = obsio_test::ReadRangeAscii(ascii);
    ASSERT_EQ(reference.size(), 436u);

    const auto bytes = ReadFile(log);
    MemoryByteSource source(bytes);
    CRawFrameReader reader(source, RawResyncPoint::AfterHeaderLength);
    size_t epochs = 0;
    int compared = 0;
    while (auto frame = reader.Next()) {
        if (frame->messageId != kMsgCompressedRange) continue;
        CEpoch epoch;
        // The result is not asserted here, because a message without an accepted channel rightly
        // returns false. It is checked once the channels are counted.
        const bool decoded = DecodeRangeMessage(*frame, epoch);
        const tag_StaticEpoch& e = epoch.Record();
        ASSERT_LT(epochs, reference.size());
        const obsio_test::RangeEpoch& ref = reference[epochs++];
        ASSERT_EQ(frame->gpsWeek, ref.week);
        ASSERT_DOUBLE_EQ(frame->SecondsOfWeek(), ref.seconds);
        int accepted = 0;
        for (const auto& c : ref.channels) {
            int slot = 0, system = 0;
            // The reference lists the channels unfiltered. Those whose status word is not accepted
            // are left out, and the others must all be in the epoch, in the slot given here.
            if (!AcceptRangeRecord(static_cast<uint32_t>(c.status), slot, system)) continue;
            ++accepted;
            // The PRN serves as satellite index unchanged, as it does for GPS. This would not work
            // for Galileo, where PRN 12 becomes index 82.
            const int pos = EpochPosition(e, c.prn);
            ASSERT_GE(pos, 0) << "PRN " << c.prn << " at " << ref.seconds;
            const std::string where = "PRN " + std::to_string(c.prn) + " slot " + std::to_string(slot);
            // Half a step of 1/128 m plus half a unit of the third decimal, about 0.0044 m.
            EXPECT_NEAR(e.codeM[slot][pos], c.psr, 0.0005 + 1.0 / 256) << where;
            // The receiver's accumulated Doppler range has the opposite sign to the stored carrier
            // phase.
            EXPECT_NEAR(e.phaseCycles[slot][pos], -c.adr, 1e-6) << where;
            EXPECT_EQ(e.cn0DbHz[slot][pos], static_cast<int>(std::lround(c.cn0))) << where;
            // The lock count is in steps of 1/32 s, so a count of 77 means 2.40625 s.
            EXPECT_NEAR(e.lockCount[slot][pos] / 32.0, c.lockTime, 1e-3) << where;
            ++compared;
        }
        EXPECT_EQ(decoded, accepted > 0);
    }
    EXPECT_EQ(epochs, reference.size());
    // Asks for more than ten signals per epoch on average, so that the loop cannot pass by
    // comparing next to nothing.
    EXPECT_GT(compared, 436 * 10);
}

namespace {

// One range record in readable units; RangeBody does the scaling and the packing.
struct RangeRecord {
    uint32_t status;
    double pseudorangeM;
    uint32_t accumulated;  // 1/256 cycle
    uint8_t prn;
    // In steps of 1/32 s; 21 bits of it are kept.
    uint32_t lockTime;
    // Stored as the excess over 20 in five bits, so only 20 to 51 survive the packing.
    int cn0;
};

// Builds a tracking status word: the state from bit 0, bits 10 and 11, the system from bit 16 and
// the signal type from bit 21. Status(4, 3, 17) gives 0x2230C04. Without lockBits only bit 11 is
// clear. The parts are not masked, so each must fit its field.
uint32_t Status(int tracking, int system, int type, bool lockBits = true) {
    return static_cast<uint32_t>(tracking) | (lockBits ? 0xC00u : 0x400u) | (uint32_t(system) << 16) |
           (uint32_t(type) << 21);
}

// Packs a four-byte count and 24 bytes per record, low byte first. The count is a separate
// argument so that a test can announce more records than the body holds.
std::vector<uint8_t> RangeBody(const std::vector<RangeRecord>& records, uint32_t count) {
    std::vector<uint8_t> body(4 + 24 * records.size(), 0);
    for (int i = 0; i < 4; ++i) body[i] = static_cast<uint8_t>(count >> (8 * i));
    for (size_t k = 0; k < records.size(); ++k) {
        uint8_t* r = body.data() + 4 + 24 * k;
        const RangeRecord& rec = records[k];
        for (int i = 0; i < 4; ++i) r[i] = static_cast<uint8_t>(rec.status >> (8 * i));
        // The range takes 36 bits in steps of 1/128 m: the low four go into the upper half of byte
        // 7, the rest into bytes 8 to 11. For 21000000 m that is 2688000000, so byte 7 is 0 and
        // the other four hold 168000000.
        const uint64_t pr = static_cast<uint64_t>(std::llround(rec.pseudorangeM * 128));
        r[7] = static_cast<uint8_t>((pr & 0xF) << 4);
        for (int i = 0; i < 4; ++i) r[8 + i] = static_cast<uint8_t>(pr >> (4 + 8 * i));
        for (int i = 0; i < 4; ++i) r[12 + i] = static_cast<uint8_t>(rec.accumulated >> (8 * i));
        r[17] = rec.prn;
        const uint32_t cn = static_cast<uint32_t>(rec.cn0 - 20);
        // Lock time fills bits 0 to 20 and C/N0 the five bits above. A lock of 77 with 45 dB-Hz
        // gives 25 in the upper field and the word 0x320004D.
        const uint32_t tail = (rec.lockTime & 0x1FFFFF) | ((cn & 0x1F) << 21);
        for (int i = 0; i < 3; ++i) r[18 + i] = static_cast<uint8_t>(tail >> (8 * i));
        r[21] = static_cast<uint8_t>(tail >> 24);
    }
    return body;
}

}  // namespace

struct RecordCase {
    const char* what;
    uint32_t status;
    uint8_t prn;
    int satIndex;  // 0: rejected
    // Compared only for accepted records; the rejected cases leave it 0.
    int slot;
};

class RangeRecordAcceptance : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RangeRecordAcceptance, SortsIntoSatelliteAndSlot) {
    const RecordCase& c = GetParam();
    // Range, lock time and C/N0 are all different and not zero, so a value stored in the wrong
    // field or slot shows up.
    const auto frame = MakeFrame(140, RangeBody({{c.status, 21000000.0, 0, c.prn, 77, 45}}, 1));
    CEpoch epoch;
    const bool stored = DecodeRangeMessage(View(frame), epoch);
    EXPECT_EQ(stored, c.satIndex != 0) << c.what;
    // The time line's scan takes the message for an epoch exactly then.
    EXPECT_EQ(IsRangeEpoch(View(frame)), stored) << c.what;
    if (!stored) {
        EXPECT_EQ(epoch.Record().satCount, 0) << c.what;
        return;
    }
    const tag_StaticEpoch& e = epoch.Record();
    ASSERT_EQ(e.satCount, 1);
    EXPECT_EQ(e.satIndex[0], c.satIndex) << c.what;
    // Exact equality holds because a whole number of metres is a multiple of 1/128 m.
    EXPECT_DOUBLE_EQ(e.codeM[c.slot][0], 21000000.0) << c.what;
    EXPECT_EQ(e.cn0DbHz[c.slot][0], 45) << c.what;
    EXPECT_EQ(e.lockCount[c.slot][0], 77) << c.what;
}

// The first seven cases are stored, the last five refused, each for a single reason. The satellite
// index can differ from the PRN: Galileo 12 becomes 82 and PRN 1 of system 7 becomes 401, while
// GLONASS 45 stays 45.
INSTANTIATE_TEST_SUITE_P(
    Cases, RangeRecordAcceptance,
    ::testing::Values(RecordCase{"Galileo E5b", Status(4, 3, 17), 12, 82, 1},
                      RecordCase{"GPS L1 in state 11", Status(11, 0, 0), 5, 5, 0},
                      RecordCase{"GPS L2P", Status(4, 0, 9), 5, 5, 1},
                      RecordCase{"GPS L5", Status(4, 0, 2), 5, 5, 2},
                      RecordCase{"GLONASS L2 C/A", Status(4, 1, 1), 45, 45, 1},
                      RecordCase{"BDS B2a", Status(4, 4, 12), 150, 150, 4},
                      RecordCase{"further signal set", Status(4, 7, 3), 1, 401, 2},
                      RecordCase{"bit 11 clear", Status(4, 0, 0, false), 5, 0, 0},
                      RecordCase{"tracking state 5", Status(5, 0, 0), 5, 0, 0},
                      RecordCase{"system 5", Status(4, 5, 0), 5, 0, 0},
                      RecordCase{"GPS signal type without a slot", Status(4, 0, 14), 5, 0, 0},
                      RecordCase{"PRN 0", Status(4, 0, 0), 0, 0, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(RangeDecoder, CarrierPhaseRollsToTheRange) {
    // P / lambda = 110355746.46 cycles; the accumulated word read unsigned
    // is 16346187.75 cycles; n = 15.
    const auto frame = MakeFrame(140, RangeBody({{Status(4, 0, 0), 21000000.0, 0xF96C4BC0u, 3, 0, 40}}, 1));
    CEpoch epoch;
    ASSERT_TRUE(DecodeRangeMessage(View(frame), epoch));
    // The accumulated word rolls over every 8388608 cycles. (110355746.46 + 16346187.75) / 8388608
    // is about 15.10, hence 15 turns, and 15 * 8388608 - 16346187.75 = 109482932.25.
    EXPECT_DOUBLE_EQ(epoch.Record().phaseCycles[0][0], 109482932.25);
}

// A satellite and slot without a carrier leave the rollover undefined; the
// phase is stored as 0, never as inf or NaN.
TEST(RangeDecoder, NoWavelengthStoresPhaseZero) {
    // Checks the premise first: if this slot had a wavelength for satellite 7, the rest would no
    // longer test the undefined case.
    ASSERT_EQ(GetWavelength(5, 7), 0.0);
    const auto frame = MakeFrame(140, RangeBody({{Status(4, 4, 19), 21000000.0, 0x12345678u, 7, 0, 40}}, 1));
    CEpoch epoch;
    ASSERT_TRUE(DecodeRangeMessage(View(frame), epoch));
    EXPECT_EQ(epoch.Record().phaseCycles[5][0], 0.0);
    // The missing wavelength costs only the phase; the range of the same record is kept.
    EXPECT_DOUBLE_EQ(epoch.Record().codeM[5][0], 21000000.0);
}

TEST(RangeDecoder, MessagesOutsideTheLimitsStoreNothing) {
    // Acceptable in itself, so each refusal below is due to the message around it.
    const RangeRecord good{Status(4, 0, 0), 21000000.0, 0, 3, 0, 40};
    struct Case {
        const char* what;
        std::vector<uint8_t> frame;
    } cases[] = {
        {"257 records", MakeFrame(140, RangeBody(std::vector<RangeRecord>(257, good), 257))},
        {"time past the week", MakeFrame(140, RangeBody({good}, 1), 1562, 604800500)},
        {"count beyond the body", MakeFrame(140, RangeBody({good}, 2))},
        {"count word cut off", MakeFrame(140, {1, 0})},
        {"skipped version word", MakeFrame(140, RangeBody({good}, 1), 1562, 1000, kVersionSkipA)},
    };
    for (const Case& c : cases) {
        CEpoch epoch;
        epoch.Record().secondOfWeek = 1.0;
        EXPECT_FALSE(DecodeRangeMessage(View(c.frame), epoch)) << c.what;
        EXPECT_EQ(epoch.Record().satCount, 0) << c.what;
        EXPECT_FALSE(IsRangeEpoch(View(c.frame))) << c.what;
    }
    auto frame = MakeFrame(140, RangeBody({good}, 1));
    frame[13] = 60;  // time status: coarse, not accepted
    // The checksum over everything but its own last four bytes is renewed after the change, so the
    // refusal comes from the time status and not from a damaged frame.
    const size_t covered = frame.size() - 4;
    const uint32_t crc = Crc32(frame.data(), covered);
    for (int i = 0; i < 4; ++i) frame[covered + i] = static_cast<uint8_t>(crc >> (8 * i));
    CEpoch epoch;
    EXPECT_FALSE(DecodeRangeMessage(View(frame), epoch));
    EXPECT_FALSE(IsRangeEpoch(View(frame)));
}

// A second message of the same second adds to the epoch; a new second
// starts a fresh one that keeps the header code.
TEST(RangeDecoder, SameSecondAddsNewSecondClears) {
    CEpoch epoch;
    // Set before the first message, to show that it outlives the clearing at the new second.
    epoch.Record().headerCode = 5500;
    const auto first = MakeFrame(140, RangeBody({{Status(4, 0, 0), 21000000.0, 0, 3, 0, 40}}, 1), 1562, 1000);
    const auto same = MakeFrame(140, RangeBody({{Status(4, 0, 0), 22000000.0, 0, 4, 0, 40}}, 1), 1562, 1000);
    const auto next = MakeFrame(140, RangeBody({{Status(4, 0, 0), 23000000.0, 0, 5, 0, 40}}, 1), 1562, 2000);
    ASSERT_TRUE(DecodeRangeMessage(View(first), epoch));
    ASSERT_TRUE(DecodeRangeMessage(View(same), epoch));
    EXPECT_EQ(epoch.Record().satCount, 2);
    EXPECT_EQ(epoch.Record().status68, 1);
    ASSERT_TRUE(DecodeRangeMessage(View(next), epoch));
    // Satellites 3 and 4 belong to second 1 and must be gone; only satellite 5 of second 2
    // remains.
    EXPECT_EQ(epoch.Record().satCount, 1);
    EXPECT_EQ(epoch.Record().satIndex[0], 5);
    EXPECT_EQ(epoch.Record().headerCode, 5500);
    EXPECT_DOUBLE_EQ(epoch.GetSecondsOfWeek(), 2.0);
}
