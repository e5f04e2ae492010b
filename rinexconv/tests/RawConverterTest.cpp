// The raw conversion driver: interval detection, the approximate position
// from the receiver's position messages, output names, and the frames that
// are dropped before anything is written.
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ObsmillTestSupport.h"
#include "api/ConvertSettings.h"
#include "api/GlobalParam.h"
#include "api/RawConverter.h"
#include "obs/EpochControl.h"
#include "platform/testing/TestData.h"

using namespace obsmill;
using namespace obsmill_test;

namespace {

TEST(DetectInterval, MostFrequentSpacingEarliestWinsTies) {
    struct { std::vector<double> spacings; double expected; } cases[] = {
        {{1.0, 1.0, 1.00005, 5.0}, 1.0}, {{5.0, 1.0}, 5.0}, {{}, 0.0}, {{0.2, 0.2, 0.4, 0.4, 0.4}, 0.4}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(DetectInterval(c.spacings), c.expected);
}

TEST(OutputNaming, NamesAndStationCodeFromTheInputPath) {
    struct { const char* input; const char* outFolder; const char* name20O; const char* station; } cases[] = {
        {"/data/site001.vrx", nullptr, "/data/site001.20O", "site"},
        {"/data/ab.vrx", nullptr, "/data/ab.20O", "__ab"},
        {"/data/.vrx", nullptr, "/data/.20O", "____"},
        {"/data/run.2.gps", nullptr, "/data/run.2.20O", "run."},
        {"/data/noext", nullptr, "/data/noext.20O", "noex"},
        {"local.gps", nullptr, "local.20O", "loca"},
        {"/data/site001.vrx", "/out/", "/out/site001.20O", "site"},
        // Whole characters of a UTF-8 name, never the bytes of part of one.
        {"/data/北京测站01.gps", nullptr, "/data/北京测站01.20O", "北京测站"},
        {"/data/北京.gps", nullptr, "/data/北京.20O", "__北京"},
        {"/data/站a1é2.gps", nullptr, "/data/站a1é2.20O", "站a1é"},
        // A byte that begins no valid sequence is one character of its own.
        {"/data/\xE5\x8C.gps", nullptr, "/data/\xE5\x8C.20O", "__\xE5\x8C"}};
    for (const auto& c : cases) {
        ConvertSettings s;
        s.inputPath = c.input;
        if (c.outFolder) {
            s.outputFolder = c.outFolder;
            s.outputFolderSet = true;
        }
        const OutputNaming n = MakeOutputNaming(s);
        EXPECT_EQ(n.Name(2020, 'O'), c.name20O) << c.input;
        EXPECT_EQ(n.stationCode, c.station) << c.input;
    }
}

std::vector<uint8_t> PositionFrame(uint16_t id, uint32_t status, uint32_t type, double lat, double lon, double h,
                                   float undulation, uint32_t ms) {
    FrameHeader s;
    s.id = id;
    s.ms = ms;
    std::vector<uint8_t> body(72, 0);
    if (id == 42) {
        PutU32(body, 0, status);
        PutU32(body, 4, type);
        PutF64(body, 8, lat);
        PutF64(body, 16, lon);
        PutF64(body, 24, h);
        PutF32(body, 32, undulation);
    } else {
        PutF64(body, 0, lat);
        PutF64(body, 8, lon);
        PutF64(body, 16, h);
    }
    return BuildFrame(s, body);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> RangeFrame(uint32_t ms, int satellites = 4, uint8_t timeStatus = 180, uint16_t week = 1562) {
    FrameHeader s;
    s.ms = ms;
    s.timeStatus = timeStatus;
    s.week = week;
    std::vector<RecordSpec> records;
    for (int i = 1; i <= satellites; ++i) records.push_back({0, i});
    return BuildFrame(s, RangeBody(records));
}

class RawConversion : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGlobalParam();
        SetHeaderPending(false);
        m_settings.inputPath = m_dir.File("site.gps");
    }
    bool Run(const std::vector<uint8_t>& bytes) {
        WriteBytes(m_settings.inputPath, bytes);
        return ConvertRawFile(m_settings, nullptr);
    }
    std::string Output() const { return m_dir.File("site.09O"); }
    std::vector<std::string> HeaderLine(const std::string& label) const {
        std::vector<std::string> out;
        for (const auto& l : ReadLines(Output()))
            if (l.find(label) != std::string::npos) out.push_back(l);
        return out;
    }

    TempDir m_dir;
    ConvertSettings m_settings;
};

TEST_F(RawConversion, PositionMeanRestartsAndIgnoresMessagesWithoutSolution) {
    std::vector<uint8_t> bytes;
    Append(bytes, PositionFrame(42, 0, 16, 10.0, 20.0, 100.0, 0.0f, 1000));     // before the restart: dropped
    Append(bytes, PositionFrame(42, 0, 1, 0.0, 0.0, 0.0, 0.0f, 2000));          // restart
    Append(bytes, PositionFrame(42, 0, 16, 0.0, 90.0, 90.0, 10.0f, 3000));      // h = 90 + undulation 10
    // What receivers send before their first fix: zeros and a height near -a.
    Append(bytes, PositionFrame(42, 1, 0, 0.0, 0.0, -6378053.7, 16.7f, 4000));
    Append(bytes, PositionFrame(172, 0, 0, 0.0, 90.0, 100.0, 0.0f, 5000));
    Append(bytes, RangeFrame(6000));
    ASSERT_TRUE(Run(bytes));
    EXPECT_NEAR(m_settings.computedXyzM[0], 0.0, 1e-6);
    EXPECT_NEAR(m_settings.computedXyzM[1], 6378137.0 + 100.0, 1e-6);
    EXPECT_NEAR(m_settings.computedXyzM[2], 0.0, 1e-6);
    EXPECT_EQ(HeaderLine("APPROX POSITION XYZ").at(0).substr(0, 42), "        0.0000  6378237.0000        0.0000");
}

TEST_F(RawConversion, GivenPositionWinsOverTheComputedOne) {
    GlobalParam().approxXyzM[2] = 0.02;
    std::vector<uint8_t> bytes;
    Append(bytes, PositionFrame(172, 0, 0, 0.0, 90.0, 100.0, 0.0f, 1000));
    Append(bytes, RangeFrame(2000));
    ASSERT_TRUE(Run(bytes));
    EXPECT_EQ(HeaderLine("APPROX POSITION XYZ").at(0).substr(0, 42), "        0.0000        0.0000        0.0200");
}

TEST_F(RawConversion, IntervalInTheHeaderIsDetectedOrTheSampleRate) {
    std::vector<uint8_t> bytes;
    for (uint32_t ms = 120000; ms <= 130000; ms += 2000) Append(bytes, RangeFrame(ms));
    ASSERT_TRUE(Run(bytes));
    EXPECT_DOUBLE_EQ(m_settings.detectedIntervalS, 2.0);
    EXPECT_EQ(HeaderLine("INTERVAL").at(0).substr(0, 10), "     2.000");
    GlobalParam().sampleRateS = 30;
    ASSERT_TRUE(Run(bytes));
    EXPECT_EQ(HeaderLine("INTERVAL").at(0).substr(0, 10), "    30.000");
}

TEST_F(RawConversion, UndatedFramesAndUnsteeredTimeAreDropped) {
    std::vector<uint8_t> bytes;
    Append(bytes, RangeFrame(1000, 4, 180, 0));     // week 0 before any dated frame
    Append(bytes, RangeFrame(2000, 4, 20));         // time status "unknown"
    Append(bytes, RangeFrame(3000, 4, 160));
    Append(bytes, RangeFrame(4000, 4, 170));
    Append(bytes, RangeFrame(5000, 4, 180));
    ASSERT_TRUE(Run(bytes));
    int epochs = 0;
    for (const auto& l : ReadLines(Output())) epochs += !l.empty() && l[0] == '>';
    EXPECT_EQ(epochs, 3);
}

TEST_F(RawConversion, SecondMarkInputEventsAreWrittenToo) {
    std::vector<uint8_t> bytes;
    Append(bytes, RangeFrame(1000));
    for (uint16_t id : {231, 616}) {
        std::vector<uint8_t> body(40, 0);
        PutU32(body, 0, 1562);
        PutF64(body, 4, 1.5);
        FrameHeader s;
        s.id = id;
        s.ms = 1500;
        Append(bytes, BuildFrame(s, body));
    }
    ASSERT_TRUE(Run(bytes));
    int events = 0;
    for (const auto& l : ReadLines(Output())) events += l.size() > 34 && l[0] == '>' && l.substr(29, 3) == "  5";
    EXPECT_EQ(events, 2);
}

TEST_F(RawConversion, MissingInputFailsAndWritesNothing) {
    m_settings.inputPath = m_dir.File("absent.gps");
    EXPECT_FALSE(ConvertRawFile(m_settings, nullptr));
    EXPECT_FALSE(m_settings.busy);
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path()));
}

// A position message with a valid checksum whose height cannot be written
// in the header (1e30 m) does not reach it: the single point position of
// the file's observations stands in, and every header line keeps its 80
// columns.
TEST(RawConversionRealData, PositionTheHeaderCannotHoldLeavesTheSinglePointPosition) {
    const auto input = vtest::TestDataFile("novatel/oemv_200911218.gps");
    VTEST_REQUIRE_DATA(input);
    ResetGlobalParam();
    TempDir dir;
    std::vector<uint8_t> bytes = ReadBytes(input.string());
    ASSERT_FALSE(bytes.empty());
    // Placed before the file's own (cut) last message, which stays as it is.
    const std::vector<uint8_t> absurd = PositionFrame(42, 0, 16, 36.0, 138.0, 1e30, 0.0f, 515220000);
    bytes.insert(bytes.begin(), absurd.begin(), absurd.end());
    ConvertSettings s;
    s.inputPath = dir.File("absurd.gps");
    WriteBytes(s.inputPath, bytes);
    ASSERT_TRUE(ConvertRawFile(s, nullptr));
    const double ref[3] = {-3869295.9780, 3436570.1134, 3717374.1253};
    const double d = std::hypot(s.computedXyzM[0] - ref[0], s.computedXyzM[1] - ref[1], s.computedXyzM[2] - ref[2]);
    EXPECT_LT(d, 30.0);
    bool sawPosition = false;
    for (const std::string& l : ReadLines(dir.File("absurd.09O"))) {
        EXPECT_LE(l.size(), 80u) << l;
        if (l.find("APPROX POSITION XYZ") != std::string::npos) {
            sawPosition = true;
            EXPECT_NEAR(std::stod(l.substr(0, 14)), s.computedXyzM[0], 1e-3) << l;
        }
        if (l.find("END OF HEADER") != std::string::npos) break;
    }
    EXPECT_TRUE(sawPosition);
    ResetGlobalParam();
}

TEST(RawConversionRealData, ReceiverPositionAgreesWithIndependentConverter) {
    const auto input = vtest::TestDataFile("novatel/oemv_200911218.gps");
    VTEST_REQUIRE_DATA(input);
    ResetGlobalParam();
    TempDir dir;
    ConvertSettings s;
    s.inputPath = input.string();
    s.outputFolder = dir.Path().string() + "/";
    s.outputFolderSet = true;
    ASSERT_TRUE(ConvertRawFile(s, nullptr));
    // APPROX POSITION XYZ of the reference RINEX (convbin's own estimate).
    const double ref[3] = {-3869295.9780, 3436570.1134, 3717374.1253};
    const double d = std::hypot(s.computedXyzM[0] - ref[0], s.computedXyzM[1] - ref[1], s.computedXyzM[2] - ref[2]);
    EXPECT_LT(d, 10.0);
    EXPECT_DOUBLE_EQ(s.detectedIntervalS, 1.0);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "oemv_200911218.09O"));
}

}  // namespace
