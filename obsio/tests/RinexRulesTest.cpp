// The RINEX reader's record rules on small files written by the tests:
// events, impossible dates, systems that are not read, the loss-of-lock
// option, the RINEX 3 code choice, companion files and header fields, and
// files cut inside an epoch or declaring no observation types.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "core/Coordinates.h"
#include "core/GnssTime.h"
#include "model/Epoch.h"
#include "obsio/FileRinex.h"
#include "obsio/FileRinexV2.h"
#include "obsio/FileRinexV3.h"
#include "platform/MessageTarget.h"
#include "platform/testing/TestData.h"
#include "platform/testing/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// A header line: the content padded to column 60, then the label.
std::string H(const std::string& content, const std::string& label) {
    std::string line = content;
    line.resize(60, ' ');
    return line + label + "\n";
}

fs::path WriteFile(const std::string& name, const std::string& text) {
    const fs::path dir = vtest::TestScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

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

std::vector<CEpoch> Walk(CFileGNSS& r, int code) {
    std::vector<CEpoch> out;
    CEpoch e;
    for (bool ok = r.ReadFirstEpoch(code, &e); ok; ok = r.ReadNextEpoch(&e)) out.push_back(e);
    return out;
}

// 2021-01-01 (a Friday) is GPS week 2138, day 5.
constexpr int kWeek = 2138;
constexpr double kDay5 = 5 * 86400.0;

const std::string kRinex2Header = H("     2.11           OBSERVATION DATA    M (MIXED)", "RINEX VERSION / TYPE") +
                                  H("TEST", "MARKER NAME") +
                                  H("1234                TRIMBLE NETR9       4.85", "REC # / TYPE / VERS") +
                                  H("5678", "ANT # / TYPE") +
                                  H("        1.5000        0.0000        0.0000", "ANTENNA: DELTA H/E/N") +
                                  H("     4    C1    L1    L2    P2", "# / TYPES OF OBSERV") + H("", "END OF HEADER");

// One observation field: the value right-aligned in 14 columns, then the
// loss-of-lock and strength characters.
std::string F(const char* value, char lli = ' ', char ssi = ' ') {
    std::string f(value);
    f.insert(0, 14 - f.size(), ' ');
    return f + lli + ssi;
}
std::string Obs(const std::string& fields) { return fields + "\n"; }

TEST(Rinex2Epochs, EventsImpossibleDatesAndUnreadSystemsDoNotEndTheWalk) {
    const std::string text =
        kRinex2Header +
        " 21  1  1  0  0  0.0000000  0  3G01S20R05\n" +
        Obs(F("20000000.000") + F("105000000.000", '1', '7') + F("80000000.000", ' ', '5') +
            std::string(F("20000001.000"), 0, 14)) +  // P2 trimmed after its value
        Obs(F("40000000.000")) + Obs(F("21000000.000")) +
        " 21  1  1  0  0 15.0000000  5  0\n" +                      // external event, no records
        "                            3  4\n" +                      // new site, time blank
        H("P1", "MARKER NAME") + H("        2.0000        0.0000        0.0000", "ANTENNA: DELTA H/E/N") +
        H("  2021     1     1     0     0   20.0000000", "TIME OF FIRST OBS") +
        H("  2021     1     1     0     0   25.0000000", "TIME OF LAST OBS") +
        " 21  1  1  0  0 30.0000000  0  1G01\n" + Obs(F("20000030.000") + F("105000030.000", '2')) +
        " 21  1 32  0  0  0.0000000  0  1G02\n" + Obs("  20000000.000") +  // day 32: skipped with its line
        " 21  1  1  0  1  0.0000000  0  1 03\n" + Obs("  20000060.000");    // blank system letter: GPS
    const fs::path path = WriteFile("events.21O", text);
    std::unique_ptr<CFileRinex> reader(CreateRinexReader(path.string()));
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(dynamic_cast<CFileRinexV2*>(reader.get()), nullptr);
    const Facts f = Header(*reader);
    EXPECT_EQ(f.status, kHeaderNoNavigation);  // no .21N beside it
    EXPECT_EQ(f.code, 211);
    EXPECT_EQ(f.count, 3);
    EXPECT_EQ(f.firstDay, kWeek * 7 + 5);
    EXPECT_EQ(f.firstSecond, static_cast<int>(kDay5));
    EXPECT_EQ(f.lastSecond, static_cast<int>(kDay5) + 60);
    EXPECT_EQ(f.marker, "TEST");
    EXPECT_EQ(f.receiver, "TRIMBLE NETR9");
    EXPECT_EQ(f.brand, 2);
    EXPECT_DOUBLE_EQ(f.antenna, 1.5);

    const std::vector<CEpoch> epochs = Walk(*reader, f.code);
    ASSERT_EQ(epochs.size(), 3u);
    const double seconds[] = {kDay5, kDay5 + 30, kDay5 + 60};
    for (size_t k = 0; k < epochs.size(); ++k) {
        EXPECT_EQ(epochs[k].Record().gpsWeek, kWeek);
        EXPECT_DOUBLE_EQ(epochs[k].Record().secondOfWeek, seconds[k]);
        EXPECT_EQ(epochs[k].Record().headerCode, 211);
    }
    const tag_StaticEpoch& e0 = epochs[0].Record();
    ASSERT_EQ(e0.satCount, 3);
    EXPECT_EQ(e0.satIndex[0], 1);
    EXPECT_EQ(e0.satIndex[1], 0);  // SBAS S20 is not GPS 20
    EXPECT_EQ(e0.codeM[0][1], 0.0);
    EXPECT_EQ(e0.satIndex[2], 5 + 37);
    EXPECT_DOUBLE_EQ(e0.codeM[0][0], 20000000.0);
    EXPECT_EQ(e0.phaseCycles[0][0], 0.0);  // loss of lock (LLI 1) dropped by the default option
    EXPECT_EQ(e0.cn0DbHz[0][0], 0);
    EXPECT_DOUBLE_EQ(e0.phaseCycles[1][0], 80000000.0);
    EXPECT_EQ(e0.cn0DbHz[1][0], 33);  // strength digit 5
    EXPECT_DOUBLE_EQ(e0.codeM[1][0], 20000001.0);  // the trimmed last value is kept
    EXPECT_DOUBLE_EQ(epochs[1].Record().phaseCycles[0][0], 105000030.0);  // LLI 2 is no loss of lock
    EXPECT_EQ(epochs[2].Record().satIndex[0], 3);

    reader->SetOption(0);  // keep every phase
    const std::vector<CEpoch> all = Walk(*reader, f.code);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_DOUBLE_EQ(all[0].Record().phaseCycles[0][0], 105000000.0);
    EXPECT_EQ(all[0].Record().cn0DbHz[0][0], 45);  // strength digit 7
}

TEST(Rinex2Epochs, PhaseUsableOnlyWithoutOddLossOfLock) {
    struct Case {
        bool option;
        char lli;
        bool usable;
    } cases[] = {{true, ' ', true}, {true, '0', true}, {true, '1', false}, {true, '2', true},
                 {true, '5', false}, {false, '1', true}, {true, 'x', true}};
    for (const Case& c : cases) EXPECT_EQ(IsPhaseUsable(c.option, c.lli, '7'), c.usable) << c.option << c.lli;
}

TEST(Rinex2Epochs, TwoDigitYearsAndBoundedEpochLines) {
    Rinex2EpochLine e;
    ASSERT_TRUE(ParseRinex2EpochLine(" 79  1  1  0  0  0.0000000  0  1G01", e));
    EXPECT_EQ(e.year, 79);
    ASSERT_TRUE(ParseRinex2EpochLine(" 80  1  1  0  0  0.0000000  0  1G01", e));
    EXPECT_FALSE(ParseRinex2EpochLine(" 21 13  1  0  0  0.0000000  0  1G01", e));   // month 13
    EXPECT_FALSE(ParseRinex2EpochLine(" 21  1  1  0 60  0.0000000  0  1G01", e));   // minute 60
    EXPECT_FALSE(ParseRinex2EpochLine(" 21  1  1  0  0 -1.0000000  0  1G01", e));   // negative second
    EXPECT_FALSE(ParseRinex2EpochLine(" 21  1  1  0  0  0 .000000  0  1G01", e));   // broken second
    EXPECT_FALSE(ParseRinex2EpochLine(" 21  1  1", e));
}

// RINEX 2 bands go to the slots of their carriers: GPS L2 to slot 1; a
// Galileo satellite has no band 2, and a BDS band 2 is B1I (the RINEX 3.01
// naming that RINEX 2.12 follows), never the B3I of slot 1: it fills slot
// 0 when band 1 leaves it empty.
TEST(Rinex2Epochs, BandsGoToTheSlotsOfTheirCarriers) {
    const std::string values = F("20000000.000") + F("105000000.000") + F("82000000.000") + F("20000002.000");
    const std::string band2Only = std::string(32, ' ') + F("81000000.000") + F("20000003.000");
    const std::string text = kRinex2Header + " 21  1  1  0  0  0.0000000  0  4G01E11C10C11\n" + Obs(values) +
                             Obs(values) + Obs(values) + Obs(band2Only);
    const fs::path path = WriteFile("bands.21O", text);
    std::unique_ptr<CFileRinex> reader(CreateRinexReader(path.string()));
    ASSERT_NE(reader, nullptr);
    const std::vector<CEpoch> epochs = Walk(*reader, 211);
    ASSERT_EQ(epochs.size(), 1u);
    const tag_StaticEpoch& e = epochs[0].Record();
    ASSERT_EQ(e.satCount, 4);
    const struct {
        int index;
        double code0, phase0, code1, phase1;
    } sats[] = {{1, 20000000.0, 105000000.0, 20000002.0, 82000000.0},
                {81, 20000000.0, 105000000.0, 0.0, 0.0},
                {150, 20000000.0, 105000000.0, 0.0, 0.0},
                {151, 20000003.0, 81000000.0, 0.0, 0.0}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(sats[i].index);
        EXPECT_EQ(e.satIndex[i], sats[i].index);
        EXPECT_DOUBLE_EQ(e.codeM[0][i], sats[i].code0);
        EXPECT_DOUBLE_EQ(e.phaseCycles[0][i], sats[i].phase0);
        EXPECT_DOUBLE_EQ(e.codeM[1][i], sats[i].code1);
        EXPECT_DOUBLE_EQ(e.phaseCycles[1][i], sats[i].phase1);
        EXPECT_DOUBLE_EQ(e.codeM[2][i], 0.0);
    }
}

// An epoch line announcing 61 satellites is read past by the walk.
TEST(Rinex2Epochs, MoreThanSixtySatellitesIsNotAnEpoch) {
    const std::string text = kRinex2Header + " 21  1  1  0  0  0.0000000  0 61G01\n" +
                             " 21  1  1  0  0 30.0000000  0  1G01\n" + Obs("  20000030.000");
    const fs::path path = WriteFile("many.21O", text);
    std::unique_ptr<CFileRinex> reader(CreateRinexReader(path.string()));
    ASSERT_NE(reader, nullptr);
    const std::vector<CEpoch> epochs = Walk(*reader, 211);
    ASSERT_EQ(epochs.size(), 1u);
    EXPECT_DOUBLE_EQ(epochs[0].Record().secondOfWeek, kDay5 + 30);
}

std::string Rinex3File(const char* version) {
    return H(std::string("     ") + version + "           OBSERVATION DATA    M", "RINEX VERSION / TYPE") +
           H("G    4 C1C L1C C1W L1W", "SYS / # / OBS TYPES") + H("C    3 C1I C2I C7Q", "SYS / # / OBS TYPES") +
           H("J    2 C1C L1C", "SYS / # / OBS TYPES") + H("", "END OF HEADER") +
           "> 2021 01 01 00 00  0.0000000  0  3\n"
           "G01  20000000.000   105000000.000    20000000.500   105000001.000\n"
           "C10  30000000.000    31000000.000    32000000.000\n"
           "J01  25000000.000   125000000.000\n"
           "> 2021 01 01 00 00 10.0000000  3  1\n" +
           H("", "COMMENT") +
           "> 2021 01 32 00 00 20.0000000  0  1\n"
           "G02  20000000.000   105000000.000\n"
           "> 2021 01 01 00 00 30.0000000  0  1\n"
           "G03  20000030.000   105000030.000\n";
}

TEST(Rinex3Epochs, CodeChoiceEventsAndImpossibleDates) {
    struct Case {
        const char* version;
        double bdsSlot0, bdsSlot2;
    } cases[] = {{"3.02", 30000000.0, 32000000.0}, {"3.04", 31000000.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const fs::path path = WriteFile(std::string("mixed") + c.version + ".21O", Rinex3File(c.version));
        std::unique_ptr<CFileRinex> reader(CreateRinexReader(path.string()));
        ASSERT_NE(reader, nullptr);
        ASSERT_NE(dynamic_cast<CFileRinexV3*>(reader.get()), nullptr);
        const Facts f = Header(*reader);
        EXPECT_EQ(f.count, 2);
        const std::vector<CEpoch> epochs = Walk(*reader, f.code);
        ASSERT_EQ(epochs.size(), 2u);  // the event is read past, the impossible date skipped
        EXPECT_DOUBLE_EQ(epochs[1].Record().secondOfWeek, kDay5 + 30);
        const tag_StaticEpoch& e = epochs[0].Record();
        ASSERT_EQ(e.satCount, 3);
        EXPECT_EQ(e.satIndex[0], 1);
        EXPECT_DOUBLE_EQ(e.codeM[0][0], 20000000.0);       // C1C listed before C1W
        EXPECT_DOUBLE_EQ(e.phaseCycles[0][0], 105000000.0);  // L1C with its code
        EXPECT_EQ(e.satIndex[1], 150);
        EXPECT_DOUBLE_EQ(e.codeM[0][1], c.bdsSlot0);
        EXPECT_DOUBLE_EQ(e.codeM[2][1], c.bdsSlot2);
        EXPECT_EQ(e.satIndex[2], 0);  // QZSS keeps its place empty
    }
}

// A carrier whose loss-of-lock indicator has its lowest bit set (1, 5, 7)
// is marked as one whose lock was lost since the previous epoch; other
// bits (a half-cycle ambiguity, 2) and blanks mark nothing. The mark goes
// with the value the slot keeps (L1C before L1W).
TEST(Rinex3Epochs, ALossOfLockIndicatorMarksItsCarrier) {
    const std::string header = H("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE") +
                               H("G    5 C1C L1C L1W C2W L2W", "SYS / # / OBS TYPES") + H("", "END OF HEADER");
    const std::string text = header + "> 2021 01 01 00 00 00.0000000  0  3\n" +
                             "G01" + F("20000000.000") + F("105000000.000", '1') + F("105000000.500") +
                             F("20000002.000") + F("82000000.000", '2') + "\n" + "G02" + F("21000000.000") +
                             F("110000000.000", ' ') + F("110000000.500", '1') + F("21000002.000") +
                             F("86000000.000", '5') + "\n" + "G03" + F("22000000.000") + F("115000000.000", '7') +
                             "\n";
    const fs::path path = WriteFile("lock.21O", text);
    std::unique_ptr<CFileRinex> reader(CreateRinexReader(path.string()));
    ASSERT_NE(reader, nullptr);
    const Facts f = Header(*reader);
    const std::vector<CEpoch> epochs = Walk(*reader, f.code);
    ASSERT_EQ(epochs.size(), 1u);
    const tag_StaticEpoch& e = epochs[0].Record();
    ASSERT_EQ(e.satCount, 3);
    const bool lost[3][2] = {{true, false}, {false, true}, {true, false}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ((e.signalFlag[k][i] & kSignalLockLost) != 0, lost[i][k]) << "G0" << i + 1 << " slot " << k;
}

TEST(Rinex2Epochs, ALossOfLockIndicatorMarksTheCarrierItKeeps) {
    const std::string text = kRinex2Header + " 21  1  1  0  0  0.0000000  0  2G01G02\n" +
                             Obs(F("20000000.000") + F("105000000.000", '1') + F("80000000.000", '2') +
                                 F("20000001.000")) +
                             Obs(F("21000000.000") + F("110000000.000") + F("84000000.000", '3') + F("21000001.000"));
    const fs::path path = WriteFile("lock.21O", text);
    std::unique_ptr<CFileRinex> reader(CreateRinexReader(path.string()));
    ASSERT_NE(reader, nullptr);
    reader->SetOption(0);  // keep every phase
    const Facts f = Header(*reader);
    const std::vector<CEpoch> epochs = Walk(*reader, f.code);
    ASSERT_EQ(epochs.size(), 1u);
    const tag_StaticEpoch& e = epochs[0].Record();
    EXPECT_NE(e.signalFlag[0][0] & kSignalLockLost, 0);
    EXPECT_EQ(e.signalFlag[1][0] & kSignalLockLost, 0);
    EXPECT_EQ(e.signalFlag[0][1] & kSignalLockLost, 0);
    EXPECT_NE(e.signalFlag[1][1] & kSignalLockLost, 0);
}

TEST(Rinex3Epochs, ObservationCodesToSlots) {
    struct Case {
        int version;
        char system;
        const char* code;
        int signal;
    } cases[] = {{304, 'G', "C1C", 1}, {304, 'G', "L1C", 2}, {304, 'G', "D1C", 3}, {304, 'G', "S1C", 4},
                 {304, 'G', "C2W", 9}, {304, 'G', "L5Q", 14}, {304, 'G', "C6X", 0}, {304, 'R', "L2P", 10},
                 {304, 'R', "C3Q", 0}, {304, 'E', "C7Q", 9}, {304, 'E', "C5Q", 13}, {304, 'E', "C6C", 0},
                 {302, 'C', "C1I", 1}, {302, 'C', "L6I", 10}, {302, 'C', "C7Q", 13}, {303, 'C', "C1I", 0},
                 {303, 'C', "C2X", 1}, {303, 'C', "C6I", 9}, {303, 'C', "C6Q", 0}, {304, 'C', "L7I", 14},
                 {304, 'C', "C7Q", 0}, {304, 'J', "C1C", 0}, {304, 'G', "X1C", 0},
                 // 3.01 names B1I band 2, as the converter writes it; B2a
                 // (slot 4) is no slot the RINEX epochs fill.
                 {301, 'C', "C2I", 1}, {301, 'C', "L2I", 2}, {304, 'C', "C5P", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ObsCodeToSlot(c.version, c.system, c.code), c.signal) << c.version << c.system << c.code;
}

// Companion navigation files are found in either case, in the order N G C
// E R P L; a lower-case observation name is an observation name too.
TEST(RinexFiles, CompanionNavigationFilesInEitherCase) {
    const std::string text = kRinex2Header + " 21  1  1  0  0  0.0000000  0  1G01\n" + Obs("  20000000.000");
    const fs::path obs = WriteFile("site.21o", text);
    WriteFile("site.21G", "glonass");
    WriteFile("site.21n", "gps");
    std::unique_ptr<CFileRinex> reader(CreateRinexReader(obs.string()));
    ASSERT_NE(reader, nullptr);
    std::string file;
    ASSERT_TRUE(reader->GetFirstDataFile(&file));
    EXPECT_EQ(fs::path(file).filename(), "site.21n");
    ASSERT_TRUE(reader->GetNextDataFile(&file));
    EXPECT_EQ(fs::path(file).filename(), "site.21G");
    EXPECT_FALSE(reader->GetNextDataFile(&file));
    EXPECT_EQ(Header(*reader).status, kHeaderNeedsPosition);  // navigation found, no header position

    const fs::path alone = WriteFile("alone.OBS", text);
    std::unique_ptr<CFileRinex> obsReader(CreateRinexReader(alone.string()));
    ASSERT_NE(obsReader, nullptr);
    EXPECT_FALSE(obsReader->GetFirstDataFile(&file));
    EXPECT_EQ(Header(*obsReader).status, kHeaderNeedsPosition);  // ".OBS" never asks for navigation files
}

TEST(RinexFiles, HeaderFieldsBrandsAndMarkerNames) {
    struct Case {
        const char* receiverLine;
        const char* markerLine;
        int brand;
        const char* receiver;
        const char* marker;
    } cases[] = {
        {"1234                ASHTECH Z-XII3      1.0", "SITE", 1, "ASHTECH Z-XII3", "SITE"},
        {"1234                Meridian", "X", 9, "Meridian", "UNKNOWN"},
        {"1234                LEICA GR25", "  AB C", 4, "LEICA GR25", "  AB C"},
        {"1234", "", 1, "Unknown", "UNKNOWN"},
        {"1234                Trimble R10", "\xB2\xE2\xD5\xBE", 2, "Trimble R10", "测站"},  // GBK from Windows
    };
    for (const Case& c : cases) {
        const std::string text = H("     2.11           OBSERVATION DATA    G", "RINEX VERSION / TYPE") +
                                 H(c.markerLine, "MARKER NAME") + H(c.receiverLine, "REC # / TYPE / VERS") +
                                 H("1", "ANT # / TYPE") +
                                 H("  3875865.2800   332228.3200  5028432.6800", "APPROX POSITION XYZ") +
                                 H("     1    C1", "# / TYPES OF OBSERV") + H("", "END OF HEADER");
        const fs::path path = WriteFile("brand.OBS", text);
        std::unique_ptr<CFileRinex> reader(CreateRinexReader(path.string()));
        ASSERT_NE(reader, nullptr);
        const Facts f = Header(*reader);
        EXPECT_EQ(f.status, kHeaderPositionKnown);
        EXPECT_EQ(f.brand, c.brand) << c.receiverLine;
        EXPECT_EQ(f.receiver, c.receiver);
        EXPECT_EQ(f.marker, c.marker);
        EXPECT_EQ(f.antennaType, "Unknown");
        EXPECT_NEAR(f.position.B * 180 / 3.14159265358979323846, 52.4601837513, 1e-9);  // WGS-84, computed independently
    }
}

TEST(RinexFiles, VersionChoosesTheReader) {
    struct Case {
        const char* version;
        int kind;  // 2, 3, or 0 for none
    } cases[] = {{"     2.11           OBSERVATION DATA    G", 2},
                 {"     3.00           OBSERVATION DATA    G", 3},
                 {"     3.04           OBSERVATION DATA    G", 3},
                 {"     2.99           OBSERVATION DATA    G", 2}};
    for (const Case& c : cases) {
        const fs::path p = WriteFile("v.OBS", H(c.version, "RINEX VERSION / TYPE"));
        std::unique_ptr<CFileRinex> r(CreateRinexReader(p.string()));
        ASSERT_NE(r, nullptr) << c.version;
        EXPECT_EQ(dynamic_cast<CFileRinexV3*>(r.get()) != nullptr, c.kind == 3) << c.version;
    }
    const fs::path noLabel = WriteFile("x.OBS", "     2.11           OBSERVATION DATA    G\n");
    EXPECT_EQ(CreateRinexReader(noLabel.string()), nullptr);
    EXPECT_EQ(CreateRinexReader((noLabel.parent_path() / "missing.OBS").string()), nullptr);
}

// Malformed files read to a clean result: a status code, the epochs that
// can be read, and an error line to the main window for each unreadable
// line of the scan.
TEST(RinexFiles, MalformedFilesGiveClearResults) {
    struct Case {
        const char* file;
        bool reader;
        int status, epochs, walked;
        bool errors;
    } cases[] = {
        {"badtime.10o", true, kHeaderNoNavigation, 1, 1, true},
        {"blank.10o", true, kHeaderNoNavigation, 0, 0, true},
        {"default_time_system3.10o", true, kHeaderNoNavigation, 1, 1, false},
        {"junk_time_obs3.10o", true, kHeaderNoNavigation, 2, 2, true},
        {"minimal2.10o", true, kHeaderNoNavigation, 1, 1, false},
        {"minimal3.10o", true, kHeaderNoNavigation, 1, 1, false},
        {"wrong_obs2_count.10o", true, kHeaderNoNavigation, 1, 1, false},
        {"test_input_rinex2_nav_BadHeader.99n", true, kHeaderInvalid, 0, 0, false},
        {"test_input_rinex3_obs_InvalidLineLength.15o", false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = vtest::TestDataFile(fs::path("rinex/robustness") / c.file);
        VTEST_REQUIRE_DATA(path);
        std::unique_ptr<CFileRinex> reader(CreateRinexReader(path.string()));
        ASSERT_EQ(reader != nullptr, c.reader);
        if (!reader) continue;
        std::vector<std::string> lines;
        platform::DirectMessageTarget window([&](const platform::Message& m) {
            const ReaderOutputLine* out = ReaderOutputOf(m);
            if (!out) {
                ADD_FAILURE() << "not a reader line: " << m.code;
                return intptr_t(0);
            }
            EXPECT_EQ(out->kind, 2);
            lines.push_back(out->text);
            return intptr_t(0);
        });
        reader->SetMessageTarget(&window);
        const Facts f = Header(*reader);
        EXPECT_EQ(f.status, c.status);
        if (f.status != kHeaderInvalid) {
            EXPECT_EQ(f.count, c.epochs);
        }
        EXPECT_EQ(static_cast<int>(Walk(*reader, f.code).size()), c.walked);
        EXPECT_EQ(!lines.empty(), c.errors);
        for (const std::string& l : lines) EXPECT_EQ(l.rfind("错误的RINEX文件", 0), 0u);
    }
}

}  // namespace

namespace {

// The simulator's base file announces 20 satellites in the epochs where
// G14 is switched off (300-499 s into the run) but lists 19: each short
// record ends at the next epoch line, so none of the 601 epochs is lost.
TEST(Rinex3Epochs, RecordsShorterThanTheirCountEndAtTheNextEpoch) {
    const fs::path path = vtest::TestDataFile("kinematic/spirent_sim_noatmo_2023/Base-static_MO_Spirent.obs");
    VTEST_REQUIRE_DATA(path);
    std::unique_ptr<CFileRinex> reader(CreateRinexReader(path.string()));
    ASSERT_NE(reader, nullptr);
    std::vector<std::string> errors;
    platform::DirectMessageTarget window([&](const platform::Message& m) {
        if (const ReaderOutputLine* out = ReaderOutputOf(m)) errors.push_back(out->text);
        return intptr_t(0);
    });
    reader->SetMessageTarget(&window);
    const Facts f = Header(*reader);
    EXPECT_EQ(f.count, 601);  // 10 minutes at 1 s
    EXPECT_TRUE(errors.empty()) << errors.front();
    const std::vector<CEpoch> epochs = Walk(*reader, f.code);
    ASSERT_EQ(epochs.size(), 601u);
    for (size_t k = 0; k < epochs.size(); ++k) {
        const tag_StaticEpoch& e = epochs[k].Record();
        EXPECT_DOUBLE_EQ(e.secondOfWeek - epochs[0].Record().secondOfWeek, static_cast<double>(k));
        bool hasG14 = false;
        for (int i = 0; i < e.satCount; ++i) hasG14 |= e.satIndex[i] == 14;
        EXPECT_EQ(hasG14, k < 300 || k >= 500) << k;
        for (int i = 0; i < e.satCount; ++i) EXPECT_NE(e.satIndex[i], 0) << k;
    }
}

}  // namespace

namespace {

TEST(RinexFiles, OnlyReaderLinesAreTakenFromMessages) {
    ReaderOutputLine line{2, "x"};
    EXPECT_EQ(ReaderOutputOf({kMsgReaderOutput, kReaderOutputSource, reinterpret_cast<intptr_t>(&line)}), &line);
    EXPECT_EQ(ReaderOutputOf({kMsgReaderOutput, 86, reinterpret_cast<intptr_t>(&line)}), nullptr);
    EXPECT_EQ(ReaderOutputOf({kMsgReaderOutput + 1, kReaderOutputSource, reinterpret_cast<intptr_t>(&line)}), nullptr);
    EXPECT_EQ(ReaderOutputOf({kMsgReaderOutput, kReaderOutputSource, 0}), nullptr);
}

// Plain decimals take a shorter road than other numbers; the value must be
// the same double to the last bit.
TEST(RinexFields, PlainDecimalsReadAsFromCharsReadsThem) {
    std::mt19937_64 rng(38);
    std::uniform_int_distribution<int> digitCount(1, 17);
    std::uniform_int_distribution<int> digit(0, 9);
    for (int i = 0; i < 100000; ++i) {
        const int count = digitCount(rng);
        std::string text = i % 2 ? "-" : (i % 5 ? "" : "+");
        const int point = std::uniform_int_distribution<int>(0, count)(rng);
        for (int k = 0; k < count; ++k) {
            if (k == point && k > 0) text += '.';
            text += char('0' + digit(rng));
        }
        double expected = 0.0;
        const char* first = text.c_str() + (text[0] == '+');
        std::from_chars(first, text.c_str() + text.size(), expected);
        const std::optional<double> v = ParseDouble("  " + text + " ");
        ASSERT_TRUE(v.has_value()) << text;
        ASSERT_EQ(std::memcmp(&*v, &expected, sizeof expected), 0) << text;
    }
}

TEST(RinexFields, NumbersAreReadWithoutLocaleAndBounded) {
    struct Case {
        const char* field;
        bool ok;
        double value;
    } cases[] = {{"  1.5D+02", true, 150.0}, {" -.12345678901D-08 ", true, -0.12345678901e-8}, {" 12 ", true, 12.0},
                 {"+3", true, 3.0},         {"1.2.3", false, 0},                           {"", false, 0},
                 {"   ", false, 0},         {"nan", false, 0},                             {"inf", false, 0},
                 {"1e400", false, 0},       {"1,5", false, 0}};
    for (const Case& c : cases) {
        const std::optional<double> v = ParseDouble(c.field);
        ASSERT_EQ(v.has_value(), c.ok) << c.field;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(*v, c.value) << c.field;
        }
    }
    EXPECT_EQ(ParseInt(" 7"), 7);
    EXPECT_FALSE(ParseInt("7x"));
    EXPECT_EQ(SaturatingInt(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(SaturatingInt(-1e300), std::numeric_limits<int>::min());
    EXPECT_EQ(SaturatingInt(-2.7), -2);
    EXPECT_EQ(RoundedInt(210.5), 211);
    EXPECT_EQ(RoundedInt(-0.5), -1);
    EXPECT_EQ(SaturatingFloat(1e300), std::numeric_limits<float>::max());
    EXPECT_EQ(Columns("abc", 5, 3), "");
    EXPECT_EQ(Columns("abcdef", 2, 10), "cdef");
}

}  // namespace

namespace {

// Scan dates carry a two-digit year in RINEX 2 (2000 gives a date of only
// three digits) and a four-digit year in RINEX 3.
TEST(RinexFields, ScanDatesToGpsTime) {
    struct Case {
        int date;
        double secondOfDay;
        bool ok;
        int week;
        double sow;
    } cases[] = {{101, 0, true, 1042, 518400},     {991231, 3600, true, 1042, 435600},
                 {20000101, 0, true, 1042, 518400}, {800106, 0, true, 0, 0},
                 {790101, 0, true, 5165, 0},        {210132, 0, false, 0, 0},
                 {0, 0, false, 0, 0},              {20210101, -1, false, 0, 0}};
    for (const Case& c : cases) {
        int week = 0;
        double sow = 0;
        ASSERT_EQ(ScanDateToGpsTime(c.date, c.secondOfDay, week, sow), c.ok) << c.date;
        if (!c.ok) continue;
        EXPECT_EQ(week, c.week) << c.date;
        EXPECT_DOUBLE_EQ(sow, c.sow) << c.date;
    }
}

}  // namespace

// RINEX observation files damaged in ways a user meets: a file cut short
// inside its last epoch record (a copy or download that stopped), and
// headers that declare no observation types at all.
namespace {

struct Read {
    int status = 0, count = 0;
    std::string note;
    std::vector<double> walked;  // second of week of each epoch the walk gives
};

Read ReadWhole(const fs::path& path) {
    std::unique_ptr<CFileRinex> reader(CreateRinexReader(path.string()));
    Read r;
    if (!reader) return r;
    int code = 0, firstDay = 0, firstSecond = -1, lastSecond = -1, brand = 0;
    double antenna = 0.0, geoid = 0.0;
    BLH position;
    std::string receiver, antennaType, marker;
    r.status = reader->ReadHeaderInfo(&code, &firstDay, &firstSecond, &lastSecond, &r.count, &antenna, &geoid,
                                      &position, &brand, &receiver, &antennaType, &marker, nullptr);
    r.note = reader->GetReadNote();
    CEpoch e;
    for (bool ok = reader->ReadFirstEpoch(code, &e); ok; ok = reader->ReadNextEpoch(&e))
        r.walked.push_back(e.Record().secondOfWeek);
    return r;
}

const std::string kEpoch2Last = " 21  1  1  0  1  0.0000000  0  2G01G02";
const std::string kRinex2 =
    H("     2.11           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE") + H("CUT", "MARKER NAME") +
    H("     4    C1    L1    L2    P2", "# / TYPES OF OBSERV") + H("", "END OF HEADER") +
    " 21  1  1  0  0  0.0000000  0  2G01G02\n"
    "  20000000.000   105000000.000    80000000.000    20000001.000\n"
    "  21000000.000   110000000.000    85000000.000    21000001.000\n"
    " 21  1  1  0  0 30.0000000  0  2G01G02\n"
    "  20000030.000   105000030.000    80000030.000    20000031.000\n"
    "  21000030.000   110000030.000    85000030.000    21000031.000\n" +
    kEpoch2Last + "\n"
    "  20000060.000   105000060.000    80000060.000    20000061.000\n"
    "  21000060.000   110000060.000    85000060.000    21000061.000\n";

const std::string kEpoch3Last = "> 2021 01 01 00 01  0.0000000  0  2";
const std::string kRinex3 =
    H("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE") + H("CUT", "MARKER NAME") +
    H("G    2 C1C L1C", "SYS / # / OBS TYPES") + H("", "END OF HEADER") +
    "> 2021 01 01 00 00  0.0000000  0  2\n"
    "G01  20000000.000   105000000.000\n"
    "G02  21000000.000   110000000.000\n"
    "> 2021 01 01 00 00 30.0000000  0  2\n"
    "G01  20000030.000   105000030.000\n"
    "G02  21000030.000   110000030.000\n" +
    kEpoch3Last + "\n"
    "G01  20000060.000   105000060.000\n"
    "G02  21000060.000   110000060.000\n";

// A file cut anywhere inside its last record loses that record, in the
// scan and the walk alike, and the reader says which record it was; cut at
// a record's end it is a shorter file and nothing is said.
TEST(RinexDamagedFiles, AFileCutInsideItsLastEpochDropsThatEpochAndSaysSo) {
    struct Case {
        const char* what;
        const std::string* text;
        const std::string* lastEpochLine;
        std::string lastLine;    // a line of the last record, by its start
        int keepOfLine;          // characters of that line kept (-1: with its line end)
        int epochs;
        bool noted;
    };
    const Case cases[] = {
        {"v2 whole", &kRinex2, &kEpoch2Last, "  21000060", -1, 3, false},
        {"v2 second satellite missing", &kRinex2, &kEpoch2Last, "  21000060", 0, 2, true},
        {"v2 inside the last line", &kRinex2, &kEpoch2Last, "  21000060", 40, 2, true},
        {"v2 last line without its end", &kRinex2, &kEpoch2Last, "  21000060", 62, 2, true},
        {"v2 inside the epoch line", &kRinex2, &kEpoch2Last, kEpoch2Last, 20, 2, true},
        {"v2 after the epoch line", &kRinex2, &kEpoch2Last, kEpoch2Last, -1, 2, true},
        {"v2 at a record's end", &kRinex2, &kEpoch2Last, kEpoch2Last, 0, 2, false},
        {"v3 whole", &kRinex3, &kEpoch3Last, "G02  21000060", -1, 3, false},
        {"v3 second satellite missing", &kRinex3, &kEpoch3Last, "G02  21000060", 0, 2, true},
        {"v3 inside the last line", &kRinex3, &kEpoch3Last, "G02  21000060", 20, 2, true},
        {"v3 inside the epoch line", &kRinex3, &kEpoch3Last, kEpoch3Last, 9, 2, true},
        {"v3 at a record's end", &kRinex3, &kEpoch3Last, kEpoch3Last, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t at = c.text->find(c.lastLine);
        ASSERT_NE(at, std::string::npos);
        const size_t end = c.keepOfLine < 0 ? c.text->find('\n', at) + 1 : at + static_cast<size_t>(c.keepOfLine);
        const fs::path path = WriteFile("cut.21O", c.text->substr(0, end));
        const Read r = ReadWhole(path);
        EXPECT_EQ(r.status, kHeaderNoNavigation);
        EXPECT_EQ(r.count, c.epochs);
        ASSERT_EQ(static_cast<int>(r.walked.size()), c.epochs);
        EXPECT_DOUBLE_EQ(r.walked.back(), kDay5 + 30 * (c.epochs - 1));
        if (c.noted) {
            const std::string shown = c.keepOfLine >= 0 && c.lastLine == *c.lastEpochLine
                                          ? c.lastEpochLine->substr(0, static_cast<size_t>(c.keepOfLine))
                                          : *c.lastEpochLine;
            EXPECT_EQ(r.note, kCutEpochText + shown.substr(shown.find_first_not_of(' ')));
        } else {
            EXPECT_EQ(r.note, "");
        }
    }
}

// A header that declares no observation type (or fewer than none) is
// refused when it is read, and the refusal names the line.
TEST(RinexDamagedFiles, HeadersDeclaringNoObservationTypesAreRefusedWithTheLine) {
    struct Case {
        const char* what;
        std::string from, to;  // the types line of the file, and what it becomes
        int status;
    };
    const std::string types2 = H("     4    C1    L1    L2    P2", "# / TYPES OF OBSERV");
    const std::string types3 = H("G    2 C1C L1C", "SYS / # / OBS TYPES");
    const Case cases[] = {
        {"v2 four", types2, types2, kHeaderNoNavigation},
        {"v2 none", types2, H("     0", "# / TYPES OF OBSERV"), kHeaderInvalid},
        {"v2 negative", types2, H("    -4    C1    L1    L2    P2", "# / TYPES OF OBSERV"), kHeaderInvalid},
        {"v2 blank count", types2, H("          C1    L1    L2    P2", "# / TYPES OF OBSERV"), kHeaderInvalid},
        {"v3 none", types3, H("G    0", "SYS / # / OBS TYPES"), kHeaderInvalid},
        {"v3 negative", types3, H("G   -2 C1C L1C", "SYS / # / OBS TYPES"), kHeaderInvalid},
        {"v3 a second system without types", types3,
         types3 + H("R    0", "SYS / # / OBS TYPES"), kHeaderInvalid},
        // A system the reader never reads cannot spoil the file's epochs.
        {"v3 unread system", types3, types3 + H("J    0", "SYS / # / OBS TYPES"), kHeaderNoNavigation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.from == types2 ? kRinex2 : kRinex3;
        text.replace(text.find(c.from), c.from.size(), c.to);
        const Read r = ReadWhole(WriteFile("types.21O", text));
        EXPECT_EQ(r.status, c.status);
        if (c.status == kHeaderInvalid) {
            // The refused line is the last of the replacement, without its line end.
            const size_t start = c.to.rfind('\n', c.to.size() - 2);
            const std::string refused = c.to.substr(start == std::string::npos ? 0 : start + 1);
            EXPECT_EQ(r.note, kBadTypeCountText + refused.substr(0, refused.size() - 1)) << r.note;
            EXPECT_TRUE(r.walked.empty());
        } else {
            EXPECT_EQ(r.note, "");
            EXPECT_EQ(r.count, 3);
        }
    }
}

}  // namespace
