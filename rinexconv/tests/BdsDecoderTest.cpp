// BeiDou message 412: D1 subframes and D2 pages built by a test-side encoder
// (fields laid out in ICD order, parity slots filled with noise) from the
// broadcast ephemerides of a real RINEX 3 navigation file, decoded back.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NavTestSupport.h"
#include "nav/BdsNavDecoder.h"
#include "platform/testing/TestData.h"

using namespace obsmill;
using namespace obsmill_test;

namespace {

constexpr double kBdsPi = 3.1415926535898;   // BDS-SIS-ICD-B1I 5.2.4.10

// The information bits of one subframe or page in transmission order.
class BitStream {
public:
    void Put(uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) m_bits.push_back(int((value >> i) & 1u));
    }
    void PutSigned(int64_t value, int count) { Put(uint64_t(value) & ((uint64_t(1) << count) - 1), count); }
    // Ten 30-bit words right-aligned in 32 bits: word 1 carries 26
    // information bits and 4 parity bits, words 2-10 22 and 8. The parity
    // and the two unused top bits get noise the decoder must ignore.
    std::vector<uint32_t> Words() const {
        std::vector<int> bits = m_bits;
        bits.resize(224, 0);
        std::vector<uint32_t> words;
        size_t pos = 0;
        for (int w = 0; w < 10; ++w) {
            const int info = w == 0 ? 26 : 22, parity = 30 - info;
            uint32_t v = 0;
            for (int i = 0; i < info; ++i) v = (v << 1) | uint32_t(bits[pos++]);
            v = (v << parity) | (0xA5u & ((1u << parity) - 1));
            words.push_back(v | 0xC0000000u);
        }
        return words;
    }
    size_t Size() const { return m_bits.size(); }

private:
    std::vector<int> m_bits;
};

// One ephemeris as broadcast integers (scaled by the ICD factors).
struct BroadcastEph {
    int sat = 0, satH1 = 0, aodc = 0, aode = 0, urai = 0, week = 0;
    uint64_t toc8 = 0, toe8 = 0, e = 0, sqrtA = 0;
    int64_t tgd1 = 0, tgd2 = 0, a0 = 0, a1 = 0, a2 = 0, deltaN = 0, cuc = 0, m0 = 0, cus = 0, crc = 0, crs = 0, i0 = 0,
            cic = 0, omegaDot = 0, cis = 0, idot = 0, omega0 = 0, omega = 0;
    int64_t alpha[4] = {1, -2, 3, -4}, beta[4] = {5, -6, 7, -8};
};

int64_t Q(double v, int exp) { return std::llround(std::ldexp(v, -exp)); }
int64_t QSemi(double v, int exp) { return std::llround(std::ldexp(v / kBdsPi, -exp)); }

// Seconds of the BDT week of a calendar epoch given in BDT.
double BdtSecondsOfWeek(const NavRecord& r) {
    std::tm t{};
    t.tm_year = r.year - 1900;
    t.tm_mon = r.month - 1;
    t.tm_mday = r.day;
    const long days = long(timegm(&t) / 86400) - 13149;   // 2006-01-01 is day 13149 of 1970
    return double(days % 7) * 86400.0 + r.hour * 3600.0 + r.minute * 60.0 + r.second;
}

BroadcastEph FromRinex(const NavRecord& r) {
    const std::vector<double>& v = r.values;
    BroadcastEph b;
    b.sat = std::atoi(r.sat.c_str() + 1);
    b.toc8 = uint64_t(std::llround(BdtSecondsOfWeek(r) / 8.0));
    b.a0 = Q(v[0], -33);
    b.a1 = Q(v[1], -50);
    b.a2 = Q(v[2], -66);
    b.aode = int(v[3]);
    b.crs = Q(v[4], -6);
    b.deltaN = QSemi(v[5], -43);
    b.m0 = QSemi(v[6], -31);
    b.cuc = Q(v[7], -31);
    b.e = uint64_t(Q(v[8], -33));
    b.cus = Q(v[9], -31);
    b.sqrtA = uint64_t(Q(v[10], -19));
    b.toe8 = uint64_t(std::llround(v[11] / 8.0));
    b.cic = Q(v[12], -31);
    b.omega0 = QSemi(v[13], -31);
    b.cis = Q(v[14], -31);
    b.i0 = QSemi(v[15], -31);
    b.crc = Q(v[16], -6);
    b.omega = QSemi(v[17], -31);
    b.omegaDot = QSemi(v[18], -43);
    b.idot = QSemi(v[19], -43);
    b.week = int(v[21]);
    b.satH1 = int(v[24]);
    b.tgd1 = std::llround(v[25] / 0.1e-9);
    b.tgd2 = std::llround(v[26] / 0.1e-9);
    b.aodc = int(v[28]);
    return b;
}

void Header(BitStream& s, int frameId, uint64_t sow) {
    s.Put(0x712, 11);   // preamble
    s.Put(0, 4);
    s.Put(uint64_t(frameId), 3);
    s.Put(sow, 20);
}

std::vector<uint32_t> EncodeD1(const BroadcastEph& b) {
    BitStream s1, s2, s3;
    Header(s1, 1, 1000);
    s1.Put(uint64_t(b.satH1), 1);
    s1.Put(uint64_t(b.aodc), 5);
    s1.Put(uint64_t(b.urai), 4);
    s1.Put(uint64_t(b.week), 13);
    s1.Put(b.toc8, 17);
    s1.PutSigned(b.tgd1, 10);
    s1.PutSigned(b.tgd2, 10);
    for (int64_t a : b.alpha) s1.PutSigned(a, 8);
    for (int64_t x : b.beta) s1.PutSigned(x, 8);
    s1.PutSigned(b.a2, 11);
    s1.PutSigned(b.a0, 24);
    s1.PutSigned(b.a1, 22);
    s1.Put(uint64_t(b.aode), 5);
    Header(s2, 2, 1006);
    s2.PutSigned(b.deltaN, 16);
    s2.PutSigned(b.cuc, 18);
    s2.PutSigned(b.m0, 32);
    s2.Put(b.e, 32);
    s2.PutSigned(b.cus, 18);
    s2.PutSigned(b.crc, 18);
    s2.PutSigned(b.crs, 18);
    s2.Put(b.sqrtA, 32);
    s2.Put(b.toe8 >> 15, 2);
    Header(s3, 3, 1012);
    s3.Put(b.toe8 & 0x7FFF, 15);
    s3.PutSigned(b.i0, 32);
    s3.PutSigned(b.cic, 18);
    s3.PutSigned(b.omegaDot, 24);
    s3.PutSigned(b.cis, 18);
    s3.PutSigned(b.idot, 14);
    s3.PutSigned(b.omega0, 32);
    s3.PutSigned(b.omega, 32);
    EXPECT_EQ(s1.Size(), 224u);
    EXPECT_EQ(s2.Size(), 222u + 2u);
    std::vector<uint32_t> words;
    for (const BitStream* s : {&s1, &s2, &s3})
        for (uint32_t w : s->Words()) words.push_back(w);
    words.resize(100, 0x3FFFFFFFu);   // groups 4-10 are not read
    return words;
}

// Splits a field of count bits into its high part of highCount bits and the rest.
uint64_t Hi(int64_t v, int count, int highCount) {
    return (uint64_t(v) & ((uint64_t(1) << count) - 1)) >> (count - highCount);
}
uint64_t Lo(int64_t v, int lowCount) { return uint64_t(v) & ((uint64_t(1) << lowCount) - 1); }

std::vector<uint32_t> EncodeD2(const BroadcastEph& b) {
    std::vector<BitStream> p(10);
    for (int i = 0; i < 10; ++i) {
        Header(p[size_t(i)], 1, 1000 + 3 * uint64_t(i));
        p[size_t(i)].Put(uint64_t(i + 1), 4);   // page number
    }
    p[0].Put(uint64_t(b.satH1), 1);
    p[0].Put(uint64_t(b.aodc), 5);
    p[0].Put(uint64_t(b.urai), 4);
    p[0].Put(uint64_t(b.week), 13);
    p[0].Put(b.toc8, 17);
    p[0].PutSigned(b.tgd1, 10);
    p[0].PutSigned(b.tgd2, 10);
    for (int64_t a : b.alpha) p[1].PutSigned(a, 8);
    for (int64_t x : b.beta) p[1].PutSigned(x, 8);
    p[2].Put(0x2AAAAAAAAAull, 38);   // reserved
    p[2].PutSigned(b.a0, 24);
    p[2].Put(Hi(b.a1, 22, 4), 4);
    p[3].Put(Lo(b.a1, 18), 18);
    p[3].PutSigned(b.a2, 11);
    p[3].Put(uint64_t(b.aode), 5);
    p[3].PutSigned(b.deltaN, 16);
    p[3].Put(Hi(b.cuc, 18, 14), 14);
    p[4].Put(Lo(b.cuc, 4), 4);
    p[4].PutSigned(b.m0, 32);
    p[4].PutSigned(b.cus, 18);
    p[4].Put(Hi(int64_t(b.e), 32, 10), 10);
    p[5].Put(Lo(int64_t(b.e), 22), 22);
    p[5].Put(b.sqrtA, 32);
    p[5].Put(Hi(b.cic, 18, 10), 10);
    p[6].Put(Lo(b.cic, 8), 8);
    p[6].PutSigned(b.cis, 18);
    p[6].Put(b.toe8, 17);
    p[6].Put(Hi(b.i0, 32, 21), 21);
    p[7].Put(Lo(b.i0, 11), 11);
    p[7].PutSigned(b.crc, 18);
    p[7].PutSigned(b.crs, 18);
    p[7].Put(Hi(b.omegaDot, 24, 19), 19);
    p[8].Put(Lo(b.omegaDot, 5), 5);
    p[8].PutSigned(b.omega0, 32);
    p[8].Put(Hi(b.omega, 32, 27), 27);
    p[9].Put(Lo(b.omega, 5), 5);
    p[9].PutSigned(b.idot, 14);
    std::vector<uint32_t> words;
    for (const BitStream& s : p) {
        EXPECT_LE(s.Size(), 224u);
        for (uint32_t w : s.Words()) words.push_back(w);
    }
    return words;
}

RawFrame Msg412(int sat, const std::vector<uint32_t>& words) {
    std::vector<uint8_t> body(12 + 400, 0);
    PutU32(body, 0, uint32_t(sat));
    for (size_t i = 0; i < 100; ++i)
        for (int k = 0; k < 4; ++k) body[12 + 4 * i + size_t(k)] = uint8_t(words[i] >> (24 - 8 * k));
    FrameHeader header;
    header.id = 412;
    RawFrame f;
    f.bytes = BuildFrame(header, body);
    EXPECT_TRUE(f.ParseHeader());
    return f;
}

class BdsRoundTrip : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ResetIonoStores(); }
    void TearDown() override { ResetIonoStores(); }
};

TEST_P(BdsRoundTrip, EncodedEphemerisDecodesToTheBroadcastValues) {
    const auto path = vtest::TestDataFile("static/matrtklib_1m_2024/base.nav");
    VTEST_REQUIRE_DATA(path);
    const NavFile nav = ReadRinexNav(path.string());
    ASSERT_TRUE(nav.error.empty()) << nav.error;
    const NavRecord* rec = nullptr;
    for (const NavRecord& r : nav.records)
        if (r.sat == GetParam()) {
            rec = &r;
            break;
        }
    ASSERT_NE(rec, nullptr) << GetParam();
    BroadcastEph b = FromRinex(*rec);
    const bool geo = (b.sat <= 5) || (b.sat >= 59 && b.sat <= 63);
    b.a2 = 3;     // a D1 record must drop it, a D2 record keep it
    b.aode = 17;  // issues of data as broadcast, D2 included
    b.aodc = 9;
    tag_NavEphemeris r{};
    int complete = 0;
    ASSERT_TRUE(DecodeBdsRawSubframes(Msg412(b.sat, geo ? EncodeD2(b) : EncodeD1(b)), r, complete));
    EXPECT_EQ(complete, 1);
    ASSERT_EQ(r.valid, 1) << "sqrt(A) " << r.sqrtA;
    const std::vector<double>& v = rec->values;
    // One unit of the broadcast field's last bit, plus rounding of the printed value.
    auto near = [](double got, double want, double lsb, const char* what) {
        EXPECT_NEAR(got, want, lsb + 1e-12 * std::fabs(want)) << what;
    };
    const double semi = kBdsPi;
    near(r.af0, v[0], std::ldexp(1.0, -33), "a0");
    near(r.af1, v[1], std::ldexp(1.0, -50), "a1");
    EXPECT_EQ(r.af2, geo ? 3 * std::ldexp(1.0, -66) : 0.0);
    EXPECT_EQ(r.iode, 17);
    near(r.crs, v[4], std::ldexp(1.0, -6), "Crs");
    near(r.deltaN, v[5], semi * std::ldexp(1.0, -43), "dn");
    near(r.m0, v[6], semi * std::ldexp(1.0, -31), "M0");
    near(r.cuc, v[7], std::ldexp(1.0, -31), "Cuc");
    near(r.e, v[8], std::ldexp(1.0, -33), "e");
    near(r.cus, v[9], std::ldexp(1.0, -31), "Cus");
    near(r.sqrtA, v[10], std::ldexp(1.0, -19), "sqrtA");
    EXPECT_EQ(r.toe, v[11]);
    near(r.cic, v[12], std::ldexp(1.0, -31), "Cic");
    near(r.omega0, v[13], semi * std::ldexp(1.0, -31), "Omega0");
    near(r.cis, v[14], std::ldexp(1.0, -31), "Cis");
    near(r.i0, v[15], semi * std::ldexp(1.0, -31), "i0");
    near(r.crc, v[16], std::ldexp(1.0, -6), "Crc");
    near(r.omega, v[17], semi * std::ldexp(1.0, -31), "omega");
    near(r.omegaDot, v[18], semi * std::ldexp(1.0, -43), "OmegaDot");
    near(r.idot, v[19], semi * std::ldexp(1.0, -43), "IDOT");
    EXPECT_EQ(r.week, v[21]);
    EXPECT_EQ(r.health, v[24]);
    near(r.tgd, v[25], 0.1e-9, "TGD1");
    near(r.tgd2, v[26], 0.1e-9, "TGD2");
    EXPECT_EQ(r.iodc, 9);
    EXPECT_EQ(r.toc, double(b.toc8 * 8));
    EXPECT_EQ(r.satellite, b.sat);
    EXPECT_EQ(r.accuracyM, 2);
    // Only a D1 ephemeris carries the Klobuchar coefficients into the store.
    EXPECT_EQ(BdsIonoStoreInstance().present, !geo);
    if (!geo) {
        EXPECT_EQ(r.alpha[1], -2 * std::ldexp(1.0, -27));
        EXPECT_EQ(r.beta[3], -8 * std::ldexp(1.0, 16));
    }
}

// GEO (D2): C01, C59; IGSO: C06, C13, C38, C39, C40; MEO: C20.
INSTANTIATE_TEST_SUITE_P(RealEphemerides, BdsRoundTrip,
                         ::testing::Values("C01", "C59", "C06", "C13", "C38", "C39", "C40", "C20"));

TEST(BdsDecoder, SqrtAOutsideEveryOrbitIsNotValid) {
    BroadcastEph b;
    b.sat = 20;
    b.week = 964;
    for (double sqrtA : {2000.0, 3000.0, 7500.0}) {
        b.sqrtA = uint64_t(std::ldexp(sqrtA, 19));
        tag_NavEphemeris r{};
        int complete = 0;
        ASSERT_TRUE(DecodeBdsRawSubframes(Msg412(b.sat, EncodeD1(b)), r, complete));
        EXPECT_EQ(r.valid, 0) << sqrtA;
        EXPECT_EQ(r.sourceMessage, 412);
    }
}

TEST(BdsDecoder, ShortBodyIsRefused) {
    RawFrame f = Msg412(20, std::vector<uint32_t>(100, 0));
    f.bodyLength = 300;
    tag_NavEphemeris r{};
    int complete = 0;
    EXPECT_FALSE(DecodeBdsRawSubframes(f, r, complete));
    EXPECT_EQ(complete, 0);
}

}  // namespace
