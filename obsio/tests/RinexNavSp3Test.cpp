// Broadcast ephemerides of RINEX navigation files and precise orbits of SP3
// files, against independent readers of the same files.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "obsio/FileRinex.h"
#include "obsio/Orbit.h"
#include "platform/testing/TestData.h"
#include "support/NavReader.h"
#include "support/Sp3Reader.h"
#include "support/TextFile.h"
#include "platform/testing/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

struct NavCase {
    const char* file;
    bool gpsOnly;  // every valid, healthy, distinct record is kept
};

class RinexNavFile : public ::testing::TestWithParam<NavCase> {};

TEST_P(RinexNavFile, RecordsAgreeWithAnIndependentReader) {
    const fs::path path = vtest::TestDataFile(GetParam().file);
    VTEST_REQUIRE_DATA(path);
    std::unique_ptr<CFileRinex> reader(CreateRinexReader(path.string()));
    ASSERT_NE(reader, nullptr);
    std::vector<tag_ServerEphemeris> eph;
    std::vector<tag_TeshGloEphemeris> glo;
    const int parsed = reader->ReadEphemerides(&eph, &glo);
    ASSERT_GT(parsed, 0);
    ASSERT_GE(static_cast<size_t>(parsed), eph.size() + glo.size());
    const vtest::NavData oracle = vtest::ReadNav(path, 18);

    for (size_t k = 1; k < eph.size(); ++k)  // sorted by satellite, then time
        ASSERT_TRUE(eph[k - 1].satIndex < eph[k].satIndex ||
                    (eph[k - 1].satIndex == eph[k].satIndex &&
                     eph[k - 1].week * 604800.0 + eph[k - 1].toe < eph[k].week * 604800.0 + eph[k].toe));
    for (const tag_ServerEphemeris& e : eph) {
        SCOPED_TRACE("satellite " + std::to_string(e.satIndex) + " toe " + std::to_string(e.toe));
        const tag_ServerEphemeris* match = nullptr;
        for (const tag_ServerEphemeris& o : oracle.broadcast)
            if (!match && o.satIndex == e.satIndex && o.toe == e.toe && o.toc == e.toc) match = &o;  // first one kept
        ASSERT_NE(match, nullptr);
        const int bdsOffset = e.satIndex > 140 ? 1356 : 0;
        EXPECT_EQ(e.week, match->week + bdsOffset);
        EXPECT_EQ(e.valid, 1);
        EXPECT_EQ(e.health, 0);
        EXPECT_DOUBLE_EQ(e.sqrtA, match->sqrtA);
        EXPECT_DOUBLE_EQ(e.eccentricity, match->eccentricity);
        EXPECT_DOUBLE_EQ(e.i0, match->i0);
        EXPECT_DOUBLE_EQ(e.omega0, match->omega0);
        EXPECT_DOUBLE_EQ(e.omega, match->omega);
        EXPECT_DOUBLE_EQ(e.m0, match->m0);
        EXPECT_DOUBLE_EQ(e.deltaN, match->deltaN);
        EXPECT_DOUBLE_EQ(e.omegaDot, match->omegaDot);
        EXPECT_DOUBLE_EQ(e.iDot, match->iDot);
        EXPECT_DOUBLE_EQ(e.af0, match->af0);
        EXPECT_DOUBLE_EQ(e.af1, match->af1);
        EXPECT_DOUBLE_EQ(e.af2, match->af2);
        EXPECT_DOUBLE_EQ(e.crs, match->crs);
        EXPECT_DOUBLE_EQ(e.cis, match->cis);
        EXPECT_DOUBLE_EQ(e.tgd, match->tgd);
        EXPECT_EQ(e.toeInt, static_cast<int32_t>(std::floor(e.toc)));
    }
    if (GetParam().gpsOnly) {
        std::set<std::tuple<int, int, double>> distinct;
        for (const tag_ServerEphemeris& o : oracle.broadcast)
            if (o.health == 0 && o.sqrtA >= 4000 && o.sqrtA <= 7000) distinct.insert({o.satIndex, o.week, o.toe});
        EXPECT_EQ(eph.size(), distinct.size());
    }
    // RINEX 2 GLONASS records straight from the text: slot, then X Y Z of
    // lines 2-4 (km).
    std::vector<std::array<double, 4>> textGlonass;
    if (path.extension().string().back() == 'g') {
        const std::vector<std::string> lines = vtest::ReadLines(path);
        size_t i = 0;
        while (i < lines.size() && lines[i].find("END OF HEADER") == std::string::npos) ++i;
        for (++i; i + 3 < lines.size(); i += 4)
            textGlonass.push_back({vtest::Field(lines[i], 0, 2) + 37, vtest::Field(lines[i + 1], 3, 19),
                                   vtest::Field(lines[i + 2], 3, 19), vtest::Field(lines[i + 3], 3, 19)});
    }
    for (const tag_TeshGloEphemeris& g : glo) {
        EXPECT_EQ(g.valid, 1);
        EXPECT_EQ(g.leapSeconds, 18);
        EXPECT_EQ(static_cast<int>(g.tbS) % 900, 0);  // broadcast epochs fall on quarter hours
        bool found = false;
        for (const auto& t : textGlonass)
            found |= t[0] == g.satIndex && t[1] == g.posKm[0] && t[2] == g.posKm[1] && t[3] == g.posKm[2];
        for (const tag_TeshGloEphemeris& o : oracle.glonass)
            found |= o.satIndex == g.satIndex && o.posKm[0] == g.posKm[0] && o.posKm[1] == g.posKm[1] &&
                     o.posKm[2] == g.posKm[2] && o.velKmS[2] == g.velKmS[2] && o.accKmS2[2] == g.accKmS2[2] &&
                     o.tauN == g.tauN;
        EXPECT_TRUE(found) << int(g.satIndex);
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, RinexNavFile,
    ::testing::Values(NavCase{"rinex/v2/14601736.18n", true}, NavCase{"rinex/v2/ab422100.18n", true},
                      NavCase{"rinex/v2/demo.10n", true}, NavCase{"sp3/arlm_2015_200/arlm2000.15n", true},
                      NavCase{"sp3/igs_2010_182/brdc1820.10n", true},
                      NavCase{"kinematic/yamatogawa_2010/brdc0060.10n", true},
                      NavCase{"static/geonet_0759_3040_2005/07590920.05n", true},
                      NavCase{"rinex/v3/test_input_rinex3_76193040.14n", false},
                      NavCase{"rinex/nav3/BRDM00DLR_R_20130010000_01D_MN.rnx", false},
                      NavCase{"rinex/nav3/BRDM00DLR_S_20230730000_01D_MN.rnx", false},
                      NavCase{"rinex/nav3/demo_nav3.17n", false}, NavCase{"rinex/nav3/galileo3.15n", false},
                      NavCase{"rinex/nav3/test_input_rinex3_nav_gal.20n", false},
                      NavCase{"rinex/nav3/spare_filled_nav3.rnx", false}, NavCase{"rinex/v2/p1462100.18g", false},
                      NavCase{"rinex/v2/dlf10010.21g", false}));

// A 2010 file keeps its 2010 weeks: the week field is taken in the era of
// the record's own date, not moved by a fixed rollover rule.
TEST(RinexNav, WeeksOfOldFilesStayTheirOwn) {
    const fs::path path = vtest::TestDataFile("sp3/igs_2010_182/brdc1820.10n");
    VTEST_REQUIRE_DATA(path);
    std::unique_ptr<CFileRinex> reader(CreateRinexReader(path.string()));
    ASSERT_NE(reader, nullptr);
    std::vector<tag_ServerEphemeris> eph;
    std::vector<tag_TeshGloEphemeris> glo;
    reader->ReadEphemerides(&eph, &glo);
    ASSERT_FALSE(eph.empty());
    for (const tag_ServerEphemeris& e : eph) EXPECT_TRUE(e.week == 1590 || e.week == 1591) << e.week;
}

// SP3 a, c and d files, with and without velocity records, read into the
// same positions and clocks as an independent reader gives.
class Sp3File : public ::testing::TestWithParam<const char*> {};

TEST_P(Sp3File, EpochsAgreeWithAnIndependentReader) {
    const fs::path path = vtest::TestDataFile(GetParam());
    VTEST_REQUIRE_DATA(path);
    const std::vector<vtest::Sp3Epoch> oracle = vtest::ReadSp3(path);
    ASSERT_FALSE(oracle.empty());
    CRinexLineFile file(path);
    ASSERT_TRUE(file.IsOpen());
    COrbit orbit;
    const int blocks = ReadSp3File(orbit, file);
    int multiples = 0;
    for (const vtest::Sp3Epoch& e : oracle) multiples += static_cast<long long>(e.sow) % 900 == 0 ? 1 : 0;
    EXPECT_EQ(blocks, multiples);
    ASSERT_EQ(orbit.EpochCount(), static_cast<int>(oracle.size()));
    const auto& list = orbit.SatelliteList();
    for (int j = 0; j < orbit.EpochCount(); ++j) {
        const tagEpochOrbit& b = orbit.Block(j);
        EXPECT_EQ(b.time, std::floor(oracle[j].sow));
        for (int k = 0; k < orbit.SatelliteCount(); ++k) {
            const auto it = oracle[j].sats.find(list[k]);
            if (it == oracle[j].sats.end()) continue;  // a satellite without position at this epoch
            SCOPED_TRACE("epoch " + std::to_string(j) + " satellite " + std::to_string(list[k]));
            EXPECT_DOUBLE_EQ(b.x[k], it->second.x);
            EXPECT_DOUBLE_EQ(b.y[k], it->second.y);
            EXPECT_DOUBLE_EQ(b.z[k], it->second.z);
            EXPECT_DOUBLE_EQ(b.clockUs[k], it->second.clockUs > 999999.999 ? 0.0 : it->second.clockUs);
        }
    }
    EXPECT_EQ(orbit.Covers(orbit.Block(0).time, orbit.Block(orbit.EpochCount() - 1).time), orbit.SatelliteCount());
    EXPECT_EQ(orbit.Covers(orbit.Block(0).time, orbit.Block(0).time), 0);  // one test per load
}

INSTANTIATE_TEST_SUITE_P(RealFiles, Sp3File,
                         ::testing::Values("sp3/formats/example1.sp3a", "sp3/formats/example2.sp3a",
                                           "sp3/formats/minimal.sp3c", "sp3/formats/minimal.sp3d",
                                           "sp3/igs_2010_182/igs15904.sp3", "rinex/igs_2016_170/igs19016.sp3",
                                           "sp3/arlm_2015_200/test_input_sp3_nav_2015_200.sp3"));

// The velocity records of a file are not positions: the same orbit with
// its velocity lines taken out reads into the same blocks.
TEST(Sp3, VelocityLinesDoNotChangeThePositions) {
    const fs::path path = vtest::TestDataFile("sp3/formats/example2.sp3a");
    VTEST_REQUIRE_DATA(path);
    const fs::path stripped = vtest::TestScratchFolder("sp3") / "no_velocity.sp3";
    {
        std::ofstream out(stripped);
        int velocityLines = 0;
        for (const std::string& line : vtest::ReadLines(path)) {
            if (!line.empty() && line[0] == 'V') {
                ++velocityLines;
                continue;
            }
            out << line << '\n';
        }
        ASSERT_GT(velocityLines, 0);
    }
    COrbit withVelocity, without;
    CRinexLineFile a(path), b(stripped);
    ASSERT_EQ(ReadSp3File(withVelocity, a), ReadSp3File(without, b));
    ASSERT_EQ(withVelocity.EpochCount(), without.EpochCount());
    for (int j = 0; j < without.EpochCount(); ++j)
        for (int k = 0; k < without.SatelliteCount(); ++k) {
            EXPECT_EQ(withVelocity.Block(j).x[k], without.Block(j).x[k]);
            EXPECT_EQ(withVelocity.Block(j).z[k], without.Block(j).z[k]);
        }
}

TEST(Sp3, RefusedFilesLeaveTheOrbitUnloaded) {
    const fs::path dir = vtest::TestScratchFolder("sp3");
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"too_many.sp3", "#cP2016  6 18  0  0  0.00000000     289 ORBIT IGS08 HLM  IGS\n## 1901 518400.00000000   900.00000000 57557 0.0000000000000\n+    1   G01\n*  2016  6 18  0  0  0.00000000\nPG01  1.0 2.0 3.0 4.0\nEOF\n"},
        {"unlisted_satellite.sp3", "#cP2016  6 18  0  0  0.00000000       2 ORBIT IGS08 HLM  IGS\n## 1901 518400.00000000   900.00000000 57557 0.0000000000000\n+    2   G01G02\n*  2016  6 18  0  0  0.00000000\nPG01  15000.000000  15000.000000  15000.000000      1.000000\nPG02  15000.000000  15000.000000  15000.000000      1.000000\n*  2016  6 18  0 15  0.00000000\nPG02  15000.000000  15000.000000  15000.000000      1.000000\nPG03  15000.000000  15000.000000  15000.000000      1.000000\nEOF\n"},
        {"not_sp3.sp3", "     3.02           OBSERVATION DATA    M                   RINEX VERSION / TYPE\n"},
    };
    for (const Case& c : cases) {
        const fs::path p = dir / c.name;
        std::ofstream(p) << c.text;
        CRinexLineFile file(p);
        COrbit orbit;
        EXPECT_EQ(ReadSp3File(orbit, file), 0) << c.name;
        EXPECT_FALSE(orbit.IsLoaded()) << c.name;
        EXPECT_EQ(orbit.Covers(0, 0), 0) << c.name;
    }
}

}  // namespace
