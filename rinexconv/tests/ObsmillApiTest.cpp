// The exported converter class: defaults of a fresh process, setters that
// ignore values out of range, text limits, progress and re-entry.
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "Obsmill.h"
#include "ObsmillTestSupport.h"
#include "api/GlobalParam.h"
#include "obsio/tests/support/RtcmStreamSupport.h"
#include "platform/testing/TestData.h"
#include "rtcmstream/Frames.h"

using namespace obsmill_test;

namespace {

// Checked while compiling, so a change that makes CObsmill copyable or assignable stops the build
// before any test runs.
static_assert(!std::is_copy_constructible_v<CObsmill>);
static_assert(!std::is_copy_assignable_v<CObsmill>);

// A small raw file with two GPS epochs, one second apart.
std::string MakeRawFile(const TempDir& dir, const std::string& name = "site.gps") {
    // The times are milliseconds of the GPS week: 515220000 ms is 5 days (432000 s) and 83220 s,
    // so Friday 23:07:00, and the second frame is 23:07:01. The tests below build on this: two
    // frames, a spacing of 1.000 s, and an output file named .09O.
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

// Returns n bytes of the first header line whose label starts at byte 60, where RINEX puts it. The
// size test must come first, since compare throws when the start lies past the end of the line.
// Positions count bytes, not characters, which matters for the Chinese texts below. A missing
// label gives a text that names it, so the failed comparison says what was absent.
std::string HeaderField(const std::vector<std::string>& lines, const std::string& label, size_t from, size_t n) {
    for (const auto& l : lines)
        if (l.size() > 60 && l.compare(60, label.size(), label) == 0) return l.substr(from, n);
    return "<missing " + label + ">";
}

// Sets nothing but the input and resets nothing, so it holds only while no earlier test in the
// same process has changed the header texts, which objects share.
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
    // RINEX 3 opens each epoch with '>', so counting those lines counts epochs; RINEX 2 has no
    // such mark.
    for (const auto& l : lines) epochs += !l.empty() && l[0] == '>';
    EXPECT_EQ(epochs, 2);
}

// Each setter first gets a value it takes, then ones it must ignore, so the output shows that the
// last good value stayed. Version 1 gives 2.11 although 4 and -1 follow.
TEST(ObsmillApi, OutOfRangeVersionAndSampleRateAreIgnored) {
    TempDir dir;
    CObsmill mill;
    mill.SetRawVrxFilePath(MakeRawFile(dir));
    mill.SetRinexVersion(1);
    mill.SetRinexVersion(4);
    mill.SetRinexVersion(-1);
    mill.SetOutPutSampleRate(60);
    // Undoes the 60 above. At 60 s only 23:07:00 would stay, and at 2 s 23:07:01 would go too, so
    // the INTERVAL of 1.000 below proves that both epochs were written.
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
        // The setter object is gone before the conversion starts, so its texts can reach the other
        // object only through state that outlives it.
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
    // The nine characters take 3 bytes each. Nineteen bytes would end inside the seventh, so six
    // are kept, 18 bytes. The field is still filled to 20 bytes, which is why the version field
    // read next starts with two blanks.
    EXPECT_EQ(HeaderField(lines, "REC # / TYPE / VERS", 20, 18), "接收机接收机");
    EXPECT_EQ(HeaderField(lines, "REC # / TYPE / VERS", 38, 22), "  7.1                 ");
}

TEST(ObsmillApi, UnknownKindAndMissingInputFailWithoutOutput) {
    TempDir dir;
    CObsmill mill;
    mill.SetRawVrxFilePath(MakeRawFile(dir));
    // The input exists here, so the kind alone makes these two calls fail; the absent file is
    // tried afterwards with a kind that is valid.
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
    // The separator has to be added by the converter: joined as it stands, the name would end in
    // "bsite.09O" beside the folder and not in it.
    mill.SetRinexOutPath(deep.string());   // without the trailing '/'
    ASSERT_TRUE(mill.BeginConvert(nullptr, 1));
    EXPECT_TRUE(std::filesystem::exists(deep / "site.09O"));
}

// The progress callback is a plain function pointer and cannot carry data, so what it needs and
// what it records lie in these variables. The test must set them before each use.
CObsmill* g_running = nullptr;
bool g_reentryRefused = false;
std::vector<std::pair<double, double>> g_progress;

void Progress(double first, double second) {
    g_progress.emplace_back(first, second);
    // Tries to start a second conversion on the object that is calling back, until one try is
    // refused. The inner call passes no callback, so even if it were accepted it could not come
    // back here.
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
    // The object is local to the test; the pointer is cleared so that no later callback can reach
    // it once it is gone.
    g_running = nullptr;
    EXPECT_TRUE(g_reentryRefused);
    ASSERT_EQ(g_progress.size(), 4u);   // two frames, two passes
    // Reports 0 and 1 belong to the first pass, while the second value is still 0; reports 2 and 3
    // belong to the second, with the first value held at 1. The last report is still below 1.0, so
    // the return of BeginConvert, not a full value, marks the end.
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
    // setlocale returns null and changes nothing when a locale is not installed, so the second is
    // tried only if the first is absent. It acts on the whole process, hence the return to "C"
    // after the conversion.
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
    // Parameters can outlive the object that set them, so they are reset here against earlier
    // tests and again at the end for later ones.
    obsmill::ResetGlobalParam();
    TempDir dir;
    CObsmill mill;
    mill.SetRawVrxFilePath(MakeRawFile(dir));
    const double nan = std::nan(""), inf = HUGE_VAL;
    // Both limits fill the 14 columns exactly: 9 digits, point and 4 decimals, or a minus sign, 8
    // digits, point and 4 decimals. The refused 1e9 and -1e8 below would each need 15.
    for (double fits : {999999999.9999, -99999999.9999, 0.0}) {
        EXPECT_TRUE(mill.SetApproxPosXyz(fits, 1.0, 2.0)) << fits;
        EXPECT_TRUE(mill.SetAntDelteHEN(1.0, fits, 2.0)) << fits;
    }
    ASSERT_TRUE(mill.SetApproxPosXyz(-3869295.978, 3436570.1134, 3717374.1253));
    ASSERT_TRUE(mill.SetAntDelteHEN(1.5, 0.25, -0.125));
    for (double bad : {nan, inf, -inf, 1e308, -1e308, 1e30, 1e9, -1e8}) {
        // Puts the bad value in each place in turn, with good numbers in the other two. A setter
        // that stored part of its arguments before refusing would leave 1, 2 or 3 in the header
        // lines checked below.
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
    // Four characters of 3 bytes are 12 bytes, and 48 blanks fill the field to 60, so the label
    // still starts at byte 60.
    EXPECT_EQ(HeaderField(lines, "MARKER NAME", 0, 60), "北京测站" + std::string(48, ' '));
}

}  // namespace

namespace {

// The built converter library as a program built against its interface
// loads it: its exports looked up by their C++ names and called.
class LoadedObsmill {
public:
    // RTLD_NOW resolves every function the library needs at once, so a missing one fails the load
    // here and not a later call. RTLD_LOCAL keeps its symbols out of the lookups of libraries
    // loaded afterwards.
    LoadedObsmill() : m_library(dlopen(OBSMILL_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedObsmill() {
        if (m_library) dlclose(m_library);
    }
    // The object owns the handle; a copy would close it a second time.
    LoadedObsmill(const LoadedObsmill&) = delete;
    LoadedObsmill& operator=(const LoadedObsmill&) = delete;

    // Gives null both when the library did not load and when it lacks the name. Nothing compares
    // the Function type with the mangled name, so the caller must keep the two in step. The
    // pointer is good only while this object lives.
    template <typename Function>
    Function Find(const char* mangled) const {
        return m_library ? reinterpret_cast<Function>(dlsym(m_library, mangled)) : nullptr;
    }
    bool Loaded() const { return m_library != nullptr; }

private:
    void* m_library;
};

// Lists the defined dynamic symbols with readable names. If nm cannot run, the text is empty and
// the searches in it fail. A line longer than the buffer arrives in pieces that are joined again.
std::string DemangledExports(const std::string& library) {
    std::string out;
    FILE* pipe = popen(("nm -DC --defined-only '" + library + "' 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) out += line;
    pclose(pipe);
    return out;
}

}  // namespace

// libObsmill.so exports CObsmill::SetGPSWeek beside SetGPSDay, and a
// conversion given a week with it writes an RTCM 3 stream in that week at
// the times of week its messages carry, whatever week its own GPS
// ephemeris gives (2037): the three MSM4 epochs of Friday 02:55:21-23 are
// written on the Friday of GPS week 2050 (26 April 2019) and of week 1600
// (10 September 2010), in files named for those years. (The library
// exported SetGPSDay alone: a program built against SetGPSWeek did not
// load.)
TEST(ObsmillApi, TheLibraryExportsSetGPSWeekAndAConversionTakesItsWeek) {
    const std::string exports = DemangledExports(OBSMILL_PATH);
    // The blank before and the line end after make the match cover the whole name, not a part of a
    // longer one.
    EXPECT_NE(exports.find(" CObsmill::SetGPSWeek(int)\n"), std::string::npos) << exports;
    EXPECT_NE(exports.find(" CObsmill::SetGPSDay(int)\n"), std::string::npos) << exports;
    const auto frames = vtest::TestDataFile("rtcm3/frames");
    VTEST_REQUIRE_DATA(frames);

    const LoadedObsmill library;
    ASSERT_TRUE(library.Loaded()) << dlerror();
    using Path = const std::string&;
    // Member functions are called as free functions that take the object first, and a reference is
    // passed as a pointer would be. C1 and D1 are the constructor and destructor of a complete
    // object; K after N marks a const member. The string names are those of libstdc++'s __cxx11
    // strings, so this program must be built with the same ones.
    const auto construct = library.Find<void (*)(CObsmill*)>("_ZN8CObsmillC1Ev");
    const auto destroy = library.Find<void (*)(CObsmill*)>("_ZN8CObsmillD1Ev");
    const auto setInput = library.Find<void (*)(CObsmill*, Path)>(
        "_ZN8CObsmill17SetRawVrxFilePathERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");
    const auto setOutput = library.Find<void (*)(CObsmill*, Path)>(
        "_ZN8CObsmill15SetRinexOutPathERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");
    const auto setWeek = library.Find<void (*)(CObsmill*, int)>("_ZN8CObsmill10SetGPSWeekEi");
    const auto convert = library.Find<bool (*)(CObsmill*, ObsmillProgress, int)>("_ZN8CObsmill12BeginConvertEPFvddEi");
    const auto firstDay = library.Find<int (*)(const CObsmill*)>("_ZNK8CObsmill19GetFirstEpochGpsDayEv");
    const auto ownWeek = library.Find<int (*)(const CObsmill*)>("_ZNK8CObsmill16GetStreamOwnWeekEv");
    // Checked before the first call, since calling through a null pointer would end the whole test
    // program.
    ASSERT_TRUE(construct && destroy && setInput && setOutput && setWeek && convert && firstDay && ownWeek);

    TempDir dir;
    const std::string input = dir.File("stream.rtcm3");
    // 442521 s of the week are 5 days (432000 s) and 10521 s: Friday 02:55:21.
    WriteBytes(input, rtcmtest::StreamClosedByMessage(frames, {1005}, {1019}, {1074, 1084, 1094}, 1104, 3, 442521.0,
                                                      rtcmstream::Crc24q));
    const struct {
        int week;
        const char* observations;
        const char* firstEpoch;
    } cases[] = {{2050, "stream.19O", "2019-04-26 02:55:21.000"}, {1600, "stream.10O", "2010-09-10 02:55:21.000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.week);
        const std::string folder = dir.File(std::to_string(c.week));
        std::filesystem::create_directories(folder);
        // Raw storage, because a plain CObsmill variable would run the constructor this program
        // was built with and not the one looked up. Size and alignment come from the header, so
        // the library must agree with it on the layout.
        alignas(CObsmill) unsigned char storage[sizeof(CObsmill)];
        CObsmill* mill = reinterpret_cast<CObsmill*>(storage);
        construct(mill);
        setInput(mill, input);
        setOutput(mill, folder);
        setWeek(mill, c.week);
        // Until destroy has run the checks are EXPECT: an ASSERT would leave the test at once and
        // skip the destructor.
        EXPECT_TRUE(convert(mill, nullptr, 2));
        // Days count from the start of GPS time with Sunday as 0, so Friday of week 2050 is 2050 *
        // 7 + 5 = 14355.
        EXPECT_EQ(firstDay(mill), c.week * 7 + 5);
        // The week set from outside dates the epochs but does not replace what is reported as the
        // stream's own.
        EXPECT_EQ(ownWeek(mill), 2037);
        destroy(mill);
        const RinexObsFile obs = ReadRinexObs(folder + "/" + c.observations);
        ASSERT_TRUE(obs.error.empty()) << obs.error;
        ASSERT_EQ(obs.epochs.size(), 3u);
        EXPECT_EQ(obs.epochs.front().Key(), c.firstEpoch);
    }
}
