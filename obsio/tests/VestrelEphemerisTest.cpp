/*
 * Builds BDS navigation messages from known orbit values, has them decoded, and compares the
 * result with the orbit that went in. The bit writer places scaled integers in 30-bit words, and
 * two encoders lay one orbit out in the D1 form (three subframes) and the D2 form (ten pages). The
 * resulting words go straight to the decoder, or first into a message body, or into a framed raw
 * file read back through the file reader. The last step also changes the numbering: the decoder
 * keeps the PRN and the week field as sent, while the file reader gives its own satellite index
 * and a GPS week.
 */
#include "obsio/VestrelEphemeris.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "obsio/FileNorvix.h"
#include "obsio/tests/FrameTestSupport.h"
#include "platform/testing/ScratchFolder.h"

namespace {

// Converts between the radians of the test orbit and the semicircles of the message. Its
// difference from a full double pi is far below one step of any angle field here.
constexpr double kBdsPi = 3.1415926535898;

// Navigation words of one message, written field by field at the bit
// numbers (1-300 per subframe or page) of the interface control document.
class WordWriter {
public:
    // Put only sets bits and never clears them, so the words must start at zero.
    WordWriter() { m_words.fill(0); }
    // Writes the low count bits of value, highest first. A 30-bit word sits in the low bits of its
    // uint32_t, so bit 1 of a word is 1 << 29 and the top two bits stay clear. Week 866 at bit 61
    // with 13 bits starts at b = 60, which is word 2, and leaves 866 << 17 there. Writing a field
    // twice would merge both values.
    void Put(int page, int bit, int count, uint64_t value) {
        for (int i = 0; i < count; ++i) {
            const int b = bit - 1 + i;  // 0-based within the 300 bits
            if ((value >> (count - 1 - i)) & 1u) m_words[10 * page + b / 30] |= 1u << (29 - b % 30);
        }
    }
    // A value split over two places, high part first.
    void Put2(int page, int bit1, int n1, int bit2, int n2, uint64_t value) {
        // For toc 345600 s the field is 43200 in 17 bits, split 9 and 8: the high part is 168 and
        // the low part 192, since 168 * 256 + 192 = 43200.
        Put(page, bit1, n1, (value >> n2) & ((1ULL << n1) - 1));
        Put(page, bit2, n2, value & ((1ULL << n2) - 1));
    }
    // Rounds to the nearest step and keeps the low bits as two's complement: -65536 at scale 2048
    // is -32, which in 8 bits is 224. A value too large for the field wraps silently. The 64-bit
    // case gets its full mask from 0 - 1, because shifting by 64 is undefined.
    static uint64_t TwoC(double value, double scale, int bits) {
        const int64_t raw = std::llround(value / scale);
        return static_cast<uint64_t>(raw) & ((bits == 64 ? 0 : (1ULL << bits)) - 1);
    }
    const std::array<uint32_t, kBdsMessageWords>& Words() const { return m_words; }

private:
    std::array<uint32_t, kBdsMessageWords> m_words;
};

// Angles are in radians and their rates in radians per second. Keep toe and toc multiples of 8 s:
// the encoders truncate them to that step and the checks compare them exactly. The checks also
// expect health 0 and the result of urai 2, whatever the orbit says.
struct Orbit {
    double sqrtA = 5282.6, e = 0.0021, m0 = 0.6, deltaN = 3.9e-9, i0 = 0.97, omega0 = -2.1, omega = 1.2;
    double omegaDot = -6.9e-9, iDot = 2.1e-10, cuc = 7.1e-6, cus = -3.3e-6, cic = 1.2e-7, cis = -4.4e-8;
    double crc = 187.25, crs = -54.5, a0 = 5.3e-4, a1 = -2.2e-12, a2 = 0, tgd1 = 8.2e-9, tgd2 = -1.1e-9;
    double toe = 345600, toc = 345600;
    uint32_t week = 866, aode = 17, aodc = 3, urai = 2, health = 0;
};

// Pages 0 to 2 are the three subframes. Fields are split where a word's parity bits lie, as at
// bits 83 to 90. Those bits, like the others not written here, stay zero, and the decoder is
// expected to accept that.
WordWriter D1(const Orbit& o) {
    WordWriter w;
    const double sc = kBdsPi;
    w.Put(0, 43, 1, o.health);
    w.Put(0, 44, 5, o.aodc);
    w.Put(0, 49, 4, o.urai);
    w.Put(0, 61, 13, o.week);
    w.Put2(0, 74, 9, 91, 8, static_cast<uint64_t>(o.toc / 8));
    w.Put(0, 99, 10, WordWriter::TwoC(o.tgd1, 0.1e-9, 10));
    w.Put2(0, 109, 4, 121, 6, WordWriter::TwoC(o.tgd2, 0.1e-9, 10));
    // 1.2e-8 is about 12.9 steps and is sent as 13, so it comes back only approximately. The two
    // beta values are whole steps, -32 and 3, and come back exactly.
    w.Put(0, 127, 8, WordWriter::TwoC(1.2e-8, std::ldexp(1.0, -30), 8));   // alpha0
    w.Put2(0, 167, 6, 181, 2, WordWriter::TwoC(-65536, std::ldexp(1.0, 11), 8));  // beta0
    w.Put2(0, 199, 4, 211, 4, WordWriter::TwoC(196608, std::ldexp(1.0, 16), 8));  // beta3
    w.Put(0, 215, 11, WordWriter::TwoC(o.a2, std::ldexp(1.0, -66), 11));
    w.Put2(0, 226, 7, 241, 17, WordWriter::TwoC(o.a0, std::ldexp(1.0, -33), 24));
    w.Put2(0, 258, 5, 271, 17, WordWriter::TwoC(o.a1, std::ldexp(1.0, -50), 22));
    w.Put(0, 288, 5, o.aode);
    w.Put2(1, 43, 10, 61, 6, WordWriter::TwoC(o.deltaN / sc, std::ldexp(1.0, -43), 16));
    w.Put2(1, 67, 16, 91, 2, WordWriter::TwoC(o.cuc, std::ldexp(1.0, -31), 18));
    w.Put2(1, 93, 20, 121, 12, WordWriter::TwoC(o.m0 / sc, std::ldexp(1.0, -31), 32));
    w.Put2(1, 133, 10, 151, 22, static_cast<uint64_t>(std::llround(o.e / std::ldexp(1.0, -33))));
    w.Put(1, 181, 18, WordWriter::TwoC(o.cus, std::ldexp(1.0, -31), 18));
    w.Put2(1, 199, 4, 211, 14, WordWriter::TwoC(o.crc, std::ldexp(1.0, -6), 18));
    w.Put2(1, 225, 8, 241, 10, WordWriter::TwoC(o.crs, std::ldexp(1.0, -6), 18));
    // Unsigned, and large enough to show it: 5282.6 / 2^-19 is about 2.77e9, above 2^31, so a
    // decoder treating the field as signed would get a negative root.
    w.Put2(1, 251, 12, 271, 20, static_cast<uint64_t>(std::llround(o.sqrtA / std::ldexp(1.0, -19))));
    // The 17 bits cross two subframes: 43200 puts 1 in the two high bits here and 10432 in the 15
    // low bits of the next subframe.
    const uint64_t toe = static_cast<uint64_t>(o.toe / 8);
    w.Put(1, 291, 2, toe >> 15);
    w.Put2(2, 43, 10, 61, 5, toe & 0x7FFF);
    w.Put2(2, 66, 17, 91, 15, WordWriter::TwoC(o.i0 / sc, std::ldexp(1.0, -31), 32));
    w.Put2(2, 106, 7, 121, 11, WordWriter::TwoC(o.cic, std::ldexp(1.0, -31), 18));
    w.Put2(2, 132, 11, 151, 13, WordWriter::TwoC(o.omegaDot / sc, std::ldexp(1.0, -43), 24));
    w.Put2(2, 164, 9, 181, 9, WordWriter::TwoC(o.cis, std::ldexp(1.0, -31), 18));
    w.Put2(2, 190, 13, 211, 1, WordWriter::TwoC(o.iDot / sc, std::ldexp(1.0, -43), 14));
    w.Put2(2, 212, 21, 241, 11, WordWriter::TwoC(o.omega0 / sc, std::ldexp(1.0, -31), 32));
    w.Put2(2, 252, 11, 271, 21, WordWriter::TwoC(o.omega / sc, std::ldexp(1.0, -31), 32));
    return w;
}

// The same orbit spread over ten pages, where many values begin on one page and end on the next.
// Page 1 is left zero, and the ionosphere terms are not written.
WordWriter D2(const Orbit& o) {
    WordWriter w;
    const double sc = kBdsPi;
    // Writes a value lying in three runs, the first on one page and the other two on another. For
    // a1, -2477 steps in 22 bits gives 15 in the four high bits, then 63 and 1619 in the runs of 6
    // and 12.
    auto split = [&w](int pageA, int bitA, int nA, int pageB, int bitB1, int nB1, int bitB2, int nB2, uint64_t v) {
        const int low = nB1 + nB2;
        w.Put(pageA, bitA, nA, v >> low);
        w.Put2(pageB, bitB1, nB1, bitB2, nB2, v & ((1ULL << low) - 1));
    };
    w.Put(0, 47, 1, o.health);
    w.Put(0, 48, 5, o.aodc);
    w.Put(0, 61, 4, o.urai);
    w.Put(0, 65, 13, o.week);
    w.Put2(0, 78, 5, 91, 12, static_cast<uint64_t>(o.toc / 8));
    w.Put(0, 103, 10, WordWriter::TwoC(o.tgd1, 0.1e-9, 10));
    w.Put(0, 121, 10, WordWriter::TwoC(o.tgd2, 0.1e-9, 10));
    w.Put2(2, 101, 12, 121, 12, WordWriter::TwoC(o.a0, std::ldexp(1.0, -33), 24));
    split(2, 133, 4, 3, 47, 6, 61, 12, WordWriter::TwoC(o.a1, std::ldexp(1.0, -50), 22));
    w.Put2(3, 73, 10, 91, 1, WordWriter::TwoC(o.a2, std::ldexp(1.0, -66), 11));
    w.Put(3, 92, 5, o.aode);
    w.Put(3, 97, 16, WordWriter::TwoC(o.deltaN / sc, std::ldexp(1.0, -43), 16));
    const uint64_t cuc = WordWriter::TwoC(o.cuc, std::ldexp(1.0, -31), 18);
    w.Put(3, 121, 14, cuc >> 4);
    w.Put(4, 47, 4, cuc & 0xF);
    const uint64_t m0 = WordWriter::TwoC(o.m0 / sc, std::ldexp(1.0, -31), 32);
    w.Put(4, 51, 2, m0 >> 30);
    w.Put2(4, 61, 22, 91, 8, m0 & 0x3FFFFFFF);
    w.Put2(4, 99, 14, 121, 4, WordWriter::TwoC(o.cus, std::ldexp(1.0, -31), 18));
    const uint64_t e = static_cast<uint64_t>(std::llround(o.e / std::ldexp(1.0, -33)));
    w.Put(4, 125, 10, e >> 22);
    w.Put2(5, 47, 6, 61, 16, e & 0x3FFFFF);
    const uint64_t sqrtA = static_cast<uint64_t>(std::llround(o.sqrtA / std::ldexp(1.0, -19)));
    w.Put(5, 77, 6, sqrtA >> 26);
    w.Put2(5, 91, 22, 121, 4, sqrtA & 0x3FFFFFF);
    const uint64_t cic = WordWriter::TwoC(o.cic, std::ldexp(1.0, -31), 18);
    w.Put(5, 125, 10, cic >> 8);
    w.Put2(6, 47, 6, 61, 2, cic & 0xFF);
    w.Put(6, 63, 18, WordWriter::TwoC(o.cis, std::ldexp(1.0, -31), 18));
    w.Put2(6, 81, 2, 91, 15, static_cast<uint64_t>(o.toe / 8));
    // Four runs over two pages: 7 + 14 bits here and 6 + 5 on the next page make up the 32.
    const uint64_t i0 = WordWriter::TwoC(o.i0 / sc, std::ldexp(1.0, -31), 32);
    w.Put2(6, 106, 7, 121, 14, i0 >> 11);
    w.Put2(7, 47, 6, 61, 5, i0 & 0x7FF);
    w.Put2(7, 66, 17, 91, 1, WordWriter::TwoC(o.crc, std::ldexp(1.0, -6), 18));
    w.Put(7, 92, 18, WordWriter::TwoC(o.crs, std::ldexp(1.0, -6), 18));
    const uint64_t omegaDot = WordWriter::TwoC(o.omegaDot / sc, std::ldexp(1.0, -43), 24);
    w.Put2(7, 110, 3, 121, 16, omegaDot >> 5);
    w.Put(8, 47, 5, omegaDot & 0x1F);
    const uint64_t omega0 = WordWriter::TwoC(o.omega0 / sc, std::ldexp(1.0, -31), 32);
    // The sign bit stands alone, apart from the other 31 bits. The negative default omega0 sets
    // it, so a decoder that drops it fails the check.
    w.Put(8, 52, 1, omega0 >> 31);
    w.Put2(8, 61, 22, 91, 9, omega0 & 0x7FFFFFFF);
    const uint64_t omega = WordWriter::TwoC(o.omega / sc, std::ldexp(1.0, -31), 32);
    w.Put2(8, 100, 13, 121, 14, omega >> 5);
    w.Put(9, 47, 5, omega & 0x1F);
    w.Put2(9, 52, 1, 61, 13, WordWriter::TwoC(o.iDot / sc, std::ldexp(1.0, -43), 14));
    return w;
}

// Each tolerance is one step of the field, twice the largest rounding error of the encoder; angle
// steps are scaled by pi. Whole-number fields must match exactly. The satellite index here is the
// plain PRN.
void ExpectOrbit(const tag_ServerEphemeris& eph, const Orbit& o, int prn) {
    const double sc = kBdsPi;
    EXPECT_EQ(eph.satIndex, prn);
    EXPECT_EQ(eph.valid, 1);
    EXPECT_EQ(eph.health, 0);
    EXPECT_EQ(eph.recordSize, 264);
    EXPECT_EQ(eph.sourceMessage, 412);
    EXPECT_EQ(eph.week, o.week);
    EXPECT_EQ(eph.iode, static_cast<int>(o.aode));
    EXPECT_EQ(eph.iodc, static_cast<int>(o.aodc));
    EXPECT_EQ(eph.uraIndex, 4);  // URAI 2
    EXPECT_EQ(eph.toe, o.toe);
    EXPECT_EQ(eph.toeInt, static_cast<int>(o.toe));
    EXPECT_EQ(eph.toc, o.toc);
    EXPECT_NEAR(eph.sqrtA, o.sqrtA, std::ldexp(1.0, -19));
    EXPECT_NEAR(eph.eccentricity, o.e, std::ldexp(1.0, -33));
    EXPECT_NEAR(eph.m0, o.m0, std::ldexp(1.0, -31) * sc);
    EXPECT_NEAR(eph.i0, o.i0, std::ldexp(1.0, -31) * sc);
    EXPECT_NEAR(eph.omega0, o.omega0, std::ldexp(1.0, -31) * sc);
    EXPECT_NEAR(eph.omega, o.omega, std::ldexp(1.0, -31) * sc);
    EXPECT_NEAR(eph.deltaN, o.deltaN, std::ldexp(1.0, -43) * sc);
    EXPECT_NEAR(eph.omegaDot, o.omegaDot, std::ldexp(1.0, -43) * sc);
    EXPECT_NEAR(eph.iDot, o.iDot, std::ldexp(1.0, -43) * sc);
    EXPECT_NEAR(eph.cuc, o.cuc, std::ldexp(1.0, -31));
    EXPECT_NEAR(eph.cus, o.cus, std::ldexp(1.0, -31));
    EXPECT_NEAR(eph.cic, o.cic, std::ldexp(1.0, -31));
    EXPECT_NEAR(eph.cis, o.cis, std::ldexp(1.0, -31));
    EXPECT_NEAR(eph.crc, o.crc, std::ldexp(1.0, -6));
    EXPECT_NEAR(eph.crs, o.crs, std::ldexp(1.0, -6));
    EXPECT_NEAR(eph.af0, o.a0, std::ldexp(1.0, -33));
    EXPECT_NEAR(eph.af1, o.a1, std::ldexp(1.0, -50));
    EXPECT_NEAR(eph.tgd, o.tgd1, 0.1e-9);
    EXPECT_NEAR(eph.tgd2, o.tgd2, 0.1e-9);
}

}  // namespace

TEST(VestrelEphemeris, IntPowBySquaring) {
    const struct {
        double x;
        int n;
    } cases[] = {{2, -66}, {2, -19}, {2, 16}, {2, 0}, {-3, 5}, {1.5, -7}, {10, 22}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(IntPow(c.x, c.n), std::pow(c.x, c.n)) << c.x << "^" << c.n;
    // A power of two is exact in a double, so full equality is asked here, where the loop above
    // allows a few units in the last place.
    EXPECT_EQ(IntPow(2, -66), std::ldexp(1.0, -66));
}

// The PRN alone chooses the layout, so both edges of the ranges matter: 5 against 6, and 58
// against 59.
TEST(VestrelEphemeris, GeostationaryPrnsTakeTheD2Path) {
    for (int prn : {1, 3, 5, 59, 60, 63}) EXPECT_TRUE(CVestrelEphemeris::IsGeostationary(prn)) << prn;
    for (int prn : {6, 30, 58}) EXPECT_FALSE(CVestrelEphemeris::IsGeostationary(prn)) << prn;
}

TEST(VestrelEphemeris, D1SubframesDecodeWithIonosphere) {
    const Orbit o;
    tag_ServerEphemeris eph{};
    CVestrelEphemeris decoder;
    ASSERT_TRUE(decoder.Decode(eph, 6, D1(o).Words()));
    ExpectOrbit(eph, o, 6);
    EXPECT_EQ(eph.auxKind, 1);
    EXPECT_NEAR(eph.aux[0], 1.2e-8, std::ldexp(1.0, -30));
    EXPECT_EQ(eph.aux[4], -65536.0);
    EXPECT_EQ(eph.aux[7], 196608.0);
}

TEST(VestrelEphemeris, D2PagesDecodeWithoutIonosphere) {
    const Orbit o;
    tag_ServerEphemeris eph{};
    CVestrelEphemeris decoder;
    ASSERT_TRUE(decoder.Decode(eph, 60, D2(o).Words()));
    ExpectOrbit(eph, o, 60);
    EXPECT_EQ(eph.auxKind, 0);
    EXPECT_EQ(eph.aux[0], 0.0);
}

// Decode still returns true here, so its result does not tell a usable orbit from a rejected one;
// valid does. The satellite index survives, the orbit fields are zero, and health becomes 1
// although the message said 0.
TEST(VestrelEphemeris, HealthyOrbitOutsideTheRangeIsMarkedInvalid) {
    Orbit o;
    o.sqrtA = 3999;
    tag_ServerEphemeris eph{};
    CVestrelEphemeris decoder;
    ASSERT_TRUE(decoder.Decode(eph, 30, D1(o).Words()));
    EXPECT_EQ(eph.valid, 0);
    EXPECT_EQ(eph.health, 1);
    EXPECT_EQ(eph.satIndex, 30);
    EXPECT_EQ(eph.week, 0);
    EXPECT_EQ(eph.sqrtA, 0.0);
}

// The body of a raw message 412: the PRN, then the words, each most
// significant byte first.
std::vector<uint8_t> Message412(int prn, const Orbit& o) {
    // Uses the D1 layout, so the PRN passed in must not be a geostationary one.
    const auto words = D1(o).Words();
    // Twelve leading bytes, of which only the first is filled, then 100 words of four bytes.
    std::vector<uint8_t> body(12 + 400, 0);
    body[0] = static_cast<uint8_t>(prn);
    for (int i = 0; i < kBdsMessageWords; ++i)
        for (int k = 0; k < 4; ++k) body[12 + 4 * i + k] = static_cast<uint8_t>(words[i] >> (24 - 8 * k));
    return body;
}

TEST(VestrelEphemeris, MessageBodyWordsAreMostSignificantByteFirst) {
    const Orbit o;
    const std::vector<uint8_t> body = Message412(33, o);
    tag_ServerEphemeris eph{};
    CVestrelEphemeris decoder;
    ASSERT_TRUE(decoder.DecodeMessage(body, eph));
    ExpectOrbit(eph, o, 33);
    // 411 bytes is one short of the full 412, so the body must be refused rather than read past
    // its end.
    EXPECT_FALSE(decoder.DecodeMessage(std::span<const uint8_t>(body.data(), 411), eph));
}

// A raw file's BDS message carries the whole BDT week: its GPS week is the
// field plus 1356, for the weeks BDS reaches in 2032 and after too.
TEST(VestrelEphemeris, ARawFileGivesTheBdtWeekPlus1356) {
    const std::filesystem::path folder = vtest::TestScratchFolder("bdt_week");
    // 1355 and 1356 lie on either side of the offset itself, so a reader that took fields from
    // 1356 up as GPS weeks already would fail. The offset must be added in both cases.
    for (const auto& [field, gpsWeek] : {std::pair{866u, 2222}, {1355u, 2711}, {1356u, 2712}, {4095u, 5451}}) {
        SCOPED_TRACE(field);
        Orbit o;
        o.week = field;
        // No text header: the ephemerides are searched from byte 150 on.
        std::vector<uint8_t> bytes(150, 0);
        const std::vector<uint8_t> frame = obsio_test::MakeFrame(kMsgBdsSubframes, Message412(6, o));
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        const std::filesystem::path path = folder / ("week" + std::to_string(field) + ".VRX");
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the reader opens the file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        CFileNorvix reader(path.string());
        std::vector<tag_ServerEphemeris> ephemerides;
        std::vector<tag_TeshGloEphemeris> glonass;
        ASSERT_EQ(reader.ReadEphemerides(&ephemerides, &glonass), 1);
        ASSERT_EQ(ephemerides.size(), 1u);
        // PRN 6 comes out of the file reader as 146, whereas the decoder used alone leaves it at
        // 6.
        EXPECT_EQ(ephemerides[0].satIndex, 146);
        EXPECT_EQ(ephemerides[0].week, gpsWeek);
    }
}
