// The file dialogs' filters match names whatever their case: the text the
// toolkit gets for each filter of the program, and the names that text lets
// through, judged by the C library's own glob matcher (fnmatch without case
// folding, as GTK's chooser matches).
#include "platform/FileFilter.h"

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <string>
#include <vector>

namespace {

using platform::CaseBlindPattern;
using platform::CaseBlindWildcard;

TEST(CaseBlindWildcard, EachFilterKeepsItsTextAndGetsItsPatternsInEitherCase) {
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {
        // The import's RINEX filter, as the import dialog gives it.
        {"RINEX observation file|*.??o;*.obs;*.rnx|其他(*.*)|*.*",
         "RINEX observation file|*.??o;*.??[oO];*.obs;*.[oO][bB][sS];*.rnx;*.[rR][nN][xX]|其他(*.*)|*.*"},
        // Blanks around a pattern would be part of the name looked for.
        {"RINEX observation file|*.??o; *.obs; *.rnx||", "RINEX observation file|*.??o;*.??[oO];*.obs;*.[oO][bB][sS];"
                                                          "*.rnx;*.[rR][nN][xX]||"},
        // Upper-case patterns list lower-case names too.
        {"RINEX 混合星历(*.??P)|*.??P|精密星历(*.SP3)|*.SP3",
         "RINEX 混合星历(*.??P)|*.??P;*.??[pP]|精密星历(*.SP3)|*.SP3;*.[sS][pP]3"},
        {"RTCM 星历(*.RTCM;*.RTCM3)|*.RTCM;*.RTCM3",
         "RTCM 星历(*.RTCM;*.RTCM3)|*.RTCM;*.[rR][tT][cC][mM];*.RTCM3;*.[rR][tT][cC][mM]3"},
        // Two patterns of one case-blind form give it once.
        {"Vestrel坐标转换文件(*.TXT)|*.TXT;*.txt", "Vestrel坐标转换文件(*.TXT)|*.TXT;*.[tT][xX][tT];*.txt"},
        {"Vestrel Solution Project(*.vtj)|*.vtj", "Vestrel Solution Project(*.vtj)|*.vtj;*.[vV][tT][jJ]"},
        // Patterns without letters stay single.
        {"all(*)|*", "all(*)|*"},
        {"Photo(*.txt)|*.txt|Photo(*.*)|*.*", "Photo(*.txt)|*.txt;*.[tT][xX][tT]|Photo(*.*)|*.*"},
        // A class the pattern spells itself stays as written.
        {"RINEX 2(*.[0-9][0-9]o)|*.[0-9][0-9]o", "RINEX 2(*.[0-9][0-9]o)|*.[0-9][0-9]o;*.[0-9][0-9][oO]"},
        // A text without bars is one list of patterns.
        {"*.atx", "*.atx;*.[aA][tT][xX]"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CaseBlindWildcard(c.given), c.expected) << c.given;
}

TEST(CaseBlindPattern, ClassesOfItsOwnAndUnclosedBracketsStayWhole) {
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {
        {"*.??o", "*.??[oO]"},
        {"SEPT*.21P", "[sS][eE][pP][tT]*.21[pP]"},
        {"*.[!x]bs", "*.[!x][bB][sS]"},
        {"*.[]a]x", "*.[]a][xX]"},
        {"*.[ab", "*.[ab"},
        {"*.gz[", "*.[gG][zZ]["},
        {"观测*.o", "观测*.[oO]"},
    };
    for (const auto& c : cases) EXPECT_EQ(CaseBlindPattern(c.given), c.expected) << c.given;
}

// Whether a name passes one filter's pattern list, as a chooser that
// compares exactly decides.
bool Lists(const std::string& patterns, const std::string& name) {
    for (size_t start = 0; start <= patterns.size();) {
        const size_t semicolon = std::min(patterns.find(';', start), patterns.size());
        const std::string pattern = patterns.substr(start, semicolon - start);
        if (!pattern.empty() && ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0) return true;
        start = semicolon + 1;
    }
    return false;
}

// The patterns of the n-th filter of a dialog's text.
std::string FilterPatterns(const std::string& wildcard, int n) {
    size_t start = 0;
    for (int bar = 0; bar < 2 * n + 1; ++bar) start = wildcard.find('|', start) + 1;
    return wildcard.substr(start, wildcard.find('|', start) - start);
}

// The names of a surveyor's files, from receivers and Windows machines in
// upper case, as the program's filters list them.
TEST(CaseBlindWildcard, TheProgramsFiltersListNamesWhateverTheirCase) {
    const struct {
        const char* wildcard;
        int filter;
        std::vector<const char*> listed;
        std::vector<const char*> hidden;
    } cases[] = {
        {"RINEX observation file|*.??o;*.obs;*.rnx|其他(*.*)|*.*", 0,
         {"3034078M1.21O", "SEPT078M1.21O", "07590920.05o", "Base-static_MO_Spirent.obs", "ROVER.OBS",
          "ACOR00ESP_R_20213550000_01D_30S_MO.rnx", "ACOR00ESP_R_20213550000_01D_30S_MO.RNX"},
         {"SEPT078M.21P", "30340780.21q", "07590920.05n", "notes.txt", "3034078M1.21O.bak"}},
        {"Raw星历文件(*.vrx)|*.vrx|单差星历文件(*.bin)|*.bin|RINEX GPS星历(*.??N)|*.??N|RINEX GLONASS星历(*.??G)|*.??G|"
         "RINEX BDS星历(*.??C)|*.??C|RINEX GALILEO星历(*.??L)|*.??L|RINEX 混合星历(*.??P)|*.??P|"
         "RINEX 星历文件(*.rnx)|*.rnx|RTCM 星历(*.RTCM;*.RTCM3)|*.RTCM;*.RTCM3|精密星历(*.SP3)|*.SP3",
         6, {"SEPT078M.21P", "sept2650.21p", "Sept2650.21P"}, {"SEPT078M1.21O", "07590920.05n", "SEPT078M.21PX"}},
        {"Raw星历文件(*.vrx)|*.vrx|单差星历文件(*.bin)|*.bin|RINEX GPS星历(*.??N)|*.??N", 2,
         {"07590920.05n", "30400920.05N"}, {"07590920.05o"}},
        {"精密星历(*.SP3)|*.SP3", 0, {"igs15904.sp3", "IGS15904.SP3"}, {"igs15904.clk", "GRG0MGXFIN.SP3.gz"}},
        {"接收机及RTCM文件(*.vrx;*.gps;*.dat;*.rtcm;*.rtcm3)|*.vrx;*.gps;*.dat;*.rtcm;*.rtcm3|其他(*.*)|*.*", 0,
         {"GMSD7_20121014.RTCM3", "oemv_200911218.GPS", "gavlab_test2_rcvr1.dat", "LOG.VRX"}, {"GMSD7.rtcm3.log"}},
        {"ATX(*.atx)|*.atx", 0, {"igs05.atx", "IGS14.ATX"}, {"igs05.pcv"}},
        {"Vestrel Solution Project(*.vtj)|*.vtj", 0, {"survey.vtj", "SURVEY.VTJ"}, {"survey.vtj.bak"}},
    };
    for (const auto& c : cases) {
        const std::string patterns = FilterPatterns(CaseBlindWildcard(c.wildcard), c.filter);
        SCOPED_TRACE(patterns);
        for (const char* name : c.listed) EXPECT_TRUE(Lists(patterns, name)) << name;
        for (const char* name : c.hidden) EXPECT_FALSE(Lists(patterns, name)) << name;
    }
}

}  // namespace
