// The observation tools opened from their commands in the real program with
// a project open: one path through each, a screenshot of each kept.
#include "controls/testing/WxTestEnvironment.h"
#include "document/tests/DocumentTestSupport.h"
#include "document/tests/SimulatorImportSupport.h"
#include "document/DocumentListener.h"
#include "model/Baseline.h"
#include "model/Record.h"
#include "shell/frame/ViewRegistry.h"
#include "processing/tests/SpirentGaps.h"
#include "rinexconv/tests/Str2strSupport.h"
#include "shell/tests/ProjectFixtures.h"
#include "shell/tests/ProgramTestSupport.h"
#include "tools/RinexConvert.h"
#include "ui/tools/ToolDialogSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;

class ToolsProgramTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-tools"); }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path MakePairProject() { return progtest::MakePairProject(m_dir / "project", "tools"); }

    static std::string Shot(const char* name) { return "screenshot " + (progtest::ArtefactFolder() / name).string(); }

    fs::path MakeKinematicProject(bool solve = true, int intervalMs = 1000, const fs::path& roverFile = {}) {
        return progtest::MakeKinematicProject(m_dir, solve, intervalMs, roverFile);
    }

    // obsforge is found on the search path when it is not beside the program.
    static std::string RunWithConverter(ProgramRun& program, const std::vector<std::string>& script,
                                        const fs::path& project) {
        const char* oldPath = std::getenv("PATH");
        const std::string saved = oldPath ? oldPath : "";
        setenv("PATH", (fs::path(OBSFORGE_PATH).parent_path().string() + ":" + saved).c_str(), 1);
        const std::string state = program.Run(script, {project.string()});
        setenv("PATH", saved.c_str(), 1);
        return state;
    }

    fs::path m_dir;
};

TEST_F(ToolsProgramTest, EachToolOpensFromItsCommandAndRunsAPath) {
    const fs::path project = MakePairProject();
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path folder = project.parent_path();
    const fs::path raw = vtest::TestDataFile("novatel/oemv_200911218.gps");
    const fs::path outside = m_dir / "receiver" / raw.filename();
    fs::create_directories(outside.parent_path());
    if (fs::exists(raw)) fs::copy_file(raw, outside);
    std::vector<std::string> script = {
        // Quality analysis of both files: the report opens in the report view.
        // The start button takes input again once the analysis has ended.
        "32997", "dump " + (m_dir / "quality.json").string(), "button 1291", "wait-control 1291 enabled"};
    script.insert(script.end(), {Shot("tool-quality.png"), "button ok", "wait-closed",
                                 // Averaged single-point coordinates of the first file, then its KML;
                                 // the KML button takes input again once the run has ended.
                                 "current obs 0", "33071", "wait-control 1238 enabled", "button 1238",
                                 "wait-control 1237 enabled", "wait-control 1106 :", "dump " + (m_dir / "average.json").string(),
                                 Shot("tool-average.png"), "button 1237", "button ok",
                                 // The conversion: a receiver file from outside the project is added
                                 // and converted (the project's RINEX files are not offered).
                                 "33020", "files " + outside.string(), "button 1460", "button 1316",
                                 "wait-control 1316 enabled",
                                 Shot("tool-convert.png"), "button ok",
                                 // The flight-data merge without its files says which is missing.
                                 "33072", "button 1299", Shot("tool-flydata.png"), "button ok",
                                 // Without a solved kinematic baseline the matching says so.
                                 "current obs 0", "33036", "33030"});

    ProgramRun program(m_dir);
    const std::string state = RunWithConverter(program, script, project);
    ASSERT_EQ(program.ExitCode(), 0) << state;

    const std::string quality = progtest::ReadText(m_dir / "quality.json");
    EXPECT_NE(quality.find("数据分析"), std::string::npos) << quality;
    // One page per file, shown in the report view.
    EXPECT_TRUE(fs::is_regular_file(folder / "Report/Observation/数据质量报告(07590920).html"));
    EXPECT_TRUE(fs::is_regular_file(folder / "Report/Observation/数据质量报告(30400920).html"));
    // Good GPS data passes; the systems the files do not hold are not listed.
    for (const char* name : {"07590920", "30400920"}) {
        const std::string page =
            progtest::ReadText(folder / ("Report/Observation/数据质量报告(" + std::string(name) + ").html"));
        const size_t gps = page.find(">GPS<");
        ASSERT_NE(gps, std::string::npos) << page;
        // The GPS row's state cell, the one after its label.
        const std::string row = page.substr(gps, page.find("</tr>", gps) - gps);
        EXPECT_NE(row.find(">通过<"), std::string::npos) << row;
        for (const char* absent : {">BDS<", ">GLONASS<", ">GALILEO<"})
            EXPECT_EQ(page.find(absent), std::string::npos) << absent;
    }
    EXPECT_NE(state.find("\"title\": \"报告\""), std::string::npos) << state;
    EXPECT_NE(state.find("Report/Observation/数据质量报告("), std::string::npos) << state;

    // The file from outside the project was converted beside itself.
    if (fs::exists(raw)) {
        EXPECT_TRUE(fs::exists(outside.parent_path() / "oemv_200911218.09O")) << state;
    }

    // The mean's latitude, longitude and height stand apart, each beside its name.
    const std::string average = progtest::ReadText(m_dir / "average.json");
    EXPECT_NE(average.find("\"id\": 1106"), std::string::npos) << average;
    EXPECT_EQ(average.find("\"overlaps\": true"), std::string::npos) << average;
    EXPECT_NE(average.find("35:07:55."), std::string::npos) << average;

    // The first observation file of the project is station 3040's.
    EXPECT_TRUE(fs::is_regular_file(folder / "tools-3040-Single.kml")) << state;
    EXPECT_NE(state.find("tools-3040-Single.kml.    OK!"), std::string::npos) << state;
    EXPECT_NE(state.find("Not Found Photo data!"), std::string::npos) << state;
    EXPECT_EQ(progtest::Count(state, "请先选择已解算的动态基线"), 2) << state;
}

// An RTCM 3 stream from outside the project: once it is added, the date that
// dates it takes input; its MSM7 observations are not read, so the run
// leaves navigation files only, and the dialog says so for the file.
TEST_F(ToolsProgramTest, ConversionOfAStreamWithoutReadableObservationsSaysSo) {
    const fs::path project = MakePairProject();
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path rtcm = vtest::TestDataFile("rtcm3/GMSD7_20121014.rtcm3");
    if (!fs::exists(rtcm)) GTEST_SKIP() << "the RTCM 3 stream of the shared data is missing";
    const fs::path outside = m_dir / "stream" / rtcm.filename();
    fs::create_directories(outside.parent_path());
    fs::copy_file(rtcm, outside);
    const fs::path added = m_dir / "added.json";
    const fs::path converted = m_dir / "converted.json";
    const std::vector<std::string> script = {"current obs 0", "33020", "files " + outside.string(), "click 1460",
                                             "dump " + added.string(), "click 1316", "wait-control 1316 enabled",
                                             "dump " + converted.string(), Shot("tool-convert-rtcm.png"),
                                             "button ok"};
    ProgramRun program(m_dir);
    const std::string state = RunWithConverter(program, script, project);
    ASSERT_EQ(program.ExitCode(), 0) << state;

    const std::string before = progtest::ReadText(added);
    EXPECT_NE(before.find("{\"id\": 1451, \"enabled\": true"), std::string::npos) << before;
    // The receiver, company and software texts show whole ("GNSS Software").
    EXPECT_EQ(before.find("\"clipped\": true"), std::string::npos) << before;
    // The row of the stream, as the list shows it after the run.
    const std::string after = progtest::ReadText(converted);
    const size_t row = after.find("GMSD7_20121014.rtcm3  ");
    ASSERT_NE(row, std::string::npos) << after;
    const std::string text = after.substr(row, after.find('"', row) - row);
    EXPECT_NE(text.find("未写出观测文件"), std::string::npos) << text;
    EXPECT_EQ(text.find("转换完成"), std::string::npos) << text;
    // The navigation file is still written beside the stream.
    bool navigation = false;
    for (const auto& e : fs::directory_iterator(outside.parent_path()))
        navigation = navigation || e.path().extension().string().back() == 'P';
    EXPECT_TRUE(navigation) << after;
}

// The run: two copies of GMSD7 (MSM7 only: navigation files alone
// are written) and two of the u-blox log (nothing dates it: not converted),
// added from outside the project and converted with real clicks. The
// status line counts what the files wrote and what not. (It read
// "转换失败: 4 / 4", as if nothing had been written.)
TEST_F(ToolsProgramTest, TheConversionsStatusCountsWhatItsFilesWrote) {
    const fs::path project = MakePairProject();
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path rtcm = vtest::TestDataFile("rtcm3/GMSD7_20121014.rtcm3");
    const fs::path ublox = vtest::TestDataFile("rtcm3/gpsd_ublox-zed-f9t-rtcm3.log");
    if (!fs::exists(rtcm) || !fs::exists(ublox)) GTEST_SKIP() << "the RTCM 3 streams of the shared data are missing";
    const fs::path folder = m_dir / "streams";
    fs::create_directories(folder);
    std::string files;
    for (const auto& [from, name] : {std::pair{rtcm, "gmsd-a.rtcm3"}, std::pair{rtcm, "gmsd-b.rtcm3"},
                                     std::pair{ublox, "ublox-a-rtcm3.log"}, std::pair{ublox, "ublox-b-rtcm3.log"}}) {
        fs::copy_file(from, folder / name);
        files += (files.empty() ? "" : "|") + (folder / name).string();
    }
    const fs::path converted = m_dir / "converted.json";
    const std::vector<std::string> script = {"33020", "files " + files, "click 1460", "click 1316",
                                             "wait-control 1316 enabled", "dump " + converted.string(),
                                             Shot("tool-convert-status.png"), "button ok"};
    ProgramRun program(m_dir);
    const std::string state = RunWithConverter(program, script, project);
    ASSERT_EQ(program.ExitCode(), 0) << state;
    const std::string after = progtest::ReadText(converted);
    const size_t status = after.find("{\"id\": 1314");
    ASSERT_NE(status, std::string::npos) << after;
    const std::string control = after.substr(status, after.find('}', status) - status);
    std::printf("%s\n", control.c_str());
    EXPECT_NE(control.find("\"转换失败: 4 / 4 (写出观测文件 0, 只写出星历文件 2, 未写出文件 2)\""), std::string::npos)
        << control;
}

// An empty file and the u-blox receiver's MSM7 log (no ephemeris dates it)
// added from outside the project and converted with real clicks, the
// picker untouched: the list says what each lacks, no RTCM 3 frame and no
// MSM4 observations, and asks neither for a date, which could not make it
// convert. (Both were told to pick their day in the date box.)
TEST_F(ToolsProgramTest, AFileADateCannotConvertIsToldWhatItLacks) {
    const fs::path project = MakePairProject();
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path ublox = vtest::TestDataFile("rtcm3/gpsd_ublox-zed-f9t-rtcm3.log");
    if (!fs::exists(ublox)) GTEST_SKIP() << "the u-blox RTCM 3 log of the shared data is missing";
    const fs::path folder = m_dir / "lacking";
    fs::create_directories(folder);
    const fs::path empty = folder / "empty.rtcm3", msm7 = folder / "ublox-rtcm3.log";
    std::ofstream(empty, std::ios::binary).close();
    fs::copy_file(ublox, msm7);
    const fs::path converted = m_dir / "converted.json";
    const std::vector<std::string> script = {"33020", "files " + empty.string() + "|" + msm7.string(), "click 1460",
                                             "click 1316", "wait-control 1316 enabled", "dump " + converted.string(),
                                             Shot("tool-convert-lacking.png"), "button ok"};
    ProgramRun program(m_dir);
    const std::string state = RunWithConverter(program, script, project);
    ASSERT_EQ(program.ExitCode(), 0) << state;
    const std::string after = progtest::ReadText(converted);
    const auto row = [&after](const std::string& name) {
        const size_t at = after.find("\"" + name + "  ");
        return at == std::string::npos ? std::string() : after.substr(at + 1, after.find('"', at + 1) - at - 1);
    };
    EXPECT_EQ(row("empty.rtcm3"), std::string("empty.rtcm3  ") + kNoRtcmFrameText) << after;
    EXPECT_EQ(row("ublox-rtcm3.log"), std::string("ublox-rtcm3.log  ") + kNoMsm4Text) << after;
    EXPECT_EQ(after.find(kNotDatedText), std::string::npos) << after;
    std::printf("%s\n%s\n", row("empty.rtcm3").c_str(), row("ublox-rtcm3.log").c_str());
}

// Two RTCM 3 streams from outside the project in one run: GMSD7, dated by
// its ephemerides (13 October 2012), and the u-blox receiver's log in its
// MSM4 form, which nothing dates. The picker untouched (today's date: the
// project holds no file it presets from), GMSD7 is written with its own
// day and the u-blox log is not converted, the list saying that it could
// not be dated. Once the user types another year into the picker, the
// u-blox log takes the picked day's week and GMSD7 still keeps its own
// day; the list says where each day came from, and of the u-blox log the
// day its file starts on. (The picker's untouched day dated the undated
// stream without a word, a picked day re-dated GMSD7 too, and the list
// named the picked day where the file starts on another day of its week.)
TEST_F(ToolsProgramTest, OnlyAStreamNothingDatesTakesThePickedDay) {
    const fs::path project = MakePairProject();
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path rtcm = vtest::TestDataFile("rtcm3/GMSD7_20121014.rtcm3");
    const fs::path ublox = vtest::TestDataFile("rtcm3/gpsd_ublox-zed-f9t-rtcm3.log");
    if (!fs::exists(rtcm) || !fs::exists(ublox)) GTEST_SKIP() << "the RTCM 3 streams of the shared data are missing";
    if (!str2str_test::HaveStr2str()) GTEST_SKIP() << "RTKLIB's str2str is not installed: no MSM4 stream to convert";
    // The keys below edit the year of the picker's Chinese date form, which
    // the program shows where the zh_CN locale is installed.
    if (std::system("locale -a 2>/dev/null | grep -qi '^zh_CN\\.utf-\\?8$'") != 0)
        GTEST_SKIP() << "the zh_CN.UTF-8 locale is not installed (scripts/install-deps.sh makes it)";
    const fs::path folder = m_dir / "stream";
    fs::create_directories(folder);
    fs::copy_file(rtcm, folder / rtcm.filename());
    const std::string undated = str2str_test::Msm4StreamOf(folder, ublox, "ublox.rtcm3");
    const fs::path untouched = m_dir / "untouched.json", picked = m_dir / "picked.json";
    const std::vector<std::string> script = {
        "33020", "files " + (folder / rtcm.filename()).string() + "|" + undated, "click 1460", "click 1316",
        "wait-control 1316 enabled", "dump " + untouched.string(),
        // "yyyy年MM月dd日": the year typed over, then the focus moved on.
        "click 1451", "pause 500", "press Home Del Del Del Del 2 0 1 9 Tab", "pause 500", "click 1316",
        "wait-control 1316 enabled", "dump " + picked.string(), Shot("tool-convert-picked.png"), "button ok"};
    ProgramRun program(m_dir);
    const std::string state = RunWithConverter(program, script, project);
    ASSERT_EQ(program.ExitCode(), 0) << state;

    // A file's row as the list shows it after a run.
    const auto row = [](const std::string& dumped, const std::string& name) {
        const size_t at = dumped.find("\"" + name + "  ");
        return at == std::string::npos ? std::string() : dumped.substr(at + 1, dumped.find('"', at + 1) - at - 1);
    };
    const std::string first = progtest::ReadText(untouched);
    const std::string gmsdFirst = row(first, "GMSD7_20121014.rtcm3");
    EXPECT_NE(gmsdFirst.find("日期 2012/10/13 取自文件中的星历"), std::string::npos) << first;
    EXPECT_EQ(row(first, "ublox.rtcm3"), std::string("ublox.rtcm3  ") + kNotDatedText) << first;
    const std::string second = progtest::ReadText(picked);
    EXPECT_NE(row(second, "GMSD7_20121014.rtcm3").find("日期 2012/10/13 取自文件中的星历"), std::string::npos)
        << second;
    const std::string ubloxSecond = row(second, "ublox.rtcm3");
    EXPECT_NE(ubloxSecond.find("转换完成"), std::string::npos) << second;
    // The day of the file's first epoch, from its epoch line "> yyyy mm dd".
    const std::string rinex = progtest::ReadText(folder / "ublox.19O");
    const size_t epoch = rinex.find("\n> ");
    ASSERT_NE(epoch, std::string::npos) << rinex.substr(0, 2000);
    std::string firstDay = rinex.substr(epoch + 3, 10);
    std::replace(firstDay.begin(), firstDay.end(), ' ', '/');
    EXPECT_EQ(firstDay.substr(0, 5), "2019/") << firstDay;
    EXPECT_NE(ubloxSecond.find("日期 " + firstDay), std::string::npos) << firstDay << ": " << second;
    EXPECT_NE(ubloxSecond.find("选定的日期"), std::string::npos) << second;

    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() != ".rtcm3") written.push_back(e.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"GMSD7_20121014.12P", "ublox.19O"})) << state;
}

// The conversion lists what it converts and converts nothing else: the
// project's RINEX files, which the converter cannot read, are not offered,
// and a receiver file added to the list converts alone. (The RINEX files
// were converted too, unlisted, and the run ended "转换失败: 2 / 3" with
// the converter's English reason.)
TEST_F(ToolsProgramTest, TheConversionConvertsWhatItListsAndOffersNoRinexFile) {
    const fs::path project = MakePairProject();
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path raw = vtest::TestDataFile("novatel/oemv_200911218.gps");
    if (!fs::exists(raw)) GTEST_SKIP() << "the NovAtel file of the shared data is missing";
    const fs::path outside = m_dir / "receiver" / raw.filename();
    fs::create_directories(outside.parent_path());
    fs::copy_file(raw, outside);
    const fs::path opened = m_dir / "opened.json", added = m_dir / "added.json", converted = m_dir / "converted.json";
    // The tools menu's command opens the dialog; its buttons are clicked with the real mouse.
    const std::vector<std::string> script = {"33020", "dump " + opened.string(), "files " + outside.string(),
                                             "click 1460", "dump " + added.string(), "click 1316",
                                             "wait-control 1316 enabled", "dump " + converted.string(),
                                             Shot("tool-convert-listed.png"), "button ok"};
    ProgramRun program(m_dir);
    const std::string state = RunWithConverter(program, script, project);
    ASSERT_EQ(program.ExitCode(), 0) << state;

    const auto listOf = [](const std::string& dumped) {
        const size_t at = dumped.find("{\"id\": 1459");
        return at == std::string::npos ? std::string() : dumped.substr(at, dumped.find(']', at) - at);
    };
    const std::string first = progtest::ReadText(opened);
    ASSERT_NE(first.find("Rinex转换"), std::string::npos) << first;
    ASSERT_FALSE(listOf(first).empty()) << first;
    EXPECT_EQ(listOf(first).find(".05o"), std::string::npos) << first;
    EXPECT_NE(first.find("{\"id\": 1316, \"enabled\": false"), std::string::npos) << "nothing to convert yet";
    const std::string second = progtest::ReadText(added);
    EXPECT_NE(listOf(second).find("\"oemv_200911218.gps  (待转换)\""), std::string::npos) << second;
    EXPECT_EQ(progtest::Count(listOf(second), ".gps"), 1) << second;

    const std::string after = progtest::ReadText(converted);
    const std::string list = listOf(after);
    EXPECT_NE(list.find("oemv_200911218.gps  转换完成"), std::string::npos) << after;
    for (const char* rinex : {"07590920", "30400920"}) EXPECT_EQ(list.find(rinex), std::string::npos) << after;
    EXPECT_EQ(after.find("转换失败"), std::string::npos) << after;
    EXPECT_EQ(after.find("not a raw receiver"), std::string::npos) << after;
    EXPECT_TRUE(fs::exists(outside.parent_path() / "oemv_200911218.09O"));
}

// The matching dialogs open on a solved kinematic baseline of the project.
TEST_F(ToolsProgramTest, MatchingDialogsOpenOnASolvedKinematicBaseline) {
    const fs::path project = MakeKinematicProject();
    if (project.empty()) GTEST_SKIP() << "the simulator's kinematic data could not be made a solved project";
    ProgramRun program(m_dir);
    const std::string state = program.Run(
        {"current baseline 0", "33036", "dump " + (m_dir / "mrk.json").string(), Shot("tool-mrk.png"),
         // Output before a folder was matched: message 102, the dialog stays.
         "button 1432", "button ok", "33030"},
        {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(progtest::ReadText(m_dir / "mrk.json").find("MRK影像文件匹配"), std::string::npos);
    EXPECT_NE(state.find("请先选择需要匹配的影像文件夹"), std::string::npos) << state;
    // The simulated rover carries no markers: the photo matching says so.
    EXPECT_NE(state.find("流动站观测文件中没有 Marker"), std::string::npos) << state;
}

}  // namespace

namespace {

// Only a folder goes to the desktop's file manager: a file, or a name that
// is no folder, is refused with the reason.
TEST(ToolFolders, OnlyAFolderIsOpened) {
    const fs::path dir = wxtest::MakeScratchFolder("vestrel-tool-folders");
    const fs::path file = dir / "report.html";
    std::ofstream(file) << "<html></html>";
    for (const fs::path& p : {file, dir / "missing", dir / "x;touch pwned"}) {
        std::string error;
        EXPECT_FALSE(tools_ui::OpenFolder(p.string(), &error)) << p;
        EXPECT_NE(error.find(p.string()), std::string::npos) << error;
    }
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    fs::remove_all(dir);
}

// The kinematic baseline solved from its command in the program: the
// processing dialog runs the simulator's rover epoch by epoch, and the saved
// project holds the trajectory, fixed from its first seconds on.
TEST_F(ToolsProgramTest, TheKinematicCommandSolvesTheTrajectory) {
    const fs::path project = MakeKinematicProject(false);
    if (project.empty()) GTEST_SKIP() << "the simulated kinematic set of the shared data is missing";
    ProgramRun program(m_dir);
    const std::string state = program.Run({"32873", "wait-control cancel enabled", Shot("kinematic-processed.png"),
                                           "button cancel", "57603"},
                                          {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;

    CVestrelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(project.string()));
    ASSERT_EQ(doc.GetBaselineCount(), 1);
    const auto* baseline = dynamic_cast<const CBaseline*>(doc.GetBaseline(0));
    ASSERT_NE(baseline, nullptr);
    int fixed = 0;
    for (int i = 0; i < baseline->GetRecordCount(); ++i)
        fixed += baseline->GetRecord(i)->GetSolutionType() == kSolutionFix ? 1 : 0;
    EXPECT_EQ(baseline->GetRecordCount(), 601) << state;
    EXPECT_GE(fixed, 590) << state;
    doc.OnCloseDocument();
}

// The kinematic baseline solved from its list's popup (解算基线), its
// epochs opened there (解算详情); epochs selected in the epoch list go with
// the main menu's 删除选定, and the list's popup opens its display settings.
TEST_F(ToolsProgramTest, TheBaselineAndEpochListsWorkFromTheirPopups) {
    const fs::path project = MakeKinematicProject(false);
    if (project.empty()) GTEST_SKIP() << "the simulated kinematic set of the shared data is missing";
    const fs::path before = m_dir / "epochs.json", after = m_dir / "deleted.json", settings = m_dir / "display.json";
    std::vector<std::string> script = {"task 13", "select 0"};
    const auto append = [&script](const std::vector<std::string>& steps) {
        script.insert(script.end(), steps.begin(), steps.end());
    };
    append(progtest::ChoosePopupItem(0, 1, "baseline-popup"));
    append({"wait-control cancel enabled", "button cancel"});
    append(progtest::ChoosePopupItem(0, 4));  // 解算详情
    append({"dump " + before.string(), "select 0 1 2", "answer ok", "32833", "dump " + after.string()});
    append(progtest::ChoosePopupItem(0, 2));  // 显示设置
    append({"wait-dialog", "dump " + settings.string(), Shot("route-display-settings.png"), "button cancel"});
    ProgramRun program(m_dir);
    const std::string state = program.Run(script, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    const auto epochRows = [](const std::string& dump) {
        const size_t view = dump.find("{\"type\": " + std::to_string(kViewTypeRoute));
        if (view == std::string::npos) return -1;
        const size_t rows = dump.find("\"rows\": [", view);
        const size_t end = dump.find("\"text\":", rows);
        return progtest::Count(dump.substr(rows, end - rows), "[\"");
    };
    // The list shows the epochs its display settings let through.
    const int shown = epochRows(progtest::ReadText(before));
    EXPECT_GT(shown, 500) << progtest::ReadText(before);
    EXPECT_EQ(epochRows(progtest::ReadText(after)), shown - 3) << progtest::ReadText(after);
    EXPECT_NE(progtest::ReadText(settings).find("\"modal\": true"), std::string::npos) << progtest::ReadText(settings);
}

// A sampling interval through the command: the rover's epochs at that
// interval fix from the second minute on, on the simulator's trajectory:
// the project's default (5 s, 121 epochs, the last included) and the
// sparsest the settings offer (30 s, 21 epochs). At 30 s the first fix,
// tried on the third epoch, waits for a second consistent fix on the
// fourth.
TEST_F(ToolsProgramTest, TheKinematicCommandSolvesAtFiveAndThirtySeconds) {
    struct Case {
        int intervalMs, records;
        double fixedShare;
    };
    for (const auto& [intervalMs, records, fixedShare] : {Case{5000, 121, 0.95}, Case{30000, 21, 0.94}}) {
        SCOPED_TRACE(intervalMs);
        const fs::path project = MakeKinematicProject(false, intervalMs);
        if (project.empty()) GTEST_SKIP() << "the simulated kinematic set of the shared data is missing";
        ProgramRun program(m_dir);
        const std::string state = program.Run({"32873", "wait-control cancel enabled", "button cancel", "57603"},
                                              {project.string()});
        ASSERT_EQ(program.ExitCode(), 0) << state;
        ptest::SpirentTruth truth;
        ASSERT_TRUE(truth.Load());
        CVestrelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(project.string()));
        const auto* baseline = dynamic_cast<const CBaseline*>(doc.GetBaseline(0));
        ASSERT_NE(baseline, nullptr);
        ASSERT_EQ(baseline->GetRecordCount(), records) << state;
        ASSERT_NE(baseline->GetStartFile(), nullptr);
        const ptest::LaterFixes f = ptest::CheckLaterFixes(*baseline, baseline->GetStartFile()->GetXyz(), truth);
        EXPECT_GE(f.fixed, fixedShare * f.later) << state;
        doc.OnCloseDocument();
        fs::remove_all(project.parent_path());
    }
}

// A 30 s loss of half the satellites of the static rover through the
// command: the bridge fixes the epochs after the gap at once, every one on
// the rover's known place. The library reports a bridged epoch as a fix not
// yet confirmed, which the project stores as Float: after the gap an epoch
// counts when it is fixed or, stored as Float, lies on the known place
// within 2 cm; at most one epoch may be neither.
TEST_F(ToolsProgramTest, TheKinematicCommandBridgesAGap) {
    if (!fs::exists(ptest::SpirentDir() / "Rover-static-2km-east_MO_Spirent.obs"))
        GTEST_SKIP() << "the simulated kinematic set of the shared data is missing";
    const fs::path cut = m_dir / "cut";
    fs::create_directories(cut);
    const fs::path rover = ptest::WriteStaticRover(cut, ptest::HalfLost);
    const fs::path project = MakeKinematicProject(false, 1000, rover);
    ASSERT_FALSE(project.empty());
    ProgramRun program(m_dir);
    const std::string state = program.Run({"32873", "wait-control cancel enabled", "button cancel", "57603"},
                                          {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    CVestrelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(project.string()));
    auto* baseline = dynamic_cast<CBaseline*>(doc.GetBaseline(0));
    ASSERT_NE(baseline, nullptr);
    ASSERT_GE(baseline->GetRecordCount(), 560) << state;
    ASSERT_NE(baseline->GetStartFile(), nullptr);
    const XYZ base = baseline->GetStartFile()->GetXyz();
    const double start = baseline->GetRecord(0)->GetTime();
    int neither = 0, fixed = 0;
    bool counting = true;
    for (int i = 0; i < baseline->GetRecordCount(); ++i) {
        const CRecord& r = *baseline->GetRecord(i);
        const int second = static_cast<int>(std::lround(r.GetTime() - start));
        double h = 0.0, v = 0.0;
        ptest::SplitOffset(ptest::kStaticRover, base + r.GetVector() - ptest::kStaticRover, h, v);
        const bool onPoint = h < 0.02 && std::fabs(v) < 0.03;
        const bool good = r.GetSolutionType() == kSolutionFix || (r.GetSolutionType() == kSolutionFloat && onPoint);
        if (second >= ptest::kGapStart + 30 && counting) {
            if (good)
                counting = false;
            else
                ++neither;
        }
        if (r.GetSolutionType() != kSolutionFix) continue;
        ++fixed;
        EXPECT_TRUE(onPoint) << second << ": " << h << " " << v;
    }
    EXPECT_LE(neither, 1);
    EXPECT_GE(fixed, 560);
    doc.OnCloseDocument();
}

}  // namespace
