// Compressed range records: decoded against the receiver maker's own
// decompression of the same log, and the mapping and refusal rules on
// records built field by field.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "ObsmillTestSupport.h"
#include "api/RawFrame.h"
#include "obs/RangeDecoder.h"
#include "platform/testing/TestData.h"

using namespace obsmill;
using namespace obsmill_test;

namespace {

struct AscRange {
    int prn;
    double psr, adr, doppler, cn0, lockTime;
    uint32_t status;
};

// RANGEA records of the decompressed log, by week and millisecond of week.
std::map<std::pair<int, long>, std::vector<AscRange>> ReadRangeA(const std::string& path) {
    std::map<std::pair<int, long>, std::vector<AscRange>> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#RANGEA,", 0) != 0) continue;
        const size_t semi = line.find(';');
        std::vector<std::string> head, body;
        std::stringstream hs(line.substr(0, semi)), bs(line.substr(semi + 1, line.find('*') - semi - 1));
        for (std::string f; std::getline(hs, f, ',');) head.push_back(f);
        for (std::string f; std::getline(bs, f, ',');) body.push_back(f);
        const int week = std::stoi(head[5]);
        const long ms = std::lround(std::stod(head[6]) * 1000.0);
        const int n = std::stoi(body[0]);
        auto& list = out[{week, ms}];
        for (int i = 0; i < n; ++i) {
            const size_t b = 1 + size_t(i) * 10;
            list.push_back({std::stoi(body[b]), std::stod(body[b + 2]), std::stod(body[b + 4]), std::stod(body[b + 6]),
                            std::stod(body[b + 7]), std::stod(body[b + 8]),
                            uint32_t(std::stoul(body[b + 9], nullptr, 16))});
        }
    }
    return out;
}

// Slot of GPS and GLONASS signals of this log, written out independently.
int ExpectedSlot(int system, int signalType) {
    if (system == 0) return signalType == 0 ? 0 : (signalType == 5 || signalType == 9 || signalType == 17) ? 1 : -1;
    if (system == 1) return signalType == 0 ? 0 : (signalType == 1 || signalType == 5) ? 1 : -1;
    return -1;
}

TEST(RangeDecoderRealData, MatchesTheMakersDecompressedRanges) {
    const auto dat = vtest::TestDataFile("novatel/gavlab_test2_rcvr1.dat");
    const auto asc = vtest::TestDataFile("novatel/gavlab_test2_rcvr1_decompressed.ASC");
    VTEST_REQUIRE_DATA(dat);
    VTEST_REQUIRE_DATA(asc);
    const auto reference = ReadRangeA(asc.string());
    ASSERT_GT(reference.size(), 400u);

    std::FILE* f = std::fopen(dat.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int64_t consumed = 0;
    CRawFrameReader reader(f, consumed);
    RawFrame frame;
    int epochs = 0, values = 0;
    while (reader.Next(frame)) {
        if (frame.messageId != 140) continue;
        const auto it = reference.find({frame.week, long(frame.milliseconds)});
        if (it == reference.end()) continue;
        auto epoch = std::make_unique<tagRangeEpoch>();
        int status = 0;
        ASSERT_TRUE(DecodeRangeCmp(frame.bytes.data(), frame.headerLength, frame.bodyLength, frame.messageId,
                                   frame.week, frame.milliseconds, false, *epoch, status));
        ++epochs;
        for (const AscRange& r : it->second) {
            const int tracking = r.status & 0x1F;
            const int slot = ExpectedSlot(int((r.status >> 16) & 7), int((r.status >> 21) & 0x1F));
            if ((tracking != 4 && tracking != 11) || slot < 0) continue;
            int entry = -1;
            for (int i = 0; i < epoch->satCount; ++i)
                if (epoch->sats[i] == r.prn) entry = i;
            ASSERT_GE(entry, 0) << "PRN " << r.prn << " missing at " << frame.milliseconds;
            const tagSignalObs& o = epoch->obs[entry][slot];
            EXPECT_NEAR(o.pseudorangeM, r.psr, 1.0 / 128);
            EXPECT_NEAR(o.phaseCycles, -r.adr, 1.0 / 256);   // RINEX phase is the negative range
            EXPECT_NEAR(o.dopplerHz, r.doppler, 1.0 / 256);
            EXPECT_EQ(o.cn0DbHz, int(std::lround(r.cn0)));
            EXPECT_EQ(o.lockTimeS, int(std::floor(r.lockTime)));
            ++values;
        }
    }
    std::fclose(f);
    EXPECT_GT(epochs, 400);
    EXPECT_GT(values, epochs * 20);
}

// Decodes one message made of the given records.
bool Decode(const std::vector<RecordSpec>& records, bool l2c, tagRangeEpoch& epoch, uint32_t ms = 3600000,
            uint32_t declared = UINT32_MAX) {
    FrameHeader header;
    header.ms = ms;
    const auto frame = BuildFrame(header, RangeBody(records, declared));
    int status = 0;
    ClearRangeEpoch(epoch);
    const bool ok = DecodeRangeCmp(frame.data(), 28, int(frame.size()) - 32, 140, header.week, header.ms, l2c, epoch,
                                   status);
    EXPECT_EQ(status, 1);
    return ok;
}

struct SlotCase {
    int system, prn, signalType;
    bool l2c;
    int satIndex, slot;   // -1: the record is skipped
};

class SignalSlots : public ::testing::TestWithParam<SlotCase> {};

TEST_P(SignalSlots, RecordLandsInItsSatelliteAndSlot) {
    const SlotCase& c = GetParam();
    RecordSpec r;
    r.system = c.system;
    r.prn = c.prn;
    r.signalType = c.signalType;
    auto epoch = std::make_unique<tagRangeEpoch>();
    ASSERT_TRUE(Decode({r}, c.l2c, *epoch));
    if (c.slot < 0) {
        EXPECT_EQ(epoch->satCount, 0);
        return;
    }
    ASSERT_EQ(epoch->satCount, 1);
    EXPECT_EQ(epoch->sats[0], c.satIndex);
    for (int k = 0; k < kSlotCount; ++k)
        EXPECT_EQ(epoch->obs[0][k].pseudorangeM != 0.0, k == c.slot) << "slot " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignalSlots,
    ::testing::Values(SlotCase{0, 5, 0, false, 5, 0}, SlotCase{0, 5, 9, false, 5, 1}, SlotCase{0, 5, 5, false, 5, 1},
                      SlotCase{0, 5, 17, false, 5, 1}, SlotCase{0, 5, 17, true, 5, 3}, SlotCase{0, 5, 2, false, 5, 2},
                      SlotCase{0, 33, 0, false, 0, -1}, SlotCase{1, 45, 0, false, 45, 0},
                      SlotCase{1, 45, 5, false, 45, 1}, SlotCase{1, 37, 0, false, 0, -1},
                      SlotCase{3, 11, 2, false, 81, 0}, SlotCase{3, 11, 12, false, 81, 2},
                      SlotCase{3, 11, 17, false, 81, 1}, SlotCase{3, 11, 20, false, 81, 3},
                      SlotCase{4, 150, 0, false, 150, 0}, SlotCase{4, 150, 8, false, 150, 4},
                      SlotCase{4, 150, 12, false, 150, 5}, SlotCase{4, 150, 14, false, 150, 2},
                      SlotCase{6, 193, 17, false, 193, 1}, SlotCase{2, 120, 0, false, 0, -1},
                      SlotCase{0, 5, 30, false, 0, -1}));

TEST(RangeDecoder, TrackingStateOtherThanPhaseLockDropsTheRecord) {
    for (int tracking : {0, 3, 5, 10, 12}) {
        RecordSpec r;
        r.tracking = tracking;
        auto epoch = std::make_unique<tagRangeEpoch>();
        ASSERT_TRUE(Decode({r}, false, *epoch));
        EXPECT_EQ(epoch->satCount, 0) << tracking;
    }
}

TEST(RangeDecoder, UnsupportedFirstSignalDoesNotTakeAnEntry) {
    RecordSpec bad, l1;
    bad.signalType = 30;
    l1.prn = 7;
    bad.prn = 7;
    auto epoch = std::make_unique<tagRangeEpoch>();
    ASSERT_TRUE(Decode({bad, l1}, false, *epoch));
    ASSERT_EQ(epoch->satCount, 1);
    EXPECT_EQ(epoch->sats[0], 7);
    EXPECT_NEAR(epoch->obs[0][0].pseudorangeM, l1.pseudorangeM, 1.0 / 128);
}

TEST(RangeDecoder, GlonassChannelComesFromTheSlotTable) {
    // Slot 8 is channel 6, slot 11 channel 0: wavelengths of G1 at those channels.
    EXPECT_NEAR(SlotWavelengthM(45, 0), kSpeedOfLight / (1602e6 + 6 * 0.5625e6), 1e-12);
    EXPECT_NEAR(SlotWavelengthM(48, 0), kSpeedOfLight / 1602e6, 1e-12);
    EXPECT_NEAR(SlotWavelengthM(48, 1), kSpeedOfLight / 1246e6, 1e-12);
}

TEST(RangeDecoder, PhaseStaysNextToRangeWhateverTheAccumulatorWrap) {
    // The receiver's 32-bit accumulator (1/256 cycle) wraps every 2^24 cycles;
    // the written phase is brought within 2^22 cycles of the range in cycles.
    const double lambda = kSpeedOfLight / 1575.42e6;
    for (double adr : {-110000000.0, -110000000.0 + 16777216.0, -1000.0, 5000000.0}) {
        RecordSpec r;
        r.adrCycles = adr;
        auto epoch = std::make_unique<tagRangeEpoch>();
        ASSERT_TRUE(Decode({r}, false, *epoch));
        const double phase = epoch->obs[0][0].phaseCycles;
        EXPECT_LT(std::fabs(phase - r.pseudorangeM / lambda), 4194304.0) << adr;
        EXPECT_NEAR(std::fmod(phase + adr, 8388608.0), 0.0, 1e-6) << adr;
    }
}

TEST(RangeDecoder, SignedDopplerAndQuantisedFields) {
    RecordSpec r;
    r.dopplerHz = -3071.25;
    r.lockTimeS = 1787.0625;
    r.cn0DbHz = 51;
    r.pseudorangeM = 24530391.8203125;
    auto epoch = std::make_unique<tagRangeEpoch>();
    ASSERT_TRUE(Decode({r}, false, *epoch));
    const tagSignalObs& o = epoch->obs[0][0];
    EXPECT_DOUBLE_EQ(o.dopplerHz, -3071.25);
    EXPECT_EQ(o.lockTimeS, 1787);
    EXPECT_EQ(o.cn0DbHz, 51);
    EXPECT_DOUBLE_EQ(o.pseudorangeM, 24530391.8203125);
}

TEST(RangeDecoder, RefusesBadCountsAndTimes) {
    auto epoch = std::make_unique<tagRangeEpoch>();
    std::vector<RecordSpec> many(257);
    for (size_t i = 0; i < many.size(); ++i) many[i].prn = 1 + int(i % 32);
    EXPECT_FALSE(Decode(many, false, *epoch));
    EXPECT_FALSE(Decode({RecordSpec{}}, false, *epoch, 604800500));
    // A count that promises more records than the body holds.
    EXPECT_FALSE(Decode({RecordSpec{}}, false, *epoch, 3600000, 2));
    EXPECT_EQ(epoch->satCount, 0);
    EXPECT_EQ(epoch->messageId, 140);
}

TEST(RangeDecoder, FullListKeepsTheFirstSixtySatellitesAndTheirLaterSignals) {
    std::vector<RecordSpec> records;
    for (int prn = 1; prn <= 32; ++prn) records.push_back({0, prn});
    for (int prn = 141; prn <= 175; ++prn) records.push_back({4, prn});   // 67 satellites in all
    RecordSpec l2;
    l2.prn = 3;
    l2.signalType = 9;
    records.push_back(l2);
    auto epoch = std::make_unique<tagRangeEpoch>();
    ASSERT_TRUE(Decode(records, false, *epoch));
    EXPECT_EQ(epoch->satCount, kEpochCapacity);
    EXPECT_EQ(epoch->sats[59], 141 + 27);
    EXPECT_NE(epoch->obs[2][1].pseudorangeM, 0.0);
}

}  // namespace
