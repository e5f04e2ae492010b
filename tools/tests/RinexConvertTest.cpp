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
