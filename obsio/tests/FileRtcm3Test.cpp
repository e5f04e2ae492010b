// The RTCM 3 file reader against independent conversions of the same
// streams (RTKLIB convbin's RINEX), and its handling of damaged streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "core/Coordinates.h"
#include "core/Satellites.h"
#include "obsio/FileRtcm3.h"
#include "obsio/Rtcm3Decoders.h"
#include "obsio/tests/support/RtcmStreamSupport.h"
#include "platform/testing/TestData.h"
#include "support/NavReader.h"
#include "support/RinexObsOracle.h"
#include "platform/testing/ScratchFolder.h"
#include "rtcmstream/Frames.h"

namespace {

namespace fs = std::filesystem;

int SatIndexOf(char system, int prn) {
    switch (system) {
    case 'R': return prn + 37;
    case 'E': return prn + 70;
    case 'C': return prn + 140;
    default: return prn;
    }
}

int PositionOf(const CEpoch& e, int satIndex) {
    for (int i = 0; i < e.Record().satCount; ++i)
        if (e.Record().satIndex[i] == satIndex) return i;
    return -1;
}

std::vector<CEpoch> ReadAllEpochs(CFileRTCM& reader) {
    std::vector<CEpoch> epochs;
    CEpoch e;
    for (bool ok = reader.ReadFirstEpoch(7, &e); ok; ok = reader.ReadNextEpoch(&e)) epochs.push_back(e);
    return epochs;
}

std::vector<uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path p = vtest::TestScratchFolder("rtcm3") / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
    return p;
}

// Which RINEX code a CEpoch slot is compared with; GLONASS phases are left
// out because their wavelengths come from the ephemerides loaded.
struct SlotCode {
    char system;
    unsigned slot;
    const char* code;  // band and attribute, e.g. "1C"
    bool phase;
};

struct StreamCase {
    const char* stream;
    const char* reference;
    std::vector<SlotCode> codes;
    bool dated;  // the stream holds ephemerides; without, its epochs have no week
    // How much later the reference dates the epochs: 14 s for a stream whose
    // BDS messages carry GPS time, which the converter reads as BDS time.
    double referenceLateS = 0.0;
};

class RtcmAgainstConvbin : public ::testing::TestWithParam<StreamCase> {};

// Every reference epoch is read at its GPS time with the same pseudoranges
// and carrier phases (cycles), within the RINEX resolution.
TEST_P(RtcmAgainstConvbin, EpochsMatchReferenceRinex) {
    const StreamCase& c = GetParam();
    const fs::path stream = vtest::TestDataFile(c.stream);
    const fs::path reference = vtest::TestDataFile(c.reference);
    VTEST_REQUIRE_DATA(stream);
    VTEST_REQUIRE_DATA(reference);
    const vtest::OracleObs oracle = vtest::ReadObsOracle(reference);
    ASSERT_FALSE(oracle.epochs.empty());

    CFileRTCM reader(stream.string());
    const std::vector<CEpoch> epochs = ReadAllEpochs(reader);
    ASSERT_EQ(epochs.size(), oracle.epochs.size());
    int compared = 0;
    for (size_t i = 0; i < epochs.size(); ++i) {
        const CEpoch& e = epochs[i];
        const vtest::OracleEpoch& o = oracle.epochs[i];
        if (c.dated) {
            ASSERT_NEAR(e.Record().gpsWeek * 604800.0 + e.GetSecondsOfWeek(),
                        o.week * 604800.0 + o.sow - c.referenceLateS, 1e-6)
                << i;
        } else {
            ASSERT_EQ(e.Record().gpsWeek, 0) << i;
            ASSERT_NEAR(e.GetSecondsOfWeek(), o.sow, 1e-6) << i;
        }
        EXPECT_EQ(e.Record().headerCode, 7);
        for (const vtest::OracleSatellite& s : o.sats) {
            for (const SlotCode& sc : c.codes) {
                if (sc.system != s.system) continue;
                // A signal is stored only with both its range and its phase.
                const auto pr = s.values.find(std::string("C") + sc.code);
                const auto ph = s.values.find(std::string("L") + sc.code);
                if (pr == s.values.end() || ph == s.values.end()) continue;
                const int pos = PositionOf(e, SatIndexOf(s.system, s.prn));
                ASSERT_GE(pos, 0) << i << " " << s.system << s.prn;
                EXPECT_NEAR(e.Record().codeM[sc.slot][pos], pr->second, 1.5e-3)
                    << i << " " << s.system << s.prn << sc.code;
                if (sc.phase) {
                    EXPECT_NEAR(e.Record().phaseCycles[sc.slot][pos], ph->second, 1.5e-3)
                        << i << " " << s.system << s.prn << sc.code;
                }
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, static_cast<int>(epochs.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, RtcmAgainstConvbin,
    ::testing::Values(
        // MSM7 of four systems, u-blox receiver; no ephemeris.
        StreamCase{"rtcm3/gpsd_ublox-zed-f9t-rtcm3.log",
                   "rtcm3/reference/gpsd_ublox-zed-f9t-rtcm3_v304.obs",
                   {{'G', 0, "1C", true},
                    {'G', 1, "2L", true},
                    {'R', 0, "1C", false},
                    {'R', 1, "2C", false},
                    {'E', 0, "1C", true},
                    {'E', 1, "7Q", true},
                    {'C', 0, "2I", true}},
                   false},
        // MSM7 BDS on three bands; the stream starts before its ephemerides.
        // Its BDS messages carry the time of the GPS messages of their epoch.
        StreamCase{"rtcm3/GMSD7_20121014.rtcm3",
                   "rtcm3/reference/GMSD7_20121014_v304.obs",
                   {{'C', 0, "2I", true}, {'C', 1, "6I", true}, {'C', 2, "7I", true}},
                   true,
                   14.0},
        // MSM5 at 5 Hz from a drone receiver.
        StreamCase{"geotag/dji_p4rtk_100_0004/100_0004_PPKRAW.bin",
                   "geotag/dji_p4rtk_100_0004/reference/100_0004_PPKRAW_v304.obs",
                   {{'G', 0, "1C", true},
                    {'G', 1, "2W", true},
                    {'R', 0, "1C", false},
                    {'E', 0, "1B", true},
                    {'E', 1, "7Q", true},
                    {'C', 0, "2I", true},
                    {'C', 2, "7I", true}},
                   // Its first GPS ephemeris is six weeks old; the others
                   // and the Galileo ones date it.
                   true}));

struct HeaderFacts {
    int result = 0;
    int headerCode = 0, firstDay = 0, firstSecond = 0, lastSecond = 0, epochCount = 0, brand = -3;
    double antennaHeight = -1.0, undulation = -7.0;
    BLH position;
    std::string receiver = "keep-r", antenna = "keep-a", marker = "keep-m";
};

HeaderFacts ReadHeader(const fs::path& p) {
    HeaderFacts h;
    CFileRTCM reader(p.string());
    h.result = reader.ReadHeaderInfo(&h.headerCode, &h.firstDay, &h.firstSecond, &h.lastSecond, &h.epochCount,
                                     &h.antennaHeight, &h.undulation, &h.position, &h.brand, &h.receiver,
                                     &h.antenna, &h.marker, nullptr);
    return h;
}

TEST(RtcmHeader, StationFactsAndSpanOfRealStreams) {
    const fs::path ublox = vtest::TestDataFile("rtcm3/gpsd_ublox-zed-f9t-rtcm3.log");
    const fs::path gmsd = vtest::TestDataFile("rtcm3/GMSD7_20121014.rtcm3");
    const fs::path dji = vtest::TestDataFile("geotag/dji_p4rtk_100_0004/100_0004_PPKRAW.bin");
    VTEST_REQUIRE_DATA(ublox);
    VTEST_REQUIRE_DATA(gmsd);
    VTEST_REQUIRE_DATA(dji);

    {
        // 1005 only, no ephemeris at all: the position is read, the file
        // has no navigation, and nothing dates it: its first day lies in
        // week 0 (the Thursday of its data).
        const HeaderFacts h = ReadHeader(ublox);
        EXPECT_EQ(h.result, kHeaderNoNavigation);
        EXPECT_EQ(h.headerCode, kRtcmHeaderCode);
        const BLH expected(XYZ(-2386072.7310, -3922192.5049, 4414363.4131));  // convbin's APPROX POSITION
        EXPECT_NEAR(h.position.B, expected.B, 1e-10);
        EXPECT_NEAR(h.position.L, expected.L, 1e-10);
        EXPECT_NEAR(h.position.H, expected.H, 1e-4);
        EXPECT_EQ(h.epochCount, 26);
        // 2019-10-17 08:13:47 to 08:14:12 GPS time, a Thursday.
        EXPECT_EQ(h.firstSecond, 4 * 86400 + 8 * 3600 + 13 * 60 + 47);
        EXPECT_EQ(h.lastSecond, 4 * 86400 + 8 * 3600 + 14 * 60 + 12);
        EXPECT_EQ(h.firstDay, 4);
        EXPECT_DOUBLE_EQ(h.antennaHeight, 0.0);
        EXPECT_EQ(h.undulation, -7.0);
        EXPECT_EQ(h.brand, -3);
        EXPECT_EQ(h.receiver, "keep-r");
    }
    {
        // The GPS ephemerides (10-bit weeks 685 and 686) date the file in
        // week 1709, whatever week the carrier table holds, which the reader
        // leaves alone. No 1005/1006; 1033 names station 611 and a Trimble
        // NetR9.
        const int carrierWeek = SatFrequencyTable::Instance().ReferenceWeek();
        const HeaderFacts h = ReadHeader(gmsd);
        EXPECT_EQ(h.result, kHeaderNeedsPosition);
        EXPECT_EQ(SatFrequencyTable::Instance().ReferenceWeek(), carrierWeek);
        EXPECT_EQ(h.marker, " 611");
        EXPECT_EQ(h.receiver, "TRIMBLE NETR9");
        EXPECT_EQ(h.antenna, "keep-a");
        // Unplaced: no position, as the other readers leave it, not the
        // earth's centre.
        EXPECT_EQ(h.position.B, 0.0);
        EXPECT_EQ(h.position.L, 0.0);
        EXPECT_EQ(h.position.H, 0.0);
        EXPECT_EQ(h.epochCount, 257);
        // The first message, GPS MSM7, stands at 23:59:44 of the Saturday;
        // the last epoch's GPS message at 00:04:00 (this early stream's BDS
        // messages carry GPS time too, and would read 14 s later).
        EXPECT_EQ(h.firstSecond, 6 * 86400 + 86384);
        EXPECT_EQ(h.lastSecond, 240);
        EXPECT_EQ(h.firstDay, 1709 * 7 + 6);
    }
    {
        // 1006 carries the position and the antenna height.
        const HeaderFacts h = ReadHeader(dji);
        EXPECT_EQ(h.result, kHeaderPositionKnown);
        const vtest::OracleObs oracle =
            vtest::ReadObsOracle(vtest::TestDataFile("geotag/dji_p4rtk_100_0004/reference/100_0004_PPKRAW_v304.obs"));
        ASSERT_FALSE(oracle.epochs.empty());
        EXPECT_EQ(h.firstSecond, static_cast<int>(oracle.epochs.front().sow));
        EXPECT_EQ(h.epochCount, static_cast<int>(oracle.epochs.size()));
    }
}

TEST(RtcmHeader, MissingFileCannotBeOpened) {
    CFileRTCM reader((fs::path(::testing::TempDir()) / "absent.rtcm3").string());
    EXPECT_EQ(ReadHeader(fs::path(::testing::TempDir()) / "absent.rtcm3").result, kHeaderCannotOpen);
    CEpoch e;
    EXPECT_FALSE(reader.ReadFirstEpoch(1, &e));
    EXPECT_FALSE(reader.ReadNextEpoch(&e));
    std::vector<tag_ServerEphemeris> eph;
    std::vector<tag_TeshGloEphemeris> glo;
    EXPECT_EQ(reader.ReadEphemerides(&eph, &glo), 0);
}

struct NavCase {
    const char* stream;
    const char* reference;
};

class RtcmEphemerides : public ::testing::TestWithParam<NavCase> {};

// Every healthy reference record is decoded with the same elements.
TEST_P(RtcmEphemerides, MatchReferenceNavigation) {
    const fs::path stream = vtest::TestDataFile(GetParam().stream);
    const fs::path reference = vtest::TestDataFile(GetParam().reference);
    VTEST_REQUIRE_DATA(stream);
    VTEST_REQUIRE_DATA(reference);
    const vtest::NavData nav = vtest::ReadNav(reference, 18);
    ASSERT_FALSE(nav.broadcast.empty());
    CFileRTCM reader(stream.string());
    std::vector<tag_ServerEphemeris> eph;
    std::vector<tag_TeshGloEphemeris> glo;
    EXPECT_GE(reader.ReadEphemerides(&eph, &glo), static_cast<int>(eph.size() + glo.size()));
    // Stale records (weeks before the stream) are moved a week towards the
    // receiver's time by the converter, not by their broadcast week: only
    // current ones are compared.
    int newestWeek = 0;
    for (const tag_ServerEphemeris& r : nav.broadcast) newestWeek = std::max<int>(newestWeek, r.week);
    int matched = 0;
    for (const tag_ServerEphemeris& r : nav.broadcast) {
        if (r.week + 1 < newestWeek) continue;
        if (r.health != 0) continue;
        const tag_ServerEphemeris* ours = nullptr;
        for (const tag_ServerEphemeris& e : eph)
            if (e.satIndex == r.satIndex && std::fabs(e.toe - r.toe) < 1e-3 && e.week == r.week) ours = &e;
        ASSERT_NE(ours, nullptr) << int(r.satIndex) << " " << r.week << " " << r.toe;
        EXPECT_EQ(ours->iode, r.iode) << int(r.satIndex);
        EXPECT_NEAR(ours->toc, r.toc, 1e-6);
        EXPECT_NEAR(ours->sqrtA, r.sqrtA, 1e-6);
        EXPECT_NEAR(ours->eccentricity, r.eccentricity, 1e-12);
        for (const auto& [a, b] : {std::pair{ours->m0, r.m0}, {ours->omega0, r.omega0}, {ours->i0, r.i0},
                                   {ours->omega, r.omega}})
            EXPECT_NEAR(a, b, 1e-11) << int(r.satIndex);
        EXPECT_NEAR(ours->deltaN, r.deltaN, 1e-20);
        EXPECT_NEAR(ours->omegaDot, r.omegaDot, 1e-20);
        EXPECT_NEAR(ours->iDot, r.iDot, 1e-20);
        EXPECT_NEAR(ours->af0, r.af0, 1e-15);
        EXPECT_NEAR(ours->af1, r.af1, 1e-20);
        EXPECT_NEAR(ours->crs, r.crs, 1e-9);
        EXPECT_NEAR(ours->cuc, r.cuc, 1e-14);
        EXPECT_NEAR(ours->tgd, r.tgd, 1e-15);
        EXPECT_EQ(ours->valid, 1);
        ++matched;
    }
    // A GLONASS record is dated by its own day number and four-year
    // interval, which some receivers leave unset or stale: only records
    // dated alike are compared.
    for (const tag_TeshGloEphemeris& r : nav.glonass) {
        const tag_TeshGloEphemeris* ours = nullptr;
        for (const tag_TeshGloEphemeris& g : glo)
            if (g.satIndex == r.satIndex && std::fabs(g.refTime - r.refTime) < 1e-3 && g.week == r.week) ours = &g;
        if (!ours) continue;
        EXPECT_EQ(ours->tbS, r.tbS);
        EXPECT_EQ(ours->channelPlus7, r.channelPlus7);
        for (int k = 0; k < 3; ++k) {
            // The reference prints twelve significant digits.
            EXPECT_NEAR(ours->posKm[k], r.posKm[k], 1e-7);
            EXPECT_NEAR(ours->velKmS[k], r.velKmS[k], 1e-11);
            EXPECT_NEAR(ours->accKmS2[k], r.accKmS2[k], 1e-15);
        }
        EXPECT_NEAR(ours->tauN, r.tauN, 1e-15);
        EXPECT_NEAR(ours->gammaN, r.gammaN, 1e-18);
        ++matched;
    }
    EXPECT_GT(matched, 0);
}

INSTANTIATE_TEST_SUITE_P(Streams, RtcmEphemerides,
                         ::testing::Values(NavCase{"rtcm3/GMSD7_20121014.rtcm3",
                                                   "rtcm3/reference/GMSD7_20121014_v304.nav"},
                                           NavCase{"geotag/dji_p4rtk_100_0004/100_0004_PPKRAW.bin",
                                                   "geotag/dji_p4rtk_100_0004/reference/100_0004_PPKRAW_v304.nav"}));

// A stream cut anywhere or with a flipped bit reads without fault: only
// frames whose CRC holds are used, so every epoch read is one of the
// intact stream's epochs and nothing else is invented.
TEST(RtcmDamage, TruncatedAndBitFlippedStreamsKeepToIntactEpochs) {
    const fs::path source = vtest::TestDataFile("rtcm3/gpsd_ublox-zed-f9t-rtcm3.log");
    VTEST_REQUIRE_DATA(source);
    const std::vector<uint8_t> bytes = ReadBytes(source);
    CFileRTCM intact(source.string());
    const std::vector<CEpoch> full = ReadAllEpochs(intact);
    ASSERT_EQ(full.size(), 26u);
    const auto isIntactSecond = [&full](double sow) {
        for (const CEpoch& e : full)
            if (std::fabs(e.GetSecondsOfWeek() - sow) < 1e-9) return true;
        return false;
    };
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t cut = 1; cut < bytes.size(); cut += 1499) damaged.emplace_back(bytes.begin(), bytes.begin() + cut);
    for (size_t bit = 11; bit < bytes.size() * 8; bit += 6151) {
        std::vector<uint8_t> flipped = bytes;
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        damaged.push_back(std::move(flipped));
    }
    for (size_t k = 0; k < damaged.size(); ++k) {
        const fs::path p = WriteTemp("damaged.rtcm3", damaged[k]);
        EXPECT_NE(ReadHeader(p).result, kHeaderCannotOpen);
        CFileRTCM reader(p.string());
        const std::vector<CEpoch> epochs = ReadAllEpochs(reader);
        EXPECT_LE(epochs.size(), full.size() + 1) << k;
        for (const CEpoch& e : epochs) {
            EXPECT_TRUE(isIntactSecond(e.GetSecondsOfWeek())) << k << " " << e.GetSecondsOfWeek();
            EXPECT_LE(e.Record().satCount, kEpochMaxSatellites);
        }
    }
}

// A frame with a corrupted CRC is passed over; the rest of the epoch and
// the station position still come through.
TEST(RtcmDamage, BadCrcFrameIsPassedOver) {
    const fs::path good = vtest::TestDataFile("rtcm3/pyrtcm_MIXED-RTCM3.log");
    const fs::path bad = vtest::TestDataFile("rtcm3/pyrtcm_MIXED-RTCM3BADCRC.log");
    VTEST_REQUIRE_DATA(good);
    VTEST_REQUIRE_DATA(bad);
    // The damaged frame is the station's 1005: its position is not taken,
    // and the epoch around it is read in full.
    const HeaderFacts g = ReadHeader(good), b = ReadHeader(bad);
    EXPECT_EQ(g.result, kHeaderNoNavigation);
    EXPECT_EQ(b.result, kHeaderNoNavigation);
    EXPECT_GT(std::fabs(g.position.B), 0.1);
    EXPECT_EQ(b.position.H, 0.0) << "no position, not the earth's centre";
    EXPECT_EQ(b.epochCount, g.epochCount);
    CFileRTCM goodReader(good.string()), badReader(bad.string());
    const std::vector<CEpoch> ge = ReadAllEpochs(goodReader), be = ReadAllEpochs(badReader);
    ASSERT_EQ(ge.size(), 1u);
    ASSERT_EQ(be.size(), 1u);
    EXPECT_EQ(be[0].Record().satCount, ge[0].Record().satCount);
    EXPECT_GT(ge[0].Record().satCount, 20);
}

// A false preamble whose length would swallow the next real frame and
// whose CRC fails moves the scan on by one byte only: the station frame
// behind it is found.
TEST(RtcmDamage, FalsePreambleDoesNotSwallowTheNextFrame) {
    const fs::path frame1005 = vtest::TestDataFile("rtcm3/frames/1005_frame.bin");
    VTEST_REQUIRE_DATA(frame1005);
    const std::vector<uint8_t> frame = ReadBytes(frame1005);
    std::vector<uint8_t> stream = {0xD3, 0x00, 0x20};  // announces 32 bytes
    stream.insert(stream.end(), frame.begin(), frame.end());
    stream.resize(stream.size() + 40, 0x00);
    XYZ expected;
    DecodeStationArp(std::span<const uint8_t>(frame.data(), frame.size() - 3), expected);
    ASSERT_GT(std::hypot(expected.X, expected.Y, expected.Z), 6e6);
    const HeaderFacts h = ReadHeader(WriteTemp("false_preamble.rtcm3", stream));
    const BLH want(expected);
    EXPECT_NEAR(h.position.B, want.B, 1e-12);
    EXPECT_NEAR(h.position.H, want.H, 1e-6);
}

// The station position of the u-blox stream as gpsd decodes it (its JSON
// gives x, y, z in metres).
TEST(RtcmStation, MessagesAgreeWithGpsd) {
    const fs::path source = vtest::TestDataFile("rtcm3/gpsd_ublox-zed-f9t-rtcm3.log");
    VTEST_REQUIRE_DATA(source);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(source.string().c_str(), "rb"), &std::fclose);
    ASSERT_TRUE(f);
    int stations = 0;
    rtcmstream::ScanFrames(f.get(), [&](const rtcmstream::Frame& frame) {
        if (frame.number == 1005) {
            XYZ p;
            DecodeStationArp(frame.Message(), p);
            EXPECT_NEAR(p.X, -2386072.7310, 1e-7);
            EXPECT_NEAR(p.Y, -3922192.5049, 1e-7);
            EXPECT_NEAR(p.Z, 4414363.4131, 1e-7);
            ++stations;
        }
        return true;
    });
    EXPECT_GT(stations, 0);
}

// A standard MSM7 stream whose every epoch is ended by the SBAS message
// 1107, which the reader does not decode and which alone carries the
// multiple-message bit clear: each epoch is still counted and read whole
// (GPS, GLONASS and Galileo signals of its own time), as when a decoded
// message ends it.
TEST(RtcmEpochs, AMessageTheReaderDoesNotDecodeEndsItsEpoch) {
    const fs::path frames = vtest::TestDataFile("rtcm3/frames");
    VTEST_REQUIRE_DATA(frames);
    constexpr double kFirst = 442521.0;
    const std::vector<int> observed = {1077, 1087, 1097};
    const fs::path sbasLast = WriteTemp(
        "msm7_sbas_last.rtcm3",
        rtcmtest::StreamClosedByMessage(frames, {1005}, {1019, 1020}, observed, 1107, 3, kFirst, rtcmstream::Crc24q));
    // The same epochs ended by their own last decoded message.
    std::vector<uint8_t> ownLast;
    for (int e = 0; e < 3; ++e)
        for (size_t k = 0; k < observed.size(); ++k) {
            const std::vector<uint8_t> f = rtcmtest::MsmFrame(
                ReadBytes(frames / (std::to_string(observed[k]) + "_frame.bin")), observed[k], kFirst + e,
                k + 1 < observed.size() ? 1 : 0, rtcmstream::Crc24q);
            ownLast.insert(ownLast.end(), f.begin(), f.end());
        }
    const fs::path decodedLast = WriteTemp("msm7_own_last.rtcm3", ownLast);

    EXPECT_EQ(ReadHeader(sbasLast).epochCount, 3);
    CFileRTCM reader(sbasLast.string()), ownReader(decodedLast.string());
    const std::vector<CEpoch> epochs = ReadAllEpochs(reader), own = ReadAllEpochs(ownReader);
    ASSERT_EQ(own.size(), 3u);
    ASSERT_EQ(epochs.size(), 3u);
    for (size_t i = 0; i < epochs.size(); ++i) {
        EXPECT_NEAR(epochs[i].GetSecondsOfWeek(), kFirst + static_cast<double>(i), 1e-9) << i;
        EXPECT_EQ(epochs[i].Record().satCount, own[i].Record().satCount) << i;
        std::map<char, int> systems;
        for (int k = 0; k < epochs[i].Record().satCount; ++k) {
            const int sat = epochs[i].Record().satIndex[k];
            ++systems[sat <= 37 ? 'G' : sat <= 70 ? 'R' : sat <= 140 ? 'E' : 'C'];
        }
        EXPECT_GT(systems['G'], 0) << i;
        EXPECT_GT(systems['R'], 0) << i;
        EXPECT_GT(systems['E'], 0) << i;
    }
}

}  // namespace
