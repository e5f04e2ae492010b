// Observation headers line by line for each version and for the switches
// that change the type lists.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ObsmillTestSupport.h"
#include "api/GlobalParam.h"
#include "obs/ObsHeaderWriter.h"

using namespace obsmill;
using namespace obsmill_test;

namespace {

// content in columns 1-60, label from column 61
std::string L(const std::string& content, const std::string& label) {
    std::string s = content;
    s.resize(60, ' ');
    return s + label;
}

class ObsHeader : public ::testing::Test {
protected:
    void SetUp() override { ResetGlobalParam(); }

    std::vector<std::string> Write(int versionCode, bool l2c = false) {
        ObsHeaderInfo info;
        info.versionCode = versionCode;
        info.markerName = "oemv";
        info.path = m_dir.File("out.09O");
        info.firstObs = {2009, 12, 18, 23, 7, 0.0};
        info.intervalS = 1.0;
        info.xyzM[0] = -3869296.8982;
        info.xyzM[1] = 3436571.3004;
        info.xyzM[2] = 3717369.7519;
        info.l2c = l2c;
        info.writtenUtc = {2026, 12, 14, 5, 28, 3.0};
        std::remove(info.path.c_str());
        if (versionCode <= 1)
            WriteRinex2ObsHeader(info);
        else
            WriteRinex3ObsHeader(info);
        return ReadLines(info.path);
    }

    // Lines that carry a label
    static std::vector<std::string> WithLabel(const std::vector<std::string>& lines, const std::string& label) {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.size() >= 60 && l.compare(60, label.size(), label) == 0) out.push_back(l);
        return out;
    }

    TempDir m_dir;
};

const std::string kXyz = " -3869296.8982  3436571.3004  3717369.7519";
const std::string kFirst = "  2009    12    18    23     7    0.0000000     GPS         TIME OF FIRST OBS";

TEST_F(ObsHeader, Rinex302WithDefaults) {
    GlobalParam().antennaHenM[0] = 1.5;
    const std::vector<std::string> expected = {
        "     3.02           O: GNSS OBS DATA    M (MIXED)           RINEX VERSION / TYPE",
        "TXB                 Norvix Technology   20261214 052803 UTC PGM / RUN BY / DATE ",
        L("oemv", "MARKER NAME"),
        L("GEODETIC", "MARKER TYPE"),
        L("", "OBSERVER / AGENCY"),
        L("                    Norvix              55.0", "REC # / TYPE / VERS"),
        L("", "ANT # / TYPE"),
        L(kXyz, "APPROX POSITION XYZ"),
        L("        1.5000        0.0000        0.0000", "ANTENNA: DELTA H/E/N"),
        L("G   12 C1C L1C S1C D1C C2P L2P S2P D2P C5I L5I S5I D5I", "SYS / # / OBS TYPES "),
        L("R    8 C1C L1C S1C D1C C2C L2C S2C D2C", "SYS / # / OBS TYPES"),
        L("C   24 C1I L1I S1I D1I C7I L7I S7I D7I C6I L6I S6I D6I C1C", "SYS / # / OBS TYPES "),
        L("       L1C S1C D1C C2A L2A S2A D2A C2B L2B S2B D2B", "SYS / # / OBS TYPES "),
        L("E   16 C1X L1X S1X D1X C7X L7X S7X D7X C5X L5X S5X D5X C8Q", "SYS / # / OBS TYPES"),
        L("       L8Q S8Q D8Q", "SYS / # / OBS TYPES"),
        L("J   12 C1C L1C S1C D1C C2L L2L S2L D2L C5Q L5Q S5Q D5Q", "SYS / # / OBS TYPES"),
        L("     1.000", "INTERVAL"),
        kFirst,
        L("G L1C", "SYS / PHASE SHIFT"),
        L("G L2P", "SYS / PHASE SHIFT"),
        L("G L5I", "SYS / PHASE SHIFT"),
        L("R L1C", "SYS / PHASE SHIFT"),
        L("R L2C", "SYS / PHASE SHIFT"),
        L("C L1I", "SYS / PHASE SHIFT"),
        L("C L7I", "SYS / PHASE SHIFT"),
        L("C L6I", "SYS / PHASE SHIFT"),
        L("E L1B", "SYS / PHASE SHIFT"),
        L("E L7I", "SYS / PHASE SHIFT"),
        L("E L5I", "SYS / PHASE SHIFT"),
        L(" 24 R01  1 R02 -4 R03  5 R04  6 R05  1 R06 -4 R07  5 R08  6", "GLONASS SLOT / FRQ #"),
        L("    R09 -2 R10 -7 R11  0 R12 -1 R13 -2 R14 -7 R15  0 R16 -1", "GLONASS SLOT / FRQ #"),
        L("    R17  4 R18 -3 R19  3 R20  2 R21  4 R22 -3 R23  3 R24  2", "GLONASS SLOT / FRQ #"),
        L(" C1C    0.000 C1P    0.000 C2C    0.000 C2P    0.000", "GLONASS COD/PHS/BIS"),
        L("", "COMMENT             "),
        L("", "END OF HEADER"),
    };
    EXPECT_EQ(Write(3), expected);
}

TEST_F(ObsHeader, Rinex211WithDefaults) {
    const std::vector<std::string> expected = {
        "     2.11           OBSERVATION DATA    M (MIXED)           RINEX VERSION / TYPE",
        L("Norvix Technology", "PGM / RUN BY / DATE "),
        L("oemv", "MARKER NAME"),
        L("", "OBSERVER / AGENCY"),
        L("                    Norvix              55.0", "REC # / TYPE / VERS"),
        L("", "ANT # / TYPE"),
        L(kXyz, "APPROX POSITION XYZ "),
        L("        0.0000        0.0000        0.0000", "ANTENNA: DELTA H/E/N"),
        L("     1     1", "WAVELENGTH FACT L1/2"),
        L("     8    C1    L1    S1    D1    L2    S2    D2    P2", "# / TYPES OF OBSERV"),
        L("     1.000", "INTERVAL"),
        kFirst,
        L("", "END OF HEADER"),
    };
    EXPECT_EQ(Write(1), expected);
    EXPECT_EQ(Write(0)[0], "     2.10           OBSERVATION DATA    M (MIXED)           RINEX VERSION / TYPE");
}

struct TypesCase {
    const char* name;
    int versionCode;
    uint32_t mask;
    bool pseudorange, glonass, l2c;
    std::vector<std::string> typeLines;   // every line with the type label, label cut
};

class ObsHeaderTypes : public ObsHeader, public ::testing::WithParamInterface<TypesCase> {};

TEST_P(ObsHeaderTypes, TypeListsFollowMaskAndSwitches) {
    const TypesCase& c = GetParam();
    GlobalParam().obsTypeMask = c.mask;
    GlobalParam().writePseudorange = c.pseudorange;
    GlobalParam().outputGlonass = c.glonass;
    const auto lines = Write(c.versionCode, c.l2c);
    const std::string label = c.versionCode <= 1 ? "# / TYPES OF OBSERV" : "SYS / # / OBS TYPES";
    std::vector<std::string> got;
    for (const auto& l : WithLabel(lines, label)) got.push_back(l.substr(0, 60));
    std::vector<std::string> expected;
    for (const auto& l : c.typeLines) expected.push_back(L(l, "").substr(0, 60));
    EXPECT_EQ(got, expected);
    if (!c.glonass) {
        EXPECT_TRUE(WithLabel(lines, "GLONASS SLOT / FRQ #").empty());
        EXPECT_TRUE(WithLabel(lines, "GLONASS COD/PHS/BIS").empty());
        for (const auto& l : WithLabel(lines, "SYS / PHASE SHIFT")) EXPECT_NE(l[0], 'R');
    }
}

INSTANTIATE_TEST_SUITE_P(
    Variants, ObsHeaderTypes,
    ::testing::Values(
        TypesCase{"v301_bds_first_group", 2, 0x40, true, true, false,
                  {"G    0", "R    0", "C    4 C2I L2I S2I D2I", "E    4 C8Q L8Q S8Q D8Q", "J    0"}},
        TypesCase{"no_pseudorange", 3, 0x1 | 0x20 | 0x200, false, true, false,
                  {"G    3 L1C S1C D1C", "R    3 L2C S2C D2C", "C    0", "E    7 L1X S1X D1X C8Q L8Q S8Q D8Q",
                   "J    3 L1C S1C D1C"}},
        TypesCase{"glonass_off", 3, 0x10 | 0x1, true, false, false,
                  {"G    4 C1C L1C S1C D1C", "C    0", "E    4 C8Q L8Q S8Q D8Q", "J    4 C1C L1C S1C D1C"}},
        TypesCase{"l2c_group_with_flag", 3, 0x4, true, true, true,
                  {"G    4 C2X L2X S2X D2X", "R    0", "C    0", "E    4 C8Q L8Q S8Q D8Q", "J    0"}},
        TypesCase{"l2c_group_without_flag", 3, 0x4, true, true, false,
                  {"G    0", "R    0", "C    0", "E    4 C8Q L8Q S8Q D8Q", "J    0"}},
        TypesCase{"v2_glonass_bit_lists_first_group", 1, 0x10, true, true, false, {"     4    C1    L1    S1    D1"}},
        TypesCase{"v2_l5_only_lists_nothing", 1, 0x8, true, true, false, {"     0"}},
        TypesCase{"v2_second_group_only_no_code", 0, 0x80, false, true, false, {"     3    L2    S2    D2"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObsHeader, PlaceholderPositionIsWrittenAsZeros) {
    struct { double z; std::string xyz; } cases[] = {
        {0.0, "        0.0000        0.0000        0.0000"},
        {0.0001, "  6378137.0000        0.0000        0.0001"}};
    for (const auto& c : cases) {
        ObsHeaderInfo info;
        info.path = m_dir.File("pos.obs");
        std::remove(info.path.c_str());
        info.xyzM[0] = 6378137.0;
        info.xyzM[2] = c.z;
        WriteRinex3ObsHeader(info);
        EXPECT_EQ(WithLabel(ReadLines(info.path), "APPROX POSITION XYZ").at(0), L(c.xyz, "APPROX POSITION XYZ"));
    }
}

TEST_F(ObsHeader, LinesEndWithCrLf) {
    Write(3);
    std::ifstream in(m_dir.File("out.09O"), std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t lf = 0, crlf = 0;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == '\n') {
            ++lf;
            crlf += i > 0 && all[i - 1] == '\r';
        }
    EXPECT_GT(lf, 30u);
    EXPECT_EQ(lf, crlf);
}

}  // namespace
