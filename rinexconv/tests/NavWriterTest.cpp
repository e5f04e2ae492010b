// RINEX navigation writers: golden header and record lines per version,
// issue-of-data fields, the records that are skipped, and the Galileo and
// BDS specifics.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NavTestSupport.h"
#include "nav/NavFileWriter.h"

using namespace obsmill;
using namespace obsmill_test;

namespace {

// A GPS ephemeris of 2020-03-15 10:30:00 (GPS week 2097, toc 37800 s).
tag_NavEphemeris GpsRecord() {
    tag_NavEphemeris r{};
    r.valid = 1;
    r.satellite = 5;
    r.week = 2097;
    r.toc = r.toe = 37800.0;
    r.af0 = 1.5e-5;
    r.af1 = -2e-12;
    r.iode = 45;
    r.iodc = 45;
    r.accuracyM = 2;
    r.sqrtA = 5153.7;
    r.transmissionS = 30000;
    return r;
}

tag_NavEphemeris WithIono(tag_NavEphemeris r) {
    r.ionoPresent = 1;
    const double a[4] = {1.1176e-08, 7.4506e-09, -5.9605e-08, -5.9605e-08};
    const double b[4] = {90112.0, 0.0, -196610.0, -65536.0};
    for (int i = 0; i < 4; ++i) {
        r.alpha[i] = a[i];
        r.beta[i] = b[i];
    }
    r.utcA0 = -9.3132257462e-10;
    r.utcA1 = -9.769962617e-15;
    r.utcTot = 405504;
    r.utcWeek = 2097;
    return r;
}

std::vector<std::string> WriteGps(const TempDir& dir, int version, std::vector<tag_NavEphemeris> records) {
    const std::string path = dir.File("gps.nav");
    NavTimeContext context;
    bool first = true;
    for (tag_NavEphemeris& r : records) {
        WriteGpsNavRecord(18, version, first, path, r, context);
        first = false;
    }
    return ReadLines(path);
}

TEST(NavHeader, VersionAndTypeLinePerVersionAndSystem) {
    const char* versions[4] = {"     2.10           ", "     2.11           ", "     3.01           ",
                               "     3.02           "};
    struct Case { char system; const char* rinex2; const char* rinex3; };
    const Case cases[] = {
        {'G', "N: GPS NAV DATA                         ", "N: GNSS NAV DATA    G: GPS              "},
        {'R', "G: GLONASS NAV DATA                     ", "N: GNSS NAV DATA    R: GLONASS          "},
        {'E', "E: GALILEO NAV DATA                     ", "N: GNSS NAV DATA    E: GALILEO          "},
        {'C', "C: BeiDou/BDS NAV DATA                  ", "N: GNSS NAV DATA    C: BeiDou/BDS       "}};
    for (int v = 0; v < 4; ++v) {
        for (const Case& c : cases) {
            TempDir dir;
            const std::string path = dir.File("x.nav");
            NavTimeContext context;
            context.currentWeek = 2097;
            tag_NavEphemeris r = GpsRecord();
            tag_GloNavEphemeris glo{};
            tag_GalNavEphemeris gal{};
            switch (c.system) {
            case 'G': WriteGpsNavRecord(18, v, true, path, r, context); break;
            case 'C': WriteBdsNavRecord(18, v, true, path, r, context); break;
            case 'R': WriteGloNavRecord(18, v, true, path, glo); break;
            default: WriteGalNavRecord(18, v, true, path, gal, context); break;
            }
            const std::vector<std::string> lines = ReadLines(path);
            ASSERT_GE(lines.size(), 4u);
            EXPECT_EQ(lines[0], std::string(versions[v]) + (v < 2 ? c.rinex2 : c.rinex3) + "RINEX VERSION / TYPE")
                << v << c.system;
            EXPECT_EQ(lines[2], "    18                                                      LEAP SECONDS        ");
            const std::string end(60, ' ');
            EXPECT_EQ(lines[3], c.system == 'G' ? end + "END OF HEADER" : end + "END OF HEADER       ")
                << v << c.system;
        }
    }
}

TEST(NavHeader, CreationTimeIsUtcWhateverTheZone) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "Asia/Tokyo", 1);   // nine hours ahead of UTC
    tzset();
    TempDir dir;
    const std::time_t before = std::time(nullptr);
    const std::vector<std::string> lines = WriteGps(dir, 3, {GpsRecord()});
    if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
    ASSERT_GE(lines.size(), 2u);
    std::smatch m;
    const std::string& pgm = lines[1];
    ASSERT_TRUE(std::regex_match(pgm, m, std::regex(R"(TXB {17}Norvix Technology   (\d{8} \d{6}) UTC PGM / RUN BY / DATE )")))
        << pgm;
    std::tm utc{};
    gmtime_r(&before, &utc);
    char expected[16];
    std::strftime(expected, sizeof expected, "%Y%m%d %H", &utc);
    EXPECT_EQ(m[1].str().substr(0, 11), expected);   // same UTC hour (a minute boundary may pass)
}

TEST(NavHeader, IonosphereAndUtcLinesPerVersion) {
    TempDir dir;
    const std::vector<std::string> v3 = WriteGps(dir, 3, {WithIono(GpsRecord())});
    ASSERT_GE(v3.size(), 7u);
    EXPECT_EQ(v3[3], "GPSA   1.1176D-08  7.4506D-09 -5.9605D-08 -5.9605D-08       IONOSPHERIC CORR");
    EXPECT_EQ(v3[4], "GPSB   9.0112D+04  0.0000D+00 -1.9661D+05 -6.5536D+04       IONOSPHERIC CORR");
    // A4,1X,4D12.4 / A4,1X,D17.10,D16.9,I7,I5 (RINEX 3.02 Table A5).
    EXPECT_EQ(v3[5], "GPUT -9.3132257462D-10-9.769962617D-15 405504 2097          TIME SYSTEM CORR");
    // RINEX 2 has labels of its own: 2X,4D12.4 and 3X,2D19.12,2I9 (RINEX 2.11 Table A3).
    const std::vector<std::string> v2 = WriteGps(dir, 1, {WithIono(GpsRecord())});
    ASSERT_GE(v2.size(), 7u);
    EXPECT_EQ(v2[3], "    1.1176D-08  7.4506D-09 -5.9605D-08 -5.9605D-08          ION ALPHA           ");
    EXPECT_EQ(v2[4], "    9.0112D+04  0.0000D+00 -1.9661D+05 -6.5536D+04          ION BETA            ");
    EXPECT_EQ(v2[5], "   -9.313225746200D-10-9.769962617000D-15   405504     2097 DELTA-UTC: A0,A1,T,W");
}

TEST(NavHeader, FirstRecordDecidesTheIonosphereLines) {
    TempDir dir;
    const std::vector<std::string> lines = WriteGps(dir, 3, {GpsRecord(), WithIono(GpsRecord())});
    for (const std::string& l : lines) EXPECT_EQ(l.find("IONOSPHERIC"), std::string::npos) << l;
}

TEST(NavRecordLines, GpsGoldenLinesRinex3AndRinex2) {
    TempDir dir;
    const std::vector<std::string> v3 = WriteGps(dir, 3, {GpsRecord()});
    ASSERT_EQ(v3.size(), 4u + 8u);
    EXPECT_EQ(v3[4], "G05 2020 03 15 10 30 00 1.500000000000D-05-2.000000000000D-12 0.000000000000D+00");
    EXPECT_EQ(v3[5], "     4.500000000000D+01 0.000000000000D+00 0.000000000000D+00 0.000000000000D+00");
    EXPECT_EQ(v3[9], "     0.000000000000D+00 0.000000000000D+00 2.097000000000D+03 0.000000000000D+00");
    EXPECT_EQ(v3[11], "     3.000000000000D+04 0.000000000000D+00 0.000000000000D+00 0.000000000000D+00");
    const std::vector<std::string> v2 = WriteGps(dir, 1, {GpsRecord()});
    ASSERT_EQ(v2.size(), 4u + 8u);
    EXPECT_EQ(v2[4], "05 20  3 15 10 30  0.0  1.50000000000D-05 -2.00000000000D-12  0.00000000000D+00");
    EXPECT_EQ(v2[6], "     0.00000000000D+00  0.00000000000D+00  0.00000000000D+00  5.15370000000D+03");
}

TEST(NavRecordLines, IodeAndIodcAreWrittenAsBroadcast) {
    struct Case { int iode, iodc; };
    for (const Case c : {Case{45, 301}, Case{45, 44}, Case{255, 1023}}) {
        TempDir dir;
        tag_NavEphemeris r = GpsRecord();
        r.iode = c.iode;
        r.iodc = int16_t(c.iodc);
        const NavFile nav = [&] {
            WriteGps(dir, 3, {r});
            return ReadRinexNav(dir.File("gps.nav"));
        }();
        ASSERT_EQ(nav.records.size(), 1u);
        EXPECT_EQ(nav.records[0].values[3], c.iode);    // BROADCAST ORBIT 1: IODE
        EXPECT_EQ(nav.records[0].values[26], c.iodc);   // BROADCAST ORBIT 6: IODC
    }
}

TEST(NavRecordLines, UnhealthyGpsRecordLeavesOnlyTheHeader) {
    TempDir dir;
    tag_NavEphemeris sick = GpsRecord();
    sick.health = 1;
    sick.valid = 0;
    const std::vector<std::string> lines = WriteGps(dir, 3, {sick});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[3].find("END OF HEADER"), std::string::npos);
    // A later healthy record is appended to that file.
    EXPECT_EQ(WriteGps(dir, 3, {sick, GpsRecord()}).size(), 12u);
}

TEST(NavRecordLines, BdsEpochIsBdtOnTheCalendarAndWeekStaysBdt) {
    TempDir dir;
    tag_NavEphemeris r = GpsRecord();
    r.satellite = 6;
    r.week = 750;   // BDT week 750 = GPS week 2106 = 2020-05-17
    r.toc = r.toe = 0.0;
    r.iode = 7;
    r.iodc = 3;
    r.tgd = 2e-9;
    r.tgd2 = -3e-9;
    NavTimeContext context;
    const std::string path = dir.File("bds.nav");
    WriteBdsNavRecord(18, 3, true, path, r, context);
    const NavFile nav = ReadRinexNav(path);
    ASSERT_EQ(nav.records.size(), 1u);
    const NavRecord& rec = nav.records[0];
    EXPECT_EQ(rec.EpochKey(), "C06 2020-05-17 00:00:00.0");
    EXPECT_EQ(rec.values[3], 7.0);     // AODE
    EXPECT_EQ(rec.values[21], 750.0);  // BDT week
    EXPECT_EQ(rec.values[25], 2e-9);   // TGD1
    EXPECT_EQ(rec.values[26], -3e-9);  // TGD2
    EXPECT_EQ(rec.values[28], 3.0);    // AODC as decoded
}

TEST(NavRecordLines, GalileoSourcesHealthAndClockSet) {
    tag_GalNavEphemeris g{};
    g.satellite = 36;
    g.inavReceived = 1;
    g.fnavReceived = 1;
    g.e1bValidity = 1;
    g.e1bHealth = 2;
    g.e5bHealth = 1;
    g.e5aValidity = 1;
    g.e5aHealth = 3;
    g.sisaIndex = 60;
    g.toe = 36000;   // the epoch is the clock's toc, not toe
    g.inavToc = 37800;
    g.inavAf0 = 1e-4;
    g.fnavToc = 37200;
    g.fnavAf0 = 2e-4;
    g.iodNav = 77;
    NavTimeContext context;
    context.currentWeek = 2097;
    TempDir dir;
    const std::string path = dir.File("gal.nav");
    WriteGalNavRecord(18, 3, true, path, g, context);
    const NavFile nav = ReadRinexNav(path);
    ASSERT_EQ(nav.records.size(), 1u);
    const NavRecord& rec = nav.records[0];
    EXPECT_EQ(rec.EpochKey(), "E36 2020-03-15 10:30:00.0");
    EXPECT_EQ(rec.values[0], 1e-4);          // I/NAV clock
    EXPECT_EQ(rec.values[3], 77.0);
    EXPECT_EQ(rec.values[20], 775.0);        // data sources: I/NAV and F/NAV
    EXPECT_EQ(rec.values[21], 2097.0);
    EXPECT_NEAR(rec.values[23], 0.70, 1e-12);   // SISA 60
    // E1-B valid (bit 0), E1-B health 2 (bits 1-2), E5b health 1 (bits 7-8),
    // E5a valid (bit 3), E5a health 3 (bits 4-5).
    EXPECT_EQ(rec.values[24], double(1 | (2 << 1) | (1 << 7) | (1 << 3) | (3 << 4)));
    EXPECT_EQ(rec.values[27], 999900000.0);
}

TEST(NavRecordLines, GlonassFrameTimeOfTheDayOrOfTheWeek) {
    tag_GloNavEphemeris g{};
    g.slot = 14;
    g.week = 1562;
    g.referenceS = 515700.0;   // Friday 23:15:00 UTC
    g.tkS = 83190;             // 23:06:30
    g.tauN = 1.30841508508e-05;
    g.frequencyChannel = -7;
    g.pos[0] = -14556.4423828;
    TempDir dir;
    for (int version : {1, 3}) {
        const std::string path = dir.File("glo" + std::to_string(version));
        WriteGloNavRecord(15, version, true, path, g);
        const NavFile nav = ReadRinexNav(path);
        ASSERT_EQ(nav.records.size(), 1u);
        const NavRecord& rec = nav.records[0];
        EXPECT_EQ(rec.EpochKey(), "R14 2009-12-18 23:15:00.0");
        // I2.2 year in RINEX 2, I2.2 month to second in RINEX 3.
        EXPECT_EQ(ReadLines(path)[4].substr(0, version == 3 ? 23 : 22), version == 3 ? "R14 2009 12 18 23 15 00" : "14 09 12 18 23 15  0.0");
        EXPECT_EQ(rec.values[0], -1.30841508508e-05);
        EXPECT_EQ(rec.values[2], version == 3 ? 515190.0 : 83190.0);
        EXPECT_EQ(rec.values[10], -7.0);
    }
}

TEST(NavRecordLines, FileThatCannotBeOpenedLosesOnlyThatRecord) {
    TempDir dir;
    const std::string blocked = dir.File("missing-folder/gps.nav");
    tag_NavEphemeris r = GpsRecord();
    NavTimeContext context;
    WriteGpsNavRecord(18, 3, true, blocked, r, context);
    EXPECT_FALSE(std::filesystem::exists(blocked));
    std::filesystem::create_directory(dir.File("missing-folder"));
    WriteGpsNavRecord(18, 3, false, blocked, r, context);   // the next record tries again
    EXPECT_EQ(ReadLines(blocked).size(), 8u);                 // no header: the first record was lost
}

TEST(NavText, ExponentLettersAndGalileoAccuracy) {
    struct Conv { const char* in; const char* out; };
    for (const Conv c : {Conv{"1.5e-05", "1.5D-05"}, Conv{"2E+10 3e4 E-", "2D+10 3e4 D-"}, Conv{"e", "e"},
                         Conv{"GALILEO E+", "GALILEO D+"}, Conv{"", ""}}) {
        std::string s = c.in;
        ConvertExponentToD(s);
        EXPECT_EQ(s, c.out);
    }
    struct Sisa { int index; double m; };
    for (const Sisa c : {Sisa{0, 0.0}, Sisa{30, 0.30}, Sisa{49, 0.49}, Sisa{50, 0.5}, Sisa{60, 0.70}, Sisa{75, 1.0},
                         Sisa{99, 1.96}, Sisa{100, 2.0}, Sisa{125, 6.0}, Sisa{126, -1.0}, Sisa{255, -1.0}})
        EXPECT_NEAR(GalSisaToMeters(c.index), c.m, 1e-12) << c.index;
    std::string text = "unchanged";
    GetRinexVersionText(text, 4);
    EXPECT_EQ(text, "unchanged");
}

}  // namespace
