#include "core/Satellites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr double kC = 299792458.0;

// Published carrier frequencies, Hz (ICDs of GPS, Galileo, BeiDou).
constexpr double kL1 = 1575.42e6, kL2 = 1227.60e6, kL5 = 1176.45e6, kE5b = 1207.14e6;
constexpr double kB1I = 1561.098e6, kB3 = 1268.52e6;

struct IndexCase {
    int index;
    int system;
    const char* prn;
    double band[5];
};

// Both ends of every range and the gaps between them.
const IndexCase kIndexes[] = {
    {0, 0, "U00", {0, 0, 0, 0, 0}},
    {1, 1, "G01", {kL1, kL2, kL5, kL5, kL5}},
    {37, 1, "G37", {kL1, kL2, kL5, kL5, kL5}},
    // slot 1, channel +1: 1602 + 0.5625 MHz, 1246 + 0.4375 MHz
    {38, 3, "R01", {1602.5625e6, 1246.4375e6, 0, 0, 0}},
    // slot 24, channel +2
    {61, 3, "R24", {1603.125e6, 1246.875e6, 0, 0, 0}},
    {62, 0, "U00", {0, 0, 0, 0, 0}},
    {70, 0, "U00", {0, 0, 0, 0, 0}},
    {71, 4, "E01", {kL1, kE5b, kL5, kL5, kL5}},
    {106, 4, "E36", {kL1, kE5b, kL5, kL5, kL5}},
    {107, 0, "U00", {0, 0, 0, 0, 0}},
    {140, 0, "U00", {0, 0, 0, 0, 0}},
    {141, 2, "C01", {kB1I, kB3, kE5b, kL1, kL5}},
    {203, 2, "C63", {kB1I, kB3, kE5b, kL1, kL5}},
    {204, 0, "U00", {0, 0, 0, 0, 0}},
    {210, 0, "U00", {0, 0, 0, 0, 0}},
    {211, 5, "B01", {kL1, kL5, kE5b, kE5b, kE5b}},
    {273, 5, "B63", {kL1, kL5, kE5b, kE5b, kE5b}},
    {274, 0, "U00", {0, 0, 0, 0, 0}},
    {280, 0, "U00", {0, 0, 0, 0, 0}},
    {281, 6, "Q01", {kL1, kB3, kB3, kB3, kB3}},
    {343, 6, "Q63", {kL1, kB3, kB3, kB3, kB3}},
    {344, 0, "U00", {0, 0, 0, 0, 0}},
    {400, 0, "U00", {0, 0, 0, 0, 0}},
    {401, 7, "X01", {1522.224e6, 1202.025e6, kB3, kB3, kB3}},
    {801, 7, "X401", {1522.224e6, 1202.025e6, kB3, kB3, kB3}},
    {802, 0, "U00", {0, 0, 0, 0, 0}},
    {-1, 0, "U00", {0, 0, 0, 0, 0}},
};

class SatelliteIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(SatelliteIndex, SystemPrnCarriersAndWavelengths) {
    const IndexCase& c = GetParam();
    EXPECT_EQ(GetSatSystem(c.index), c.system);
    EXPECT_EQ(FormatPrn(c.index), c.prn);
    const double f[5] = {GetFrequencyBand1(c.index), GetFrequencyBand2(c.index), GetFrequencyBand3(c.index),
                         GetFrequencyBand4(c.index), GetFrequencyBand5(c.index)};
    const double w[5] = {GetWavelengthBand1(c.index), GetWavelengthBand2(c.index),
                         GetWavelengthBand3(c.index), GetWavelengthBand4(c.index),
                         GetWavelengthBand5(c.index)};
    for (int b = 0; b < 5; ++b) {
        EXPECT_EQ(f[b], c.band[b]) << "band " << b + 1;
        EXPECT_EQ(w[b], c.band[b] == 0 ? 0.0 : kC / c.band[b]) << "band " << b + 1;
        EXPECT_EQ(GetWavelength(b, c.index), w[b]);
    }
    const bool bds = c.system == 2;
    EXPECT_EQ(GetBdsFrequencyB2b(c.index), bds ? kE5b : 0);
    EXPECT_EQ(GetBdsFrequencyB1C(c.index), bds ? kL1 : 0);
    EXPECT_EQ(GetBdsFrequencyB2a(c.index), bds ? kL5 : 0);
    EXPECT_EQ(GetBdsFrequencyB3(c.index), bds ? kB3 : 0);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, SatelliteIndex, ::testing::ValuesIn(kIndexes));

TEST(Satellites, EveryIndexFallsInItsSystemRange) {
    for (int i = -5; i <= 900; ++i) {
        const int sys = GetSatSystem(i);
        if (sys == 0) {
            EXPECT_EQ(FormatPrn(i), "U00") << i;
            continue;
        }
        EXPECT_GE(i, GetFirstSatIndex(sys)) << i;
        EXPECT_LE(i, GetLastSatIndex(sys)) << i;
    }
    const int firstLast[8][2] = {{0, 0}, {1, 37}, {141, 203}, {38, 61}, {71, 106}, {211, 273}, {281, 343}, {401, 801}};
    for (int sys = 0; sys < 8; ++sys) {
        EXPECT_EQ(GetFirstSatIndex(sys), firstLast[sys][0]);
        EXPECT_EQ(GetLastSatIndex(sys), firstLast[sys][1]);
    }
    EXPECT_EQ(GetFirstSatIndex(8), 0);
    EXPECT_EQ(GetLastSatIndex(-1), 0);
}

// GLONASS FDMA: L1 = 1602 + 0.5625 k MHz, L2 = 1246 + 0.4375 k MHz, with the
// channel of each slot; the coefficient pair follows the channel.
TEST(Satellites, GlonassChannelsAndCoefficients) {
    const int channel[24] = {1, -4, 5, 6, 1, -4, 5, 6, -2, -7, 0, -1, -2, -7, 0, -1, 4, -3, 3, 2, 4, -3, 3, 2};
    for (int slot = 1; slot <= 24; ++slot) {
        const int index = 37 + slot, k = channel[slot - 1];
        EXPECT_EQ(GetFrequencyBand1(index), 1602e6 + 562500.0 * k) << slot;
        EXPECT_EQ(GetFrequencyBand2(index), 1246e6 + 437500.0 * k) << slot;
        EXPECT_EQ(GetWavelengthBand3(index), 0.0);
    }
    EXPECT_EQ(GetFrequencyBand1(47), 1598062500.0);
    EXPECT_EQ(GetFrequencyBand2(47), 1242937500.0);

    struct Coef { int index; double first, second; };
    for (const Coef& c : {Coef{47, 0.4943, 0.4633}, Coef{38, 0.5561, 0.3397}, Coef{48, 0.7414, 0.7413},
                          Coef{41, 0.4016, 0.6486}, Coef{46, 0.3398, 0}, Coef{54, 0, 0.6795}}) {
        double a = -1, b = -1;
        GetGlonassCoefficients(c.index, a, b);
        EXPECT_EQ(a, c.first) << c.index;
        EXPECT_EQ(b, c.second) << c.index;
    }
    double a = -1, b = -2;
    GetGlonassCoefficients(10, a, b);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, -2);
}

TEST(Satellites, WavelengthKinds) {
    EXPECT_EQ(GetWavelength(5, 150), 0.2483493695843067);
    EXPECT_EQ(GetWavelength(6, 150), 0.19029367279836487);
    EXPECT_EQ(GetWavelength(7, 150), 0.25482804879085386);
    EXPECT_EQ(GetWavelength(8, 150), 0.2363324646044209);
    for (int kind = 5; kind <= 8; ++kind) EXPECT_EQ(GetWavelength(kind, 10), 0.0);
    EXPECT_EQ(GetWavelength(9, 10), GetWavelengthBand1(10));
    EXPECT_EQ(GetWavelength(-1, 45), GetWavelengthBand1(45));
}

TEST(SatFrequencyTable, StartValuesAndDerivedWavelengths) {
    SatFrequencyTable& t = SatFrequencyTable::Instance();
    EXPECT_EQ(t.LeapSeconds(), 18);
    EXPECT_EQ(t.ReferenceWeek(), 0);
    EXPECT_EQ(t.ReferenceSeconds(), 0);
    struct Entry { int index; double f1, f2, f3; };
    // GPS, Galileo and BDS start at the carriers their signal slots 0-2
    // hold (BDS B1I, B3I, B2I/B2b); the rest at GPS's.
    for (const Entry& e : {Entry{1, kL1, kL2, kL5}, Entry{45, kL1, kL2, kL5}, Entry{71, kL1, kE5b, kL5},
                           Entry{106, kL1, kE5b, kL5}, Entry{140, kL1, kL2, kL5}, Entry{141, kB1I, kB3, kE5b},
                           Entry{203, kB1I, kB3, kE5b}, Entry{204, kL1, kL2, kL5}, Entry{800, kL1, kL2, kL5}}) {
        double f1 = 0, f2 = 0, f3 = 0, l1 = 0, l2 = 0, l3 = 0;
        t.GetFrequencies(e.index, f1, f2, f3);
        t.GetWavelengths(e.index, l1, l2, l3);
        EXPECT_EQ(f1, e.f1) << e.index;
        EXPECT_EQ(f2, e.f2) << e.index;
        EXPECT_EQ(f3, e.f3) << e.index;
        EXPECT_EQ(l1, kC / e.f1);
        EXPECT_EQ(l2, kC / e.f2);
        EXPECT_EQ(l3, kC / e.f3);
        EXPECT_EQ(t.GetWideLaneWavelength(e.index), kC / (e.f1 - e.f2));
    }
    // GPS wide lane is the familiar 86.2 cm
    EXPECT_NEAR(t.GetWideLaneWavelength(5), 0.8619, 1e-4);
}

// Index 801 and beyond have no entry: nothing is read or written there.
TEST(SatFrequencyTable, IndexesWithoutEntryAreIgnored) {
    SatFrequencyTable& t = SatFrequencyTable::Instance();
    for (int index : {0, 801, 802, -1}) {
        t.SetSatFrequencies(index, 1, 2, 3);
        double f1 = -7, f2 = -7, f3 = -7;
        t.GetFrequencies(index, f1, f2, f3);
        EXPECT_EQ(f1, -7);
        t.GetWavelengths(index, f1, f2, f3);
        EXPECT_EQ(f3, -7);
        EXPECT_EQ(t.GetWideLaneWavelength(index), 0.0);
    }
}

// Decoders set GLONASS frequencies from workers while others read: every
// read sees one consistent triple.
TEST(SatFrequencyTable, SetAndGetAreConsistentAcrossThreads) {
    SatFrequencyTable& t = SatFrequencyTable::Instance();
    t.SetSatFrequencies(47, 1598062500, 1242937500, 1e9);
    double f1 = 0, f2 = 0, f3 = 0, l1 = 0, l2 = 0, l3 = 0;
    t.GetFrequencies(47, f1, f2, f3);
    t.GetWavelengths(47, l1, l2, l3);
    EXPECT_EQ(f1, 1598062500);
    EXPECT_EQ(l3, kC / 1e9);
    EXPECT_EQ(t.GetWideLaneWavelength(47), kC / (1598062500.0 - 1242937500.0));

    t.SetSatFrequencies(50, 1598062500, 1242937500, 1e9);
    std::vector<std::thread> threads;
    int inconsistent = 0;
    threads.emplace_back([&] {
        for (int i = 0; i < 20000; ++i) {
            const double F = i % 21;
            t.SetSatFrequencies(50, 1598062500 + 562500 * F, 1242937500 + 437500 * F, 1e9 + F);
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 20000; ++i) {
            double a = 0, b = 0, c = 0;
            t.GetFrequencies(50, a, b, c);
            const double F = c - 1e9;
            if (F < 0 || F > 20 || a != 1598062500 + 562500 * F || b != 1242937500 + 437500 * F) ++inconsistent;
        }
    });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(inconsistent, 0);
}

TEST(SatFrequencyTable, LeapSecondsAndReferenceTime) {
    SatFrequencyTable& t = SatFrequencyTable::Instance();
    // The table is process-wide: the tests after this one find it as it was.
    struct Restore {
        SatFrequencyTable& t;
        int leap = t.LeapSeconds(), week = t.ReferenceWeek(), seconds = t.ReferenceSeconds();
        ~Restore() {
            t.SetLeapSeconds(leap);
            t.SetReferenceTime(week, seconds);
        }
    } restore{t};
    t.SetLeapSeconds(17);
    t.SetReferenceTime(2138, 432000);
    EXPECT_EQ(t.LeapSeconds(), 17);
    EXPECT_EQ(t.ReferenceWeek(), 2138);
    EXPECT_EQ(t.ReferenceSeconds(), 432000);
}

}  // namespace
