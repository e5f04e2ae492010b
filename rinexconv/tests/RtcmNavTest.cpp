// RTCM 3 ephemeris messages of a real stream written as RINEX navigation
// records and compared field by field with RTKLIB's convbin output of the
// same stream.
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NavTestSupport.h"
#include "nav/RtcmNavIntake.h"
#include "platform/testing/TestData.h"

using namespace obsmill;
using namespace obsmill_test;

namespace {

// CRC-24Q of RTCM 10403.3 section 4.2 (polynomial 0x1864CFB).
uint32_t Crc24q(const uint8_t* p, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint32_t(p[i]) << 16;
        for (int b = 0; b < 8; ++b) {
            crc <<= 1;
            if (crc & 0x1000000u) crc ^= 0x1864CFBu;
        }
    }
    return crc & 0xFFFFFFu;
}

struct RtcmFrame {
    int number;
    std::vector<uint8_t> bytes;   // preamble to CRC
};

// Frames whose CRC holds, in stream order.
std::vector<RtcmFrame> ReadRtcmFrames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<RtcmFrame> frames;
    for (size_t i = 0; i + 6 <= d.size();) {
        const size_t len = ((size_t(d[i + 1]) & 3u) << 8) | d[i + 2];
        if (d[i] != 0xD3 || i + 6 + len > d.size()) {
            ++i;
            continue;
        }
        const uint32_t stored = (uint32_t(d[i + 3 + len]) << 16) | (uint32_t(d[i + 4 + len]) << 8) | d[i + 5 + len];
        if (Crc24q(&d[i], 3 + len) != stored) {
            ++i;
            continue;
        }
        RtcmFrame f;
        f.bytes.assign(d.begin() + long(i), d.begin() + long(i + 6 + len));
        f.number = int((uint32_t(d[i + 3]) << 4) | (d[i + 4] >> 4));
        frames.push_back(f);
        i += 6 + len;
    }
    return frames;
}

class RtcmNav : public ::testing::Test {
protected:
    TempDir dir;
    NavFileNames names{dir.File("n"), dir.File("g"), dir.File("c"), dir.File("l")};
};

TEST_F(RtcmNav, GpsAndGlonassEphemeridesMatchTheIndependentConverter) {
    const auto input = vtest::TestDataFile("rtcm3/GMSD7_20121014.rtcm3");
    const auto refPath = vtest::TestDataFile("rtcm3/reference/GMSD7_20121014_v304.nav");
    VTEST_REQUIRE_DATA(input);
    VTEST_REQUIRE_DATA(refPath);
    // The stream begins 2012-10-13 23:59:58 GPST: week 1709, Saturday.
    NavTimeContext context;
    context.dataWeek = 1709;
    context.seconds = 604798.0;
    bool gpsFirst = true, gloFirst = true;
    int written = 0;
    for (const RtcmFrame& f : ReadRtcmFrames(input.string())) {
        if (f.number != 1019 && f.number != 1020) continue;
        int leap = 16, week = 0;
        double seconds = 0.0;
        bool& first = f.number == 1019 ? gpsFirst : gloFirst;
        EXPECT_TRUE(DecodeRtcmNavMessage(leap, week, seconds, f.number, f.bytes.data(), f.bytes.size(), context, 3,
                                         first, names));
        first = false;
        EXPECT_GT(week, 1700);
        ++written;
    }
    ASSERT_GT(written, 0);
    const NavFile ref = ReadRinexNav(refPath.string());
    std::map<std::string, NavRecord> refByEpoch;
    for (const NavRecord& r : ref.records) refByEpoch[r.EpochKey()] = r;
    std::set<std::string> mine;
    int compared = 0;
    for (const std::string& path : {names.gps, names.glonass}) {
        const NavFile nav = ReadRinexNav(path);
        ASSERT_TRUE(nav.error.empty()) << path << ": " << nav.error;
        for (const NavRecord& m : nav.records) {
            mine.insert(m.EpochKey());
            const auto it = refByEpoch.find(m.EpochKey());
            ASSERT_NE(it, refByEpoch.end()) << m.EpochKey();
            const NavRecord& r = it->second;
            const bool gps = m.sat[0] == 'G';
            for (size_t k = 0; k < r.values.size() && k < m.values.size(); ++k) {
                // Not in the message or not kept by the record: codes on L2, the L2 P
                // flag, the URA value (checked in the raw tests), transmission time
                // and fit interval.
                if (gps && (k == 20 || k == 22 || k == 23 || k >= 27)) continue;
                const double tol = 6e-12 * std::max(std::fabs(r.values[k]), std::fabs(m.values[k])) + 1e-30;
                EXPECT_NEAR(m.values[k], r.values[k], tol) << m.EpochKey() << " field " << k;
                ++compared;
            }
        }
    }
    std::set<std::string> refEpochs;
    for (const auto& [key, r] : refByEpoch) refEpochs.insert(key);
    EXPECT_EQ(mine, refEpochs);
    EXPECT_GT(compared, 300);
}

// Writes the stream's ephemerides of the given messages through the intake
// (RINEX 3.02) and returns the records of the four files.
std::vector<NavRecord> ConvertEphemerides(const std::string& input, const std::set<int>& numbers,
                                          NavTimeContext& context, const NavFileNames& names) {
    std::map<int, bool> first;
    for (const RtcmFrame& f : ReadRtcmFrames(input)) {
        if (!numbers.count(f.number)) continue;
        int leap = 18, week = 0;
        double seconds = 0.0;
        const bool isFirst = !first.count(f.number);
        DecodeRtcmNavMessage(leap, week, seconds, f.number, f.bytes.data(), f.bytes.size(), context, 3, isFirst,
                             names);
        first[f.number] = false;
    }
    std::vector<NavRecord> records;
    for (const std::string& path : {names.gps, names.glonass, names.bds, names.galileo}) {
        if (!std::filesystem::exists(path)) continue;
        const NavFile nav = ReadRinexNav(path);
        EXPECT_TRUE(nav.error.empty()) << path << ": " << nav.error;
        records.insert(records.end(), nav.records.begin(), nav.records.end());
    }
    return records;
}

TEST_F(RtcmNav, EachSystemOfAnNtripStreamMatchesConvbin) {
    if (std::system("command -v convbin >/dev/null 2>&1") != 0) GTEST_SKIP() << "RTKLIB convbin not installed";
    const auto input = vtest::TestDataFile("rtcm3/pyrtcm_NTRIP-USCL00CHL0.log");
    VTEST_REQUIRE_DATA(input);
    const std::string refNav = dir.File("convbin.nav");
    // The stream's day: GLONASS day 73 of the interval starting 2024 (its
    // 1020), a Wednesday (its GLONASS MSM epochs): 2024-03-13, GPS week 2305.
    const std::string cmd = "convbin -r rtcm3 -tr 2024/03/13 17:00:00 -v 3.04 -n '" + refNav + "' -o '" + dir.File("convbin.obs") + "' '" +
                            input.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const NavFile ref = ReadRinexNav(refNav);
    ASSERT_TRUE(ref.error.empty()) << ref.error;

    NavTimeContext context;
    context.dataWeek = 2305;
    context.seconds = 3 * 86400.0 + 17 * 3600.0;
    const std::vector<NavRecord> mine = ConvertEphemerides(input.string(), {1019, 1020, 1042, 1046}, context, names);
    ASSERT_EQ(mine.size(), 4u);
    std::map<std::string, NavRecord> refBySat;
    for (const NavRecord& r : ref.records) refBySat[r.sat] = r;
    for (const NavRecord& m : mine) {
        const auto it = refBySat.find(m.sat);
        ASSERT_NE(it, refBySat.end()) << m.sat;
        const NavRecord& r = it->second;
        EXPECT_EQ(m.EpochKey(), r.EpochKey());
        for (size_t k = 0; k < r.values.size() && k < m.values.size(); ++k) {
            // Transmission time: RTCM carries none. GPS: codes on L2, L2 P flag,
            // URA value and fit interval as in the test above.
            if (k >= 27 || (m.sat[0] == 'G' && (k == 20 || k == 22 || k == 23))) continue;
            const double tol = 6e-12 * std::max(std::fabs(r.values[k]), std::fabs(m.values[k])) + 1e-30;
            EXPECT_NEAR(m.values[k], r.values[k], tol) << m.EpochKey() << " field " << k;
        }
    }
}

// A frame of zero bits with the given fields set (bit positions from the preamble).
std::vector<uint8_t> RtcmBits(const std::vector<std::array<uint64_t, 3>>& fields) {
    std::vector<uint8_t> f(80, 0);
    f[0] = 0xD3;
    for (const auto& [pos, count, value] : fields) SetBits(f, 0, int(pos), int(count), value);
    return f;
}

TEST(RtcmEphemeris, GlonassDayNumberChannelAndGalileoWeek) {
    // 1020 of slot 3, channel number 8, tb 0, day 367 of the interval N4 = 7.
    const std::vector<uint8_t> glo = RtcmBits({{36, 6, 3}, {42, 5, 8}, {65, 7, 0}, {292, 11, 367}, {349, 5, 7}});
    tag_GloNavEphemeris g{};
    DecodeRtcm1020(glo.data(), glo.size(), g);
    EXPECT_EQ(g.frequencyChannel, 1);
    EXPECT_EQ(g.week, 2138);               // Friday 2021-01-01
    EXPECT_EQ(g.referenceS, 421200.0);     // 5 x 86400 - 10800
    // tb x 900 below 3 h on a Sunday: the reference time is in the week before.
    const std::vector<uint8_t> sunday = RtcmBits({{36, 6, 3}, {65, 7, 4}, {292, 11, 369}, {349, 5, 7}});
    DecodeRtcm1020(sunday.data(), sunday.size(), g);
    EXPECT_EQ(g.week, 2138);
    EXPECT_EQ(g.referenceS, 6 * 86400.0 + 3600.0 - 10800.0 + 86400.0);

    const std::vector<uint8_t> gal = RtcmBits({{36, 6, 11}, {42, 12, 1000}, {86, 14, 600}, {127, 31, 12345}});
    RtcmGalEphemeris e{};
    DecodeRtcm1046(gal.data(), gal.size(), e);
    EXPECT_EQ(e.gpsWeek, 2024);
    EXPECT_EQ(e.tocS, 36000);
    EXPECT_EQ(e.fnavToc, e.inavToc);
    EXPECT_EQ(e.fnavAf0, e.inavAf0);
    EXPECT_EQ(e.inavAf0, 12345 * std::ldexp(1.0, -34));
}

TEST(RtcmEphemeris, GpsWeekAndValidity) {
    struct Case { uint64_t sqrtA; int valid; };
    for (const Case c : {Case{uint64_t(5153.7 * 524288), 1}, Case{uint64_t(3999.9 * 524288), 0}}) {
        const std::vector<uint8_t> f = RtcmBits({{36, 6, 9}, {42, 10, 52}, {280, 32, c.sqrtA}});
        tag_NavEphemeris r{};
        DecodeRtcm1019(f.data(), f.size(), r);
        EXPECT_EQ(r.week, 1076);   // 1024 added; the intake resolves the era
        EXPECT_EQ(r.valid, c.valid);
    }
    // Type 63 is read like 1042 and marked 1042.
    const std::vector<uint8_t> bds = RtcmBits({{24, 12, 63}, {36, 6, 13}, {42, 13, 750}});
    tag_NavEphemeris r{};
    DecodeRtcm1042(bds.data(), bds.size(), r);
    EXPECT_EQ(r.sourceMessage, 1042);
    EXPECT_EQ(r.week, 750);
    EXPECT_EQ(r.length, 296);
}

TEST(RtcmEphemeris, ShortFramesAndOtherNumbersChangeNothing) {
    TempDir dir;
    const NavFileNames names{dir.File("n"), dir.File("g"), dir.File("c"), dir.File("l")};
    NavTimeContext context;
    context.dataWeek = 2100;
    const std::vector<uint8_t> f = RtcmBits({{36, 6, 9}, {42, 10, 52}});
    for (int number : {1019, 1020, 1042, 63, 1046, 1045, 1005}) {
        int leap = 18, week = -1;
        double seconds = -1.0;
        EXPECT_TRUE(DecodeRtcmNavMessage(leap, week, seconds, number, f.data(), 40, context, 3, true, names));
        EXPECT_EQ(week, -1) << number;
    }
    for (const std::string& p : {names.gps, names.glonass, names.bds, names.galileo})
        EXPECT_FALSE(std::filesystem::exists(p)) << p;
}

}  // namespace
