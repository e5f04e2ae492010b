#include "obsio/EphemerisDecoders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/Satellites.h"
#include "obsio/FileGNSS.h"
#include "obsio/tests/FrameTestSupport.h"
#include "obsio/tests/ReferenceFiles.h"
#include "platform/testing/TestData.h"

using obsio_test::ReadFile;

namespace {

// RINEX writes twelve significant digits.
void ExpectSameNumber(double ours, double reference, const std::string& what) {
    EXPECT_NEAR(ours, reference, std::fabs(reference) * 1e-11 + 1e-24) << what;
}

std::vector<std::vector<uint8_t>> FramesOf(const std::filesystem::path& path, uint16_t id) {
    std::vector<std::vector<uint8_t>> frames;
    for (auto& f : obsio_test::AllFrames(ReadFile(path), RawResyncPoint::AfterHeader))
        if (obsio_test::View(f).messageId == id) frames.push_back(std::move(f));
    return frames;
}

}  // namespace

// GPS subframes of a real log against the navigation file an independent
// converter wrote from the same log, field by field.
TEST(EphemerisDecoders, GpsSubframesMatchIndependentNavigationFile) {
    const auto log = vtest::TestDataFile("novatel/oemv_200911218.gps");
    const auto nav = vtest::TestDataFile("novatel/reference/oemv_200911218_v211.nav");
    VTEST_REQUIRE_DATA(log);
    VTEST_REQUIRE_DATA(nav);
    const auto reference = obsio_test::ReadRinex2Nav(nav, 7);
    ASSERT_FALSE(reference.empty());
    int matched = 0;
    for (const auto& bytes : FramesOf(log, kMsgGpsSubframes)) {
        const RawFrame frame = obsio_test::View(bytes);
        tag_ServerEphemeris eph{};
        ASSERT_TRUE(DecodeGpsSubframes(frame.Body(), eph));
        const int week = ExtendGpsWeek(eph.week, frame.gpsWeek);
        const obsio_test::RinexNavRecord* ref = nullptr;
        for (const auto& r : reference)
            if (r.prn == eph.satIndex && r.values[11] == eph.toe && r.values[3] == eph.iode) ref = &r;
        ASSERT_NE(ref, nullptr) << "G" << int(eph.satIndex) << " toe " << eph.toe;
        const std::vector<double>& v = ref->values;
        const std::string sat = "G" + std::to_string(eph.satIndex);
        EXPECT_EQ(week, v[21]) << sat;
        EXPECT_EQ(eph.toc, std::fmod(ref->hour * 3600.0 + ref->minute * 60 + ref->second, 86400.0) + 6 * 86400.0) << sat;
        const struct {
            double ours;
            int index;
            const char* name;
        } fields[] = {
            {eph.af0, 0, "af0"},         {eph.af1, 1, "af1"},    {eph.af2, 2, "af2"},          {eph.crs, 4, "Crs"},
            {eph.deltaN, 5, "dn"},       {eph.m0, 6, "M0"},      {eph.cuc, 7, "Cuc"},          {eph.eccentricity, 8, "e"},
            {eph.cus, 9, "Cus"},         {eph.sqrtA, 10, "sqrtA"}, {eph.cic, 12, "Cic"},       {eph.omega0, 13, "OMEGA0"},
            {eph.cis, 14, "Cis"},        {eph.i0, 15, "i0"},     {eph.crc, 16, "Crc"},         {eph.omega, 17, "omega"},
            {eph.omegaDot, 18, "OMEGADOT"}, {eph.iDot, 19, "IDOT"}, {eph.tgd, 25, "TGD"},
        };
        for (const auto& f : fields) ExpectSameNumber(f.ours, v[f.index], sat + " " + f.name);
        // The file gives the URA in metres; its index by the IS-GPS-200 bounds.
        static constexpr double kUraBounds[] = {2.4, 3.4, 4.85, 6.85, 9.65, 13.65, 24, 48, 96, 192, 384, 768, 1536, 3072, 6144};
        unsigned uraIndex = 0;
        while (uraIndex < 15 && v[23] > kUraBounds[uraIndex]) ++uraIndex;
        EXPECT_EQ(eph.uraIndex, UraAccuracyValue(uraIndex)) << sat;
        EXPECT_EQ(eph.health, v[24]) << sat;
        EXPECT_EQ(eph.iodc, v[26]) << sat;
        EXPECT_EQ(eph.valid, 1);
        ++matched;
    }
    EXPECT_GT(matched, 5);
}

// GLONASS ephemerides of the same log against the GLONASS navigation file.
TEST(EphemerisDecoders, GlonassEphemeridesMatchIndependentNavigationFile) {
    const auto log = vtest::TestDataFile("novatel/oemv_200911218.gps");
    const auto nav = vtest::TestDataFile("novatel/reference/oemv_200911218_v211.gnav");
    VTEST_REQUIRE_DATA(log);
    VTEST_REQUIRE_DATA(nav);
    const auto reference = obsio_test::ReadRinex2Nav(nav, 3);
    int matched = 0;
    for (const auto& bytes : FramesOf(log, kMsgGlonassEphemeris)) {
        __M723DATA msg{};
        ASSERT_TRUE(DecodeGlonassEphemeris(obsio_test::View(bytes).Body(), msg, nullptr));
        tag_TeshGloEphemeris eph;
        InitGloEphemerisRecord(eph);
        M723ToGloEphemeris(msg, eph);
        const obsio_test::RinexNavRecord* ref = nullptr;
        for (const auto& r : reference) {
            // The navigation file gives tb as a UTC time; tb counts Moscow time.
            const int tbUtc = (r.hour * 3600 + r.minute * 60 + static_cast<int>(r.second) + 10800) % 86400;
            if (r.prn + 37 == eph.satIndex && tbUtc == eph.tbS) ref = &r;
        }
        ASSERT_NE(ref, nullptr) << "R" << eph.satIndex - 37 << " tb " << eph.tbS;
        const std::vector<double>& v = ref->values;
        const std::string sat = "R" + std::to_string(eph.satIndex - 37);
        ExpectSameNumber(-eph.tauN, v[0], sat + " tauN");
        ExpectSameNumber(eph.gammaN, v[1], sat + " gammaN");
        for (int k = 0; k < 3; ++k) {
            ExpectSameNumber(eph.posKm[k], v[3 + 4 * k], sat + " position");
            ExpectSameNumber(eph.velKmS[k], v[4 + 4 * k], sat + " velocity");
            ExpectSameNumber(eph.accKmS2[k], v[5 + 4 * k], sat + " acceleration");
        }
        EXPECT_EQ(eph.health, v[6]) << sat;
        EXPECT_EQ(eph.channelPlus7 - 7, v[10]) << sat;
        EXPECT_EQ(eph.valid, 1);
        EXPECT_EQ(eph.leapSeconds, 10800 - msg.glonassMinusGpsS);
        ++matched;
    }
    EXPECT_GT(matched, 3);
}

TEST(EphemerisDecoders, GpsWeekFollowsTheFramesWeek) {
    const struct {
        int week10, headerWeek, expected;
    } cases[] = {{100, 2148, 2148}, {538, 1562, 1562}, {1023, 1023, 1023}, {5, 1029, 1029},
                 {0, 2048, 2048},   {1023, 2048, 2047}, {500, 1523, 1524}, {0, 2047, 2048}};
    for (const auto& c : cases) EXPECT_EQ(ExtendGpsWeek(c.week10, c.headerWeek), c.expected) << c.week10;
}

TEST(EphemerisDecoders, GpsSubframesNeedAPrnAndAWholeBody) {
    std::vector<uint8_t> body(102, 0);
    tag_ServerEphemeris eph{};
    EXPECT_FALSE(DecodeGpsSubframes(body, eph));  // PRN 0
    body[0] = 5;
    EXPECT_FALSE(DecodeGpsSubframes(std::span<const uint8_t>(body.data(), 101), eph));
    ASSERT_TRUE(DecodeGpsSubframes(body, eph));
    EXPECT_EQ(eph.valid, 0);  // sqrt(A) of 0 is no orbit
    EXPECT_EQ(eph.satIndex, 5);
}

TEST(EphemerisDecoders, AccuracyTables) {
    EXPECT_EQ(UraAccuracyValue(0), 2);
    EXPECT_EQ(UraAccuracyValue(15), 9000);
    EXPECT_EQ(UraAccuracyValue(16), 2);
    const struct {
        int value, code;
    } galileo[] = {{0, 0}, {1, 75}, {2, 100}, {3, 125}, {4, 150}, {15, 425}, {16, 0}, {200, 0}};
    for (const auto& g : galileo) EXPECT_EQ(GalileoAccuracyCode(g.value), g.code) << g.value;
}

namespace {

std::vector<uint8_t> GalileoBody(double sqrtA, uint32_t selectorA, uint32_t selectorB, const uint8_t health[6]) {
    std::vector<uint8_t> b(220, 0);
    auto u32 = [&b](size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    auto f64 = [&b](size_t at, double v) { std::memcpy(b.data() + at, &v, 8); };
    u32(0, 11);
    u32(4, selectorA);
    u32(8, selectorB);
    std::memcpy(b.data() + 12, health, 6);
    b[18] = 3;
    u32(20, 97);
    u32(24, 345600);
    f64(28, sqrtA);
    f64(52, 0.0002);
    f64(152, 1e-4);   // clock set 1 af0
    f64(180, -2e-4);  // clock set 2 af0
    f64(204, 1.5e-9);
    f64(212, 2.5e-9);
    return b;
}

}  // namespace

TEST(EphemerisDecoders, GalileoValidityHealthAndClock) {
    const uint8_t healthy[6] = {0, 0, 0, 0, 0, 0};      // e b f g c h
    const uint8_t ruleAOk[6] = {1, 3, 1, 0, 1, 0};      // b 3, c 1: healthy by rule A, not by rule B
    const uint8_t ruleBBad[6] = {2, 0, 0, 0, 0, 0};
    struct Case {
        double sqrtA;
        uint32_t a, b;
        const uint8_t* health;
        int valid, unhealthy;
        double af0;
    } cases[] = {
        {3999.9, 0, 1, healthy, 0, 0, -2e-4},
        {4000.0, 0, 1, healthy, 1, 0, -2e-4},
        {5440.6, 1, 1, ruleAOk, 1, 0, 1e-4},
        {5440.6, 0, 1, ruleBBad, 1, 1, -2e-4},
        {7000.1, 1, 0, healthy, 0, 0, 1e-4},
    };
    for (const Case& c : cases) {
        tag_ServerEphemeris eph{};
        ASSERT_TRUE(DecodeGalileoEphemeris(GalileoBody(c.sqrtA, c.a, c.b, c.health), eph));
        EXPECT_EQ(eph.valid, c.valid) << c.sqrtA;
        EXPECT_EQ(eph.health, c.unhealthy) << c.sqrtA << " " << c.a;
        EXPECT_EQ(eph.af0, c.af0);
        EXPECT_EQ(eph.satIndex, 81);
        EXPECT_EQ(eph.uraIndex, 125);
        EXPECT_EQ(eph.iode, 97);
        EXPECT_EQ(eph.toe, 345600.0);
        EXPECT_EQ(eph.toc, 345600.0);
        EXPECT_EQ(eph.tgd2, 2.5e-9);
        EXPECT_EQ(eph.sourceMessage, 1122);
        EXPECT_EQ(eph.week, 0);
    }
    tag_ServerEphemeris eph{};
    EXPECT_FALSE(DecodeGalileoEphemeris(std::vector<uint8_t>(219, 0), eph));
}

TEST(EphemerisDecoders, GalileoWeekFromTheFrameTime) {
    // Frame on Sunday 00:10 of week 2100, clock time late Saturday: week before.
    EXPECT_EQ(GalileoWeekFromHeader(2100, 600000, 597600.0), 2099);
    EXPECT_EQ(GalileoWeekFromHeader(2100, 300000000, 295200.0), 2100);
}

TEST(EphemerisDecoders, GlonassEphemerisSetsTheSatellitesCarriers) {
    std::vector<uint8_t> body(144, 0);
    body[0] = 45;
    body[2] = 8;  // channel k = 1
    __M723DATA msg{};
    ASSERT_TRUE(DecodeGlonassEphemeris(body, msg, &SatFrequencyTable::Instance()));
    double f1 = 0, f2 = 0, f3 = 0;
    SatFrequencyTable::Instance().GetFrequencies(45, f1, f2, f3);
    EXPECT_EQ(f1, 1602562500.0);
    EXPECT_EQ(f2, 1246437500.0);
    EXPECT_EQ(f3, 1e9);
    body[0] = 46;
    body[2] = 21;  // no such channel: the table stays
    double g1 = 0, g2 = 0, g3 = 0, h1 = 0, h2 = 0, h3 = 0;
    SatFrequencyTable::Instance().GetFrequencies(46, g1, g2, g3);
    ASSERT_TRUE(DecodeGlonassEphemeris(body, msg, &SatFrequencyTable::Instance()));
    SatFrequencyTable::Instance().GetFrequencies(46, h1, h2, h3);
    EXPECT_EQ(g1, h1);
    EXPECT_FALSE(DecodeGlonassEphemeris(std::vector<uint8_t>(143, 0), msg, nullptr));
}

namespace {

// Writes a GLONASS string field at its interface-control-document bits.
void PutBits(uint8_t* s, int highBit, int count, uint32_t value) {
    for (int i = 0; i < count; ++i) {
        const int pos = 88 - highBit + i;
        if ((value >> (count - 1 - i)) & 1u) s[pos / 8] = static_cast<uint8_t>(s[pos / 8] | (0x80 >> (pos % 8)));
    }
}

uint32_t SignMagnitude(double value, double scale, int bits) {
    const uint32_t magnitude = static_cast<uint32_t>(std::lround(std::fabs(value) / scale));
    return (value < 0 ? 1u << (bits - 1) : 0u) | magnitude;
}

std::vector<uint8_t> GlonassStringsBody(uint32_t count, size_t recordSize) {
    std::vector<uint8_t> body(20 + count * recordSize, 0);
    body[0] = 40;
    body[2] = 5;
    body[8] = 0x1A;  // week 1562
    body[9] = 0x06;
    const uint32_t ms = 83220000;
    std::memcpy(body.data() + 12, &ms, 4);
    std::memcpy(body.data() + 16, &count, 4);
    if (count < 4 || recordSize < 11) return body;
    uint8_t* s1 = body.data() + 20;
    uint8_t* s2 = s1 + recordSize;
    uint8_t* s3 = s2 + recordSize;
    uint8_t* s4 = s3 + recordSize;
    PutBits(s1, 84, 4, 1);
    PutBits(s1, 78, 2, 3);                 // P1
    PutBits(s1, 76, 5, 13);                // tk 13:45:30
    PutBits(s1, 71, 6, 45);
    PutBits(s1, 65, 1, 1);
    PutBits(s1, 64, 24, SignMagnitude(-0.964970588684, std::ldexp(1.0, -20), 24));
    PutBits(s1, 40, 5, SignMagnitude(9.31322574615e-10, std::ldexp(1.0, -30), 5));
    PutBits(s1, 35, 27, SignMagnitude(-14556.4423828, std::ldexp(1.0, -11), 27));
    PutBits(s2, 84, 4, 2);
    PutBits(s2, 80, 3, 4);                 // Bn top bit: unhealthy
    PutBits(s2, 77, 1, 1);                 // P2
    PutBits(s2, 76, 7, 9);                 // tb index
    PutBits(s2, 35, 27, SignMagnitude(18190.2060547, std::ldexp(1.0, -11), 27));
    PutBits(s3, 84, 4, 3);
    PutBits(s3, 79, 11, SignMagnitude(-1.818989403546e-12, std::ldexp(1.0, -40), 11));
    PutBits(s3, 65, 1, 1);                 // ln
    PutBits(s3, 35, 27, SignMagnitude(10285.0830078, std::ldexp(1.0, -11), 27));
    PutBits(s4, 84, 4, 4);
    PutBits(s4, 80, 22, SignMagnitude(1.30841508508e-05, std::ldexp(1.0, -30), 22));
    PutBits(s4, 58, 5, SignMagnitude(-2.79396772385e-09, std::ldexp(1.0, -30), 5));
    PutBits(s4, 53, 5, 3);                 // En
    PutBits(s4, 33, 4, 7);                 // FT
    PutBits(s4, 26, 11, 1083);             // NT
    PutBits(s4, 10, 2, 2);                 // M
    return body;
}

}  // namespace

TEST(EphemerisDecoders, GlonassStringsDecodeAtTheirBitPositions) {
    for (size_t recordSize : {11u, 12u, 20u}) {
        tag_TeshGloEphemeris eph{};
        ASSERT_TRUE(DecodeGlonassStrings(GlonassStringsBody(4, recordSize), eph, nullptr)) << recordSize;
        EXPECT_EQ(eph.satIndex, 40);
        EXPECT_EQ(eph.channelPlus7, 5);
        EXPECT_EQ(eph.week, 1562);
        EXPECT_EQ(eph.refTime, 83220.0);
        EXPECT_EQ(eph.p1, 3);
        EXPECT_EQ(eph.tkHours, 13);
        EXPECT_EQ(eph.tkMinutes, 45);
        EXPECT_EQ(eph.tkSeconds, 30);
        EXPECT_NEAR(eph.velKmS[0], -0.964970588684, std::ldexp(1.0, -21));
        EXPECT_NEAR(eph.accKmS2[0], 9.31322574615e-10, std::ldexp(1.0, -31));
        EXPECT_NEAR(eph.posKm[0], -14556.4423828, std::ldexp(1.0, -12));
        EXPECT_NEAR(eph.posKm[1], 18190.2060547, std::ldexp(1.0, -12));
        EXPECT_NEAR(eph.posKm[2], 10285.0830078, std::ldexp(1.0, -12));
        EXPECT_EQ(eph.bnTopBit, 1);
        EXPECT_EQ(eph.health, 1);
        EXPECT_EQ(eph.p2, 1);
        EXPECT_EQ(eph.tbS, 8100);
        EXPECT_NEAR(eph.gammaN, -1.818989403546e-12, std::ldexp(1.0, -41));
        EXPECT_NEAR(eph.tauN, 1.30841508508e-05, std::ldexp(1.0, -31));
        EXPECT_NEAR(eph.deltaTauN, -2.79396772385e-09, std::ldexp(1.0, -31));
        EXPECT_EQ(eph.en, 3);
        EXPECT_EQ(eph.ft, 7);
        EXPECT_EQ(eph.nt, 1083);
        EXPECT_EQ(eph.satType, 1);
        EXPECT_EQ(eph.source, 4);
        EXPECT_EQ(eph.valid, 1);
    }
}

// Counts that would divide by zero or overflow the string buffers, and
// strings too short to hold their fields, are passed over.
TEST(EphemerisDecoders, GlonassStringsWithImpossibleCountsAreRefused) {
    const struct {
        uint32_t count;
        size_t recordSize;
    } refused[] = {{0, 12}, {13, 12}, {3, 12}, {4, 10}, {0xFFFFFFFFu, 0}};
    for (const auto& c : refused) {
        tag_TeshGloEphemeris eph{};
        EXPECT_FALSE(DecodeGlonassStrings(GlonassStringsBody(c.count, c.recordSize), eph, nullptr)) << c.count;
        EXPECT_EQ(eph.valid, 0);
    }
    tag_TeshGloEphemeris eph{};
    EXPECT_FALSE(DecodeGlonassStrings(std::vector<uint8_t>(19, 0), eph, nullptr));
    EXPECT_TRUE(DecodeGlonassStrings(GlonassStringsBody(12, 12), eph, nullptr));
}

TEST(EphemerisRecords, GlonassConversionRoundTrip) {
    tag_TeshGloEphemeris eph;
    InitGloEphemerisRecord(eph);
    eph.satIndex = 44;
    eph.channelPlus7 = 6;
    eph.satType = 1;
    eph.week = 2100;
    eph.health = 0;
    eph.nt = 700;
    eph.refTime = 345678.5;
    eph.leapSeconds = 18;
    eph.tbS = 45 * 900;
    eph.ft = 4;
    eph.en = 2;
    eph.carried50 = -1234;
    eph.tkHours = 13;
    eph.tkMinutes = 45;
    eph.tkSeconds = 30;
    eph.p1 = 2;
    eph.p4 = 1;
    for (int k = 0; k < 3; ++k) {
        eph.posKm[k] = 12345.678901 * (k + 1);
        eph.velKmS[k] = -1.234567 * (k + 1);
        eph.accKmS2[k] = 9.3e-10 * (k + 1);
    }
    eph.tauN = 1.3e-5;
    eph.deltaTauN = -2.8e-9;
    eph.gammaN = 1.8e-12;
    __M723DATA msg;
    GloEphemerisToM723(eph, msg);
    EXPECT_EQ(msg.tkS, 49530u);
    EXPECT_EQ(msg.refTimeMs, 345678500);
    EXPECT_EQ(msg.glonassMinusGpsS, 10782u);
    EXPECT_EQ(msg.tbIndex, 45u);
    EXPECT_EQ(msg.pFlags, 2u | (1u << 4));
    tag_TeshGloEphemeris back;
    InitGloEphemerisRecord(back);
    M723ToGloEphemeris(msg, back);
    EXPECT_EQ(back.satIndex, 44);
    EXPECT_EQ(back.channelPlus7, 6);
    EXPECT_EQ(back.week, 2100);
    EXPECT_EQ(back.refTime, 345678.5);
    EXPECT_EQ(back.tbS, 45 * 900);
    EXPECT_EQ(back.leapSeconds, 18);
    EXPECT_EQ(back.tkHours, 13);
    EXPECT_EQ(back.tkMinutes, 45);
    EXPECT_EQ(back.tkSeconds, 30);
    EXPECT_EQ(back.carried50, -1234);
    EXPECT_EQ(back.ft, 4);
    EXPECT_EQ(back.en, 2);
    EXPECT_EQ(back.p1, 0);  // the P flags do not come back
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(back.posKm[k], eph.posKm[k], 1e-10);  // through metres and back
        EXPECT_NEAR(back.velKmS[k], eph.velKmS[k], 1e-15);
        EXPECT_NEAR(back.accKmS2[k], eph.accKmS2[k], 1e-24);
    }
    EXPECT_EQ(back.tauN, eph.tauN);
}

TEST(EphemerisRecords, ClearingRules) {
    tag_ServerEphemeris eph;
    std::memset(&eph, 0x5A, sizeof eph);
    InitEphemerisRecordFull(eph);
    EXPECT_EQ(eph.recordSize, 0);
    EXPECT_EQ(eph.valid, 0);
    EXPECT_EQ(eph.health, 0x5A);  // kept
    EXPECT_EQ(eph.satIndex, 0);
    EXPECT_EQ(eph.aux[7], 0.0);

    tag_TeshGloEphemeris glo;
    std::memset(&glo, 0x5A, sizeof glo);
    ResetGloEphemerisForMessage(glo);
    const auto* raw = reinterpret_cast<const uint8_t*>(&glo);
    for (size_t i = 0; i < sizeof glo; ++i) {
        const bool kept = (i >= 27 && i < 32) || (i >= 62 && i < 64);
        EXPECT_EQ(raw[i], kept ? 0x5A : 0) << i;
    }
    InitGloEphemerisRecord(glo);
    EXPECT_EQ(glo.leapSeconds, 18);
    EXPECT_EQ(glo.valid, 0);
    EXPECT_EQ(glo.week, 0);
}
