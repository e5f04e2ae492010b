// The built library must export CBasaltdll and nothing of its internals.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> DefinedDynamicSymbols(const std::string& library)
{
    std::vector<std::string> out;
    const std::string cmd = "nm -D --defined-only -C '" + library + "' 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return out;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        // "<address> <type> <name>"
        const size_t first = s.find(' ');
        const size_t second = first == std::string::npos ? first : s.find(' ', first + 1);
        if (second != std::string::npos) out.push_back(s.substr(second + 1));
    }
    pclose(pipe);
    return out;
}

TEST(ExportedSymbols, OnlyTheExportedClass)
{
    const std::vector<std::string> symbols = DefinedDynamicSymbols(BASALT_LIBRARY_PATH);
    ASSERT_FALSE(symbols.empty()) << "nm found nothing in " << BASALT_LIBRARY_PATH;

    std::set<std::string> methods;
    for (const std::string& s : symbols) {
        EXPECT_NE(s.find("CBasaltdll"), std::string::npos) << "unexpected export: " << s;
        EXPECT_EQ(s.find("basalt::"), std::string::npos) << "internal symbol exported: " << s;
        const size_t scope = s.find("CBasaltdll::");
        if (scope != std::string::npos) {
            const size_t name = scope + 12;
            methods.insert(s.substr(name, s.find('(', name) - name));
        }
    }
    const char* expected[] = {
        "CreateBaseline", "RemoveBaseline", "SolveBaseline", "SetParameter", "GetParameter",
        "SetStaticFreq", "CreateSatArray", "AddEphemeris", "AddEphemerisGLO", "SendEpochOrbit",
        "AddEpoch", "AddEpochDiff", "AnalyseTwoEpoch", "SinglePosition", "SinglePositionForAnalyse",
        "GetResult", "GetResidual", "GetResidualAbstract", "GetPositionError",
        "GetSatelliteUsedAbstract", "GetSatelliteUsedMsg", "GetSatellitePos", "GetBaselineReport",
        "~CBasaltdll"};
    for (const char* m : expected) EXPECT_TRUE(methods.count(m)) << "not exported: " << m;
}

}  // namespace
