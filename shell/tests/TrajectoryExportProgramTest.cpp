// A kinematic baseline's trajectory exported from the real program as a
// surveyor does it, on the GEONET pair solved as a kinematic line (116 of
// its 120 epochs fixed): the epoch list's display settings chosen with the
// mouse decide the epochs the CSV holds, and the trajectory report (HTML)
// opens in the report view. Screenshots are kept as artefacts.
#include "controls/testing/WxTestEnvironment.h"
#include "reports/tests/ReportTestSupport.h"
#include "shell/tests/ProgramTestSupport.h"
#include "shell/tests/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;
using progtest::ReadText;

// The dialogs' controls (ui/processing/RouteViewSetupDlg.cpp,
// ui/reports/RouteReportSetupForm.h).
constexpr int kShowFloatBox = 1217;
constexpr int kShowCodeBox = 1216;
constexpr int kCoordinateFormatChoice = 1208;
constexpr int kHtmlFormatRadio = 1361;
// The outlook tasks: the kinematic baselines' list, the trajectory report
// settings and the trajectory export.
constexpr int kBaselineListTask = 13;
constexpr int kReportSettingsTask = 35;
constexpr int kExportTask = 36;
constexpr int kEpochListViewType = 36;

class TrajectoryExportProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = wxtest::MakeScratchFolder("vestrel-trajectory-export");
        // The export opens its folder on the desktop: a stand-in answers here.
        const fs::path bin = m_dir / "bin";
        fs::create_directories(bin);
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 0\n";
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (bin.string() + ":" + m_path).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", m_path.c_str(), 1);
        fs::remove_all(m_dir);
    }

    static std::string Shot(const char* name) { return "screenshot " + (progtest::ArtefactFolder() / name).string(); }
    std::string Dump(const char* name) const { return "dump " + (m_dir / (std::string(name) + ".json")).string(); }
    std::string DumpOf(const char* name) const { return ReadText(m_dir / (std::string(name) + ".json")); }

    // The baselines' list active, its baseline focused, then the export.
    static std::vector<std::string> ExportFromBaselineList() {
        return {"task " + std::to_string(kBaselineListTask), "select 0", "task " + std::to_string(kExportTask),
                "wait-idle"};
    }

    fs::path m_dir;

private:
    std::string m_path;
};

// The "No." column of the epoch list in a dumped state.
std::vector<int> ListedEpochs(const std::string& state) {
    std::vector<int> numbers;
    const size_t view = state.find("{\"type\": " + std::to_string(kEpochListViewType) + ",");
    if (view == std::string::npos) return numbers;
    const size_t rows = state.find("\"rows\": [", view);
    const std::string text = state.substr(rows, state.find("\"text\":", rows) - rows);
    const std::regex firstCell(R"re((?:\[\["|\],\[")(\d+)")re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), firstCell); it != std::sregex_iterator(); ++it)
        numbers.push_back(std::stoi((*it)[1]));
    return numbers;
}

// The "No." column of a trajectory CSV.
std::vector<int> CsvEpochs(const fs::path& csv) {
    std::vector<int> numbers;
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line))
        if (!line.empty() && line != "\r") numbers.push_back(std::stoi(line.substr(0, line.find(','))));
    return numbers;
}

int CountText(const std::string& state, const std::string& text) { return progtest::Count(state, text); }

// 显示设置 from the epoch list's popup, float and code solutions ticked with
// the mouse (and the projected coordinates chosen, so the second export
// writes a file of its own name), then the export: the CSV holds the epochs
// the list shows, before as after, and the output pane names the epochs
// the default display kept out.
TEST_F(TrajectoryExportProgramTest, TheDisplaySettingsChosenWithTheMouseDecideTheExportedEpochs) {
    const fs::path project = progtest::MakeGeonetKinematicProject(m_dir, "kinematic");
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    std::vector<std::string> script = {"task " + std::to_string(kBaselineListTask), "select 0"};
    const auto append = [&script](const std::vector<std::string>& steps) {
        script.insert(script.end(), steps.begin(), steps.end());
    };
    append(progtest::ChoosePopupItem(0, 4));  // 解算详情: the epoch list
    append({Dump("fixed-list")});
    append(ExportFromBaselineList());
    append({Dump("fixed-export"), "click-tab documents 2"});
    append(progtest::ChoosePopupItem(0, 2));  // 显示设置
    append({"wait-dialog", "click " + std::to_string(kShowFloatBox), "click " + std::to_string(kShowCodeBox),
            "set " + std::to_string(kCoordinateFormatChoice) + " 1", Dump("display-dialog"),
            Shot("trajectory-display-settings.png"), "click ok", Dump("all-list"), Shot("trajectory-all-epochs.png")});
    append(ExportFromBaselineList());
    append({Dump("all-export")});
    ProgramRun program(m_dir);
    const std::string state = program.Run(script, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;

    const fs::path folder = project.parent_path() / "Report" / "Dynamic Baseline";
    const fs::path fixedCsv = folder / "30400920-07590920-LL基线报告.csv";
    const fs::path allCsv = folder / "30400920-07590920-PJ基线报告.csv";
    const std::vector<int> fixedListed = ListedEpochs(DumpOf("fixed-list"));
    EXPECT_EQ(fixedListed.size(), 116u) << DumpOf("fixed-list");
    EXPECT_EQ(CsvEpochs(fixedCsv), fixedListed);
    const std::string leftOut = "按显示设置, 4 个历元未导出(该基线共 120 个历元)";
    EXPECT_EQ(CountText(DumpOf("fixed-export"), leftOut), 1) << DumpOf("fixed-export");

    const std::string dialog = DumpOf("display-dialog");
    for (int box : {kShowFloatBox, kShowCodeBox})
        EXPECT_TRUE(std::regex_search(dialog, std::regex("\"id\": " + std::to_string(box) + R"re(, [^}]*"value": 1[,}])re")))
            << "ticked by the click: " << box << "\n" << dialog;
    const std::vector<int> allListed = ListedEpochs(DumpOf("all-list"));
    EXPECT_EQ(allListed.size(), 120u) << DumpOf("all-list");
    EXPECT_EQ(CsvEpochs(allCsv), allListed);
    EXPECT_EQ(CountText(DumpOf("all-export"), "未导出"), 1) << "only the first export left epochs out";
    std::printf("epoch list %zu, CSV %zu with fixed epochs only; list %zu, CSV %zu with float and code shown\n",
                fixedListed.size(), CsvEpochs(fixedCsv).size(), allListed.size(), CsvEpochs(allCsv).size());
}

// 报告设置 → HTML chosen with the mouse, then the export: the trajectory
// report opens in the report view, and each of its pages names UTF-8, so
// the frames show "基线报告" rather than mojibake. (What the frames show is
// out of the dump's reach: the view's script may not read pages loaded from
// files into frames. The screenshot shows them.)
TEST_F(TrajectoryExportProgramTest, TheTrajectoryReportOpensInTheReportView) {
    const fs::path project = progtest::MakeGeonetKinematicProject(m_dir, "kinematic");
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    std::vector<std::string> script = {"task " + std::to_string(kReportSettingsTask), "wait-dialog",
                                       "click " + std::to_string(kHtmlFormatRadio), "click ok"};
    for (const std::string& step : ExportFromBaselineList()) script.push_back(step);
    script.insert(script.end(), {"wait-report", Dump("report"), Shot("trajectory-report-view.png")});
    ProgramRun program(m_dir);
    const std::string state = program.Run(script, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;

    const fs::path folder = project.parent_path() / "Report" / "Dynamic Baseline";
    const fs::path frameset = folder / "30400920-07590920 基线报告.html";
    const std::string report = DumpOf("report");
    EXPECT_NE(report.find("\"title\": \"报告\", \"active\": true"), std::string::npos) << report;
    EXPECT_NE(report.find("\"text\": \"" + frameset.string() + "\\n"), std::string::npos) << report;
    for (const fs::path& page : {frameset, folder / "30400920-07590920-Report.html",
                                 folder / "30400920-07590920-Contents.html"})
        EXPECT_EQ(reporttest::Utf8DeclarationFault(page), "") << page;
}

}  // namespace
