// The quality analysis run over real GEONET hours with the real static
// solver: the worker's protocol, the result list, and the HTML pages read
// back by Python's parser and checked against an independent slip count.
#include "tools/quality/RinexAnalyse.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "obsio/ObsFile.h"
#include "obsio/tests/ObsFileTestSupport.h"
#include "platform/Programs.h"
#include "platform/testing/ScratchFolder.h"
#include "platform/testing/TestData.h"
#include "processing/BlProcessConfig.h"
#include "processing/StaticSolverWrapper.h"
#include "reports/tests/ReportTestSupport.h"

namespace fs = std::filesystem;

namespace {

class ConfigSettings : public SolveSettings {
public:
    void FillSolveInfo(tagSOLVEINFO* info, int kind) const override { config.FillSolveInfo(*info, kind == 1); }
    CBlProcessConfig config;
};

TEST(ExcludedSatellites, ParsedFromTheText) {
    const std::vector<std::pair<std::string, std::vector<int>>> cases = {
        {"G01,C05", {1, 145}}, {"G1", {}}, {"g01", {}}, {"G01,G01", {1}},
        {" R02,E11 ", {39, 81}}, {"B03,Q04", {213, 284}}, {"", {}},
    };
    for (const auto& [text, indexes] : cases) EXPECT_EQ(ParseExcludedSatellites(text), indexes) << text;
}

TEST(QualityLimits, EndValuesStartNothing) {
    CRinexAnalyse analyse;
    platform::DirectMessageTarget dialog([](const platform::Message&) -> intptr_t { return 0; });
    for (const auto& [mp1, mp2, completeness] : std::vector<std::array<double, 3>>{
             {0.2, 0.65, 90}, {1.0, 0.65, 90}, {0.5, 0.2, 90}, {0.5, 0.65, 60}, {0.5, 0.65, 99.999}}) {
        QualityRunOptions options;
        options.limits.mp1 = mp1;
        options.limits.mp2 = mp2;
        options.limits.completeness = completeness;
        EXPECT_EQ(analyse.Start(options, dialog), kAnalyseLimitsRefused);
        EXPECT_FALSE(analyse.IsRunning());
    }
}

// What Python's HTML parser reads from a quality page: the GPS row's slip
// count and completeness, and the number of data rows of each table.
std::string ParseReport(const fs::path& page) {
    const std::string script = R"(
import sys
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(); self.rows=[]; self.row=None; self.cell=None
    def handle_starttag(self, tag, a):
        if tag=='tr': self.row=[]
        if tag in ('td','th'): self.cell=''
    def handle_endtag(self, tag):
        if tag in ('td','th') and self.row is not None: self.row.append(self.cell.strip()); self.cell=None
        if tag=='tr' and self.row is not None: self.rows.append(self.row); self.row=None
    def handle_data(self, d):
        if self.cell is not None: self.cell+=d
p=P(); p.feed(open(sys.argv[1],encoding='utf-8').read()); p.close()
for r in p.rows:
    if r and r[0] in ('GPS','BDS','GLONASS','GALILEO','ALL'): print(r[0], r[1], r[5], r[7].rstrip('%'))
print('rows', len(p.rows))
)";
    const fs::path out = page.parent_path() / "parsed.txt";
    const fs::path py = page.parent_path() / "parse.py";
    std::ofstream(py) << script;
    // The parser's output goes through a file: the program starter keeps the streams.
    const platform::ProgramRun run = platform::StartProgram(
        "sh", {"-c", "python3 \"$0\" \"$1\" > \"$2\"", py.string(), page.string(), out.string()}, true);
    EXPECT_EQ(run.exitCode, 0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int OracleSlips(const fs::path& obs, const fs::path& scratch) {
    const fs::path out = scratch / "slips.txt";
    const platform::ProgramRun run = platform::StartProgram(
        "sh", {"-c", "python3 \"$0\" \"$1\" > \"$2\"", VESTREL_TOOLS_ORACLES "/gf_slips.py", obs.string(), out.string()},
        true);
    EXPECT_EQ(run.exitCode, 0);
    int slips = -1;
    std::ifstream(out) >> slips;
    return slips;
}

TEST(RinexAnalyseGeonet, TwoFilesGiveTwoBlocksAndTwoPagesThatParse) {
    const fs::path folder = vtest::TestDataFile("static/geonet_0759_3040_2005");
    VTEST_REQUIRE_DATA(folder / "07590920.05o");
    const fs::path scratch = vtest::TestScratchFolder("rinex_analyse");
    const fs::path reports = scratch / "Report" / "Observation";
    fs::create_directories(reports);

    CStaticSolverWrapper solver;
    ConfigSettings settings;
    std::vector<std::unique_ptr<CObsFile>> files;
    for (const char* station : {"0759", "3040"}) {
        auto file = std::make_unique<CObsFile>();
        const fs::path obs = folder / (std::string(station) + "0920.05o");
        ASSERT_TRUE(obsfile_test::Opened(file->OpenFile(obs.string(), kReaderRinex, false)));
        file->ScanEpochs();
        ASSERT_TRUE(file->AddNavigationFile((folder / (std::string(station) + "0920.05n")).string()));
        file->SetName(station);
        files.push_back(std::move(file));
    }
    QualityRunOptions options;
    for (auto& f : files) options.files.push_back(f.get());
    options.reportFolder = reports.string() + "/";
    options.settings = &settings;
    options.solver = &solver;
    CRinexAnalyse analyse;
    std::vector<uint32_t> messages;
    platform::QueuedMessageTarget dialog([&](const platform::Message& m) -> intptr_t {
        messages.push_back(m.code);
        if (m.code == kMsgAnalyseRefresh) analyse.Snapshot();  // the dialog reads while the worker waits
        return 0;
    });
    ASSERT_EQ(analyse.Start(options, dialog), kAnalyseStarted);
    EXPECT_TRUE(analyse.IsRunning());
    while (messages.empty() || (messages.back() != kMsgAnalyseDone && messages.back() != kMsgAnalyseStopped))
        dialog.WaitAndProcess(std::chrono::milliseconds(50));
    analyse.Wait();
    EXPECT_EQ(messages.back(), kMsgAnalyseDone);
    EXPECT_FALSE(analyse.IsRunning());

    const QualityRunState state = analyse.Snapshot();
    ASSERT_EQ(state.reports.size(), 2u);
    // Each file: its row and the one system it holds (GPS); none of the
    // systems it lacks.
    ASSERT_EQ(state.rows.size(), 4u);
    EXPECT_EQ(state.rows[0][0], "0759");
    EXPECT_EQ(state.rows[2][0], "3040");
    for (size_t row : {1u, 3u}) {
        EXPECT_EQ(state.rows[row][2], "GPS");
        // Good data passes: an hour of 30 s data holds fewer observations
        // than the slip-ratio limit, but it has no slip.
        EXPECT_EQ(state.rows[row][3], "通过") << "MP1 " << state.rows[row][4] << " MP2 " << state.rows[row][5]
                                             << " ratio " << state.rows[row][7] << " " << state.rows[row][8];
    }
    EXPECT_EQ(state.rows[0][1], "0");  // a complete hour loses no epoch

    for (size_t i = 0; i < 2; ++i) {
        const fs::path page = state.reports[i];
        SCOPED_TRACE(page.string());
        EXPECT_EQ(page.filename().string(), "数据质量报告(" + files[i]->GetFileTitle() + ").html");
        EXPECT_EQ(reporttest::Utf8DeclarationFault(page), "") << "the page names UTF-8 as its encoding";
        const std::string parsed = ParseReport(page);
        // GPS has its full row with its verdict, the systems the file lacks
        // none; the ALL row carries the file's completeness and (GPS only)
        // its slips.
        const size_t all = parsed.find("ALL ");
        ASSERT_NE(all, std::string::npos) << parsed;
        EXPECT_EQ(parsed.find("GPS 通过"), 0u) << parsed;
        for (const char* absent : {"BDS", "GLONASS", "GALILEO"}) EXPECT_EQ(parsed.find(absent), std::string::npos) << parsed;
        std::istringstream line(parsed.substr(all + 4));
        std::string verdict;
        int slips = -1;
        double completeness = -1;
        line >> verdict >> slips >> completeness;
        EXPECT_EQ(verdict, "通过");
        ASSERT_GE(slips, 0) << parsed;
        EXPECT_GT(completeness, 0.0);
        EXPECT_LE(completeness, 100.0);
        EXPECT_NEAR(slips, OracleSlips(files[i]->GetFilePath(), scratch), 1);
    }
}

// A stop asked for while the first file is analysed ends the run with the
// stopped message: no block and no page for that file, none for the next.
TEST(RinexAnalyseGeonet, AStopEndsTheRunWithoutThePage) {
    const fs::path folder = vtest::TestDataFile("static/geonet_0759_3040_2005");
    VTEST_REQUIRE_DATA(folder / "07590920.05o");
    const fs::path reports = vtest::TestScratchFolder("rinex_analyse_stop");
    CObsFile file;
    ASSERT_TRUE(obsfile_test::Opened(file.OpenFile((folder / "07590920.05o").string(), kReaderRinex, false)));
    file.ScanEpochs();
    ASSERT_TRUE(file.AddNavigationFile((folder / "07590920.05n").string()));
    CStaticSolverWrapper solver;
    ConfigSettings settings;
    QualityRunOptions options;
    options.files = {&file, &file};
    options.reportFolder = reports.string() + "/";
    options.settings = &settings;
    options.solver = &solver;
    CRinexAnalyse analyse;
    std::vector<uint32_t> messages;
    platform::QueuedMessageTarget dialog([&](const platform::Message& m) -> intptr_t {
        messages.push_back(m.code);
        // The first refresh comes as the file's analysis starts: the user closes.
        if (m.code == kMsgAnalyseRefresh && messages.size() == 1) analyse.RequestStop();
        return 0;
    });
    ASSERT_EQ(analyse.Start(options, dialog), kAnalyseStarted);
    while (messages.empty() || (messages.back() != kMsgAnalyseDone && messages.back() != kMsgAnalyseStopped))
        dialog.WaitAndProcess(std::chrono::milliseconds(50));
    analyse.Wait();
    EXPECT_EQ(messages.back(), kMsgAnalyseStopped);
    EXPECT_FALSE(analyse.IsRunning());
    EXPECT_TRUE(analyse.Snapshot().rows.empty());
    EXPECT_TRUE(analyse.Snapshot().reports.empty());
    EXPECT_TRUE(fs::is_empty(reports));
}

}  // namespace
