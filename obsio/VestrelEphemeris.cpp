#include "obsio/VestrelEphemeris.h"

#include <cstring>

#include "obsio/BitReader.h"
#include "obsio/EphemerisDecoders.h"

namespace {

// One subframe or page: ten 30-bit words as 300 bits, ICD bit 1 first.
class NavPage {
public:
    explicit NavPage(const uint32_t* words) {
        std::memset(m_bits, 0, sizeof m_bits);
        for (int w = 0; w < 10; ++w)
            for (int k = 0; k < 30; ++k)
                if ((words[w] >> (29 - k)) & 1u) {
                    const int bit = 30 * w + k;
                    m_bits[bit / 8] = static_cast<uint8_t>(m_bits[bit / 8] | (0x80u >> (bit % 8)));
                }
    }
    // Fields addressed by ICD bit numbers (1-300).
    uint32_t U(int bit, int n) const { return BitReader(m_bits, sizeof m_bits).Unsigned(bit - 1, n); }
    int32_t S(int bit, int n) const { return BitReader(m_bits, sizeof m_bits).Signed(bit - 1, n); }
    // A field split over two words: the high part first.
    uint32_t U2(int bit1, int n1, int bit2, int n2) const { return (U(bit1, n1) << n2) | U(bit2, n2); }
    int32_t S2(int bit1, int n1, int bit2, int n2) const { return Sign(U2(bit1, n1, bit2, n2), n1 + n2); }
    uint32_t U3(int b1, int n1, int b2, int n2, int b3, int n3) const {
        return (U2(b1, n1, b2, n2) << n3) | U(b3, n3);
    }
    int32_t S3(int b1, int n1, int b2, int n2, int b3, int n3) const {
        return Sign(U3(b1, n1, b2, n2, b3, n3), n1 + n2 + n3);
    }
    static int32_t Sign(uint32_t v, int n) {
        if (n >= 32) return static_cast<int32_t>(v);
        return (v >> (n - 1)) & 1u ? static_cast<int32_t>(v | ~((1u << n) - 1u)) : static_cast<int32_t>(v);
    }

private:
    uint8_t m_bits[38];
};

int32_t Merge(uint32_t high, uint32_t low, int lowBits, int totalBits) {
    return NavPage::Sign((high << lowBits) | low, totalBits);
}

}  // namespace

struct CVestrelEphemeris::Elements {
    uint32_t satH1 = 0, aodc = 0, urai = 0, week = 0, aode = 0;
    double toc = 0, toe = 0, tgd1 = 0, tgd2 = 0;
    double a0 = 0, a1 = 0, a2 = 0;
    double deltaN = 0, cuc = 0, m0 = 0, e = 0, cus = 0, crc = 0, crs = 0, sqrtA = 0;
    double i0 = 0, cic = 0, omegaDot = 0, cis = 0, iDot = 0, omega0 = 0, omega = 0;
};

double IntPow(double x, int n) {
    unsigned long long k = n < 0 ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(n))
                                 : static_cast<unsigned long long>(n);
    double result = 1.0;
    double square = x;
    while (k) {
        if (k & 1ULL) result *= square;
        square *= square;
        k >>= 1;
    }
    return n < 0 ? 1.0 / result : result;
}

CVestrelEphemeris::CVestrelEphemeris() : m_pi(3.1415926535898) {}

void CVestrelEphemeris::DecodeD1(std::span<const uint32_t, kBdsMessageWords> words, Elements& el) {
    const NavPage f1(words.data()), f2(words.data() + 10), f3(words.data() + 20);
    el.satH1 = f1.U(43, 1);
    el.aodc = f1.U(44, 5);
    el.urai = f1.U(49, 4);
    el.week = f1.U(61, 13);
    el.toc = f1.U2(74, 9, 91, 8) * 8.0;
    el.tgd1 = f1.S(99, 10) * 0.1e-9;
    el.tgd2 = f1.S2(109, 4, 121, 6) * 0.1e-9;
    m_alpha[0] = f1.S(127, 8) * IntPow(2, -30);
    m_alpha[1] = f1.S(135, 8) * IntPow(2, -27);
    m_alpha[2] = f1.S(151, 8) * IntPow(2, -24);
    m_alpha[3] = f1.S(159, 8) * IntPow(2, -24);
    m_beta[0] = f1.S2(167, 6, 181, 2) * IntPow(2, 11);
    m_beta[1] = f1.S(183, 8) * IntPow(2, 14);
    m_beta[2] = f1.S(191, 8) * IntPow(2, 16);
    m_beta[3] = f1.S2(199, 4, 211, 4) * IntPow(2, 16);
    el.a2 = f1.S(215, 11) * IntPow(2, -66);
    el.a0 = f1.S2(226, 7, 241, 17) * IntPow(2, -33);
    el.a1 = f1.S2(258, 5, 271, 17) * IntPow(2, -50);
    el.aode = f1.U(288, 5);

    el.deltaN = f2.S2(43, 10, 61, 6) * IntPow(2, -43) * m_pi;
    el.cuc = f2.S2(67, 16, 91, 2) * IntPow(2, -31);
    el.m0 = f2.S2(93, 20, 121, 12) * IntPow(2, -31) * m_pi;
    el.e = f2.U2(133, 10, 151, 22) * IntPow(2, -33);
    el.cus = f2.S(181, 18) * IntPow(2, -31);
    el.crc = f2.S2(199, 4, 211, 14) * IntPow(2, -6);
    el.crs = f2.S2(225, 8, 241, 10) * IntPow(2, -6);
    el.sqrtA = f2.U2(251, 12, 271, 20) * IntPow(2, -19);
    const uint32_t toeHigh = f2.U(291, 2);

    const uint32_t toeLow = f3.U2(43, 10, 61, 5);
    el.toe = ((toeHigh << 15) | toeLow) * 8.0;
    el.i0 = f3.S2(66, 17, 91, 15) * IntPow(2, -31) * m_pi;
    el.cic = f3.S2(106, 7, 121, 11) * IntPow(2, -31);
    el.omegaDot = f3.S2(132, 11, 151, 13) * IntPow(2, -43) * m_pi;
    el.cis = f3.S2(164, 9, 181, 9) * IntPow(2, -31);
    el.iDot = f3.S2(190, 13, 211, 1) * IntPow(2, -43) * m_pi;
    el.omega0 = f3.S2(212, 21, 241, 11) * IntPow(2, -31) * m_pi;
    el.omega = f3.S2(252, 11, 271, 21) * IntPow(2, -31) * m_pi;
    m_hasIonosphere = true;
}

void CVestrelEphemeris::DecodeD2(std::span<const uint32_t, kBdsMessageWords> words, Elements& el) {
    const NavPage p1(words.data()), p3(words.data() + 20), p4(words.data() + 30), p5(words.data() + 40),
        p6(words.data() + 50), p7(words.data() + 60), p8(words.data() + 70), p9(words.data() + 80),
        p10(words.data() + 90);
    el.satH1 = p1.U(47, 1);
    el.aodc = p1.U(48, 5);
    el.urai = p1.U(61, 4);
    el.week = p1.U(65, 13);
    el.toc = p1.U2(78, 5, 91, 12) * 8.0;
    el.tgd1 = p1.S(103, 10) * 0.1e-9;
    el.tgd2 = p1.S(121, 10) * 0.1e-9;

    el.a0 = p3.S2(101, 12, 121, 12) * IntPow(2, -33);
    const uint32_t a1High = p3.U(133, 4);
    const uint32_t a1Low = p4.U2(47, 6, 61, 12);
    el.a1 = Merge(a1High, a1Low, 18, 22) * IntPow(2, -50);
    el.a2 = p4.S2(73, 10, 91, 1) * IntPow(2, -66);
    el.aode = p4.U(92, 5);
    el.deltaN = p4.S(97, 16) * IntPow(2, -43) * m_pi;
    const uint32_t cucHigh = p4.U(121, 14);

    el.cuc = Merge(cucHigh, p5.U(47, 4), 4, 18) * IntPow(2, -31);
    el.m0 = p5.S3(51, 2, 61, 22, 91, 8) * IntPow(2, -31) * m_pi;
    el.cus = p5.S2(99, 14, 121, 4) * IntPow(2, -31);
    const uint32_t eHigh = p5.U(125, 10);

    el.e = ((static_cast<uint64_t>(eHigh) << 22) | p6.U2(47, 6, 61, 16)) * IntPow(2, -33);
    el.sqrtA = p6.U3(77, 6, 91, 22, 121, 4) * IntPow(2, -19);
    const uint32_t cicHigh = p6.U(125, 10);

    el.cic = Merge(cicHigh, p7.U2(47, 6, 61, 2), 8, 18) * IntPow(2, -31);
    el.cis = p7.S(63, 18) * IntPow(2, -31);
    el.toe = p7.U2(81, 2, 91, 15) * 8.0;
    const uint32_t i0High = p7.U2(106, 7, 121, 14);

    el.i0 = Merge(i0High, p8.U2(47, 6, 61, 5), 11, 32) * IntPow(2, -31) * m_pi;
    el.crc = p8.S2(66, 17, 91, 1) * IntPow(2, -6);
    el.crs = p8.S(92, 18) * IntPow(2, -6);
    const uint32_t omegaDotHigh = p8.U2(110, 3, 121, 16);

    el.omegaDot = Merge(omegaDotHigh, p9.U(47, 5), 5, 24) * IntPow(2, -43) * m_pi;
    el.omega0 = p9.S3(52, 1, 61, 22, 91, 9) * IntPow(2, -31) * m_pi;
    const uint32_t omegaHigh = p9.U2(100, 13, 121, 14);

    el.omega = Merge(omegaHigh, p10.U(47, 5), 5, 32) * IntPow(2, -31) * m_pi;
    el.iDot = p10.S2(52, 1, 61, 13) * IntPow(2, -43) * m_pi;
    m_hasIonosphere = false;
}

bool CVestrelEphemeris::Decode(tag_ServerEphemeris& eph, int prn, std::span<const uint32_t, kBdsMessageWords> words) {
    Elements el;
    if (IsGeostationary(prn))
        DecodeD2(words, el);
    else
        DecodeD1(words, el);

    if (el.satH1 == 0 && (el.sqrtA < 4000 || el.sqrtA > 7000)) {
        eph.valid = 0;
        eph.health = 1;
        eph.satIndex = static_cast<uint8_t>(prn);
        return true;
    }
    eph.recordSize = sizeof(tag_ServerEphemeris);
    eph.sourceMessage = 412;
    eph.satIndex = static_cast<uint8_t>(prn);
    eph.valid = 1;
    eph.health = static_cast<uint8_t>(el.satH1);
    eph.week = static_cast<uint16_t>(el.week);
    eph.toe = el.toe;
    eph.toeInt = static_cast<int32_t>(el.toe);
    eph.toc = el.toc;
    eph.af0 = el.a0;
    eph.af1 = el.a1;
    eph.af2 = el.a2;
    eph.eccentricity = el.e;
    eph.sqrtA = el.sqrtA;
    eph.m0 = el.m0;
    eph.deltaN = el.deltaN;
    eph.omega0 = el.omega0;
    eph.omegaDot = el.omegaDot;
    eph.i0 = el.i0;
    eph.iDot = el.iDot;
    eph.omega = el.omega;
    eph.cuc = el.cuc;
    eph.cus = el.cus;
    eph.crc = el.crc;
    eph.crs = el.crs;
    eph.cic = el.cic;
    eph.cis = el.cis;
    eph.tgd = el.tgd1;
    eph.tgd2 = el.tgd2;
    eph.iode = static_cast<int32_t>(el.aode);
    eph.iodc = static_cast<int16_t>(el.aodc);
    eph.uraIndex = static_cast<int16_t>(UraAccuracyValue(el.urai));
    if (m_hasIonosphere) {
        eph.auxKind = 1;
        for (int i = 0; i < 4; ++i) {
            eph.aux[i] = m_alpha[i];
            eph.aux[4 + i] = m_beta[i];
        }
    }
    return true;
}

bool CVestrelEphemeris::DecodeMessage(std::span<const uint8_t> body, tag_ServerEphemeris& eph) {
    constexpr size_t kNeeded = 12 + 4 * kBdsMessageWords;
    if (body.size() < kNeeded) return false;
    const uint8_t* b = body.data();
    const int prn = static_cast<int>(uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) |
                                     (uint32_t{b[3]} << 24));
    uint32_t words[kBdsMessageWords];
    for (int i = 0; i < kBdsMessageWords; ++i) {
        const uint8_t* w = b + 12 + 4 * i;  // most significant byte first
        words[i] = (uint32_t{w[0]} << 24) | (uint32_t{w[1]} << 16) | (uint32_t{w[2]} << 8) | w[3];
    }
    return Decode(eph, prn, words);
}
