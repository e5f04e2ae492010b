// RTCM 3 conversion: frame finding with CRC-24Q, the MSM header and MSM4
// decoding, station positions, and whole files converted by obsforge and
// compared epoch by epoch with RTKLIB's conversion of the same stream.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NavTestSupport.h"
#include "ObsmillTestSupport.h"
#include "Str2strSupport.h"
#include "api/ConvertSettings.h"
#include "api/BitReader.h"
#include "api/ConvTime.h"
#include "api/GlobalParam.h"
#include "platform/testing/TestData.h"
#include "rtcm/MsmDecoder.h"
#include "rtcm/RtcmConverter.h"
#include "rtcmstream/Frames.h"
#include "obsio/tests/support/RtcmStreamSupport.h"

using namespace obsmill;
using namespace obsmill_test;

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
    return bytes;
}

struct Found {
    int type;
    size_t bytes;
};

std::vector<Found> FramesOf(const std::string& path) {
    std::vector<Found> found;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return found;
    rtcmstream::ScanFrames(f, [&](const rtcmstream::Frame& frame) {
        found.push_back({frame.number, frame.bytes.size()});
        return true;
    });
    std::fclose(f);
    return found;
}

// An RTCM 3 frame around a payload, with its CRC-24Q.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> f = {0xD3, uint8_t(payload.size() >> 8), uint8_t(payload.size() & 0xFF)};
    f.insert(f.end(), payload.begin(), payload.end());
    const uint32_t crc = rtcmstream::Crc24q(f.data(), f.size());
    f.push_back(uint8_t(crc >> 16));
    f.push_back(uint8_t(crc >> 8));
    f.push_back(uint8_t(crc));
    return f;
}

TEST(RtcmFrames, EveryStoredSingleFrameChecksAndAFlippedBitDoesNot) {
    const auto folder = vtest::TestDataFile("rtcm3/frames");
    VTEST_REQUIRE_DATA(folder);
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const int type = std::stoi(name.substr(0, 4));
        std::vector<uint8_t> bytes = ReadAll(entry.path().string());
        ASSERT_GE(bytes.size(), 6u) << name;
        const size_t n = bytes.size() - 3;
        const uint32_t sent = (uint32_t(bytes[n]) << 16) | (uint32_t(bytes[n + 1]) << 8) | bytes[n + 2];
        EXPECT_EQ(rtcmstream::Crc24q(bytes.data(), n), sent) << name;
        const auto found = FramesOf(entry.path().string());
        ASSERT_EQ(found.size(), 1u) << name;
        EXPECT_EQ(found[0].type, type) << name;
        bytes[n / 2] ^= 0x10;
        EXPECT_NE(rtcmstream::Crc24q(bytes.data(), n), sent) << name;
        ++checked;
    }
    EXPECT_GE(checked, 20);
}

TEST(RtcmFrames, BadCrcFramesAreDroppedAndTheRestKept) {
    const auto good = vtest::TestDataFile("rtcm3/pyrtcm_MIXED-RTCM3.log");
    const auto bad = vtest::TestDataFile("rtcm3/pyrtcm_MIXED-RTCM3BADCRC.log");
    VTEST_REQUIRE_DATA(good);
    VTEST_REQUIRE_DATA(bad);
    const auto all = FramesOf(good.string()), kept = FramesOf(bad.string());
    ASSERT_GE(all.size(), 6u);   // one MSM7 epoch of four systems and station messages
    EXPECT_EQ(kept.size() + 1, all.size());
}

TEST(RtcmFrames, FramesAcrossChunksAndBehindFalsePreamblesAreFound) {
    const auto f1019 = ReadAll(vtest::TestDataFile("rtcm3/frames/1019_frame.bin").string());
    const auto f1005 = ReadAll(vtest::TestDataFile("rtcm3/frames/1005_frame.bin").string());
    if (f1019.empty() || f1005.empty()) GTEST_SKIP() << "test data not found";
    std::vector<uint8_t> file(4980, 0x55);                // no preamble in here
    Append(file, f1019);                                  // straddles the first 5000-byte chunk
    // A preamble whose header announces 100 bytes but whose CRC fails: the
    // 1005 right behind it must still be found.
    file.insert(file.end(), {0xD3, 0x00, 0x64, 0x3E, 0xD0});
    Append(file, f1005);
    file.insert(file.end(), {0xD3, 0x03, 0xFF});          // reserved bits set: not a frame
    Append(file, Frame(std::vector<uint8_t>(1000, 0x11)));   // a long frame of type 0x111
    Append(file, f1005);
    Append(file, std::vector<uint8_t>(f1019.begin(), f1019.end() - 10));   // cut off at the end
    TempDir dir;
    WriteBytes(dir.File("s.rtcm3"), file);
    const auto found = FramesOf(dir.File("s.rtcm3"));
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].type, 1019);
    EXPECT_EQ(found[1].type, 1005);
    EXPECT_EQ(found[2].type, 0x111);
    EXPECT_EQ(found[2].bytes, 1006u);
    EXPECT_EQ(found[3].type, 1005);
}

// Bits set MSB first into a payload that starts at frame bit 24.
void Put(std::vector<uint8_t>& payload, int framePos, int count, uint64_t v) {
    for (int i = 0; i < count; ++i) {
        const int bit = framePos - 24 + i;
        if ((v >> (count - 1 - i)) & 1u) payload[size_t(bit / 8)] |= uint8_t(0x80u >> (bit % 8));
    }
}

TEST(MsmHeader, EpochTimesOfTheFourSystems) {
    struct Case { int system; uint64_t day, ms; int leap; double expected; };
    const Case cases[] = {
        {kMsmGps, 0, 345600000, 18, 345600.0},
        {kMsmGps, 0, 604799800, 18, 604799.8},   // the week's last second is still the week's
        {kMsmBds, 0, 604785200, 18, 604799.2},
        {kMsmGalileo, 0, 1000, 18, 1.0},
        {kMsmBds, 0, 604790000, 18, 604804.0 - 604800.0},   // BDT + 14 s crosses into the next week
        {kMsmGlonass, 4, 3600000, 18, 4 * 86400.0 + 3600.0 - 10800.0 + 18.0},
        {kMsmGlonass, 4, 3600000, 16, 4 * 86400.0 + 3600.0 - 10800.0 + 16.0},   // data of 2012
        // Sunday before 3 h Moscow time: the previous GPS week's end, not a negative time.
        {kMsmGlonass, 0, 3600000, 18, 604800.0 + 3600.0 - 10800.0 + 18.0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> payload(40, 0);
        Put(payload, 24, 12, 1074);
        if (c.system == kMsmGlonass) {
            Put(payload, 48, 3, c.day);
            Put(payload, 51, 27, c.ms);
        } else {
            Put(payload, 48, 30, c.ms);
        }
        Put(payload, 97, 64, 0xC000000000000000ull);   // satellites 1 and 2
        Put(payload, 161, 32, 0x40000000u);           // signal 2
        Put(payload, 193, 2, 0x2);                    // only satellite 1's cell
        const auto frame = Frame(payload);
        MsmHeader h;
        int multiple = -1, iods = -1, pos = 0;
        double t = -1.0;
        EXPECT_EQ(DecodeMsmHeader(frame.data(), frame.size(), c.system, multiple, iods, h, pos, t, c.leap), 1);
        EXPECT_DOUBLE_EQ(t, c.expected) << c.system;
        EXPECT_EQ(h.satCount, 2);
        EXPECT_EQ(h.signalCount, 1);
        EXPECT_EQ(h.signals[0], 2);
        EXPECT_EQ(pos, 195);
    }
    // More than 64 cells cannot be an MSM message.
    std::vector<uint8_t> payload(40, 0);
    Put(payload, 97, 64, 0xFFFFull << 48);   // 16 satellites
    Put(payload, 161, 32, 0xF8000000u);      // 5 signals
    const auto frame = Frame(payload);
    MsmHeader h;
    int multiple = 0, iods = 0, pos = 0;
    double t = 0;
    EXPECT_EQ(DecodeMsmHeader(frame.data(), frame.size(), kMsmGps, multiple, iods, h, pos, t), -1);
}

TEST(Msm4, SignalSlotsAndTruncatedMessages) {
    struct Case { const char* code; int slot; };
    const Case cases[] = {{"L1C", 0}, {"G1P", 0}, {"B1I", 0}, {"E1C", 0}, {"L2W", 1}, {"G2C", 1}, {"B2I", 1},
                          {"E5BQ", 1}, {"L5Q", 2}, {"B3I", 2}, {"E5AX", 2}, {"E6C", -1}, {"E5X", -1}};
    for (const Case& c : cases) {
        tagRangeEpoch epoch;
        int entry = -1, slot = -1;
        EXPECT_EQ(FindSatSignalSlot(epoch, 75, c.code, entry, slot), c.slot >= 0) << c.code;
        EXPECT_EQ(slot, c.slot) << c.code;
        EXPECT_EQ(epoch.satCount, c.slot >= 0 ? 1 : 0) << c.code;
    }
    tagRangeEpoch full;
    for (int i = 0; i < kEpochCapacity; ++i) full.sats[i] = uint8_t(i + 1);
    full.satCount = kEpochCapacity;
    int entry = -1, slot = -1;
    EXPECT_FALSE(FindSatSignalSlot(full, 200, "L1C", entry, slot));
    EXPECT_TRUE(FindSatSignalSlot(full, 7, "L2W", entry, slot));
    EXPECT_EQ(entry, 6);

    const auto msm = ReadAll(vtest::TestDataFile("rtcm3/frames/1074_frame.bin").string());
    if (msm.empty()) GTEST_SKIP() << "test data not found";
    tagRangeEpoch whole;
    ASSERT_GE(DecodeMsm4(msm.data(), msm.size(), kMsmGps, whole), 0);
    EXPECT_GT(whole.satCount, 4);
    for (int i = 0; i < whole.satCount; ++i) {
        EXPECT_GT(whole.obs[i][0].pseudorangeM, 19.0e6);
        EXPECT_LT(whole.obs[i][0].pseudorangeM, 27.0e6);
    }
    // The same frame with its payload cut short (length field lowered, CRC
    // made good again) is refused rather than read past its end.
    std::vector<uint8_t> payload(msm.begin() + 3, msm.end() - 10);
    const auto cut = Frame(payload);
    tagRangeEpoch refused;
    EXPECT_EQ(DecodeMsm4(cut.data(), cut.size(), kMsmGps, refused), -1);
    EXPECT_EQ(refused.satCount, 0);
}

TEST(RtcmStation, ReferencePositionsLieOnTheEarth) {
    for (const char* name : {"rtcm3/frames/1005_frame.bin", "rtcm3/frames/1006_frame.bin"}) {
        const auto frame = ReadAll(vtest::TestDataFile(name).string());
        if (frame.empty()) GTEST_SKIP() << "test data not found";
        double x = 0, y = 0, z = 0, h = -1;
        const bool ok = std::string(name).find("1006") != std::string::npos
                            ? DecodeRtcm1006(frame.data(), frame.size(), x, y, z, h)
                            : DecodeRtcm1005(frame.data(), frame.size(), x, y, z);
        ASSERT_TRUE(ok) << name;
        EXPECT_NEAR(std::hypot(x, y, z), 6.37e6, 0.03e6) << name;
        EXPECT_FALSE(DecodeRtcm1005(frame.data(), 20, x, y, z)) << name;   // too short
    }
}

TEST(RtcmConversion, WithoutAWeekNothingIsWritten) {
    const auto input = vtest::TestDataFile("rtcm3/pyrtcm_MIXED-RTCM3.log");
    VTEST_REQUIRE_DATA(input);
    ResetGlobalParam();
    TempDir dir;
    ConvertSettings s;
    s.inputPath = input.string();
    s.outputFolder = dir.Path().string() + "/";
    s.outputFolderSet = true;
    EXPECT_TRUE(ConvertRtcmFile(s, nullptr));   // no 1019, no week given
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    EXPECT_FALSE(s.busy);
    // Its 1005 still gives the reference position.
    EXPECT_NEAR(std::hypot(s.computedXyzM[0], s.computedXyzM[1], s.computedXyzM[2]), 6.37e6, 0.03e6);
}

// MSM4 epochs of GPS, GLONASS and Galileo that only a message the
// converter does not decode ends (SBAS MSM4 1104, sent last with the
// multiple-message bit clear) are written as the epochs they are.
TEST(RtcmConversion, AMessageNotConvertedStillEndsItsEpoch) {
    const auto frames = vtest::TestDataFile("rtcm3/frames");
    VTEST_REQUIRE_DATA(frames);
    ResetGlobalParam();
    TempDir dir;
    ConvertSettings s;
    s.inputPath = dir.File("msm4_sbas_last.rtcm3");
    WriteBytes(s.inputPath, rtcmtest::StreamClosedByMessage(frames, {1005}, {1019, 1020}, {1074, 1084, 1094}, 1104, 3,
                                                           442521.0, rtcmstream::Crc24q));
    s.gpsWeekOverride = true;
    s.gpsWeek = 2037;
    ASSERT_TRUE(ConvertRtcmFile(s, nullptr));
    const RinexObsFile obs = ReadRinexObs(dir.File("msm4_sbas_last.19O"));
    ASSERT_TRUE(obs.error.empty()) << obs.error;
    ASSERT_EQ(obs.epochs.size(), 3u);
    for (size_t i = 0; i < obs.epochs.size(); ++i) {
        EXPECT_NEAR(obs.epochs[i].second, 21.0 + double(i), 1e-6) << i;
        std::set<char> systems;
        for (const auto& [sat, values] : obs.epochs[i].values) systems.insert(sat[0]);
        EXPECT_EQ(systems, (std::set<char>{'E', 'G', 'R'})) << i;
    }
    ResetGlobalParam();
}

// GLONASS epochs take the leap seconds of their own date: GLONASS-only
// streams of 2009 (GPS-UTC 15 s) and of 2020 (18 s), each dated by a GPS
// ephemeris only, are written at the GPS time the receiver sent.
TEST(RtcmConversion, GlonassEpochsTakeTheLeapSecondsOfTheirDate) {
    const auto frames = vtest::TestDataFile("rtcm3/frames");
    VTEST_REQUIRE_DATA(frames);
    std::vector<uint8_t> ephemeris = ReadAll((frames / "1019_frame.bin").string());
    const std::vector<uint8_t> glonass = ReadAll((frames / "1084_frame.bin").string());
    ASSERT_FALSE(ephemeris.empty());
    ASSERT_FALSE(glonass.empty());
    // The epochs lie a minute after the record's toe, on its day.
    const double t = double(GetBits(ephemeris.data(), ephemeris.size(), 312, 16)) * 16.0 + 60.0;
    const struct {
        int gpsWeek;
        int leapSeconds;
        const char* observations;
    } cases[] = {{1530, 15, "glonass.09O"}, {2100, 18, "glonass.20O"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gpsWeek);
        ResetGlobalParam();
        TempDir dir;
        rtcmtest::SetBits(ephemeris, 42, 10, uint64_t(c.gpsWeek % 1024));
        rtcmtest::Reseal(ephemeris, rtcmstream::Crc24q);
        std::vector<uint8_t> stream = ephemeris;
        for (int k = 0; k < 2; ++k)
            Append(stream, rtcmtest::MsmFrame(glonass, 1084, t + k, 0, rtcmstream::Crc24q, c.leapSeconds));
        ConvertSettings s;
        s.inputPath = dir.File("glonass.rtcm3");
        WriteBytes(s.inputPath, stream);
        ASSERT_TRUE(ConvertRtcmFile(s, nullptr));
        const RinexObsFile obs = ReadRinexObs(dir.File(c.observations));
        ASSERT_TRUE(obs.error.empty()) << obs.error;
        ASSERT_EQ(obs.epochs.size(), 2u);
        const CalendarTime expected = GpsTimeToCalendar(c.gpsWeek, t);
        const RinexEpoch& e = obs.epochs.front();
        EXPECT_EQ(std::make_tuple(e.year, e.month, e.day, e.hour, e.minute),
                  std::make_tuple(expected.year, expected.month, expected.day, expected.hour, expected.minute));
        EXPECT_NEAR(e.second, expected.second, 1e-6);
    }
    ResetGlobalParam();
}

}  // namespace

namespace {

using str2str_test::RunCommand;

bool HaveRtklib() { return str2str_test::HaveStr2str() && std::filesystem::exists("/usr/bin/convbin"); }

// The MSM4 form of a receiver's stream; convbin converts it: the independent
// reference for our conversion of the same bytes.
std::string Msm4StreamOf(const TempDir& dir, const std::filesystem::path& source, const std::string& name) {
    return str2str_test::Msm4StreamOf(dir.Path(), source, name);
}

// Where an ephemeris message keeps its satellite, its toe and its week
// (bit, width); width 0 for other messages.
struct EphemerisFields {
    int toeBit, toeBits, weekBits;
};
EphemerisFields FieldsOf(int type) {
    switch (type) {
    case 1019: return {312, 16, 10};
    case 1042: return {323, 17, 13};
    case 1045:
    case 1046: return {318, 14, 12};
    default: return {0, 0, 0};
    }
}

// str2str passes the ephemerides on with their weeks moved (a week late in
// these streams): the MSM4 stream gets back the week of the receiver's own
// record of the same message, satellite and toe, so that the two streams
// carry the same dates.
void PutBackReceiverWeeks(const std::string& stream, const std::filesystem::path& receiverFile) {
    auto key = [](const std::vector<uint8_t>& f, int type) {
        const EphemerisFields e = FieldsOf(type);
        return std::to_string(type) + "/" + std::to_string(GetBits(f.data(), f.size(), 36, 6)) + "/" +
               std::to_string(GetBits(f.data(), f.size(), e.toeBit, e.toeBits));
    };
    const auto typeOf = [](const std::vector<uint8_t>& f) { return int(GetBits(f.data(), f.size(), 24, 12)); };
    std::map<std::string, uint64_t> weeks;
    for (const std::vector<uint8_t>& f : FrameBytesOf(receiverFile.string()))
        if (FieldsOf(typeOf(f)).weekBits > 0)
            weeks[key(f, typeOf(f))] = GetBits(f.data(), f.size(), 42, FieldsOf(typeOf(f)).weekBits);
    std::vector<uint8_t> out;
    for (std::vector<uint8_t> f : FrameBytesOf(stream)) {
        const int type = typeOf(f);
        if (const auto week = weeks.find(FieldsOf(type).weekBits > 0 ? key(f, type) : std::string());
            week != weeks.end()) {
            rtcmtest::SetBits(f, 42, FieldsOf(type).weekBits, week->second);
            rtcmtest::Reseal(f, rtcmstream::Crc24q);
        }
        Append(out, f);
    }
    WriteBytes(stream, out);
}


struct Comparison {
    int compared = 0;        // values present in both
    int missingSats = 0;     // reference satellites with a first-band range that we lack
    std::vector<std::string> missingEpochs;
};

// Epoch by epoch; every epoch of ours must be one of the reference's, and
// every value both files hold must agree to the last printed digit.
Comparison CompareObs(const RinexObsFile& mine, const RinexObsFile& ref) {
    Comparison c;
    std::map<std::string, const RinexEpoch*> ours;
    for (const RinexEpoch& e : mine.epochs) ours[e.Key()] = &e;
    EXPECT_EQ(ours.size(), mine.epochs.size());
    size_t matched = 0;
    for (const RinexEpoch& b : ref.epochs) {
        const auto found = ours.find(b.Key());
        if (found == ours.end()) {
            c.missingEpochs.push_back(b.Key());
            continue;
        }
        ++matched;
        const RinexEpoch& a = *found->second;
        for (const auto& [sat, values] : b.values) {
            const auto it = a.values.find(sat);
            // RINEX 3.04 names BDS B1I band 2; the converter writes it as band 1.
            const bool bds = sat[0] == 'C';
            if (it == a.values.end()) {
                c.missingSats += values.count(bds ? "C2" : "C1") ? 1 : 0;
                continue;
            }
            for (const auto& [key, value] : values) {
                std::string k = key;
                if (bds && key[1] == '2') k[1] = '1';
                const auto v = it->second.find(k);
                if (v == it->second.end()) continue;
                EXPECT_NEAR(v->second, value, 0.0011) << b.Key() << " " << sat << " " << key;
                ++c.compared;
            }
        }
    }
    EXPECT_EQ(matched, mine.epochs.size());
    return c;
}

TEST(RtcmConversionRealData, Msm4StreamMatchesRtklibEpochByEpoch) {
    const auto source = vtest::TestDataFile("rtcm3/gpsd_ublox-zed-f9t-rtcm3.log");
    VTEST_REQUIRE_DATA(source);
    if (!HaveRtklib()) GTEST_SKIP() << "RTKLIB's str2str and convbin are not installed";
    TempDir dir;
    const std::string stream = Msm4StreamOf(dir, source, "ublx.rtcm3");
    ASSERT_GT(std::filesystem::file_size(stream), 10000u);
    ASSERT_EQ(RunCommand("/usr/bin/convbin -r rtcm3 -tr 2019/10/17 12:00:00 -v 3.04 -o '" + dir.File("ref.obs") +
                         "' '" + stream + "' >/dev/null 2>&1"),
              0);
    // No GPS ephemeris in this stream: the week comes from the date.
    ASSERT_EQ(ConvertRtcmStream(stream, "2019/10/17"), 0);
    const std::string ours = dir.File("ublx.19O");
    const RinexObsFile mine = ReadRinexObs(ours), ref = ReadRinexObs(dir.File("ref.obs"));
    ASSERT_TRUE(mine.error.empty()) << mine.error;
    ASSERT_EQ(ref.epochs.size(), 26u);
    const Comparison c = CompareObs(mine, ref);
    EXPECT_TRUE(c.missingEpochs.empty());
    EXPECT_EQ(c.missingSats, 0);
    EXPECT_GT(c.compared, 1500);   // ranges and phases of four systems were compared

    // convbin reads our file back and finds every epoch.
    ASSERT_EQ(RunCommand("/usr/bin/convbin -r rinex -v 3.04 -o '" + dir.File("back.obs") + "' '" + ours +
                         "' >/dev/null 2>&1"),
              0);
    EXPECT_EQ(ReadRinexObs(dir.File("back.obs")).epochs.size(), ref.epochs.size());
}

// A stream that starts two seconds before a GPS week's turn, with GPS and
// GLONASS ephemerides: epochs on both sides of the turn and the navigation
// files must be dated like RTKLIB dates them.
TEST(RtcmConversionRealData, StreamAcrossAWeekTurnWithEphemerides) {
    const auto source = vtest::TestDataFile("rtcm3/GMSD7_20121014.rtcm3");
    VTEST_REQUIRE_DATA(source);
    if (!HaveRtklib()) GTEST_SKIP() << "RTKLIB's str2str and convbin are not installed";
    TempDir dir;
    const std::string stream = Msm4StreamOf(dir, source, "gmsd.rtcm3");
    ASSERT_GT(std::filesystem::file_size(stream), 50000u);
    ASSERT_EQ(RunCommand("/usr/bin/convbin -r rtcm3 -tr 2012/10/14 00:00:00 -v 3.04 -o '" + dir.File("ref.obs") +
                         "' -n '" + dir.File("ref.nav") + "' '" + stream + "' >/dev/null 2>&1"),
              0);
    ASSERT_EQ(ConvertRtcmStream(stream, "2012/10/13"), 0);   // the day of the first epoch

    const RinexObsFile mine = ReadRinexObs(dir.File("gmsd.12O")), ref = ReadRinexObs(dir.File("ref.obs"));
    ASSERT_TRUE(mine.error.empty()) << mine.error;
    ASSERT_EQ(ref.epochs.size(), 257u);
    const Comparison c = CompareObs(mine, ref);
    // The epoch at the very start of the week (time of week 0) is written.
    EXPECT_TRUE(c.missingEpochs.empty());
    EXPECT_EQ(c.missingSats, 0);
    EXPECT_GT(c.compared, 10000);

    const NavFile refNav = ReadRinexNav(dir.File("ref.nav"));
    std::set<std::string> expected, written;
    for (const NavRecord& r : refNav.records) expected.insert(r.EpochKey());
    for (const char* name : {"gmsd.12N", "gmsd.12G"}) {
        const NavFile nav = ReadRinexNav(dir.File(name));
        ASSERT_TRUE(nav.error.empty()) << name << ": " << nav.error;
        for (const NavRecord& r : nav.records) written.insert(r.EpochKey());
        // GPS-UTC of 2012, not of the day of the conversion.
        EXPECT_EQ(HeaderLine(nav, "LEAP SECONDS").substr(0, 6), "    16") << name;
    }
    EXPECT_EQ(written, expected);
    EXPECT_EQ(written.size(), 31u);   // 15 GPS and 16 GLONASS ephemerides
}

// Without --DATE the converter dates a stream as the import does, by the
// ephemerides in it: the MSM4 form of the week-end stream and of the drone's
// log (whose first GPS ephemeris is six weeks old) are written with the day,
// span and epochs of convbin's conversion of the receiver's own stream
// (dated by hand there), every epoch after the one before. A --DATE still
// dates the data by its own week.
TEST(RtcmConversionRealData, StreamsAreDatedByTheirEphemerides) {
    if (!HaveRtklib()) GTEST_SKIP() << "RTKLIB's str2str and convbin are not installed";
    const struct {
        const char* source;
        const char* reference;
        const char* name;
        const char* observations;
        const char* weekBefore;   // a day of the week before the data's
    } cases[] = {
        {"rtcm3/GMSD7_20121014.rtcm3", "rtcm3/reference/GMSD7_20121014_v304.obs", "gmsd.rtcm3", "gmsd.12O",
         "2012/10/06"},
        {"geotag/dji_p4rtk_100_0004/100_0004_PPKRAW.bin",
         "geotag/dji_p4rtk_100_0004/reference/100_0004_PPKRAW_v304.obs", "drone.rtcm3", "drone.18O", "2018/10/17"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const auto source = vtest::TestDataFile(c.source);
        VTEST_REQUIRE_DATA(source);
        TempDir dir;
        const std::string stream = Msm4StreamOf(dir, source, c.name);
        ASSERT_GT(std::filesystem::file_size(stream), 50000u);
        PutBackReceiverWeeks(stream, source);
        ASSERT_EQ(ConvertRtcmStream(stream, nullptr), 0);
        const RinexObsFile mine = ReadRinexObs(dir.File(c.observations));
        const RinexObsFile ref = ReadRinexObs(vtest::TestDataFile(c.reference).string());
        ASSERT_TRUE(mine.error.empty()) << mine.error;
        ASSERT_EQ(mine.epochs.size(), ref.epochs.size());
        for (size_t i = 0; i < mine.epochs.size(); ++i) {
            ASSERT_EQ(mine.epochs[i].Key(), ref.epochs[i].Key()) << i;
            if (i > 0) {
                ASSERT_GT(mine.epochs[i].Key(), mine.epochs[i - 1].Key()) << i;
            }
        }

        ASSERT_EQ(ConvertRtcmStream(stream, c.weekBefore), 0);
        const RinexObsFile given = ReadRinexObs(dir.File(c.observations));
        ASSERT_EQ(given.epochs.size(), ref.epochs.size());
        const RinexEpoch& a = given.epochs.front();
        const RinexEpoch& b = ref.epochs.front();
        EXPECT_EQ(std::make_tuple(a.year, a.month, a.hour, a.minute), std::make_tuple(b.year, b.month, b.hour, b.minute));
        EXPECT_EQ(a.day + 7, b.day) << "the date given wins";
    }
}

}  // namespace
