// The conversion dialog's logic: the argument vector handed to obsforge,
// and whole runs on a real raw log, with a missing converter and a failing
// conversion reported per file.
#include "tools/RinexConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "obsio/FileGNSS.h"
#include "obsio/ObsFile.h"
#include "obsio/tests/ObsFileTestSupport.h"
#include "platform/Programs.h"
#include "platform/testing/ScratchFolder.h"
#include "platform/testing/TestData.h"
#include "reports/tests/ReportTestSupport.h"
#include "rinexconv/tests/Str2strSupport.h"

namespace fs = std::filesystem;

namespace {

ConvertFileFacts Facts(const std::string& path, int reader) {
    ConvertFileFacts f;
    f.path = path;
    f.marker = XYZ(-3976219.5082, 3382372.5671, 3652512.9849);
    f.markerName = "0759";
    f.antennaType = "TRM29659.00     GSI";
    f.antennaHeightM = 0.0;
    f.receiverId = "TRIMBLE 5700";
    f.readerType = reader;
    return f;
}

std::string Joined(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) s += "[" + a + "]";
    return s;
}

TEST(ConvertArguments, OneElementPerOptionAndValue) {
    ConvertOptions o;
    std::vector<std::string> args;
    std::string error;
    ASSERT_TRUE(BuildConvertArguments(Facts("/data/a b/raw.gps", kReaderRaw), o, args, error));
    EXPECT_EQ(Joined(args),
              "[--filename][/data/a b/raw.gps][--VER][5][--prog][GNSS Software][--runby][Company][--rec1][Receiver]"
              "[--apppos0][-3976219.5082][--apppos1][3382372.5671][--apppos2][3652512.9849][--marker][0759]"
              "[--ant1][TRM29659.00     GSI][--antdel0][0.0000][--rec1][TRIMBLE 5700][--A][1][--Interval][0]"
              "[--SEPNAV][0][--FileTYPE][2]");

    o.all = false;
    o.glonass = o.galileo = false;  // GPS and BDS on, QZSS on by default
    o.intervalIndex = 6;
    o.year = 2012, o.month = 10, o.day = 14;
    ASSERT_TRUE(BuildConvertArguments(Facts("/d/GMSD7.rtcm3", kReaderRtcm), o, args, error));
    const std::string rtcm = Joined(args);
    EXPECT_NE(rtcm.find("[--G][1][--R][0][--E][0][--C][1][--J][1][--Interval][60]"), std::string::npos) << rtcm;
    EXPECT_NE(rtcm.find("[--DATE][2012/10/14][--FileTYPE][1]"), std::string::npos) << rtcm;

    ASSERT_TRUE(BuildConvertArguments(Facts("/d/x.05o", kReaderRinex), o, args, error));
    EXPECT_EQ(Joined(args).find("--FileTYPE"), std::string::npos);  // RINEX goes without a file type
}

// An RTCM 3 file gets its own day where its data date it; the picked day
// where nothing dates it, or where the user picked another day.
TEST(ConvertArguments, EachRtcmFileTakesItsOwnDayUnlessTheUserPickedOne) {
    ConvertFileFacts dated = Facts("/d/drone.rtcm3", kReaderRtcm);
    dated.ownDay = "2018/10/24";
    dated.ownDayKnown = true;
    ConvertFileFacts undated = Facts("/d/ublox.rtcm3", kReaderRtcm);
    undated.ownDayKnown = true;
    const struct {
        const char* what;
        const ConvertFileFacts& file;
        bool picked;
        const char* date;
    } cases[] = {{"dated, picker as preset", dated, false, "[--DATE][2018/10/24]"},
                 {"dated, day picked by the user", dated, true, "[--DATE][2012/10/13]"},
                 {"undated", undated, false, "[--DATE][2012/10/13]"}};
    for (const auto& c : cases) {
        ConvertOptions o;
        o.year = 2012, o.month = 10, o.day = 13;
        o.datePicked = c.picked;
        std::vector<std::string> args;
        std::string error;
        ASSERT_TRUE(BuildConvertArguments(c.file, o, args, error)) << error;
        EXPECT_NE(Joined(args).find(std::string(c.date) + "[--FileTYPE][1]"), std::string::npos)
            << c.what << ": " << Joined(args);
    }
}

TEST(ConvertArguments, ControlCharactersAreRefused) {
    for (const std::string& bad : {std::string("A\nB"), std::string("A\0B", 3), std::string("x\t--G 0"),
                                  std::string("\x1b[0m")}) {
        ConvertFileFacts f = Facts("/d/raw.gps", kReaderRaw);
        f.markerName = bad;
        std::vector<std::string> args;
        std::string error;
        EXPECT_FALSE(BuildConvertArguments(f, ConvertOptions{}, args, error));
        EXPECT_NE(error.find("marker"), std::string::npos);
        ConvertOptions o;
        o.software = bad;
        EXPECT_FALSE(BuildConvertArguments(Facts("/d/raw.gps", kReaderRaw), o, args, error));
    }
}

TEST(ConvertArguments, RtcmDetectionSkipsTheFirstCharacter) {
    EXPECT_TRUE(LooksLikeRtcm("/data/GMSD7.rtcm3"));
    EXPECT_TRUE(LooksLikeRtcm("/RTCM/a.bin"));
    EXPECT_FALSE(LooksLikeRtcm("rtcm.bin"));
    EXPECT_FALSE(LooksLikeRtcm("/data/raw.gps"));
}

// The files of a folder but one, by name, without their creation-time line.
std::map<std::string, std::string> Outputs(const fs::path& folder, const std::string& input) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name == input) continue;
        std::string kept;
        std::ifstream in(e.path());
        for (std::string line; std::getline(in, line);)
            if (line.find("PGM / RUN BY / DATE") == std::string::npos) kept += line + "\n";
        files[name] = kept;
    }
    return files;
}

class ConvertRawLog : public ::testing::Test {
protected:
    void SetUp() override {
        raw = vtest::TestDataFile("novatel/oemv_200911218.gps");
        VTEST_REQUIRE_DATA(raw);
        scratch = vtest::TestScratchFolder("rinex_convert");
        fs::create_directories(scratch / "dialog");
        fs::create_directories(scratch / "command");
        fs::copy_file(raw, scratch / "dialog" / raw.filename());
        fs::copy_file(raw, scratch / "command" / raw.filename());
    }
    fs::path raw, scratch;
};

TEST_F(ConvertRawLog, DialogWritesWhatTheCommandLineWrites) {
    ConvertFileFacts f = Facts((scratch / "dialog" / raw.filename()).string(), kReaderRaw);
    CRinexConvert convert;
    std::vector<uint32_t> seen;
    platform::QueuedMessageTarget dialog([&](const platform::Message& m) -> intptr_t {
        seen.push_back(m.code);
        return 0;
    });
    ASSERT_TRUE(convert.Start(OBSFORGE_PATH, {f}, ConvertOptions{}, dialog));
    while (seen.empty() || seen.back() != kMsgConvertDone) dialog.WaitAndProcess(std::chrono::milliseconds(50));
    convert.Wait();
    const ConvertRunState state = convert.Snapshot();
    ASSERT_EQ(state.files.size(), 1u);
    EXPECT_TRUE(state.files[0].ok) << state.files[0].text;
    EXPECT_EQ(state.status, "解算完成");
    EXPECT_EQ(state.progress, 100);

    // The same conversion typed as a command line.
    const std::vector<std::string> typed = {
        "--filename", (scratch / "command" / raw.filename()).string(), "--VER", "5", "--prog", "GNSS Software",
        "--runby", "Company", "--rec1", "Receiver", "--apppos0", "-3976219.5082", "--apppos1", "3382372.5671",
        "--apppos2", "3652512.9849", "--marker", "0759", "--ant1", "TRM29659.00     GSI", "--antdel0", "0.0000",
        "--rec1", "TRIMBLE 5700", "--A", "1", "--Interval", "0", "--SEPNAV", "0", "--FileTYPE", "2"};
    ASSERT_EQ(platform::StartProgram(OBSFORGE_PATH, typed, true).exitCode, 0);
    const auto byDialog = Outputs(scratch / "dialog", raw.filename().string());
    const auto byCommand = Outputs(scratch / "command", raw.filename().string());
    ASSERT_FALSE(byDialog.empty());
    EXPECT_EQ(byDialog, byCommand);
    std::vector<std::string> names;
    for (const std::string& w : state.files[0].written) names.push_back(fs::path(w).filename().string());
    std::vector<std::string> expected;
    for (const auto& [name, text] : byCommand) expected.push_back(name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
}

// A converter that is missing, and a conversion that fails, are each reported
// for their file and never as a finished run.
TEST_F(ConvertRawLog, MissingOrFailingConverterIsReportedPerFile) {
    const ConvertFileFacts good = Facts((scratch / "dialog" / raw.filename()).string(), kReaderRaw);
    ConvertFileStatus missing = ConvertOneFile((scratch / "no-such-obsforge").string(), good, ConvertOptions{});
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.text.find("no-such-obsforge"), std::string::npos) << missing.text;

    // A RINEX file gets no file type: obsforge converts nothing and says so.
    const fs::path rinex = scratch / "dialog" / "x.05o";
    reporttest::WriteAll(rinex, "not a raw file\n");
    CRinexConvert convert;
    bool done = false;
    platform::DirectMessageTarget dialog([&](const platform::Message& m) -> intptr_t {
        done = done || m.code == kMsgConvertDone;
        return 0;
    });
    ASSERT_TRUE(convert.Start(OBSFORGE_PATH, {Facts(rinex.string(), kReaderRinex), good}, ConvertOptions{}, dialog));
    convert.Wait();
    EXPECT_TRUE(done);
    const ConvertRunState state = convert.Snapshot();
    ASSERT_EQ(state.files.size(), 2u);
    EXPECT_FALSE(state.files[0].ok);
    EXPECT_NE(state.files[0].text.find("3"), std::string::npos) << state.files[0].text;
    // The converter's own reason, not only its exit status.
    EXPECT_NE(state.files[0].text.find("not a raw receiver or RTCM 3 file"), std::string::npos) << state.files[0].text;
    EXPECT_TRUE(state.files[1].ok) << state.files[1].text;
    EXPECT_EQ(state.status, "转换失败: 1 / 2");
}

// A receiver file that is not in the project converts from what it carries:
// the raw file type, the marker name the converter would give it.
TEST_F(ConvertRawLog, AFileOutsideTheProjectConverts) {
    const fs::path copy = scratch / "dialog" / raw.filename();
    const ConvertFileFacts facts = FactsOfOutsideFile(copy.string());
    EXPECT_EQ(facts.readerType, kReaderRaw);
    EXPECT_EQ(facts.markerName, "oemv");
    EXPECT_EQ(FactsOfOutsideFile("/data/GMSD7_20121014.rtcm3").readerType, kReaderRtcm);
    // A name in Chinese gives whole characters, as the converter's marker does.
    EXPECT_EQ(FactsOfOutsideFile("/data/北京测站01.gps").markerName, "北京测站");
    EXPECT_EQ(FactsOfOutsideFile("/data/ab.gps").markerName, "ab");
    const ConvertFileStatus status = ConvertOneFile(OBSFORGE_PATH, facts, ConvertOptions{});
    EXPECT_TRUE(status.ok) << status.text;
    EXPECT_TRUE(fs::exists(scratch / "dialog" / "oemv_200911218.09O")) << status.text;
}

// An RTCM 3 stream that carries only MSM7 observations leaves navigation
// files alone: the run wrote no observation file, and the dialog must say
// so with the converter's reason instead of reporting a finished conversion.
TEST(ConvertRtcm, NavigationOnlyIsNoFinishedConversion) {
    const fs::path rtcm = vtest::TestDataFile("rtcm3/GMSD7_20121014.rtcm3");
    VTEST_REQUIRE_DATA(rtcm);
    const fs::path scratch = vtest::TestScratchFolder("rinex_convert_msm7");
    const fs::path copy = scratch / rtcm.filename();
    fs::copy_file(rtcm, copy);
    ConvertOptions options;
    options.year = 2012;
    options.month = 10;
    options.day = 14;
    CRinexConvert convert;
    platform::DirectMessageTarget dialog([](const platform::Message&) -> intptr_t { return 0; });
    ASSERT_TRUE(convert.Start(OBSFORGE_PATH, {FactsOfOutsideFile(copy.string())}, options, dialog));
    convert.Wait();
    const ConvertRunState state = convert.Snapshot();
    ASSERT_EQ(state.files.size(), 1u);
    const ConvertFileStatus& file = state.files[0];
    ASSERT_FALSE(file.written.empty()) << file.text;  // the navigation file is there
    EXPECT_FALSE(file.ok) << file.text;
    EXPECT_EQ(file.text.find("转换完成"), std::string::npos) << file.text;
    EXPECT_NE(file.text.find("未写出观测文件"), std::string::npos) << file.text;
    // What to record instead, in the converter's words.
    EXPECT_NE(file.text.find("MSM4"), std::string::npos) << file.text;
    EXPECT_NE(state.status, "解算完成");
    EXPECT_EQ(state.status, "转换失败: 1 / 1");
}

// The written files of a run by the input they belong to (their stem).
std::map<std::string, std::vector<std::string>> WrittenByInput(const ConvertRunState& state) {
    std::map<std::string, std::vector<std::string>> names;
    for (const ConvertFileStatus& f : state.files)
        for (const std::string& w : f.written)
            names[fs::path(f.path).stem().string()].push_back(fs::path(w).filename().string());
    for (auto& [stem, written] : names) std::sort(written.begin(), written.end());
    return names;
}

// GMSD7 (2012-10-13, in the project) and the drone's log (2018-10-24, from
// outside the project) in one run, the picker showing the first file's
// day: each is written with its own day, as its ephemerides date it. (The
// picker's day went to both: the drone's files were named for 2012.) A day
// the user picks dates both.
TEST(ConvertRtcm, EachStreamIsWrittenWithItsOwnDay) {
    const fs::path gmsd = vtest::TestDataFile("rtcm3/GMSD7_20121014.rtcm3");
    const fs::path drone = vtest::TestDataFile("geotag/dji_p4rtk_100_0004/100_0004_PPKRAW.bin");
    VTEST_REQUIRE_DATA(gmsd);
    VTEST_REQUIRE_DATA(drone);
    const fs::path scratch = vtest::TestScratchFolder("rinex_convert_days");
    for (const char* run : {"own", "picked"}) {
        SCOPED_TRACE(run);
        const fs::path folder = scratch / run;
        fs::create_directories(folder);
        fs::copy_file(gmsd, folder / "gmsd.rtcm3");
        fs::copy_file(drone, folder / "drone.rtcm3");
        CObsFile project;
        ASSERT_TRUE(obsfile_test::Opened(project.OpenFile((folder / "gmsd.rtcm3").string(), kReaderRtcm, false)));
        ASSERT_TRUE(project.IsDateKnown());
        const ConvertFileFacts first = FactsOf(project);
        EXPECT_EQ(first.ownDay, "2012/10/13");
        EXPECT_EQ(OwnDayOfRtcmFile((folder / "drone.rtcm3").string()), "2018/10/24");

        ConvertOptions options;   // the picker as the dialog presets it: the first file's day
        options.year = 2012, options.month = 10, options.day = 13;
        options.datePicked = std::string(run) == "picked";
        options.separateNav = true;
        CRinexConvert convert;
        platform::DirectMessageTarget dialog([](const platform::Message&) -> intptr_t { return 0; });
        ASSERT_TRUE(convert.Start(OBSFORGE_PATH, {first, FactsOfOutsideFile((folder / "drone.rtcm3").string())},
                                  options, dialog));
        convert.Wait();
        const auto written = WrittenByInput(convert.Snapshot());
        const char* droneYear = options.datePicked ? "12" : "18";
        using Names = std::vector<std::string>;
        EXPECT_EQ(written.count("gmsd") ? written.at("gmsd") : Names{}, (Names{"gmsd.12G", "gmsd.12N"}));
        EXPECT_EQ(written.count("drone") ? written.at("drone") : Names{},
                  (Names{std::string("drone.") + droneYear + "G", std::string("drone.") + droneYear + "N"}));
    }
}

// A stream nothing in it dates (the receiver's log in its MSM4 form, no
// ephemeris) takes the picked day, though the user did not pick it.
TEST(ConvertRtcm, AnUndatedStreamTakesThePickedDay) {
    const fs::path ublox = vtest::TestDataFile("rtcm3/gpsd_ublox-zed-f9t-rtcm3.log");
    VTEST_REQUIRE_DATA(ublox);
    EXPECT_EQ(OwnDayOfRtcmFile(ublox.string()), "");
    if (!str2str_test::HaveStr2str()) GTEST_SKIP() << "RTKLIB's str2str is not installed: no MSM4 stream to convert";
    const fs::path scratch = vtest::TestScratchFolder("rinex_convert_undated");
    const std::string stream = str2str_test::Msm4StreamOf(scratch, ublox, "ublox.rtcm3");
    ConvertOptions options;
    options.year = 2019, options.month = 10, options.day = 17;
    const ConvertFileStatus status = ConvertOneFile(OBSFORGE_PATH, FactsOfOutsideFile(stream), options);
    EXPECT_TRUE(status.ok) << status.text;
    const std::string observations = reporttest::ReadAll(scratch / "ublox.19O");
    const size_t first = observations.find("\n> ");
    ASSERT_NE(first, std::string::npos) << status.text;
    EXPECT_EQ(observations.substr(first + 1, 13), "> 2019 10 17 ") << observations.substr(first, 40);
}

TEST(ConvertFacts, TakenFromTheObservationFile) {
    const fs::path obs = vtest::TestDataFile("static/geonet_0759_3040_2005/07590920.05o");
    VTEST_REQUIRE_DATA(obs);
    CObsFile file;
    ASSERT_TRUE(obsfile_test::Opened(file.OpenFile(obs.string(), kReaderRinex, false)));
    const ConvertFileFacts f = FactsOf(file);
    EXPECT_EQ(fs::path(f.path), obs);
    EXPECT_EQ(f.readerType, kReaderRinex);
    EXPECT_NEAR(f.marker.X, -3976219.5082, 1e-3);
}

}  // namespace
