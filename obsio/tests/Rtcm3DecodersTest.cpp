// RTCM 3 message decoders on frames built here field by field, for the
// cases real streams seldom hold: missing values, signal choices, time
// wraps, week rules and descriptor texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/Coordinates.h"
#include "core/Satellites.h"
#include "model/Epoch.h"
#include "obsio/FileRtcm3.h"
#include "obsio/Rtcm3Decoders.h"
#include "platform/testing/ScratchFolder.h"
#include "rtcmstream/Frames.h"
#include "rtcmstream/MsmTime.h"

namespace {

namespace fs = std::filesystem;

class MessageBits {
public:
    MessageBits& Put(int64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (m_bits % 8 == 0) m_bytes.push_back(0);
            if ((static_cast<uint64_t>(value) >> i) & 1u) m_bytes.back() |= static_cast<uint8_t>(0x80u >> (m_bits % 8));
            ++m_bits;
        }
        return *this;
    }
    MessageBits& Text(const std::string& s) {
        Put(static_cast<int64_t>(s.size()), 8);
        for (char c : s) Put(static_cast<unsigned char>(c), 8);
        return *this;
    }
    // The whole frame: preamble, length, message, CRC-24Q.
    std::vector<uint8_t> Frame() const {
        std::vector<uint8_t> f(m_bytes.size() + 3);
        f[0] = 0xD3;
        f[1] = static_cast<uint8_t>(m_bytes.size() >> 8);
        f[2] = static_cast<uint8_t>(m_bytes.size() & 0xFF);
        std::copy(m_bytes.begin(), m_bytes.end(), f.begin() + 3);
        const uint32_t crc = rtcmstream::Crc24q(f.data(), f.size());
        f.push_back(static_cast<uint8_t>(crc >> 16));
        f.push_back(static_cast<uint8_t>(crc >> 8));
        f.push_back(static_cast<uint8_t>(crc));
        return f;
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_bits = 0;
};

// The frame without its CRC, as the decoders are given it.
std::span<const uint8_t> Body(const std::vector<uint8_t>& frame) { return {frame.data(), frame.size() - 3}; }

struct MsmCell {
    int finePr;     // 2^-24 ms units
    int finePhase;  // 2^-29 ms units
    int cn0;
};

// An MSM4 message with every satellite-signal cell set; per satellite a
// rough range of `wholeMs` + 512/1024 ms.
std::vector<uint8_t> Msm4(int number, uint32_t epochField, int multiple, const std::vector<int>& sats,
                          const std::vector<int>& sigs, const std::vector<int>& wholeMs,
                          const std::vector<MsmCell>& cells) {
    MessageBits b;
    b.Put(number, 12).Put(0, 12).Put(epochField, 30).Put(multiple, 1).Put(0, 18);
    for (int id = 1; id <= 64; ++id) b.Put(std::find(sats.begin(), sats.end(), id) != sats.end(), 1);
    for (int id = 1; id <= 32; ++id) b.Put(std::find(sigs.begin(), sigs.end(), id) != sigs.end(), 1);
    for (size_t i = 0; i < sats.size() * sigs.size(); ++i) b.Put(1, 1);
    for (int ms : wholeMs) b.Put(ms, 8);
    for (size_t i = 0; i < sats.size(); ++i) b.Put(512, 10);
    for (const MsmCell& c : cells) b.Put(c.finePr, 15);
    for (const MsmCell& c : cells) b.Put(c.finePhase, 22);
    for (size_t i = 0; i < cells.size(); ++i) b.Put(5, 4);
    for (size_t i = 0; i < cells.size(); ++i) b.Put(0, 1);
    for (const MsmCell& c : cells) b.Put(c.cn0, 6);
    return b.Frame();
}

double RangeM(int wholeMs, int fine, int fineExp) {
    return (wholeMs + 0.5 + std::ldexp(fine, fineExp)) * kLightMillisecondM;
}

int PositionOf(const CEpoch& e, int satIndex) {
    for (int i = 0; i < e.Record().satCount; ++i)
        if (e.Record().satIndex[i] == satIndex) return i;
    return -1;
}

TEST(Rtcm3Msm, SignalsReachTheirSlotsByName) {
    struct Case {
        int number, system, satId;
        std::vector<int> sigs;
        std::vector<int> expectSlot;  // per signal, -1: dropped
    } cases[] = {
        // L1C to slot 0; L2W and L2L both to slot 1, the last one stays.
        {1074, kMsmGps, 5, {2, 10, 16}, {0, -1, 1}},
        // E6C has no slot; E5a I to slot 2.
        {1094, kMsmGalileo, 11, {2, 8, 22}, {0, -1, 2}},
        // B1I slot 0, B2a slot 4, B1C slot 3.
        {1124, kMsmBds, 20, {2, 22, 30}, {0, 4, 3}},
    };
    for (const Case& c : cases) {
        std::vector<MsmCell> cells;
        for (size_t k = 0; k < c.sigs.size(); ++k)
            cells.push_back({static_cast<int>(100 * (k + 1)), static_cast<int>(-3000 * (k + 1)),
                             static_cast<int>(40 + k)});
        CEpoch e;
        const auto frame = Msm4(c.number, 100000, 1, {c.satId}, c.sigs, {70}, cells);
        EXPECT_EQ(DecodeMsm4(Body(frame), c.system, e, rtcmstream::kPresentLeapSeconds), 1);
        const int sat = c.system == kMsmGps ? c.satId : c.system == kMsmGalileo ? c.satId + 70 : c.satId + 140;
        const int pos = PositionOf(e, sat);
        ASSERT_EQ(pos, 0) << c.number;
        EXPECT_DOUBLE_EQ(e.GetSecondsOfWeek(), c.system == kMsmBds ? 114.0 : 100.0);
        int stored = 0;
        for (size_t k = 0; k < c.sigs.size(); ++k) {
            if (c.expectSlot[k] < 0) continue;
            const unsigned slot = static_cast<unsigned>(c.expectSlot[k]);
            ++stored;
            EXPECT_NEAR(e.Record().codeM[slot][pos], RangeM(70, cells[k].finePr, -24), 1e-6) << c.number << " " << k;
            const double wavelength = GetWavelength(static_cast<int>(slot), sat);
            ASSERT_GT(wavelength, 0.0);
            EXPECT_NEAR(e.Record().phaseCycles[slot][pos], RangeM(70, cells[k].finePhase, -29) / wavelength, 1e-6);
            EXPECT_EQ(e.Record().cn0DbHz[slot][pos], cells[k].cn0);
            EXPECT_EQ(e.Record().lockCount[slot][pos], 5);
        }
        int filled = 0;
        for (unsigned slot = 0; slot < kEpochSignalSlots; ++slot) filled += e.Record().codeM[slot][pos] != 0.0;
        EXPECT_EQ(filled, stored) << c.number;
    }
}

TEST(Rtcm3Msm, MissingValuesStoreNothingAndKeepCellOrder) {
    // Satellite 3's cell has no fine phase; satellite 7 still gets its own
    // range; satellite 9 has no rough range (255) and adds nothing.
    const std::vector<MsmCell> cells = {{400, -2097152, 41}, {-700, 9000, 47}, {100, 100, 30}};
    const auto frame = Msm4(1074, 5000, 0, {3, 7, 9}, {2}, {71, 72, 255}, cells);
    CEpoch e;
    EXPECT_EQ(DecodeMsm4(Body(frame), kMsmGps, e, rtcmstream::kPresentLeapSeconds), 0);
    EXPECT_EQ(e.Record().satCount, 1);
    EXPECT_EQ(PositionOf(e, 3), -1);
    EXPECT_EQ(PositionOf(e, 9), -1);
    const int pos = PositionOf(e, 7);
    ASSERT_EQ(pos, 0);
    EXPECT_NEAR(e.Record().codeM[0][pos], RangeM(72, -700, -24), 1e-6);
    EXPECT_EQ(e.Record().cn0DbHz[0][pos], 47);

    // More cells than the standard allows (9 satellites x 8 signals): the
    // message adds nothing.
    std::vector<int> sats, sigs = {2, 3, 4, 8, 9, 10, 15, 16};
    for (int i = 1; i <= 9; ++i) sats.push_back(i);
    const auto big = Msm4(1074, 5000, 0, sats, sigs, std::vector<int>(9, 70), std::vector<MsmCell>(72, {1, 1, 40}));
    CEpoch e2;
    DecodeMsm4(Body(big), kMsmGps, e2, rtcmstream::kPresentLeapSeconds);
    EXPECT_EQ(e2.Record().satCount, 0);
}

TEST(Rtcm3Msm, EpochTimesOfEachSystem) {
    struct Case {
        int number, system;
        uint32_t field;
        double expected;
    } cases[] = {
        {1074, kMsmGps, 345600000, 345600.0},
        // The week's last second stays in the week (fractions included).
        {1094, kMsmGalileo, 604799999, 604799.999},
        {1074, kMsmGps, 604799200, 604799.2},
        // BDS time is 14 s behind GPS time; the sum wraps past the week.
        {1124, kMsmBds, 604790000, 4.0},
        // GLONASS: day 0, 10000 s of the Moscow day: still GPS Saturday.
        {1084, kMsmGlonass, 10000000, 604800 + 10000 - 10800 + 18},
        // A day of 7 (unknown) is taken as Moscow's Sunday.
        {1084, kMsmGlonass, (7u << 27) | 20000000u, 20000 - 10800 + 18},
        {1084, kMsmGlonass, (2u << 27) | 3600000u, 2 * 86400 + 3600 - 10800 + 18},
    };
    for (const Case& c : cases) {
        MsmHeader h;
        const auto frame = Msm4(c.number, c.field, 0, {1}, {2}, {70}, {{0, 0, 40}});
        EXPECT_EQ(DecodeMsmHeader(Body(frame), c.system, rtcmstream::kPresentLeapSeconds, h), 1);
        EXPECT_NEAR(h.epochTime, c.expected, 1e-6) << c.number << " " << c.field;
        EXPECT_EQ(h.satellites, std::vector<int>{1});
        EXPECT_EQ(h.signals, std::vector<int>{2});
    }
}

TEST(Rtcm3Msm, GlonassPhaseUsesTheCarrierTablesWavelength) {
    // MSM range and phase of a GLONASS satellite: the phase in cycles of
    // the wavelength the carrier table holds for its channel.
    const auto frame = Msm4(1084, 3600000, 0, {24}, {2, 8}, {70}, {{10, 10, 40}, {-20, 4000, 44}});
    CEpoch e;
    DecodeMsm4(Body(frame), kMsmGlonass, e, rtcmstream::kPresentLeapSeconds);
    const int pos = PositionOf(e, 24 + 37);
    ASSERT_EQ(pos, 0);
    EXPECT_NEAR(e.Record().codeM[0][pos], RangeM(70, 10, -24), 1e-6);
    EXPECT_NEAR(e.Record().codeM[1][pos], RangeM(70, -20, -24), 1e-6);
    for (unsigned slot = 0; slot < 2; ++slot) {
        const double wavelength = GetWavelength(static_cast<int>(slot), 24 + 37);
        ASSERT_GT(wavelength, 0.0);
        EXPECT_NEAR(e.Record().phaseCycles[slot][pos], RangeM(70, slot == 0 ? 10 : 4000, -29) / wavelength, 1e-6);
    }
}

TEST(Rtcm3Names, SignalToSlot) {
    const struct {
        const char* name;
        int slot;
    } cases[] = {{"L1C", 0}, {"G1P", 0}, {"E1B", 0}, {"B1I", 0}, {"L2W", 1}, {"G2C", 1}, {"B3I", 1},
                 {"E5BQ", 1}, {"L5Q", 2}, {"B2I", 2}, {"B2B", 2}, {"E5AX", 2}, {"B1C", 3}, {"B2A", 4},
                 {"E6C", -1}, {"E5X", -1}, {"", -1}};
    for (const auto& c : cases) EXPECT_EQ(MsmSignalToSlot(c.name), c.slot) << c.name;
    EXPECT_EQ(MsmSignalName(kMsmBds, 23), "B2A");
    EXPECT_EQ(MsmSignalName(kMsmGps, 5), "");
    EXPECT_EQ(MsmSignalName(kMsmGlonass, 9), "G2P");
}

std::vector<uint8_t> Gps1019(int week10, int toe16, uint32_t sqrtA, int health) {
    MessageBits b;
    b.Put(1019, 12).Put(12, 6).Put(week10, 10).Put(3, 4).Put(1, 2).Put(-5, 14).Put(77, 8).Put(toe16, 16);
    b.Put(-3, 8).Put(-100, 16).Put(123456, 22).Put(333, 10).Put(-40, 16).Put(9000, 16).Put(-123456789, 32);
    b.Put(200, 16).Put(0x00400000, 32).Put(300, 16).Put(sqrtA, 32).Put(toe16, 16).Put(-7, 16);
    b.Put(1000000000, 32).Put(8, 16).Put(650000000, 32).Put(500, 16).Put(-900000000, 32).Put(-20000, 24);
    b.Put(-11, 8).Put(health, 6).Put(0, 1).Put(0, 1);
    return b.Frame();
}

TEST(Rtcm3Ephemeris, GpsFieldsAndWeeks) {
    const uint32_t sqrtA = static_cast<uint32_t>(5153.7 * 524288);
    tag_ServerEphemeris eph{};
    DecodeGpsEphemeris(Body(Gps1019(251, 225, sqrtA, 0)), eph);
    EXPECT_EQ(eph.week, 2299);
    EXPECT_EQ(eph.satIndex, 12);
    EXPECT_EQ(eph.uraIndex, 6);  // URA index 3: 6 m
    EXPECT_EQ(eph.iode, 77);
    EXPECT_EQ(eph.iodc, 333);
    EXPECT_DOUBLE_EQ(eph.toc, 225 * 16.0);
    EXPECT_DOUBLE_EQ(eph.toe, 225 * 16.0);
    EXPECT_EQ(eph.toeInt, 0);
    EXPECT_DOUBLE_EQ(eph.af0, std::ldexp(123456, -31));
    EXPECT_DOUBLE_EQ(eph.eccentricity, std::ldexp(0x00400000, -33));
    EXPECT_NEAR(eph.sqrtA, 5153.7, 1e-5);
    EXPECT_DOUBLE_EQ(eph.m0, std::ldexp(-123456789, -31) * 3.1415926535898);
    EXPECT_DOUBLE_EQ(eph.omegaDot, std::ldexp(-20000, -43) * 3.1415926535898);
    EXPECT_DOUBLE_EQ(eph.tgd, std::ldexp(-11, -31));
    EXPECT_EQ(eph.valid, 1);
    // A week known from elsewhere picks the rollover era.
    DecodeGpsEphemeris(Body(Gps1019(251, 225, sqrtA, 0)), eph, 1300);
    EXPECT_EQ(eph.week, 1275);
    // Unhealthy or an impossible orbit: not valid.
    DecodeGpsEphemeris(Body(Gps1019(251, 225, sqrtA, 1)), eph);
    EXPECT_EQ(eph.valid, 0);
    DecodeGpsEphemeris(Body(Gps1019(251, 225, 100u * 524288u, 0)), eph);
    EXPECT_EQ(eph.valid, 0);
}

// The 1042 of satellite 7 with a BDT week field.
std::vector<uint8_t> Bds1042(int weekField) {
    MessageBits b;
    b.Put(1042, 12).Put(7, 6).Put(weekField, 13).Put(2, 4).Put(0, 14).Put(1, 5).Put(100, 17).Put(0, 11).Put(0, 22);
    b.Put(0, 24).Put(1, 5).Put(0, 18).Put(0, 16).Put(0, 32).Put(0, 18).Put(0, 32).Put(0, 18);
    b.Put(static_cast<uint32_t>(6493.5 * 524288), 32).Put(100, 17).Put(0, 18).Put(0, 32).Put(0, 18).Put(0, 32);
    b.Put(0, 18).Put(0, 32).Put(0, 24).Put(25, 10).Put(-13, 10).Put(0, 1);
    return b.Frame();
}

TEST(Rtcm3Ephemeris, BdsWeekAndGroupDelays) {
    tag_ServerEphemeris eph{};
    DecodeBdsEphemeris(Body(Bds1042(900)), eph);
    EXPECT_EQ(eph.week, 2256);
    EXPECT_EQ(eph.satIndex, 147);
    EXPECT_EQ(eph.sourceMessage, 1042);
    EXPECT_EQ(eph.recordSize, 264);
    EXPECT_EQ(eph.uraIndex, 4);
    EXPECT_DOUBLE_EQ(eph.toe, 800.0);
    EXPECT_NEAR(eph.tgd, 2.5e-9, 1e-18);
    EXPECT_NEAR(eph.tgd2, -1.3e-9, 1e-18);
    EXPECT_EQ(eph.valid, 1);
}

// The field is the whole BDT week: BDS weeks reach 1356 in 2032, and the
// field's largest value stays apart from every other.
TEST(Rtcm3Ephemeris, TheBdsWeekFieldIsTheWholeBdtWeek) {
    for (const auto& [field, gpsWeek] : {std::pair{0, 1356}, {900, 2256}, {1355, 2711}, {1356, 2712}, {4095, 5451}}) {
        tag_ServerEphemeris eph{};
        DecodeBdsEphemeris(Body(Bds1042(field)), eph);
        EXPECT_EQ(eph.week, gpsWeek) << field;
    }
}

// Galileo F/NAV and I/NAV share the orbit; their tails differ in group
// delays and in which signal's health is kept.
TEST(Rtcm3Ephemeris, GalileoTails) {
    const auto build = [](int number, int health1, int health2) {
        MessageBits b;
        b.Put(number, 12).Put(11, 6).Put(1000, 12).Put(77, 10).Put(107, 8).Put(0, 14).Put(1300, 14);
        b.Put(0, 6).Put(0, 21).Put(-1000, 31).Put(0, 16).Put(0, 16).Put(0, 32).Put(0, 16).Put(0, 32).Put(0, 16);
        b.Put(static_cast<uint32_t>(5440.6 * 524288), 32).Put(1300, 14).Put(0, 16).Put(0, 32).Put(0, 16);
        b.Put(0, 32).Put(0, 16).Put(0, 32).Put(0, 24).Put(-9, 10);
        if (number == 1045) {
            b.Put(health1, 2).Put(0, 1).Put(0, 7);
        } else {
            b.Put(5, 10).Put(health2, 2).Put(1, 1).Put(health1, 2).Put(0, 1).Put(0, 2);
        }
        return b.Frame();
    };
    tag_ServerEphemeris f{}, i{};
    DecodeGalFnavEphemeris(Body(build(1045, 0, 0)), f);
    DecodeGalInavEphemeris(Body(build(1046, 0, 3)), i);
    for (const tag_ServerEphemeris* e : {&f, &i}) {
        EXPECT_EQ(e->satIndex, 81);
        EXPECT_EQ(e->week, 2024);
        EXPECT_EQ(e->iode, 77);
        EXPECT_EQ(e->uraIndex, 107);
        EXPECT_DOUBLE_EQ(e->toc, 78000.0);
        EXPECT_EQ(e->toeInt, 78000);
        EXPECT_DOUBLE_EQ(e->toe, 78000.0);
        EXPECT_DOUBLE_EQ(e->af0, std::ldexp(-1000, -34));
        EXPECT_DOUBLE_EQ(e->tgd, std::ldexp(-9, -32));
        EXPECT_EQ(e->health, 0);
        EXPECT_EQ(e->valid, 1);
    }
    EXPECT_DOUBLE_EQ(f.tgd2, f.tgd);
    EXPECT_DOUBLE_EQ(i.tgd2, std::ldexp(5, -32));
    // The E5a health (F/NAV) and the E1-B health (I/NAV) decide.
    DecodeGalFnavEphemeris(Body(build(1045, 2, 0)), f);
    DecodeGalInavEphemeris(Body(build(1046, 1, 0)), i);
    EXPECT_EQ(f.health, 2);
    EXPECT_EQ(f.valid, 0);
    EXPECT_EQ(i.health, 1);
    EXPECT_EQ(i.valid, 0);
}

TEST(Rtcm3Ephemeris, GlonassDateFromFourYearInterval) {
    const struct {
        int n4, nt, year, month, day;
    } cases[] = {{7, 400, 2021, 2, 3}, {7, 1, 2020, 1, 1},     {7, 366, 2020, 12, 31}, {7, 367, 2021, 1, 1},
                 {7, 1461, 2023, 12, 31}, {0, 60, 1992, 2, 29}, {1, 426, 1997, 3, 1}};
    for (const auto& c : cases) {
        int y = 0, m = 0, d = 0;
        ASSERT_TRUE(GloDateFromN4Nt(c.n4, c.nt, y, m, d)) << c.nt;
        EXPECT_EQ(y * 10000 + m * 100 + d, c.year * 10000 + c.month * 100 + c.day) << c.n4 << " " << c.nt;
    }
    int y = 0, m = 0, d = 0;
    EXPECT_FALSE(GloDateFromN4Nt(7, 0, y, m, d));
    EXPECT_FALSE(GloDateFromN4Nt(7, 1462, y, m, d));
}

TEST(Rtcm3Station, AntennaDescriptorWithoutReceiver) {
    MessageBits b;
    b.Put(1033, 12).Put(42, 12).Text("ABCDEFGHIJKLMNOPQRST").Put(0, 8).Text("").Text("").Text("").Text("");
    std::string marker, receiver = "before", antenna;
    DecodeAntennaReceiverInfo(Body(b.Frame()), marker, receiver, antenna);
    EXPECT_EQ(marker, "  42");
    EXPECT_EQ(antenna, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(receiver, "before");

    // A receiver descriptor beyond the standard's 31 characters is cut;
    // the fields after it are still found where they are.
    const std::string longName(40, 'R');
    MessageBits c;
    c.Put(1033, 12).Put(4095, 12).Text("").Put(0, 8).Text("SN1").Text(longName).Text("1.0").Text("X");
    std::string antenna2 = "kept";
    DecodeAntennaReceiverInfo(Body(c.Frame()), marker, receiver, antenna2);
    EXPECT_EQ(marker, "4095");
    EXPECT_EQ(receiver, std::string(31, 'R'));
    EXPECT_EQ(antenna2, "kept");
}

TEST(Rtcm3Station, GlonassBiasesByMask) {
    // Mask 1010: L1 C/A and L2 C/A present; 0x8000 stands for "not valid".
    MessageBits b;
    b.Put(1230, 12).Put(7, 12).Put(1, 1).Put(0, 3).Put(0b1010, 4).Put(100, 16).Put(-32768, 16);
    const std::array<double, 4> biases = DecodeGloBiases(Body(b.Frame()));
    EXPECT_DOUBLE_EQ(biases[0], 2.0);
    EXPECT_EQ(biases[1], 0.0);
    EXPECT_EQ(biases[2], 0.0);
    EXPECT_EQ(biases[3], 0.0);
    MessageBits c;
    c.Put(1230, 12).Put(7, 12).Put(0, 1).Put(0, 3).Put(0b0101, 4).Put(-250, 16).Put(3, 16);
    const std::array<double, 4> d = DecodeGloBiases(Body(c.Frame()));
    EXPECT_DOUBLE_EQ(d[1], -5.0);
    EXPECT_DOUBLE_EQ(d[3], 0.06);
}

fs::path WriteStream(const std::string& name, const std::vector<std::vector<uint8_t>>& frames) {
    const fs::path p = vtest::TestScratchFolder("rtcm3-stream") / name;
    std::ofstream out(p, std::ios::binary);
    for (const auto& f : frames) out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    return p;
}

// A broadcast record that dates a stream without ephemerides of its own,
// as its navigation files do.
tag_ServerEphemeris RecordOfWeek(int week, double toe) {
    tag_ServerEphemeris eph{};
    eph.satIndex = 5;
    eph.week = static_cast<uint16_t>(week);
    eph.toe = toe;
    eph.valid = 1;
    return eph;
}

TEST(Rtcm3Reader, MessagesOfOneEpochAccumulate) {
    const auto gps = Msm4(1074, 100000, 1, {4, 9}, {2}, {70, 75}, {{1, 1, 40}, {2, 2, 41}});
    const auto bds = Msm4(1124, 86000, 0, {19}, {2}, {80}, {{3, 3, 42}});
    auto corrupt = Msm4(1074, 101000, 0, {5}, {2}, {70}, {{1, 1, 40}});
    corrupt[10] ^= 0x10;
    const auto next = Msm4(1074, 101000, 0, {6}, {2}, {70}, {{1, 1, 40}});
    const fs::path p = WriteStream("accumulate.rtcm3", {gps, bds, corrupt, next});
    CFileRTCM reader(p.string());
    EXPECT_TRUE(reader.DateFromEphemerides({RecordOfWeek(2300, 7200.0)}));
    CEpoch e;
    ASSERT_TRUE(reader.ReadFirstEpoch(3, &e));
    EXPECT_EQ(e.Record().satCount, 3);
    EXPECT_GE(PositionOf(e, 4), 0);
    EXPECT_GE(PositionOf(e, 9), 0);
    EXPECT_GE(PositionOf(e, 159), 0);
    EXPECT_DOUBLE_EQ(e.GetSecondsOfWeek(), 100.0);
    EXPECT_EQ(e.Record().gpsWeek, 2300);
    EXPECT_EQ(e.Record().headerCode, 3);
    // The corrupted frame is passed over; the next one is the next epoch.
    ASSERT_TRUE(reader.ReadNextEpoch(&e));
    EXPECT_EQ(e.Record().satCount, 1);
    EXPECT_EQ(e.Record().satIndex[0], 6);
    EXPECT_FALSE(reader.ReadNextEpoch(&e));
}

// Navigation records of a week before their system's first broadcast
// (Galileo before GPS week 1658, BDS before 1422) do not date a stream that
// nothing of its own dates; those of that week on, and GPS records of any
// week, do.
TEST(Rtcm3Reader, ARecordOfAWeekBeforeItsSystemBroadcastDatesNothing) {
    const fs::path p = WriteStream("undated.rtcm3", {Msm4(1074, 100000, 0, {4}, {2}, {70}, {{1, 1, 40}})});
    const struct {
        const char* what;
        int satIndex;
        int week;
        bool dates;
    } cases[] = {
        {"Galileo week 0 (1999)", 71, 1024, false}, {"Galileo a week before", 71, 1657, false},
        {"Galileo's first week", 71, 1658, true},   {"BDS week 0 (2006)", 141, 1356, false},
        {"BDS a week before", 141, 1421, false},    {"BDS's first week", 141, 1422, true},
        {"GPS in 1999", 5, 1024, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tag_ServerEphemeris eph = RecordOfWeek(c.week, 7200.0);
        eph.satIndex = static_cast<uint8_t>(c.satIndex);
        CFileRTCM reader(p.string());
        EXPECT_EQ(reader.DateFromEphemerides({eph}), c.dates);
        CEpoch e;
        ASSERT_TRUE(reader.ReadFirstEpoch(0, &e));
        EXPECT_EQ(e.Record().gpsWeek, c.dates ? c.week : 0);
    }
}

TEST(Rtcm3Reader, AGlonassEpochOnSundayMoscowTimeIsSaturdayOnGpsTime) {
    // Day 0 at 02:46:40 Moscow time is GPS Saturday 23:46:58: an epoch of
    // the week before the GPS message at 200 s after the week's turn, which
    // is an instant of its own.
    const auto glo = Msm4(1084, 10000000, 0, {3}, {2}, {70}, {{1, 1, 40}});
    const auto gps = Msm4(1074, 200000, 0, {8}, {2}, {70}, {{1, 1, 40}});
    CFileRTCM reader(WriteStream("glonass_first.rtcm3", {glo, gps}).string());
    CEpoch e;
    ASSERT_TRUE(reader.ReadFirstEpoch(0, &e));
    EXPECT_EQ(e.Record().satCount, 1);
    EXPECT_GE(PositionOf(e, 3 + 37), 0);
    EXPECT_DOUBLE_EQ(e.GetSecondsOfWeek(), 604800.0 + 10000 - 10800 + 18);
    const int week = e.Record().gpsWeek;
    ASSERT_TRUE(reader.ReadNextEpoch(&e));
    EXPECT_EQ(e.Record().satCount, 1);
    EXPECT_GE(PositionOf(e, 8), 0);
    EXPECT_DOUBLE_EQ(e.GetSecondsOfWeek(), 200.0);
    EXPECT_EQ(e.Record().gpsWeek, week + 1);
    EXPECT_FALSE(reader.ReadNextEpoch(&e));
}

TEST(Rtcm3Reader, GlonassTimesTakeTheLeapSecondsOfTheDataDate) {
    // A GLONASS epoch of Monday 01:00 Moscow time lies GPS-UTC past that
    // UTC instant in GPS time: 15 s in 2009, 16 s in 2012, 18 s since 2017.
    // The GPS ephemeris that dates the stream follows the epoch.
    const uint32_t sqrtA = static_cast<uint32_t>(5153.7 * 524288);
    const struct {
        int gpsWeek;
        int leapSeconds;
    } cases[] = {{1530, 15}, {1710, 16}, {2100, 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gpsWeek);
        const auto glo = Msm4(1084, (1u << 27) | 3600000u, 0, {3}, {2}, {70}, {{1, 1, 40}});
        const auto eph = Gps1019(c.gpsWeek % 1024, (86400 + 7200) / 16, sqrtA, 0);
        const fs::path p = WriteStream("glonass_" + std::to_string(c.gpsWeek) + ".rtcm3", {glo, eph, glo});
        const double expected = 86400 + 3600 - 10800 + c.leapSeconds;
        CFileRTCM reader(p.string());
        int code = 0, day = 0, first = 0, last = 0, count = 0, brand = 0;
        double height = 0, undulation = 0;
        BLH pos;
        std::string receiver, antenna, marker;
        reader.ReadHeaderInfo(&code, &day, &first, &last, &count, &height, &undulation, &pos, &brand, &receiver,
                              &antenna, &marker, nullptr);
        EXPECT_EQ(first, static_cast<int>(expected));
        EXPECT_EQ(day, c.gpsWeek * 7);  // 22:00 UTC on the Sunday
        CEpoch e;
        ASSERT_TRUE(reader.ReadFirstEpoch(0, &e));
        EXPECT_EQ(e.Record().satCount, 1);
        EXPECT_DOUBLE_EQ(e.GetSecondsOfWeek(), expected);
        EXPECT_EQ(e.Record().gpsWeek, c.gpsWeek);
    }
}

TEST(Rtcm3Reader, GpsEphemerisAtToeZeroDatesTheNextWeek) {
    // Week 2299 sent with toe 0: the week of transmission, the epochs belong
    // to week 2300. The program-wide carrier table is left alone.
    const int carrierWeek = SatFrequencyTable::Instance().ReferenceWeek();
    const uint32_t sqrtA = static_cast<uint32_t>(5153.7 * 524288);
    const auto eph = Gps1019(251, 0, sqrtA, 0);
    const auto gps = Msm4(1074, 100000, 0, {8}, {2}, {70}, {{1, 1, 40}});
    const auto next = Msm4(1074, 101000, 0, {8}, {2}, {70}, {{1, 1, 40}});
    CFileRTCM reader(WriteStream("toe_zero.rtcm3", {eph, gps, next}).string());
    int code = 0, day = 0, first = 0, last = 0, count = 0, brand = 0;
    double height = 0, undulation = 0;
    BLH pos;
    std::string receiver, antenna, marker;
    EXPECT_EQ(reader.ReadHeaderInfo(&code, &day, &first, &last, &count, &height, &undulation, &pos, &brand,
                                    &receiver, &antenna, &marker, nullptr),
              kHeaderNeedsPosition);
    EXPECT_EQ(day, 2300 * 7);
    EXPECT_EQ(SatFrequencyTable::Instance().ReferenceWeek(), carrierWeek);
    EXPECT_EQ(first, 100);
    EXPECT_EQ(count, 2);
    std::vector<tag_ServerEphemeris> ephs;
    std::vector<tag_TeshGloEphemeris> glo;
    EXPECT_EQ(reader.ReadEphemerides(&ephs, &glo), 1);
    ASSERT_EQ(ephs.size(), 1u);
    EXPECT_EQ(ephs[0].week, 2300);
}

}  // namespace
