// Observation epochs: strength digits, loss-of-lock indicators, epoch lines,
// the interval filter, event epochs and the header written once.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ObsmillTestSupport.h"
#include "api/GlobalParam.h"
#include "api/RawFrame.h"
#include "obs/EpochControl.h"
#include "obs/ObsEpochWriter.h"

using namespace obsmill;
using namespace obsmill_test;

namespace {

TEST(StrengthDigit, GradesByCarrierToNoise) {
    const std::pair<int, char> cases[] = {{15, ' '}, {16, '1'}, {25, '1'}, {26, '2'}, {28, '2'}, {29, '3'},
                                          {47, '9'}, {48, '9'}, {71, '9'}, {72, ' '}};
    for (const auto& [cn0, digit] : cases) EXPECT_EQ(StrengthDigit(cn0), digit) << cn0;
}

// A compact epoch holding satellites with an L1 phase and lock time.
std::unique_ptr<tagCompactEpoch> Compact(double t, std::vector<std::pair<int, int>> satsAndLock,
                                         bool withPhase = true) {
    auto c = std::make_unique<tagCompactEpoch>();
    c->timeS = t;
    c->hasData = -1;
    for (const auto& [sat, lock] : satsAndLock) {
        const int j = c->satCount++;
        c->sats[j] = uint8_t(sat);
        c->obs[j][0].phaseCycles = withPhase ? 1.0e8 : 0.0;
        c->obs[j][0].lockTimeS = uint16_t(lock);
    }
    return c;
}

TEST(LossOfLock, JudgedPerSatelliteAgainstThePreviousEpoch) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> previous, current;
        bool previousPhase;
        int j;
        char expected;
    };
    const Case cases[] = {
        {"continuous track", {{5, 100}, {7, 100}}, {{5, 101}, {7, 101}}, true, 1, '4'},
        // The list order changed and satellite 7 lost lock: it must be flagged
        // even though position 1 held another satellite before.
        {"moved and re-locked", {{7, 100}, {5, 100}}, {{5, 101}, {7, 3}}, true, 1, '5'},
        {"moved, still locked", {{7, 100}, {5, 100}}, {{5, 101}, {7, 101}}, true, 1, '4'},
        {"new satellite", {{5, 100}}, {{5, 101}, {9, 300}}, true, 1, '5'},
        {"no phase before", {{5, 100}}, {{5, 101}}, false, 0, '5'},
        {"short lock", {{5, 100}}, {{5, 5}}, true, 0, '5'},
        {"lock of 200 s", {{5, 100}}, {{5, 200}}, true, 0, '4'},
        {"no previous epoch", {}, {{5, 3}}, true, 0, '4'},
    };
    for (const Case& c : cases) {
        auto prev = Compact(100.0, c.previous, c.previousPhase);
        auto cur = Compact(101.0, c.current);
        EXPECT_EQ(LossOfLockIndicator(c.j, 0, *prev, *cur), c.expected) << c.what;
    }
}

TEST(LossOfLock, TimeGoingBackClearsThePreviousEpoch) {
    auto prev = Compact(500.0, {{5, 100}});
    auto cur = Compact(100.0, {{5, 3}});
    EXPECT_EQ(LossOfLockIndicator(0, 0, *prev, *cur), '4');
    EXPECT_EQ(prev->satCount, 0);
    // Across the week boundary the gap is one second, not minus a week.
    auto late = Compact(604799.0, {{5, 100}});
    auto early = Compact(0.0, {{5, 5}});
    EXPECT_EQ(LossOfLockIndicator(0, 0, *late, *early), '5');
}

TEST(EpochTime, AdjustedOntoWholeSecondsAndCentiseconds) {
    struct { double t; int week; double expT; int expWeek; } cases[] = {
        {604799.99999996, 1562, 0.0, 1563}, {29.99999999, 1562, 30.0, 1562},
        {100.0, 1562, 100.0, 1562},         {0.123, 1562, 0.123, 1562},
        {12.34000001, 1562, 12.34, 1562}};
    for (const auto& c : cases) {
        double t = c.t;
        int week = c.week;
        AdjustEpochTime(t, week);
        EXPECT_NEAR(t, c.expT, 1e-9) << c.t;
        EXPECT_EQ(week, c.expWeek) << c.t;
    }
}

// Drives the epoch control with synthetic messages into a temporary file.
class EpochControl : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGlobalParam();
        SetHeaderPending(false);
        m_out.path = m_dir.File("site.09O");
        m_out.markerName = "site";
        m_out.intervalS = 1.0;
        m_store = std::make_unique<tagEpochStore>();
    }

    void Send(uint16_t id, uint32_t ms, const std::vector<uint8_t>& body, uint16_t week = 1562) {
        FrameHeader s;
        s.id = id;
        s.ms = ms;
        s.week = week;
        RawFrame f;
        f.bytes = BuildFrame(s, body);
        ASSERT_TRUE(f.ParseHeader());
        f.headerLength = 28;
        StoreRangeMessage(f, *m_store, m_context, m_first, m_out);
        m_first = false;
    }

    void Range(uint32_t ms, const std::vector<RecordSpec>& records) { Send(140, ms, RangeBody(records)); }

    void Event(double sow, double clockOffset, uint32_t week = 1562) {
        std::vector<uint8_t> body(40, 0);
        PutU32(body, 0, week);
        PutF64(body, 4, sow);
        PutF64(body, 12, clockOffset);
        Send(231, uint32_t(sow * 1000), body);
    }

    std::vector<std::string> Body() {
        const auto lines = ReadLines(m_out.path);
        std::vector<std::string> body;
        bool inBody = false;
        for (const auto& l : lines) {
            if (inBody) body.push_back(l);
            if (l.find("END OF HEADER") != std::string::npos) inBody = true;
        }
        return body;
    }

    // RINEX 3 epoch lines
    std::vector<std::string> EpochLines() {
        std::vector<std::string> out;
        for (const auto& l : Body())
            if (!l.empty() && l[0] == '>') out.push_back(l);
        return out;
    }

    TempDir m_dir;
    ObsOutput m_out;
    NavTimeContext m_context;
    std::unique_ptr<tagEpochStore> m_store;
    bool m_first = true;
};

std::vector<RecordSpec> GpsSats(int count, int firstPrn = 1) {
    std::vector<RecordSpec> r;
    for (int i = 0; i < count; ++i) {
        RecordSpec s;
        s.prn = firstPrn + i;
        r.push_back(s);
    }
    return r;
}

TEST_F(EpochControl, Rinex2EpochLineWrapsAfterTwelveSatellites) {
    m_out.versionCode = 1;
    Range(515220000, GpsSats(13));
    const auto body = Body();
    ASSERT_GE(body.size(), 2u);
    EXPECT_EQ(body[0], " 09 12 18 23  7  0.0000000  0 13G01G02G03G04G05G06G07G08G09G10G11G12            ");
    EXPECT_EQ(body[1], std::string(32, ' ') + "G13" + std::string(45, ' '));
    EXPECT_EQ(body[0].size(), 80u);
    EXPECT_EQ(body[1].size(), 80u);
}

TEST_F(EpochControl, Rinex2WithoutTypesWritesOnlyEpochLines) {
    m_out.versionCode = 1;
    GlobalParam().obsTypeMask = 0x8;   // L5 only: nothing RINEX 2 can hold
    Range(515220000, GpsSats(2));
    const auto body = Body();
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0].substr(0, 38), " 09 12 18 23  7  0.0000000  0  2G01G02");
}

TEST_F(EpochControl, Rinex3EpochLineHasZeroPaddedDateFields) {
    m_out.versionCode = 3;
    Range(515220000, GpsSats(2));
    const auto body = Body();
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body[0], "> 2009 12 18 23 07  0.0000000  0  2");
}

TEST_F(EpochControl, EpochWithMoreThanSixtySatellitesIsWrittenUpToCapacity) {
    m_out.versionCode = 3;
    std::vector<RecordSpec> records = GpsSats(32);
    for (int prn = 141; prn <= 170; ++prn) records.push_back({4, prn});   // 62 satellites
    Range(515220000, records);
    const auto body = Body();
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body[0], "> 2009 12 18 23 07  0.0000000  0 60");
    EXPECT_EQ(body.size(), 61u);
}

TEST_F(EpochControl, IntervalFilterKeepsMultiplesOfTheSampleRate) {
    m_out.versionCode = 3;
    GlobalParam().sampleRateS = 30;
    for (uint32_t ms : {29960u, 30500u, 31000u, 60000u}) Range(ms, GpsSats(1));
    const auto epochs = EpochLines();
    ASSERT_EQ(epochs.size(), 2u);
    EXPECT_EQ(epochs[0].substr(0, 29), "> 2009 12 13 00 00 29.9600000");
    EXPECT_EQ(epochs[1].substr(0, 29), "> 2009 12 13 00 01  0.0000000");
}

TEST_F(EpochControl, EventEpochsOnlyAfterTheHeader) {
    for (int version : {1, 3}) {
        SCOPED_TRACE(version);
        SetUp();
        m_first = true;
        m_out.versionCode = version;
        Event(515219.5, 0.0);                 // before the first data epoch: dropped
        Range(515220000, GpsSats(1));
        Event(515220.75, 0.25);               // written at the mark time minus the clock offset
        const auto body = Body();
        ASSERT_EQ(body.size(), version == 1 ? 4u : 3u);   // RINEX 2: eight values take two lines
        EXPECT_EQ(body.back(), version == 1 ? " 09 12 18 23  7  0.5000000  5  0"
                                        : "> 2009 12 18 23 07  0.5000000  5  0");
    }
}

TEST_F(EpochControl, HeaderWrittenOnceAndAnOldFileReplaced) {
    WriteBytes(m_out.path, {'o', 'l', 'd', '\n'});
    m_out.versionCode = 3;
    Range(515220000, {});                     // no satellites yet: no header
    EXPECT_EQ(ReadLines(m_out.path).at(0), "old");
    Range(515221000, GpsSats(2));
    Range(515222000, GpsSats(2));
    const auto lines = ReadLines(m_out.path);
    int headers = 0;
    for (const auto& l : lines) headers += l.find("RINEX VERSION / TYPE") != std::string::npos;
    EXPECT_EQ(headers, 1);
    EXPECT_EQ(lines.at(0).substr(0, 9), "     3.02");
    EXPECT_EQ(EpochLines().size(), 2u);
}

TEST_F(EpochControl, GalileoAltBocValuesEvenWithEmptyMask) {
    m_out.versionCode = 3;
    GlobalParam().obsTypeMask = 0;
    RecordSpec e1{3, 11, 2}, altboc{3, 11, 20};
    Range(515220000, {e1, altboc});
    const auto body = Body();
    ASSERT_EQ(body.size(), 2u);
    ASSERT_EQ(body[1].substr(0, 3), "E11");
    EXPECT_EQ(body[1].size(), 3u + 4 * 16);
    EXPECT_NE(body[1].substr(3, 14).find_first_not_of(' '), std::string::npos);   // C8Q
}

TEST_F(EpochControl, SwitchedOffSystemsAreLeftOut) {
    m_out.versionCode = 1;
    GlobalParam().outputGalileo = false;
    RecordSpec gal{3, 11, 2}, glo{1, 45, 0}, gps{0, 5, 0}, qzss{6, 193, 0};
    Range(515220000, {gal, glo, gps, qzss});
    const auto body = Body();
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body[0].substr(0, 38), " 09 12 18 23  7  0.0000000  0  2R08G05");
}

// A satellite tracked on one signal beside the first carrier's (BDS C03 on
// B2I, Galileo E30 on E5b, GPS G05 on L5) is written wherever the version
// has types for that signal: RINEX 2 has none for L5. (Only a satellite
// with a first-carrier pseudorange was written: the drone's log at 1 Hz
// lost 27 of its satellite observations so.)
TEST_F(EpochControl, ASatelliteOnOneSignalBesideTheFirstCarrierIsWritten) {
    const RecordSpec b2i{4, 143, 17}, e5b{3, 30, 17}, l5{0, 5, 2}, l1{0, 7, 0};
    for (const int version : {1, 3}) {
        SCOPED_TRACE(version);
        SetUp();
        m_first = true;
        m_out.versionCode = version;
        Range(515220000, {b2i, e5b, l5, l1});
        const auto body = Body();
        ASSERT_FALSE(body.empty());
        if (version == 1) {
            EXPECT_EQ(body[0].substr(0, 41), " 09 12 18 23  7  0.0000000  0  3C03E30G07");
            continue;
        }
        EXPECT_EQ(body[0], "> 2009 12 18 23 07  0.0000000  0  4");
        ASSERT_EQ(body.size(), 5u);
        EXPECT_EQ(body[1].substr(0, 3), "C03");
        EXPECT_EQ(body[1].substr(3, 16), std::string(16, ' '));   // C1I blank: no B1I
        EXPECT_EQ(body[1].substr(3 + 4 * 16, 14), "  21000000.000");   // C7I
        EXPECT_EQ(body[2].substr(0, 3), "E30");
        EXPECT_EQ(body[3].substr(0, 3), "G05");
    }
}

TEST_F(EpochControl, PhaseLineCarriesIndicatorAndStrength) {
    m_out.versionCode = 3;
    RecordSpec l1;
    l1.prn = 5;
    l1.cn0DbHz = 44;
    l1.lockTimeS = 3;
    Range(515220000, {l1});
    Range(515221000, {l1});
    const auto body = Body();
    ASSERT_EQ(body.size(), 4u);
    // Second epoch: lock of 3 s is below ten epochs of 1 s: possible slip.
    EXPECT_EQ(body[3].substr(3 + 16 + 14, 2), "58");
    EXPECT_EQ(body[1].substr(3 + 16 + 14, 2), "48");   // nothing to compare with at the first epoch
}

}  // namespace
