// The maker's raw receiver files and single-difference files, made by the
// tests from real receiver logs and from encoded messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>

#include "core/Coordinates.h"
#include "core/Crc32.h"
#include "obsio/FileNorvix.h"
#include "obsio/FileNorvixSD.h"
#include "obsio/RangeDecoder.h"
#include "obsio/RawMsgEncoder.h"
#include "platform/testing/TestData.h"
#include "FrameTestSupport.h"
#include "ReferenceFiles.h"
#include "platform/testing/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using obsio_test::ReadFile;

fs::path TestDir() {
    const fs::path dir = vtest::TestScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    return dir;
}

fs::path Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A 150-byte text header as receivers write it: keys in free order, NUL
// padding, a serial number that may hold a NUL.
std::vector<uint8_t> TextHeader(const std::string& keys) {
    std::vector<uint8_t> h(kRawTextHeaderLength, 0);
    std::memcpy(h.data(), keys.data(), std::min(keys.size(), h.size()));
    return h;
}

const std::string kHeaderKeys =
    "VESTREL COLLECTED DATA FILE  ReceiverID:RX-77 AntType:VSX-1 AntHigh:1.234 Ver 55.00 MarkerName:PT01 S/N:";

struct Facts {
    int status = 0, code = 0, firstDay = 0, firstSecond = -1, lastSecond = -1, count = 0, brand = 0;
    double antenna = 0.0, geoid = 0.0;
    BLH position;
    std::string receiver = "Unknown", antennaType = "Unknown", marker = "MARKER";
};

Facts Header(CFileGNSS& r) {
    Facts f;
    f.status = r.ReadHeaderInfo(&f.code, &f.firstDay, &f.firstSecond, &f.lastSecond, &f.count, &f.antenna, &f.geoid,
                                &f.position, &f.brand, &f.receiver, &f.antennaType, &f.marker, nullptr);
    return f;
}

// The epochs the codec makes of a log's range messages, frame by frame.
std::vector<CEpoch> CodecEpochs(const std::vector<uint8_t>& log, int headerCode) {
    std::vector<CEpoch> out;
    MemoryByteSource source(log);
    CRawFrameReader frames(source, RawResyncPoint::AfterHeaderLength);
    while (const auto f = frames.Next()) {
        if (f->messageId != kMsgCompressedRange) continue;
        CEpoch e;
        e.Record().headerCode = headerCode;
        if (DecodeRangeMessage(*f, e)) out.push_back(e);
    }
    return out;
}

struct LogCase {
    const char* log;
    bool withHeader;
};

class RawReceiverFile : public ::testing::TestWithParam<LogCase> {};

TEST_P(RawReceiverFile, ReadsTheEpochsTheCodecDecodes) {
    const fs::path logPath = vtest::TestDataFile(GetParam().log);
    VTEST_REQUIRE_DATA(logPath);
    const std::vector<uint8_t> log = ReadFile(logPath);
    std::vector<uint8_t> bytes = GetParam().withHeader ? TextHeader(kHeaderKeys) : std::vector<uint8_t>{};
    bytes.insert(bytes.end(), log.begin(), log.end());
    const fs::path path = Write(TestDir() / "log.VRX", bytes);

    CFileNorvix reader(path.string());
    const Facts f = Header(reader);
    EXPECT_EQ(f.status, kHeaderNeedsPosition);
    EXPECT_EQ(f.code, 5500);
    if (GetParam().withHeader) {
        EXPECT_EQ(f.receiver, "RX-77");
        EXPECT_EQ(f.antennaType, "VSX-1");
        EXPECT_DOUBLE_EQ(f.antenna, 1.234);
        EXPECT_EQ(f.marker, "PT01");
    } else {
        EXPECT_EQ(f.receiver, "Unknown");
        EXPECT_EQ(f.antennaType, "Unknown");
        EXPECT_EQ(f.marker, "MARKER");
    }
    const std::vector<CEpoch> expected = CodecEpochs(log, f.code);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(f.count, static_cast<int>(expected.size()));
    EXPECT_EQ(f.firstSecond, expected.front().GetSecondsOfWeekInt());
    EXPECT_EQ(f.lastSecond, expected.back().GetSecondsOfWeekInt());
    EXPECT_EQ(f.firstDay, expected.front().Record().gpsWeek * 7 + expected.front().GetSecondsOfWeekInt() / 86400);

    std::vector<CEpoch> epochs;
    CEpoch e;
    for (bool ok = reader.ReadFirstEpoch(f.code, &e); ok; ok = reader.ReadNextEpoch(&e)) epochs.push_back(e);
    ASSERT_EQ(epochs.size(), expected.size());
    for (size_t k = 0; k < epochs.size(); ++k)
        ASSERT_EQ(std::memcmp(&epochs[k].Record(), &expected[k].Record(), sizeof(tag_StaticEpoch)), 0) << k;
    EXPECT_FALSE(reader.ReadNextEpoch(&e));  // the walk is closed at its end
}

INSTANTIATE_TEST_SUITE_P(NovatelLogs, RawReceiverFile,
                         ::testing::Values(LogCase{"novatel/oemv_200911218.gps", false},
                                           LogCase{"novatel/oemv_200911218.gps", true},
                                           LogCase{"novatel/gavlab_test2_rcvr1.dat", false},
                                           LogCase{"novatel/gavlab_test2_rcvr1.dat", true}));

// GPS ephemerides of a raw log agree with what an independent converter
// made of the same log.
TEST(RawReceiverFileEphemerides, AgreeWithTheConvertersNavigationFile) {
    const fs::path logPath = vtest::TestDataFile("novatel/oemv_200911218.gps");
    const fs::path navPath = vtest::TestDataFile("novatel/reference/oemv_200911218_v211.nav");
    VTEST_REQUIRE_DATA(logPath);
    VTEST_REQUIRE_DATA(navPath);
    const fs::path path = Write(TestDir() / "log.gsd", ReadFile(logPath));
    CFileNorvix reader(path.string());
    std::vector<tag_ServerEphemeris> eph;
    std::vector<tag_TeshGloEphemeris> glo;
    const int count = reader.ReadEphemerides(&eph, &glo);
    ASSERT_GT(count, 0);
    ASSERT_FALSE(eph.empty());
    EXPECT_FALSE(glo.empty());
    // The converter's records: satellite, toe, sqrt(A), eccentricity, week.
    std::ifstream nav(navPath);
    std::string line;
    while (std::getline(nav, line) && line.find("END OF HEADER") == std::string::npos) {
    }
    std::vector<std::array<double, 5>> ref;
    std::vector<std::string> rec;
    while (std::getline(nav, line)) {
        rec.push_back(line);
        if (rec.size() < 8) continue;
        ref.push_back({obsio_test::Field(rec[0], 0, 2), obsio_test::Field(rec[3], 3, 19),
                       obsio_test::Field(rec[2], 60, 19), obsio_test::Field(rec[2], 22, 19),
                       obsio_test::Field(rec[5], 41, 19)});
        rec.clear();
    }
    ASSERT_FALSE(ref.empty());
    for (const tag_ServerEphemeris& e : eph) {
        bool found = false;
        for (const auto& r : ref)
            if (r[0] == e.satIndex && r[1] == e.toe) {
                found = true;
                EXPECT_NEAR(e.sqrtA, r[2], 1e-8);
                EXPECT_NEAR(e.eccentricity, r[3], 1e-13);  // the converter prints 12 digits
                EXPECT_EQ(e.week, r[4]);
            }
        EXPECT_TRUE(found) << int(e.satIndex) << " " << e.toe;
    }
}

// Ephemerides at the very start of a file without a text header are read
// too: the same log gives the same records with and without a header.
TEST(RawReceiverFileEphemerides, FirstBytesOfAFileWithoutHeaderCount) {
    const fs::path logPath = vtest::TestDataFile("novatel/oemv_200911218.gps");
    VTEST_REQUIRE_DATA(logPath);
    const std::vector<uint8_t> log = ReadFile(logPath);
    std::vector<uint8_t> ephFrame;
    for (auto& f : obsio_test::AllFrames(log))
        if (obsio_test::View(f).messageId == kMsgGpsSubframes) {
            ephFrame = f;
            break;
        }
    ASSERT_FALSE(ephFrame.empty());
    ASSERT_LT(ephFrame.size(), size_t(kRawTextHeaderLength));  // wholly inside the first 150 bytes
    std::vector<uint8_t> bare = ephFrame;
    std::vector<uint8_t> withHeader = TextHeader(kHeaderKeys);
    withHeader.insert(withHeader.end(), ephFrame.begin(), ephFrame.end());
    std::vector<tag_ServerEphemeris> a, b;
    std::vector<tag_TeshGloEphemeris> ga, gb;
    CFileNorvix bareReader(Write(TestDir() / "bare.VRX", bare).string());
    CFileNorvix headerReader(Write(TestDir() / "header.VRX", withHeader).string());
    EXPECT_EQ(bareReader.ReadEphemerides(&a, &ga), 1);
    EXPECT_EQ(headerReader.ReadEphemerides(&b, &gb), 1);
    ASSERT_EQ(a.size(), b.size());
}

TEST(RawTextHeader, VersionKeysAndBounds) {
    struct Case {
        std::string keys;
        bool present, hasVersion;
        int code;
        const char* marker;
    } cases[] = {
        {"VESTREL COLLECTED DATA FILE  ......  Ver 55.0 MarkerName:A1", true, true, 5500, "A1"},
        {"VESTREL COLLECTED DATA FILE  ......  Ver 5.5", true, true, 550, ""},
        {"VESTREL COLLECTED DATA FILE  ......  Ver 60.0", true, true, 6000, ""},
        {"VESTREL COLLECTED DATA FILE ver 52.10", true, true, 5210, ""},
        {"VESTREL COLLECTED DATA FILE MarkerName:B2", true, false, 5500, "B2"},
        {"NOT A HEADER Ver 55.0", false, false, 5500, ""},
        {"VESTREL COLLECTED DATA FILE  ......  Ver 55.0 MarkerName:\xB2\xE2\xD5\xBE", true, true, 5500, "测站"},
        // A key cut by the end of the 150 bytes is not found.
        {"VESTREL COLLECTED DATA FILE  ......  Ver 55.0" + std::string(150 - 46 - 6, '.') + "Marker", true, true,
         5500, ""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = TextHeader(c.keys);
        bytes.resize(400, 'x');
        const RawTextHeader h = ParseRawTextHeader(bytes);
        EXPECT_EQ(h.present, c.present) << c.keys;
        EXPECT_EQ(h.hasVersion, c.hasVersion) << c.keys;
        if (c.hasVersion) {
            EXPECT_EQ(h.headerCode, c.code) << c.keys;
        }
        EXPECT_EQ(h.markerName, c.marker) << c.keys;
    }
}

TEST(RawTextHeader, RefusedVersionsGiveInvalidHeader) {
    const char* refused[] = {"VESTREL COLLECTED DATA FILE  ......  Ver 5.5",
                             "VESTREL COLLECTED DATA FILE  ......  Ver 60.0",
                             "VESTREL COLLECTED DATA FILE MarkerName:B2"};
    for (const char* keys : refused) {
        const fs::path path = Write(TestDir() / "refused.APG", TextHeader(keys));
        CFileNorvix reader(path.string());
        EXPECT_EQ(Header(reader).status, kHeaderInvalid) << keys;
    }
    CFileNorvix missing((TestDir() / "missing.VRX").string());
    EXPECT_EQ(Header(missing).status, kHeaderCannotOpen);
    std::vector<tag_ServerEphemeris> eph;
    std::vector<tag_TeshGloEphemeris> glo;
    EXPECT_EQ(missing.ReadEphemerides(&eph, &glo), 0);
    CEpoch e;
    EXPECT_FALSE(missing.ReadFirstEpoch(5500, &e));
}

// Once a marked frame (version word 0x1234) has been seen, only marked
// range messages are delivered as epochs; frames marked 0x1235 and 0x1236
// are passed over.
TEST(RawReceiverFileMarks, MarkedModeDeliversOnlyMarkedEpochs) {
    const fs::path logPath = vtest::TestDataFile("novatel/oemv_200911218.gps");
    VTEST_REQUIRE_DATA(logPath);
    const std::vector<uint8_t> log = ReadFile(logPath);
    std::vector<std::vector<uint8_t>> ranges;
    for (auto& f : obsio_test::AllFrames(log))
        if (obsio_test::View(f).messageId == kMsgCompressedRange) ranges.push_back(f);
    ASSERT_GE(ranges.size(), 6u);
    auto mark = [](std::vector<uint8_t> frame, uint16_t version) {
        frame[26] = static_cast<uint8_t>(version & 0xFF);
        frame[27] = static_cast<uint8_t>(version >> 8);
        const size_t covered = frame.size() - 4;
        const uint32_t crc = Crc32(frame.data(), covered);
        for (int i = 0; i < 4; ++i) frame[covered + i] = static_cast<uint8_t>(crc >> (8 * i));
        return frame;
    };
    const uint16_t versions[] = {0, kVersionSkipA, kVersionMarked, 0, kVersionMarked, kVersionSkipB};
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < 6; ++i) {
        const auto f = mark(ranges[i], versions[i]);
        bytes.insert(bytes.end(), f.begin(), f.end());
    }
    const fs::path path = Write(TestDir() / "marked.VRX", bytes);
    CFileNorvix reader(path.string());
    const Facts facts = Header(reader);
    EXPECT_EQ(facts.count, 4);  // the unmarked epoch after the mark still counts
    EXPECT_TRUE(reader.IsMarkedMode());
    std::vector<double> seconds;
    CEpoch e;
    CFileNorvix walker(path.string());
    for (bool ok = walker.ReadFirstEpoch(5500, &e); ok; ok = walker.ReadNextEpoch(&e))
        seconds.push_back(e.GetSecondsOfWeek());
    const std::vector<double> expected = {obsio_test::View(ranges[0]).SecondsOfWeek(),
                                          obsio_test::View(ranges[2]).SecondsOfWeek(),
                                          obsio_test::View(ranges[4]).SecondsOfWeek()};
    EXPECT_EQ(seconds, expected);
}

// A single-difference file as the recorder writes it: ephemeris and rover
// epochs, read back as epochs, as 919 records and message by message.
TEST(SingleDifferenceFile, ReadsRoverEpochsRecordsAndMessages) {
    std::vector<uint8_t> bytes;
    tag_ServerEphemeris eph{};
    eph.valid = 1;
    eph.satIndex = 5;
    eph.week = 2138;
    eph.toe = 432000;
    eph.sqrtA = 5153.7;
    std::vector<uint8_t> ephFrame(232);
    ASSERT_TRUE(CRawMsgEncoder::Encode71(2138, 432000000, eph, ephFrame, 232));
    bytes.insert(bytes.end(), ephFrame.begin(), ephFrame.end());

    std::vector<std::unique_ptr<__M919MesTotal>> sent;
    for (int k = 0; k < 2; ++k) {
        auto msg = std::make_unique<__M919MesTotal>();
        std::memset(msg.get(), 0, sizeof *msg);
        msg->week = 2138;
        msg->seconds = 432000.0 + k;
        msg->count = 2;
        msg->maskA = 1;  // GPS slot 0
        const uint8_t sats[2] = {5, 12};
        for (int i = 0; i < 2; ++i) {
            msg->sat[i].satIndex = sats[i];
            msg->sat[i].signal[0] = {0x81, 45, 1, 7, {}, 2.1e7 + 1000.0 * i + k, {}, -1234567 * (i + 1), {}};
        }
        std::vector<uint8_t> frame(kEncode919ClearedBytes);
        int length = 0;
        ASSERT_TRUE(CRawMsgEncoder::Encode919(*msg, frame, length, kMsgRoverEpoch));
        bytes.insert(bytes.end(), frame.begin(), frame.begin() + length);
        sent.push_back(std::move(msg));
    }
    bytes.push_back(0xAA);  // a stray byte at the end is no frame
    const fs::path path = Write(TestDir() / "BASE-ROVER.bin", bytes);

    CFileNorvixSD reader(path.string());
    EXPECT_EQ(reader.GetFileType(), kReaderSingleDifference);
    std::vector<CEpoch> epochs;
    CEpoch e;
    for (bool ok = reader.ReadFirstEpoch(0, &e); ok; ok = reader.ReadNextEpoch(&e)) epochs.push_back(e);
    ASSERT_EQ(epochs.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(epochs[k].Record().gpsWeek, 2138);
        EXPECT_DOUBLE_EQ(epochs[k].GetSecondsOfWeek(), 432000.0 + k);
        EXPECT_EQ(epochs[k].Record().satCount, 2);
        EXPECT_DOUBLE_EQ(epochs[k].Record().codeM[0][1], 2.1e7 + 1000.0 + k);
    }

    auto record = std::make_unique<__M919MesTotal>();
    ASSERT_TRUE(reader.ReadFirstRecord(record.get()));
    EXPECT_EQ(record->version, 0);
    EXPECT_EQ(record->count, 2);
    EXPECT_DOUBLE_EQ(record->seconds, 432000.0);
    ASSERT_TRUE(reader.ReadNextRecord(record.get()));
    EXPECT_DOUBLE_EQ(record->seconds, 432001.0);
    EXPECT_FALSE(reader.ReadNextRecord(record.get()));

    CFileNorvixSD messages(path.string());
    EXPECT_EQ(messages.ReadNextMessage(), kMsgDecodedEphemeris);
    EXPECT_EQ(messages.GetLastEphemeris()->satIndex, 5);
    EXPECT_EQ(messages.GetLastEphemeris()->week, 2138);
    EXPECT_EQ(messages.ReadNextMessage(), kMsgRoverEpoch);
    EXPECT_EQ(messages.GetLast919()->sat[1].satIndex, 12);
    EXPECT_EQ(messages.ReadNextMessage(), kMsgRoverEpoch);
    EXPECT_DOUBLE_EQ(messages.GetLast919()->seconds, 432001.0);
    EXPECT_EQ(messages.ReadNextMessage(), -1);

    CFileNorvixSD missing((TestDir() / "none.BIN").string());
    EXPECT_EQ(missing.ReadNextMessage(), -1);
    EXPECT_FALSE(missing.ReadFirstEpoch(0, &e));
}

}  // namespace
