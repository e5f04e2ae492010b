// The exported converter class: defaults of a fresh process, setters that
// ignore values out of range, text limits, progress and re-entry.
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "Obsmill.h"
#include "ObsmillTestSupport.h"
#include "api/GlobalParam.h"

using namespace obsmill_test;

namespace {

static_assert(!std::is_copy_constructible_v<CObsmill>);
static_assert(!std::is_copy_assignable_v<CObsmill>);

// A small raw file with two GPS epochs, one second apart.
std::string MakeRawFile(const TempDir& dir, const std::string& name = "site.gps") {
    std::vector<uint8_t> bytes;
    for (uint32_t ms : {515220000u, 515221000u}) {
        FrameHeader s;
        s.ms = ms;
        Append(bytes, BuildFrame(s, RangeBody({RecordSpec{0, 5}, RecordSpec{0, 7}})));
    }
    const std::string path = dir.File(name);
    WriteBytes(path, bytes);
    return path;
}

std::string HeaderField(const std::vector<std::string>& lines, const std::string& label, size_t from, size_t n) {
    for (const auto& l : lines)
        if (l.size() > 60 && l.compare(60, label.size(), label) == 0) return l.substr(from, n);
    return "<missing " + label + ">";
}

TEST(ObsmillApi, FreshProcessConvertsWithTheDefaults) {
    TempDir dir;
    CObsmill mill;
    mill.SetRawVrxFilePath(MakeRawFile(dir));
    ASSERT_TRUE(mill.BeginConvert(nullptr, 1));
    const auto lines = ReadLines(dir.File("site.09O"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].substr(0, 9), "     3.02");
    EXPECT_EQ(HeaderField(lines, "PGM / RUN BY / DATE", 0, 40), "TXB                 Norvix Technology   ");
    EXPECT_EQ(HeaderField(lines, "REC # / TYPE / VERS", 20, 40), "Norvix              55.0                ");
    EXPECT_EQ(HeaderField(lines, "MARKER NAME", 0, 4), "site");
    int epochs = 0;
    for (const auto& l : lines) epochs += !l.empty() && l[0] == '>';
    EXPECT_EQ(epochs, 2);
}

TEST(ObsmillApi, OutOfRangeVersionAndSampleRateAreIgnored) {
    TempDir dir;
    CObsmill mill;
    mill.SetRawVrxFilePath(MakeRawFile(dir));
    mill.SetRinexVersion(1);
    mill.SetRinexVersion(4);
    mill.SetRinexVersion(-1);
    mill.SetOutPutSampleRate(60);
    mill.SetOutPutSampleRate(0);
    mill.SetOutPutSampleRate(2);   // ignored: every epoch stays
    ASSERT_TRUE(mill.BeginConvert(nullptr, 1));
    const auto lines = ReadLines(dir.File("site.09O"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].substr(0, 9), "     2.11");
    EXPECT_EQ(HeaderField(lines, "INTERVAL", 0, 10), "     1.000");
}

TEST(ObsmillApi, HeaderTextsAreCutTo19BytesAndSharedAcrossObjects) {
    TempDir dir;
    {
        CObsmill setter;
        setter.SetSoftwareName("ABCDEFGHIJKLMNOPQRSTUVWXY");   // 25 characters
        setter.SetCompanyName("Exactly19Characters");
        setter.SetRecType("接收机接收机接收机");                // 27 bytes of UTF-8: cut between characters
        setter.SetRecRec("SN-001");
        setter.SetRecVers("7.1");
    }
    CObsmill mill;
    mill.SetRawVrxFilePath(MakeRawFile(dir));
    ASSERT_TRUE(mill.BeginConvert(nullptr, 1));
    const auto lines = ReadLines(dir.File("site.09O"));
    EXPECT_EQ(HeaderField(lines, "PGM / RUN BY / DATE", 0, 40), "ABCDEFGHIJKLMNOPQRS Exactly19Characters ");
    EXPECT_EQ(HeaderField(lines, "REC # / TYPE / VERS", 0, 20), "SN-001              ");
    EXPECT_EQ(HeaderField(lines, "REC # / TYPE / VERS", 20, 18), "接收机接收机");
    EXPECT_EQ(HeaderField(lines, "REC # / TYPE / VERS", 38, 22), "  7.1                 ");
}

TEST(ObsmillApi, UnknownKindAndMissingInputFailWithoutOutput) {
    TempDir dir;
    CObsmill mill;
    mill.SetRawVrxFilePath(MakeRawFile(dir));
    EXPECT_FALSE(mill.BeginConvert(nullptr, 3));
    EXPECT_FALSE(mill.BeginConvert(nullptr, 0));
    mill.SetRawVrxFilePath(dir.File("absent.gps"));
    EXPECT_FALSE(mill.BeginConvert(nullptr, 1));
    EXPECT_FALSE(std::filesystem::exists(dir.File("site.09O")));
}

TEST(ObsmillApi, OutputFolderAndLongPaths) {
    TempDir dir;
    // A folder name far beyond 256 bytes.
    const std::filesystem::path deep = dir.Path() / std::string(200, 'a') / std::string(200, 'b');
    std::filesystem::create_directories(deep);
    CObsmill mill;
    mill.SetRawVrxFilePath(MakeRawFile(dir));
    mill.SetRinexOutPath(deep.string());   // without the trailing '/'
    ASSERT_TRUE(mill.BeginConvert(nullptr, 1));
    EXPECT_TRUE(std::filesystem::exists(deep / "site.09O"));
}

CObsmill* g_running = nullptr;
bool g_reentryRefused = false;
std::vector<std::pair<double, double>> g_progress;

void Progress(double first, double second) {
    g_progress.emplace_back(first, second);
    if (g_running && !g_reentryRefused) g_reentryRefused = !g_running->BeginConvert(nullptr, 1);
}

TEST(ObsmillApi, ProgressOfBothPassesAndNoSecondConversionWhileBusy) {
    TempDir dir;
    CObsmill mill;
    mill.SetRawVrxFilePath(MakeRawFile(dir));
    g_progress.clear();
    g_reentryRefused = false;
    g_running = &mill;
    ASSERT_TRUE(mill.BeginConvert(Progress, 1));
    g_running = nullptr;
    EXPECT_TRUE(g_reentryRefused);
    ASSERT_EQ(g_progress.size(), 4u);   // two frames, two passes
    EXPECT_EQ(g_progress[0].second, 0.0);
    EXPECT_EQ(g_progress[2].first, 1.0);
    EXPECT_GT(g_progress[1].first, g_progress[0].first);
    EXPECT_LT(g_progress[1].first, 1.0);
    EXPECT_GT(g_progress[3].second, g_progress[2].second);
    EXPECT_LT(g_progress[3].second, 1.0);
    // Not busy any more.
    EXPECT_TRUE(mill.BeginConvert(nullptr, 1));
}

TEST(ObsmillApi, DecimalCommaLocaleDoesNotChangeTheNumbers) {
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no decimal-comma locale installed";
    TempDir dir;
    CObsmill mill;
    mill.SetRawVrxFilePath(MakeRawFile(dir));
    ASSERT_TRUE(mill.BeginConvert(nullptr, 1));
    std::setlocale(LC_ALL, "C");
    for (const auto& l : ReadLines(dir.File("site.09O"))) EXPECT_EQ(l.find(','), std::string::npos) << l;
}

}  // namespace

namespace {

// Every value goes into a 14-column header field with four decimals: what
// cannot be written there is refused and the values set before stay.
TEST(ObsmillApi, PositionAndAntennaOffsetsTheHeaderCannotHoldAreRefused) {
    obsmill::ResetGlobalParam();
    TempDir dir;
    CObsmill mill;
    mill.SetRawVrxFilePath(MakeRawFile(dir));
    const double nan = std::nan(""), inf = HUGE_VAL;
    for (double fits : {999999999.9999, -99999999.9999, 0.0}) {
        EXPECT_TRUE(mill.SetApproxPosXyz(fits, 1.0, 2.0)) << fits;
        EXPECT_TRUE(mill.SetAntDelteHEN(1.0, fits, 2.0)) << fits;
    }
    ASSERT_TRUE(mill.SetApproxPosXyz(-3869295.978, 3436570.1134, 3717374.1253));
    ASSERT_TRUE(mill.SetAntDelteHEN(1.5, 0.25, -0.125));
    for (double bad : {nan, inf, -inf, 1e308, -1e308, 1e30, 1e9, -1e8}) {
        for (int at = 0; at < 3; ++at) {
            double v[3] = {1.0, 2.0, 3.0};
            v[at] = bad;
            EXPECT_FALSE(mill.SetApproxPosXyz(v[0], v[1], v[2])) << bad << " at " << at;
            EXPECT_FALSE(mill.SetAntDelteHEN(v[0], v[1], v[2])) << bad << " at " << at;
        }
    }
    ASSERT_TRUE(mill.BeginConvert(nullptr, 1));
    const auto lines = ReadLines(dir.File("site.09O"));
    EXPECT_EQ(HeaderField(lines, "APPROX POSITION XYZ", 0, 42), " -3869295.9780  3436570.1134  3717374.1253");
    EXPECT_EQ(HeaderField(lines, "ANTENNA: DELTA H/E/N", 0, 42), "        1.5000        0.2500       -0.1250");
    for (const std::string& l : lines) {
        EXPECT_LE(l.size(), 80u) << l;
        if (l.find("END OF HEADER") != std::string::npos) break;
    }
    obsmill::ResetGlobalParam();
}

// The marker name is the file name's first four characters, whole: a
// Chinese name gives four Chinese characters, not twelve bytes cut short.
TEST(ObsmillApi, MarkerOfAChineseFileNameHoldsWholeCharacters) {
    TempDir dir;
    CObsmill mill;
    mill.SetRawVrxFilePath(MakeRawFile(dir, "北京测站01.gps"));
    ASSERT_TRUE(mill.BeginConvert(nullptr, 1));
    const auto lines = ReadLines(dir.File("北京测站01.09O"));
    EXPECT_EQ(HeaderField(lines, "MARKER NAME", 0, 60), "北京测站" + std::string(48, ' '));
}

}  // namespace
