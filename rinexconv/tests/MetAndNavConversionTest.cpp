// Meteorological files from messages 106/108 and the files a raw
// conversion writes for navigation and sensor messages.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NavTestSupport.h"
#include "Obsmill.h"
#include "api/GlobalParam.h"
#include "met/MetFileWriter.h"
#include "nav/NavRecords.h"

using namespace obsmill;
using namespace obsmill_test;

namespace {

// A sensor reading: humidity and pressure where the message keeps them.
std::vector<uint8_t> MetBody(uint16_t id, uint32_t date, uint32_t hhmmss, float tempC, uint16_t hr, float mbar) {
    std::vector<uint8_t> body(id == 106 ? 24 : 46, 0);
    PutU32(body, 2, date);
    PutU32(body, 6, hhmmss);
    PutU32(body, 10, 7);
    PutF32(body, 14, tempC);
    PutU16(body, id == 106 ? 18 : 34, hr);
    PutF32(body, id == 106 ? 20 : 42, mbar);
    return body;
}

bool WriteMet(uint16_t id, int version, bool first, const std::string& path, uint32_t date) {
    const RawFrame f = Frame(id, 2097, 1000, MetBody(id, date, 103000, 21.5f, 55, 1013.2f));
    return id == 106 ? WriteMet106(f, version, first, path, -3869295.1, 3436569.7, 3717373.5, 0.0)
                     : WriteMet108(f, version, first, path, -3869295.1, 3436569.7, 3717373.5, 0.0);
}

TEST(MetFile, HeaderAndRecordsPerVersion) {
    struct Case { uint16_t id; int version; uint32_t date; const char* record; };
    const Case cases[] = {
        {106, 1, 20200315, " 20  3 15 10 30  0 1013.2   21.5   55.0"},
        {108, 1, 20200315, " 20  3 15 10 30  0 1013.2   21.5   55.0"},
        {106, 0, 20050315, " 05  3 15 10 30  0 1013.2   21.5   55.0"},   // I2.2: the year keeps its zero
        {106, 3, 20200315, " 2020  3 15 10 30  0 1013.2   21.5   55.0"},
        {108, 2, 20050315, " 2005  3 15 10 30  0 1013.2   21.5   55.0"},
    };
    const char* versions[4] = {"2.10", "2.11", "3.01", "3.02"};
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.File("x.20M");
        ASSERT_TRUE(WriteMet(c.id, c.version, true, path, c.date));
        ASSERT_TRUE(WriteMet(c.id, c.version, false, path, c.date));
        const std::vector<std::string> lines = ReadLines(path);
        ASSERT_EQ(lines.size(), 8u) << c.id;   // one header, two records
        EXPECT_EQ(lines[0], std::string("     ") + versions[c.version] +
                                "           METEOROLOGICAL DATA                     RINEX VERSION / TYPE");
        EXPECT_EQ(lines[1].substr(0, 40), "TXB                 Norvix Technology   ");
        EXPECT_EQ(lines[2], PadTo80(std::string("7") + std::string(59, ' ') + "MARKER NAME"));
        EXPECT_EQ(lines[3], "     3    PR    TD    HR                                    # / TYPES OF OBSERV");
        EXPECT_EQ(lines[4], " -3869295.1000  3436569.7000  3717373.5000        0.0000 PR SENSOR POS XYZ/H");
        EXPECT_EQ(lines[5].substr(60, 13), "END OF HEADER");
        EXPECT_EQ(lines[6], c.record) << c.id << " v" << c.version;
        EXPECT_EQ(lines[7], c.record);
    }
}

TEST(MetFile, BadFramesAndOtherIds) {
    TempDir dir;
    const std::string path = dir.File("x.20M");
    RawFrame f = Frame(106, 2097, 1000, MetBody(106, 20200315, 103000, 1, 2, 3));
    f.bytes[1] = 0x45;
    EXPECT_FALSE(WriteMet106(f, 3, true, path, 0, 0, 0, 0));
    const RawFrame shortBody = Frame(108, 2097, 1000, std::vector<uint8_t>(30, 0));
    EXPECT_FALSE(WriteMet108(shortBody, 3, true, path, 0, 0, 0, 0));
    const RawFrame other = Frame(108, 2097, 1000, MetBody(108, 20200315, 103000, 1, 2, 3));
    EXPECT_TRUE(WriteMet106(other, 3, true, path, 0, 0, 0, 0));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(WriteMet106(Frame(106, 2097, 1000, MetBody(106, 20200315, 103000, 1, 2, 3)), 3, true,
                             dir.File("no/such/folder/x.20M"), 0, 0, 0, 0));
}

class RawNavConversion : public ::testing::Test {
protected:
    void SetUp() override { ResetIonoStores(); }
    void TearDown() override { ResetIonoStores(); }

    // Converts the frames as one raw file named site.raw; returns the folder.
    std::string Convert(const std::vector<std::vector<uint8_t>>& frames, int version = 3) {
        std::vector<uint8_t> bytes;
        for (const auto& f : frames) Append(bytes, f);
        const std::string input = dir.File("site.raw");
        WriteBytes(input, bytes);
        CObsmill mill;
        mill.SetRawVrxFilePath(input);
        mill.SetRinexVersion(version);
        EXPECT_TRUE(mill.BeginConvert(nullptr, 1));
        return dir.File("site.20");
    }
    static std::vector<uint8_t> F(uint16_t id, double sow, const std::vector<uint8_t>& body) {
        return Frame(id, 2100, sow, body).bytes;
    }
    TempDir dir;
};

TEST_F(RawNavConversion, EachKindGetsItsFileAndARefusedFirstRecordKeepsTheFlag) {
    const std::string base = Convert({
        F(41, 1000, Msg41(40, 52, 7200, 7200)),   // PRN 40: refused, the file is not begun
        F(8, 1100, Msg8(52)),
        F(41, 1200, Msg41(3, 52, 7200, 7200)),
        F(41, 1300, Msg41(3, 52, 7200, 7200)),    // logged again: written again
        F(1122, 1400, Msg1122(36, 7200)),
        F(106, 1500, MetBody(106, 20200405, 3000, 20.0f, 50, 1000.0f)),
        F(106, 1600, MetBody(106, 20200405, 3100, 20.0f, 50, 1000.0f)),
    });
    const NavFile gps = ReadRinexNav(base + "N");
    ASSERT_TRUE(gps.error.empty()) << gps.error;
    EXPECT_EQ(gps.records.size(), 2u);
    EXPECT_NE(HeaderLine(gps, "IONOSPHERIC CORR"), "");
    EXPECT_EQ(HeaderLine(gps, "LEAP SECONDS").substr(0, 6), "    18");
    int versionLines = 0;
    for (const std::string& l : ReadLines(base + "N")) versionLines += l.find("RINEX VERSION") != std::string::npos;
    EXPECT_EQ(versionLines, 1);
    EXPECT_EQ(ReadRinexNav(base + "L").records.size(), 1u);
    EXPECT_EQ(ReadLines(base + "M").size(), 8u);
    EXPECT_FALSE(std::filesystem::exists(base + "G"));
    EXPECT_FALSE(std::filesystem::exists(base + "C"));
}

TEST_F(RawNavConversion, SwitchedOffSystemWritesNoNavigationFile) {
    GlobalParam().outputGps = false;
    GlobalParam().outputQzss = false;
    GlobalParam().outputGalileo = false;
    const std::string base = Convert({F(41, 1200, Msg41(3, 52, 7200, 7200)), F(1122, 1400, Msg1122(36, 7200))});
    EXPECT_FALSE(std::filesystem::exists(base + "N"));
    EXPECT_FALSE(std::filesystem::exists(base + "L"));
}

TEST_F(RawNavConversion, LeapSecondsOfTheDataDate) {
    // A file of December 2009: GPS-UTC was 15 s (IERS Bulletin C).
    std::vector<uint8_t> frame = Frame(41, 1562, 515220, Msg41(11, 1562 % 1024, 518400, 518400)).bytes;
    std::vector<uint8_t> bytes;
    Append(bytes, frame);
    const std::string input = dir.File("old.raw");
    WriteBytes(input, bytes);
    CObsmill mill;
    mill.SetRawVrxFilePath(input);
    EXPECT_TRUE(mill.BeginConvert(nullptr, 1));
    const NavFile gps = ReadRinexNav(dir.File("old.09N"));
    EXPECT_EQ(HeaderLine(gps, "LEAP SECONDS").substr(0, 6), "    15");
}

}  // namespace
