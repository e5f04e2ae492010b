// The conversion dialog's logic: the argument vector handed to obsforge,
// and whole runs on a real raw log, with a missing converter and a failing
// conversion reported per file.
#include "tools/RinexConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "obsio/FileGNSS.h"
#include "obsio/ObsFile.h"
#include "obsio/Rtcm3Decoders.h"
#include "obsio/tests/ObsFileTestSupport.h"
#include "obsio/tests/support/RtcmStreamSupport.h"
#include "platform/Programs.h"
#include "platform/testing/ScratchFolder.h"
#include "platform/testing/TestData.h"
#include "reports/tests/ReportTestSupport.h"
#include "rinexconv/tests/Str2strSupport.h"
#include "rtcmstream/Frames.h"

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
    ConvertFileFacts stream = Facts("/d/GMSD7.rtcm3", kReaderRtcm);
    stream.day = "2012/10/14";
    ASSERT_TRUE(BuildConvertArguments(stream, o, args, error));
    const std::string rtcm = Joined(args);
    EXPECT_NE(rtcm.find("[--G][1][--R][0][--E][0][--C][1][--J][1][--Interval][60]"), std::string::npos) << rtcm;
    EXPECT_NE(rtcm.find("[--SEPNAV][0][--DATE][2012/10/14][--FileTYPE][1]"), std::string::npos) << rtcm;

    ASSERT_TRUE(BuildConvertArguments(Facts("/d/x.05o", kReaderRinex), o, args, error));
    EXPECT_EQ(Joined(args).find("--FileTYPE"), std::string::npos);  // RINEX goes without a file type
}

// An RTCM 3 file keeps the day its own ephemerides give it, else the day
// the project's navigation files give it, whatever the user picked; the
// picked day dates only a file that nothing dates, and only once the user
// changed the picker. (A changed picker re-dated every file of the run, and
// an untouched one dated an undated file with its preset, today's date.)
TEST(ConvertDay, AFileDatedByItsDataKeepsItsDay) {
    const struct {
        const char* what;
        const char* own;
        const char* project;
        bool picked;
        const char* day;
        DaySource source;
    } cases[] = {
        {"own ephemerides, picker untouched", "2018/10/24", "2018/10/24", false, "2018/10/24",
         DaySource::OwnEphemerides},
        {"own ephemerides, another day picked", "2018/10/24", "2018/10/24", true, "2018/10/24",
         DaySource::OwnEphemerides},
        {"outside the project, own ephemerides, another day picked", "2018/10/24", "", true, "2018/10/24",
         DaySource::OwnEphemerides},
        {"navigation files, picker untouched", "", "2019/10/17", false, "2019/10/17", DaySource::NavigationFiles},
        {"navigation files, another day picked", "", "2019/10/17", true, "2019/10/17", DaySource::NavigationFiles},
        {"nothing dates it, a day picked", "", "", true, "2012/10/13", DaySource::Picked},
        {"nothing dates it, picker untouched", "", "", false, "", DaySource::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConvertOptions o;
        o.year = 2012, o.month = 10, o.day = 13;
        o.datePicked = c.picked;
        const ConvertDay day = ChooseConvertDay(c.own, c.project, o);
        EXPECT_EQ(day.day, c.day);
        EXPECT_EQ(day.source, c.source);
        // The list names the day and where it came from.
        const std::string said = DaySourceText(day);
        if (c.source == DaySource::None) {
            EXPECT_EQ(said, kNotDatedText);
        } else {
            EXPECT_NE(said.find(c.day), std::string::npos) << said;
        }
    }
    const std::string texts[] = {DaySourceText({"2018/10/24", DaySource::OwnEphemerides}),
                                 DaySourceText({"2018/10/24", DaySource::NavigationFiles}),
                                 DaySourceText({"2018/10/24", DaySource::Picked})};
    EXPECT_NE(texts[0], texts[1]);
    EXPECT_NE(texts[1], texts[2]);
    EXPECT_NE(texts[0], texts[2]);
    // The day given dates the week; written on another day of it, the
    // text names the day written and where its week came from. (It named
    // the day given: "日期 2019/12/17 取自选定的日期" of a file written on
    // 2019/12/18.)
    EXPECT_EQ(DaySourceText({"2019/12/17", DaySource::Picked}, "2019/12/17"), "日期 2019/12/17 取自选定的日期");
    EXPECT_EQ(DaySourceText({"2019/12/17", DaySource::Picked}, "2019/12/18"),
              "日期 2019/12/18, 其GPS周取自选定的日期 (2019/12/17)");

    // Without a day no --DATE goes to the converter.
    std::vector<std::string> args;
    std::string error;
    ASSERT_TRUE(BuildConvertArguments(Facts("/d/drone.rtcm3", kReaderRtcm), ConvertOptions{}, args, error));
    EXPECT_EQ(Joined(args).find("--DATE"), std::string::npos) << Joined(args);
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
    EXPECT_EQ(state.status, "转换失败: 1 / 2 (写出观测文件 1, 只写出星历文件 0, 未写出文件 1)");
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
    EXPECT_EQ(state.status, "转换失败: 1 / 1 (写出观测文件 0, 只写出星历文件 1, 未写出文件 0)");
}

// The run's status counts what its files wrote and what they did not:
// observation files, navigation files alone, nothing. (Two streams that
// left navigation files and two that wrote nothing read "转换失败: 4 / 4".)
TEST(ConvertStatus, CountsWhatTheFilesWroteAndWhatNot) {
    const auto file = [](bool ok, std::vector<std::string> written) {
        ConvertFileStatus s;
        s.ok = ok;
        s.written = std::move(written);
        return s;
    };
    const struct {
        std::vector<ConvertFileStatus> files;
        const char* status;
    } cases[] = {
        {{file(true, {"/d/a.09O", "/d/a.09N"}), file(true, {"/d/b.18O"})}, "解算完成"},
        {{}, "解算完成"},
        {{file(false, {"/d/g1.12N"}), file(false, {"/d/g2.12N", "/d/g2.12G"}), file(false, {}), file(false, {})},
         "转换失败: 4 / 4 (写出观测文件 0, 只写出星历文件 2, 未写出文件 2)"},
        {{file(true, {"/d/a.09o"}), file(false, {"/d/g.12P"}), file(false, {})},
         "转换失败: 2 / 3 (写出观测文件 1, 只写出星历文件 1, 未写出文件 1)"},
        // A converter that failed after it wrote observations: they are there.
        {{file(false, {"/d/c.19O"})}, "转换失败: 1 / 1 (写出观测文件 1, 只写出星历文件 0, 未写出文件 0)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ConvertRunStatusText(c.files), c.status);
}

// The run on real files: two copies of GMSD7 (MSM7 only: the
// converter leaves their navigation files), two of the u-blox log (nothing
// dates it: not converted) and the NovAtel log (converted).
TEST(ConvertStatus, ARealRunCountsWhatItsFilesWrote) {
    const fs::path gmsd = vtest::TestDataFile("rtcm3/GMSD7_20121014.rtcm3");
    const fs::path ublox = vtest::TestDataFile("rtcm3/gpsd_ublox-zed-f9t-rtcm3.log");
    const fs::path raw = vtest::TestDataFile("novatel/oemv_200911218.gps");
    VTEST_REQUIRE_DATA(gmsd);
    VTEST_REQUIRE_DATA(ublox);
    VTEST_REQUIRE_DATA(raw);
    const fs::path folder = vtest::TestScratchFolder("rinex_convert_status");
    std::vector<ConvertFileFacts> files;
    for (const auto& [from, name] : {std::pair{gmsd, "gmsd-a.rtcm3"}, std::pair{gmsd, "gmsd-b.rtcm3"},
                                     std::pair{ublox, "ublox-a-rtcm3.log"}, std::pair{ublox, "ublox-b-rtcm3.log"},
                                     std::pair{raw, "oemv.gps"}}) {
        fs::copy_file(from, folder / name);
        files.push_back(FactsOfOutsideFile((folder / name).string()));
    }
    CRinexConvert convert;
    platform::DirectMessageTarget dialog([](const platform::Message&) -> intptr_t { return 0; });
    ASSERT_TRUE(convert.Start(OBSFORGE_PATH, files, ConvertOptions{}, dialog));
    convert.Wait();
    const ConvertRunState state = convert.Snapshot();
    ASSERT_EQ(state.files.size(), 5u);
    for (const ConvertFileStatus& f : state.files) std::printf("%s: %s\n", f.path.c_str(), f.text.c_str());
    EXPECT_TRUE(state.files[4].ok) << state.files[4].text;
    std::printf("status: %s\n", state.status.c_str());
    EXPECT_EQ(state.status, "转换失败: 4 / 5 (写出观测文件 1, 只写出星历文件 2, 未写出文件 2)");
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

// What one run wrote for each input, what the list said, and the run's
// status.
struct RunOutcome {
    std::map<std::string, std::vector<std::string>> written;
    std::map<std::string, ConvertFileStatus> files;   // by the input's stem
    std::string status;
};

RunOutcome RunConversion(const std::vector<ConvertFileFacts>& files, const ConvertOptions& options) {
    CRinexConvert convert;
    platform::DirectMessageTarget dialog([](const platform::Message&) -> intptr_t { return 0; });
    RunOutcome out;
    if (!convert.Start(OBSFORGE_PATH, files, options, dialog)) return out;
    convert.Wait();
    const ConvertRunState state = convert.Snapshot();
    out.written = WrittenByInput(state);
    for (const ConvertFileStatus& f : state.files) out.files[fs::path(f.path).stem().string()] = f;
    out.status = state.status;
    return out;
}

// The epoch lines of a RINEX 3 observation file, without their leading "> ".
std::vector<std::string> EpochLines(const fs::path& rinex) {
    std::vector<std::string> epochs;
    std::ifstream in(rinex);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("> ", 0) == 0) epochs.push_back(line.substr(2, 27));
    return epochs;
}

// GMSD7 (2012-10-13, in the project) and the drone's log (2018-10-24, from
// outside the project) in one run, the picker as preset (the first file's
// day) or changed by the user: each is written with its own day, as its
// ephemerides date it, and the list says so. (The picker's day went to
// both: the drone's files were named for 2012; and a day the user picked
// re-dated both.)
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
        EXPECT_EQ(first.projectDay, "2012/10/13");
        EXPECT_EQ(OwnDayOfRtcmFile((folder / "drone.rtcm3").string()), "2018/10/24");

        ConvertOptions options;   // the picker as the dialog presets it: the first file's day
        options.year = 2012, options.month = 10, options.day = 13;
        if (std::string(run) == "picked") options.year = 2020, options.datePicked = true;
        options.separateNav = true;
        const RunOutcome out = RunConversion({first, FactsOfOutsideFile((folder / "drone.rtcm3").string())}, options);
        using Names = std::vector<std::string>;
        EXPECT_EQ(out.written.count("gmsd") ? out.written.at("gmsd") : Names{}, (Names{"gmsd.12G", "gmsd.12N"}));
        EXPECT_EQ(out.written.count("drone") ? out.written.at("drone") : Names{}, (Names{"drone.18G", "drone.18N"}));
        ASSERT_EQ(out.files.size(), 2u);
        EXPECT_NE(out.files.at("gmsd").text.find("日期 2012/10/13 取自文件中的星历"), std::string::npos)
            << out.files.at("gmsd").text;
        EXPECT_NE(out.files.at("drone").text.find("日期 2018/10/24 取自文件中的星历"), std::string::npos)
            << out.files.at("drone").text;
    }
}

// A dated stream (the drone's log, in the project) and one that nothing
// dates (the u-blox receiver's log, from outside it), both in their MSM4
// form, in one run. The picker untouched (preset to the first file's day):
// the dated one is written on its own day and the undated one is not
// converted, the list saying that it could not be dated. The picker
// changed to the Tuesday of the u-blox log's week: the undated one takes
// the picked day's week and is written on its own Thursday, 17 October
// 2019, the dated one keeps its day, and the list says which day the
// undated one was written on and that its week came from the picked day.
// (Untouched, the undated stream was written with the preset day and no
// note; changed, the picked day re-dated the drone's log too; and the list
// named the picked day, not the day written.)
TEST(ConvertRtcm, OnlyAStreamNothingDatesTakesThePickedDay) {
    const fs::path ublox = vtest::TestDataFile("rtcm3/gpsd_ublox-zed-f9t-rtcm3.log");
    const fs::path drone = vtest::TestDataFile("geotag/dji_p4rtk_100_0004/100_0004_PPKRAW.bin");
    VTEST_REQUIRE_DATA(ublox);
    VTEST_REQUIRE_DATA(drone);
    EXPECT_EQ(OwnDayOfRtcmFile(ublox.string()), "");
    if (!str2str_test::HaveStr2str()) GTEST_SKIP() << "RTKLIB's str2str is not installed: no MSM4 stream to convert";
    const fs::path scratch = vtest::TestScratchFolder("rinex_convert_undated");
    for (const bool picked : {false, true}) {
        SCOPED_TRACE(picked ? "picker changed" : "picker untouched");
        const fs::path folder = scratch / (picked ? "picked" : "untouched");
        fs::create_directories(folder);
        const std::string dated =
            str2str_test::Msm4StreamWithOwnEphemeridesOf(folder, drone, "drone.rtcm3", rtcmstream::Crc24q);
        const std::string undated = str2str_test::Msm4StreamOf(folder, ublox, "ublox.rtcm3");
        CObsFile project;
        ASSERT_TRUE(obsfile_test::Opened(project.OpenFile(dated, kReaderRtcm, false)));
        ConvertOptions options;
        options.year = 2018, options.month = 10, options.day = 24;   // the preset: the first file's day
        if (picked) options.year = 2019, options.month = 10, options.day = 15, options.datePicked = true;
        const RunOutcome out = RunConversion({FactsOf(project), FactsOfOutsideFile(undated)}, options);
        ASSERT_EQ(out.files.size(), 2u);

        const ConvertFileStatus& droneRun = out.files.at("drone");
        EXPECT_TRUE(droneRun.ok) << droneRun.text;
        EXPECT_NE(droneRun.text.find("日期 2018/10/24 取自文件中的星历"), std::string::npos) << droneRun.text;
        const std::vector<std::string> droneEpochs = EpochLines(folder / "drone.18O");
        ASSERT_EQ(droneEpochs.size(), 2341u) << droneRun.text;
        EXPECT_EQ(droneEpochs.front().substr(0, 16), "2018 10 24 04 28") << droneEpochs.front();

        const ConvertFileStatus& ubloxRun = out.files.at("ublox");
        if (!picked) {
            EXPECT_FALSE(ubloxRun.ok);
            EXPECT_EQ(ubloxRun.text, kNotDatedText);
            EXPECT_FALSE(out.written.count("ublox")) << out.written.at("ublox").front();
            EXPECT_EQ(out.status, "转换失败: 1 / 2 (写出观测文件 1, 只写出星历文件 0, 未写出文件 1)");
            continue;
        }
        EXPECT_TRUE(ubloxRun.ok) << ubloxRun.text;
        EXPECT_NE(ubloxRun.text.find("日期 2019/10/17, 其GPS周取自选定的日期 (2019/10/15)"), std::string::npos)
            << ubloxRun.text;
        const std::vector<std::string> ubloxEpochs = EpochLines(folder / "ublox.19O");
        ASSERT_FALSE(ubloxEpochs.empty()) << ubloxRun.text;
        EXPECT_EQ(ubloxEpochs.front().substr(0, 10), "2019 10 17") << ubloxEpochs.front();
        EXPECT_EQ(out.status, "解算完成");
    }
}

// The u-blox receiver's log (MSM4 form, no ephemeris of its own) in the
// project, dated by the navigation file the project gives it (17 October
// 2019): the conversion keeps that day though the user picked another, and
// the list says where it came from.
TEST(ConvertRtcm, AStreamTheProjectsNavigationFileDatesKeepsThatDay) {
    const fs::path ublox = vtest::TestDataFile("rtcm3/gpsd_ublox-zed-f9t-rtcm3.log");
    VTEST_REQUIRE_DATA(ublox);
    if (!str2str_test::HaveStr2str()) GTEST_SKIP() << "RTKLIB's str2str is not installed: no MSM4 stream to convert";
    const fs::path folder = vtest::TestScratchFolder("rinex_convert_navigation");
    const std::string stream = str2str_test::Msm4StreamOf(folder, ublox, "ublox.rtcm3");
    const fs::path navigation = folder / "brdc2900.19n";
    reporttest::WriteAll(navigation, obsfile_test::kGpsNavigationOf20191017);
    CObsFile project;
    ASSERT_TRUE(obsfile_test::Opened(project.OpenFile(stream, kReaderRtcm, false)));
    ASSERT_FALSE(project.IsDateKnown());
    ASSERT_TRUE(project.AddNavigationFile(navigation.string()));
    project.LoadEphemerides(false, nullptr);
    const ConvertFileFacts facts = FactsOf(project);
    ASSERT_EQ(facts.projectDay, "2019/10/17");

    ConvertOptions options;
    options.year = 2020, options.month = 1, options.day = 1, options.datePicked = true;
    const RunOutcome out = RunConversion({facts}, options);
    ASSERT_EQ(out.files.size(), 1u);
    const ConvertFileStatus& run = out.files.at("ublox");
    EXPECT_TRUE(run.ok) << run.text;
    EXPECT_NE(run.text.find("日期 2019/10/17 取自项目的星历文件"), std::string::npos) << run.text;
    const std::vector<std::string> epochs = EpochLines(folder / "ublox.19O");
    ASSERT_FALSE(epochs.empty()) << run.text;
    EXPECT_EQ(epochs.front().substr(0, 10), "2019 10 17") << epochs.front();
    EXPECT_FALSE(fs::exists(folder / "ublox.20O"));
}

// The drone's log moved as a whole to a Saturday evening (its epochs and
// its ephemerides, 3 days 15:32 later), its first epoch then a day ahead of
// the rest (into the next GPS week), in the project: the import dates it on
// that Saturday, 2340 epochs, and the conversion writes those 2340 epochs
// on that Saturday. (obsforge paired the day the dialog passed with the
// damaged first epoch: it wrote all of them in the week before, on 20
// October, and the list called the file converted.)
TEST(ConvertRtcm, TheSaturdayStreamIsWrittenOnItsDay) {
    const fs::path drone = vtest::TestDataFile("geotag/dji_p4rtk_100_0004/100_0004_PPKRAW.bin");
    VTEST_REQUIRE_DATA(drone);
    if (!str2str_test::HaveStr2str()) GTEST_SKIP() << "RTKLIB's str2str is not installed: no MSM4 stream to convert";
    const fs::path folder = vtest::TestScratchFolder("rinex_convert_saturday");
    const std::string msm4 =
        str2str_test::Msm4StreamWithOwnEphemeridesOf(folder, drone, "msm4.rtcm3", rtcmstream::Crc24q);
    // Wednesday 04:28:07.6 to Saturday 20:00:07.6; the first epoch (the MSM
    // frames up to the first that ends its epoch) one day more.
    const int shiftS = 3 * 86400 + 15 * 3600 + 32 * 60;
    std::vector<uint8_t> moved;
    bool firstEpoch = true;
    for (const auto& f : rtcmtest::SplitFrames(rtcmtest::ReadFrameFile(msm4), rtcmstream::Crc24q)) {
        const auto number = rtcmtest::GetBits(f, 24, 12);
        const bool msm = number >= 1071 && number <= 1137 && number % 10 >= 1 && number % 10 <= 7;
        const auto shifted = msm ? rtcmtest::ShiftedMsmFrame(f, shiftS + (firstEpoch ? 86400 : 0), rtcmstream::Crc24q)
                                 : rtcmtest::ShiftedEphemerisFrame(f, shiftS, rtcmstream::Crc24q);
        moved.insert(moved.end(), shifted.begin(), shifted.end());
        if (msm && rtcmtest::GetBits(f, 78, 1) == 0) firstEpoch = false;
    }
    const fs::path stream = folder / "saturday.rtcm3";
    reporttest::WriteAll(stream, std::string(moved.begin(), moved.end()));

    CObsFile project;
    ASSERT_TRUE(obsfile_test::Opened(project.OpenFile(stream.string(), kReaderRtcm, false)));
    EXPECT_EQ(project.GetEpochCount(), 2340);
    EXPECT_EQ(project.GetStartTimeText().substr(0, 16), "2018.10.27 20:00");
    ConvertOptions options;   // the picker untouched, as the dialog presets it
    options.year = 2018, options.month = 10, options.day = 27;
    const RunOutcome out = RunConversion({FactsOf(project)}, options);
    ASSERT_EQ(out.files.size(), 1u);
    EXPECT_TRUE(out.files.at("saturday").ok) << out.files.at("saturday").text;
    const std::vector<std::string> epochs = EpochLines(folder / "saturday.18O");
    ASSERT_EQ(epochs.size(), 2340u) << out.files.at("saturday").text;
    for (const std::string& e : epochs) ASSERT_EQ(e.substr(0, 13), "2018 10 27 20") << e;
}

// The drone's log reduced to its GLONASS messages, sent without their day
// (day of week 7) and without ephemerides, from outside the project, the
// picker changed to its day or to the Friday after it: nothing in the
// stream dates it, so the picked day does, and its 2341 epochs are written
// on that day at their own times. (The picked day gave only its week: they
// were written on Sunday 21 October, three days early.)
TEST(ConvertRtcm, GlonassOfAnUnknownDayIsWrittenOnThePickedDay) {
    const fs::path drone = vtest::TestDataFile("geotag/dji_p4rtk_100_0004/100_0004_PPKRAW.bin");
    VTEST_REQUIRE_DATA(drone);
    if (!str2str_test::HaveStr2str()) GTEST_SKIP() << "RTKLIB's str2str is not installed: no MSM4 stream to convert";
    const fs::path scratch = vtest::TestScratchFolder("rinex_convert_glonass_day");
    const std::string msm4 = str2str_test::Msm4StreamOf(scratch, drone, "msm4.rtcm3");
    std::string glonass;
    for (auto f : rtcmtest::SplitFrames(rtcmtest::ReadFrameFile(msm4), rtcmstream::Crc24q)) {
        if (rtcmtest::GetBits(f, 24, 12) != 1084) continue;
        rtcmtest::SetBits(f, 48, 3, 7);
        rtcmtest::SetBits(f, 78, 1, 0);
        rtcmtest::Reseal(f, rtcmstream::Crc24q);
        glonass.append(f.begin(), f.end());
    }
    for (const int day : {24, 26}) {
        SCOPED_TRACE(day);
        const fs::path folder = scratch / std::to_string(day);
        fs::create_directories(folder);
        const fs::path stream = folder / "glonass.rtcm3";
        reporttest::WriteAll(stream, glonass);
        EXPECT_EQ(OwnDayOfRtcmFile(stream.string()), "");
        ConvertOptions options;
        options.year = 2018, options.month = 10, options.day = day, options.datePicked = true;
        const RunOutcome out = RunConversion({FactsOfOutsideFile(stream.string())}, options);
        ASSERT_EQ(out.files.size(), 1u);
        const ConvertFileStatus& run = out.files.at("glonass");
        EXPECT_TRUE(run.ok) << run.text;
        const std::string date = "2018/10/" + std::to_string(day);
        EXPECT_NE(run.text.find("日期 " + date + " 取自选定的日期"), std::string::npos) << run.text;
        const std::vector<std::string> epochs = EpochLines(folder / "glonass.18O");
        ASSERT_EQ(epochs.size(), 2341u) << run.text;
        EXPECT_EQ(epochs.front().substr(0, 16), "2018 10 " + std::to_string(day) + " 04 28") << epochs.front();
        EXPECT_EQ(epochs.back().substr(0, 16), "2018 10 " + std::to_string(day) + " 04 35") << epochs.back();
    }
}

// The drone's log with its observations moved two days later (Friday
// 04:28) and its ephemerides left, from outside the project: its own
// ephemerides date it, none of them within hours of the data, and the list
// says how far the nearest that dated it lies. Its 2341 epochs are written
// on that Friday. (Only a stale record of week 2017 lay within hours of the
// data: the file was dated seven weeks early, 7 September.)
TEST(ConvertRtcm, AStreamDatedByDistantEphemeridesSaysSo) {
    const fs::path drone = vtest::TestDataFile("geotag/dji_p4rtk_100_0004/100_0004_PPKRAW.bin");
    VTEST_REQUIRE_DATA(drone);
    if (!str2str_test::HaveStr2str()) GTEST_SKIP() << "RTKLIB's str2str is not installed: no MSM4 stream to convert";
    const fs::path folder = vtest::TestScratchFolder("rinex_convert_distant");
    const std::string msm4 =
        str2str_test::Msm4StreamWithOwnEphemeridesOf(folder, drone, "msm4.rtcm3", rtcmstream::Crc24q);
    std::string moved;
    for (const auto& f : rtcmtest::SplitFrames(rtcmtest::ReadFrameFile(msm4), rtcmstream::Crc24q)) {
        const auto shifted = rtcmtest::ShiftedMsmFrame(f, 2 * 86400, rtcmstream::Crc24q);
        moved.append(shifted.begin(), shifted.end());
    }
    const fs::path stream = folder / "friday.rtcm3";
    reporttest::WriteAll(stream, moved);
    std::optional<double> days;
    EXPECT_EQ(OwnDayOfRtcmFile(stream.string(), &days), "2018/10/26");
    ASSERT_TRUE(days.has_value());
    EXPECT_NEAR(*days, 2.0 - 5400.0 / 86400.0, 0.01);
    const RunOutcome out = RunConversion({FactsOfOutsideFile(stream.string())}, ConvertOptions{});
    ASSERT_EQ(out.files.size(), 1u);
    const ConvertFileStatus& run = out.files.at("friday");
    EXPECT_TRUE(run.ok) << run.text;
    EXPECT_NE(run.text.find("日期 2018/10/26 取自文件中早于观测数据 1.9 天的星历"), std::string::npos) << run.text;
    const std::vector<std::string> epochs = EpochLines(folder / "friday.18O");
    ASSERT_EQ(epochs.size(), 2341u) << run.text;
    EXPECT_EQ(epochs.front().substr(0, 16), "2018 10 26 04 28") << epochs.front();
    std::printf("%s\n", run.text.c_str());
}

// Streams nothing dates, from outside the project, the picker untouched:
// the list asks for a date only where a date would convert the file. An
// empty file, one of zeros and the NovAtel receiver's log named as RTCM
// hold no RTCM 3 frame; the u-blox receiver's log holds MSM7 observations
// alone, which the converter does not read; the same log in its MSM4 form
// is the one a picked date converts. (Each was asked for a date.)
TEST(ConvertRtcm, AFileADateCannotConvertIsToldWhatItLacks) {
    const fs::path ublox = vtest::TestDataFile("rtcm3/gpsd_ublox-zed-f9t-rtcm3.log");
    const fs::path raw = vtest::TestDataFile("novatel/oemv_200911218.gps");
    VTEST_REQUIRE_DATA(ublox);
    VTEST_REQUIRE_DATA(raw);
    const fs::path folder = vtest::TestScratchFolder("rinex_convert_lacking");
    reporttest::WriteAll(folder / "empty.rtcm3", "");
    reporttest::WriteAll(folder / "zeros.rtcm3", std::string(65536, '\0'));
    fs::copy_file(raw, folder / "oemv-rtcm3.log");
    fs::copy_file(ublox, folder / "ublox-msm7-rtcm3.log");
    std::vector<std::pair<std::string, std::string>> expected = {{"empty", kNoRtcmFrameText},
                                                                 {"zeros", kNoRtcmFrameText},
                                                                 {"oemv-rtcm3", kNoRtcmFrameText},
                                                                 {"ublox-msm7-rtcm3", kNoMsm4Text}};
    if (str2str_test::HaveStr2str()) {
        str2str_test::Msm4StreamOf(folder, ublox, "ublox-msm4.rtcm3");
        expected.emplace_back("ublox-msm4", kNotDatedText);
    }
    std::vector<ConvertFileFacts> files;
    for (const auto& [stem, text] : expected) {
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().stem() == stem) files.push_back(FactsOfOutsideFile(e.path().string()));
    }
    ASSERT_EQ(files.size(), expected.size());
    EXPECT_EQ(RtcmContentOf((folder / "empty.rtcm3").string()).frames, 0);
    EXPECT_EQ(RtcmContentOf((folder / "ublox-msm7-rtcm3.log").string()).msm4Messages, 0);
    const RunOutcome out = RunConversion(files, ConvertOptions{});
    ASSERT_EQ(out.files.size(), expected.size());
    for (const auto& [stem, text] : expected) {
        EXPECT_EQ(out.files.at(stem).text, text) << stem;
        EXPECT_TRUE(out.written.count(stem) == 0) << stem;
    }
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
