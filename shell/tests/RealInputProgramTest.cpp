// The real program driven as a person drives it: mouse clicks through the X
// server on the notebooks' tabs and the toolbar, the map and the report view
// following the project without a refresh. Screenshots are kept as
// artefacts for people to look at.
#include "controls/testing/WxTestEnvironment.h"
#include "document/tests/DocumentTestSupport.h"
#include "platform/testing/ReadOnlyFolder.h"
#include "shell/frame/MenuResources.h"
#include "shell/tests/ProgramTestSupport.h"
#include "shell/tests/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>

#include <regex>

namespace {

namespace fs = std::filesystem;
using progtest::Field;
using progtest::ProgramRun;
using progtest::ReadText;
using progtest::ReportText;

int OutlookPage(const std::string& state) {
    const std::string page = Field(state, R"("outlook": \{"page": (\d+))");
    return page.empty() ? -1 : std::stoi(page);
}

int OutputPage(const std::string& state) {
    const std::string page = Field(state, R"("outputPage": (-?\d+))");
    return page.empty() ? -1 : std::stoi(page);
}

// The title of the active document tab.
std::string ActiveView(const std::string& state) { return Field(state, R"x("title": "([^"]*)", "active": true)x"); }

// The text the map view dumps: its extent, its window and what it draws.
std::string MapText(const std::string& state) {
    return Field(state, R"x("title": "地图", "active": (?:true|false), "columns": \[\], "rows": \[\], "text": "([^"]*)")x");
}

// The places of the map's drawn stations (or the ends of its vectors) that
// lie inside its window.
int DrawnInside(const std::string& mapText, const std::string& kind) {
    const std::string window = Field(mapText, R"(window (\d+x\d+))");
    if (window.empty()) return 0;
    const int width = std::stoi(window), height = std::stoi(window.substr(window.find('x') + 1));
    int inside = 0;
    const std::regex line(kind + R"( \S+ (-?\d+),(-?\d+))");
    for (auto it = std::sregex_iterator(mapText.begin(), mapText.end(), line); it != std::sregex_iterator(); ++it) {
        const int x = std::stoi((*it)[1]), y = std::stoi((*it)[2]);
        if (x > 0 && x < width && y > 0 && y < height) ++inside;
    }
    return inside;
}

// The rows of a list view of the dumped state, as one text.
std::string ListRows(const std::string& state, const std::string& title) {
    const size_t at = state.find("\"title\": \"" + title + "\"");
    if (at == std::string::npos) return {};
    const size_t rows = state.find("\"rows\": ", at);
    return state.substr(rows, state.find("\"text\": ", rows) - rows);
}

// The title of the view a turn to each outlook page shows.
const char* const kOutlookViews[] = {"地图", "观测文件", "静态基线", "动态基线", "站点"};

class RealInputProgramTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-real-input"); }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path MakePairProject() {
        const fs::path folder = m_dir / "project";
        fs::create_directories(folder);
        const fs::path path = folder / "pair.vtj";
        CVestrelDoc doc;
        if (!doctest::FillWithPair(doc)) return {};
        EXPECT_TRUE(doc.SaveProjectFile(path.string()));
        return path;
    }

    std::string Dump(const std::string& name) { return "dump " + (m_dir / (name + ".json")).string(); }
    std::string Read(const std::string& name) { return ReadText(m_dir / (name + ".json")); }
    static std::string Shot(const std::string& name) {
        return "screenshot " + (progtest::ArtefactFolder() / name).string();
    }

    fs::path m_dir;
};

// Clicks on the outlook bar's tabs, the output pane's tabs and a document
// tab's close button each change what the program shows. (The tab rows'
// own window ids fall in the range of the menu commands, whose enable rule
// once disabled them, so every click on a tab was lost.)
TEST_F(RealInputProgramTest, ClicksOnTabsTurnPagesAndCloseViews) {
    const fs::path project = MakePairProject();
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    std::vector<std::string> script;
    // The outlook bar: each page shows its stage's view.
    for (int page : {1, 2, 3, 4, 0}) {
        script.push_back("click-tab outlook " + std::to_string(page));
        script.push_back(Dump("outlook" + std::to_string(page)));
    }
    script.push_back(Shot("click-outlook-tabs.png"));
    for (int page : {1, 2, 3, 0}) {
        script.push_back("click-tab output " + std::to_string(page));
        script.push_back(Dump("output" + std::to_string(page)));
    }
    script.push_back(Shot("click-output-tabs.png"));
    // The file list's tab, brought to the front by a click, closes by its
    // close button (the map's own tab refuses to close).
    script.push_back("click-tab documents 1");
    script.push_back(Dump("before-close"));
    script.push_back("close-tab 1");
    script.push_back(Shot("click-close-tab.png"));
    ProgramRun program(m_dir);
    const std::string state = program.Run(script, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;

    for (int page : {1, 2, 3, 4, 0}) {
        const std::string dumped = Read("outlook" + std::to_string(page));
        EXPECT_EQ(OutlookPage(dumped), page) << dumped;
        EXPECT_EQ(ActiveView(dumped), kOutlookViews[page]) << page;
    }
    for (int page : {1, 2, 3, 0}) EXPECT_EQ(OutputPage(Read("output" + std::to_string(page))), page) << page;

    const std::string before = Read("before-close");
    ASSERT_EQ(ActiveView(before), "观测文件") << before;
    const int viewsBefore = progtest::Count(before, "\"type\": ");
    EXPECT_EQ(progtest::Count(state, "\"type\": "), viewsBefore - 1) << state;
    EXPECT_EQ(state.find("\"title\": \"观测文件\""), std::string::npos) << "the file list's tab was not closed:\n" << state;
}

// A project opens with its map, and the outlook bar with it on its first
// page, whatever page the bar showed before: after a click on 静态基线 with
// no project, on a new project, on another project, and on the same project
// closed and opened again. Each click on a tab then shows its list. (The
// bar stayed on the page it showed, so a click on that page's tab showed
// nothing: the vector list of a reopened project took a turn to another
// page and back.)
TEST_F(RealInputProgramTest, AnOpenedProjectShowsItsMapOnTheOutlooksFirstPage) {
    const fs::path project = MakePairProject();
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path folder = m_dir / "new";
    fs::create_directories(folder);
    const std::string open = "open " + project.string();
    std::vector<std::string> script = {
        "click-tab outlook 2", std::to_string(cmd::kNew), "set 1357 " + folder.string(), "set 1010 fresh",
        "answer ok", "button ok", Dump("created"),
        "click-tab outlook 2", open, Dump("opened"),
        "click-tab outlook 2", Dump("vectors"), std::to_string(cmd::kClose), Dump("closed"),
        open, Dump("reopened"), Shot("reopened-outlook.png")};
    // 静态基线 first: the page the bar showed when the project was closed.
    const int turns[] = {2, 1, 3, 4, 0};
    for (int page : turns) {
        script.push_back("click-tab outlook " + std::to_string(page));
        script.push_back(Dump("reopened" + std::to_string(page)));
    }
    ProgramRun program(m_dir);
    const std::string state = program.Run(script);
    ASSERT_EQ(program.ExitCode(), 0) << state;

    for (const char* name : {"created", "opened", "reopened"}) {
        const std::string dumped = Read(name);
        EXPECT_EQ(OutlookPage(dumped), 0) << name << "\n" << dumped;
        EXPECT_EQ(ActiveView(dumped), "地图") << name;
    }
    EXPECT_EQ(ActiveView(Read("vectors")), "静态基线");
    const std::string closed = Read("closed");
    EXPECT_EQ(OutlookPage(closed), 0) << closed;
    EXPECT_EQ(progtest::Count(closed, "\"type\": "), 0) << closed;
    for (int page : turns) {
        const std::string dumped = Read("reopened" + std::to_string(page));
        EXPECT_EQ(OutlookPage(dumped), page) << dumped;
        EXPECT_EQ(ActiveView(dumped), kOutlookViews[page]) << page;
    }
    // The vector list of the reopened project, as before it was closed.
    const std::string vectors = ListRows(Read("vectors"), "静态基线");
    EXPECT_NE(vectors.find("0759"), std::string::npos) << vectors;
    EXPECT_EQ(ListRows(Read("reopened2"), "静态基线"), vectors);
}

// A new project through the toolbar: the import dialog's file filter lists
// the shared RINEX files whatever their extension; after the import the
// map shows both stations, after the processing the vector, without a
// refresh; the detailed listing shows in the report view as Chinese text
// with the stations' names, and its new text when it is written again.
TEST_F(RealInputProgramTest, ImportProcessAndListingShowWithoutARefresh) {
    const fs::path data = doctest::PairFile("07590920.05o").parent_path();
    if (!fs::exists(data / "07590920.05o")) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path folder = m_dir / "survey";
    fs::create_directories(folder);
    ProgramRun program(m_dir);
    const std::string state = program.Run({
        "click-tool " + std::to_string(cmd::kNew), "set 1357 " + folder.string(), "set 1010 geonet", "answer ok",
        "button ok",
        "files " + (data / "07590920.05o").string() + "|" + (data / "30400920.05o").string(),
        // The data lie far from the default template's meridian: the offer
        // of the data's zone is declined.
        "answer cancel", "click-tool " + std::to_string(cmd::kImport), "set 1157 RINEX 2.0/3.0数据", "button ok",
        "wait-idle", Dump("imported"), Shot("map-after-import.png"),
        "click-tool " + std::to_string(cmd::kProcessStatic), "wait-control cancel enabled", "button cancel",
        "click-tab outlook 0", Dump("processed"), Shot("map-after-processing.png"),
        // The detailed listing, then the adjustment and the listing again.
        std::to_string(cmd::kDetailedResults), "wait-report", Dump("listing"), Shot("listing-in-report-view.png"),
        std::to_string(cmd::kAdjust), "answer ok", "answer ok", std::to_string(cmd::kDetailedResults),
        "wait-report", Dump("listing-again"),
    });
    ASSERT_EQ(program.ExitCode(), 0) << state;

    // The import's file dialog got a filter without blanks before its
    // patterns, which lists every shared RINEX observation file.
    const std::string wildcard = Field(Read("imported"), R"x("title": "导入数据", "wildcard": "([^"]*)")x");
    ASSERT_FALSE(wildcard.empty()) << Read("imported");
    EXPECT_EQ(wildcard.find("; "), std::string::npos) << wildcard;
    const std::string patterns = wildcard.substr(wildcard.find('|') + 1, wildcard.find('|', wildcard.find('|') + 1) -
                                                                            wildcard.find('|') - 1);
    const fs::path shared = data.parent_path().parent_path();
    for (const fs::path& file : {data / "07590920.05o", shared / "kinematic/spirent_sim_noatmo_2023/Base-static_MO_Spirent.obs",
                                 shared / "rinex/v3/ACOR00ESP_R_20213550000_01D_30S_MO.rnx"}) {
        bool listed = false;
        for (size_t start = 0; start <= patterns.size();) {
            const size_t end = std::min(patterns.find(';', start), patterns.size());
            listed = listed || wxMatchWild(wxString::FromUTF8(patterns.substr(start, end - start)),
                                           wxString::FromUTF8(file.filename().string()), false);
            start = end + 1;
        }
        EXPECT_TRUE(listed) << file.filename() << " under " << wildcard;
    }

    const std::string imported = MapText(Read("imported"));
    EXPECT_EQ(DrawnInside(imported, "station"), 2) << imported;
    const std::string processed = MapText(Read("processed"));
    EXPECT_EQ(DrawnInside(processed, "station"), 2) << processed;
    EXPECT_EQ(DrawnInside(processed, "vector"), 1) << processed;

    const std::string listing = ReportText(Read("listing"));
    EXPECT_NE(listing.find("geonet_detailed_report.txt"), std::string::npos) << listing;
    for (const char* shown : {"详细报告结果", "站点", "0759", "3040"}) EXPECT_NE(listing.find(shown), std::string::npos) << shown << "\n" << listing;
    // No UTF-8 read as Latin-1 ("å", "ç", "è" start the mojibake of Chinese).
    for (const char* garbled : {"\u00e5", "\u00e7", "\u00e8"}) EXPECT_EQ(listing.find(garbled), std::string::npos) << listing;
    const std::string again = ReportText(Read("listing-again"));
    EXPECT_NE(again, listing) << "the view shows the listing written again";
    const std::string written = ReadText(folder / "geonet_detailed_report.txt");
    for (const std::string& mark : {std::string("3040"), std::string("0759")}) EXPECT_NE(written.find(mark), std::string::npos);
}

// An import of several files: the lists open meanwhile show every file and
// station without a refresh, and the map both stations. (The import's end
// reached the views as the undo of a deletion, which no list refills on.)
TEST_F(RealInputProgramTest, TheListsShowTheFilesOfAMultiFileImport) {
    const fs::path data = doctest::PairFile("07590920.05o").parent_path();
    if (!fs::exists(data / "07590920.05o")) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path path = progtest::MakeEmptyGeonetProject(m_dir, "empty");
    ASSERT_FALSE(path.empty());
    ProgramRun program(m_dir);
    // The station list and the file list are open (clicks on the outlook
    // bar's tabs); the import comes from the toolbar.
    const std::string state = program.Run(
        {"click-tab outlook 4", "click-tab outlook 1",
         "files " + (data / "07590920.05o").string() + "|" + (data / "30400920.05o").string(),
         "click-tool " + std::to_string(cmd::kImport), "set 1157 RINEX 2.0/3.0数据", "button ok", "wait-idle",
         Dump("imported"), Shot("lists-after-import.png")},
        {path.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    const std::string imported = Read("imported");
    EXPECT_EQ(ActiveView(imported), "观测文件") << imported;
    const std::string files = ListRows(imported, "观测文件");
    for (const char* name : {"07590920.05o", "30400920.05o"})
        EXPECT_NE(files.find(name), std::string::npos) << name << " is not listed:\n" << imported;
    const std::string stations = ListRows(imported, "站点");
    for (const char* name : {"\"0759\"", "\"3040\""})
        EXPECT_NE(stations.find(name), std::string::npos) << name << " is not listed:\n" << imported;
    EXPECT_EQ(DrawnInside(MapText(imported), "station"), 2) << imported;
}

// The vector's report from the static page of the outlook bar shows whole
// in the report view: its images are no end of the page (read as XML, the
// page stopped at the first image with an error page above it).
TEST_F(RealInputProgramTest, TheVectorReportShowsWholeInTheReportView) {
    const fs::path project = MakePairProject();
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    ProgramRun program(m_dir);
    const std::string state = program.Run(
        {"click-tool " + std::to_string(cmd::kProcessStatic), "wait-control cancel enabled", "button cancel",
         "click-tab outlook 2", "task 12", "click-row 0", "task 32", "wait-report", Dump("report"),
         Shot("vector-report.png")},
        {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    const std::string report = ReportText(Read("report"));
    EXPECT_NE(report.find("Static Baseline"), std::string::npos) << report;
    EXPECT_EQ(report.find("following errors"), std::string::npos) << report;
    // The first image's heading and headings after it.
    for (const char* heading : {"单历元固定误差", "周跳", "解算信息-固定"})
        EXPECT_NE(report.find(heading), std::string::npos) << heading << "\n" << report;
}

// A save that fails says the system's reason and offers Save As. (The
// project's folder cannot be written: the file written aside before it
// replaces the project cannot be created.)
TEST_F(RealInputProgramTest, AFailedSaveSaysWhyAndOffersSaveAs) {
    const fs::path folder = m_dir / "closed";
    fs::create_directories(folder);
    const fs::path path = folder / "pair.vtj";
    {
        CVestrelDoc doc;
        if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
        ASSERT_TRUE(doc.SaveProjectFile(path.string()));
    }
    ProgramRun program(m_dir);
    std::string state;
    {
        vtest::ReadOnlyFolder readOnly(folder);
        if (!readOnly.Holds()) GTEST_SKIP() << "no read-only folder here: " << readOnly.WhyNot();
        // The error is acknowledged, the offer of Save As declined.
        state = program.Run({"answer ok", "answer cancel", std::to_string(cmd::kSave)}, {path.string()});
    }
    ASSERT_EQ(program.ExitCode(), 0) << state;
    const std::string messages = state.substr(std::min(state.find("\"messages\":"), state.size()));
    const std::string failed = Field(messages, R"x(\{"text": "([^"]*无法创建![^"]*)", "kind": 2\})x");
    ASSERT_FALSE(failed.empty()) << state;
    // After the path and "无法创建!" the reason, on a line of its own.
    const size_t reason = failed.find("无法创建!\\n");
    ASSERT_NE(reason, std::string::npos) << failed;
    EXPECT_GT(failed.size(), reason + std::string("无法创建!\\n").size()) << failed;
    EXPECT_NE(state.find("是否另存为"), std::string::npos) << state;
}

// The toolkit's own dialogs and buttons speak Chinese when its catalog is
// installed (the Debian package wx3.2-i18n).
TEST_F(RealInputProgramTest, TheToolkitsButtonsAreChinese) {
    if (!fs::exists("/usr/share/locale/zh_CN/LC_MESSAGES/wxstd-3.2.mo"))
        GTEST_SKIP() << "wx's Chinese catalog is not installed (wx3.2-i18n)";
    ProgramRun program(m_dir);
    const std::string state = program.Run({});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    const std::string labels = Field(state, R"x("stockLabels": (\[[^\]]*\]))x");
    EXPECT_NE(labels.find("取消"), std::string::npos) << labels;
    EXPECT_EQ(labels.find("Cancel"), std::string::npos) << labels;
}

}  // namespace
