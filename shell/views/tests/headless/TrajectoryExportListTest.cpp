// A kinematic baseline's trajectory exports hold the epochs its epoch list
// shows under the same route display settings, no more and no fewer: the
// list and the exports take their epochs from one selection of the
// baseline, which the display settings and the kinematic RMS limit build.
// Both are driven as the program drives them: the epoch list (its plain
// class over a list in memory) refills when the settings change, and the
// document's export command writes each format. When the settings keep
// epochs out, the output pane says how many of the baseline's epochs.
//
// Two real baselines: the GEONET pair (3040 the base, 0759 the rover, 30 s)
// fixes 116 of its 120 epochs; the 1.2 m pair with its base thinned to
// 30 s fixes 297 of its 301 (its base data laid at each rover epoch from
// the base epochs either side). By default the display shows fixed epochs
// only; with every solution type shown it shows all. In between the
// kinematic RMS limit (3 m) applies too: with float solutions shown but not
// code ones, the GEONET pair's two floats (RMS 4.3 and 5.7 m) stay out of
// the list and the files alike, as do the code epochs and the one code
// epoch smoothed from its neighbours ("Smooth", which no switch but all of
// them shows) of each pair: 116 and 300 epochs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/tests/PairNavigation.h"
#include "document/tests/ScenarioFixture.h"
#include "model/Baseline.h"
#include "model/Record.h"
#include "platform/ui/MemoryListControl.h"
#include "processing/BlProcessConfig.h"
#include "reports/tests/ReportTestSupport.h"
#include "shell/views/DocumentGeodesy.h"
#include "shell/views/RouteListView.h"
#include "shell/views/tests/headless/ViewTestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRouteListKind = 36;  // the export takes the baseline focused in this list

// The frame's side: the focused baseline, the output pane, and the hints
// that reach the views.
struct FrameListener : doctest::PairNavigation {
    explicit FrameListener(views::ViewBus& b) : bus(b) {}
    void OnDocumentUpdate(CVestrelDoc& doc, int hint, CMyObject* object) override {
        RecordingListener::OnDocumentUpdate(doc, hint, object);
        bus.Broadcast(nullptr, hint, object);
    }
    int GetFocusedRow(int kind) override { return kind == kRouteListKind ? 0 : -1; }
    std::vector<std::string> Output() {
        std::lock_guard lock(mutex);
        std::vector<std::string> texts;
        for (const auto& line : lines) texts.push_back(line.second);
        return texts;
    }
    views::ViewBus& bus;
};

// The desktop's opener, which the export calls for its folder, is this
// test's own for as long as the object lives.
class QuietOpener {
public:
    explicit QuietOpener(const fs::path& bin) : m_path(std::getenv("PATH") ? std::getenv("PATH") : "") {
        fs::create_directories(bin);
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 0\n";
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        ::setenv("PATH", (bin.string() + ":" + m_path).c_str(), 1);
    }
    ~QuietOpener() { ::setenv("PATH", m_path.c_str(), 1); }

private:
    std::string m_path;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// The track numbers (counted from 1) of the epochs each format wrote.
std::vector<int> CsvEpochs(const std::string& text) {
    std::vector<int> numbers;
    const std::vector<std::string> lines = Lines(text);
    for (size_t i = 1; i < lines.size(); ++i) numbers.push_back(std::stoi(lines[i].substr(0, lines[i].find(','))));
    return numbers;
}

std::vector<int> KmlEpochs(const std::string& text) {
    // Each epoch's placemark is named by its track index, counted from 0;
    // the last placemark (the track line) has no name.
    const std::string tag = "<name><![CDATA[";
    std::vector<int> numbers;
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1))
        numbers.push_back(std::atoi(text.c_str() + at + tag.size()) + 1);
    return numbers;
}

int GgaSentences(const std::string& text) {
    int n = 0;
    for (const std::string& line : Lines(text)) n += line.size() > 6 && line[0] == '$' && line.compare(3, 3, "GGA") == 0;
    return n;
}

int DxfPoints(const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    int n = 0;
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        std::string code = lines[i], value = lines[i + 1];
        code.erase(0, code.find_first_not_of(' '));
        n += code == "0" && value == "POINT";
    }
    return n - 1;  // the base station's point
}

// The detail table of the trajectory report: the rows of all 23 columns of
// the default mask whose first cell is a track number.
std::vector<int> ReportEpochs(const fs::path& page) {
    std::vector<int> numbers;
    const auto parsed = reporttest::ParseHtml(page);
    if (!parsed) return numbers;
    for (const auto& row : parsed->rows)
        if (row.size() == 23 && !row[0].empty() && row[0].find_first_not_of("0123456789") == std::string::npos)
            numbers.push_back(std::stoi(row[0]));
    return numbers;
}

struct KinematicPair {
    const char* name;
    int epochs, fixed;
    int floatShown;  // shown with float solutions ticked but not code ones
};

class TrajectoryExportListTest : public doctest::ScenarioTest, public ::testing::WithParamInterface<KinematicPair> {
protected:
    // The baseline of the pair, solved; null when the import made no line.
    CBaseline* Solve(CVestrelDoc& doc, doctest::RecordingProgress& progress) {
        if (std::string(GetParam().name) == "GEONET") return SolvedLine(doc, ImportGeonetKinematicLine(doc, "geonet.vtj", progress));
        const fs::path base = m_root / "thinned" / "base.obs";
        fs::create_directories(base.parent_path());
        doctest::WriteThinnedPairBase(base, 30);
        NewProject(doc, m_project / "pair.vtj");
        doc.GetBlProcessConfig()->minDurationMin = 1;
        doc.GetBlProcessConfig()->sampleIntervalMs = 1000;
        doctest::ImportKinematicPair(doc, base, ptest::PairDir() / "rover.obs", progress);
        return SolvedLine(doc, doc.GetBaselineCount() == 1 ? dynamic_cast<CBaseline*>(doc.GetBaseline(0)) : nullptr);
    }

    static CBaseline* SolvedLine(CVestrelDoc& doc, CBaseline* baseline) {
        if (baseline) doc.OnProcessKinematic();
        return baseline;
    }

    // Runs the document's export command in the format; the file written.
    static fs::path Export(CVestrelDoc& doc, int format, doctest::RecordingProgress& progress) {
        TrajectoryOutputSettings settings = doc.GetTrajectoryOutputSettings();
        settings.outputMode = kOutputEpochs;
        settings.outputFormat = format;
        doc.SetTrajectoryOutputSettings(settings);
        doc.OnExportTrajectory(kRouteListKind, &progress);
        if (!doc.WaitForTrajectoryExport()) return {};
        return doc.GetLastTrajectoryExportPath();
    }
};

TEST_P(TrajectoryExportListTest, EveryFormatWritesTheEpochsTheListShows) {
    const KinematicPair& pair = GetParam();
    if (std::string(pair.name) != "GEONET") VTEST_REQUIRE_DATA(ptest::PairDir() / "rover.obs");
    views::ViewBus bus;
    FrameListener listener(bus);
    CVestrelDoc doc;
    doc.SetListener(&listener);
    doctest::RecordingProgress progress;
    CBaseline* baseline = Solve(doc, progress);
    ASSERT_NE(baseline, nullptr);
    ASSERT_EQ(baseline->GetRecordCount(), pair.epochs);
    ASSERT_EQ(baseline->GetFixedCount(), pair.fixed);
    const QuietOpener opener(m_root / "bin");

    views::ActiveProjectScope active(doc);
    viewtest::RecordingHost host;
    host.current = baseline;
    platform::MemoryListControl list;
    views::RouteListView view(&doc, list, bus, host);
    view.InitialUpdate();

    struct Display {
        const char* what;
        bool showFloat, showCode;
        int shown;
    };
    for (const Display& d : {Display{"fixed only (the default)", false, false, pair.fixed},
                             Display{"float shown", true, false, pair.floatShown},
                             Display{"float and code shown", true, true, pair.epochs}}) {
        SCOPED_TRACE(d.what);
        RouteViewSettings settings = doc.GetRouteViewSettings();
        settings.showFloat = d.showFloat ? 1 : 0;
        settings.showPseudorange = d.showCode ? 1 : 0;
        doc.SetRouteViewSettings(settings);  // the list refills on the document's hint
        std::vector<int> listed;
        for (int row = 0; row < list.RowCount(); ++row) listed.push_back(std::stoi(view.CellText(row, 0)));
        ASSERT_EQ(static_cast<int>(listed.size()), d.shown);

        const size_t linesBefore = listener.Output().size();
        const fs::path csv = Export(doc, kFormatCsv, progress);
        ASSERT_FALSE(csv.empty());
        EXPECT_EQ(CsvEpochs(reporttest::ReadAll(csv)), listed) << csv;
        const std::vector<std::string> output = listener.Output();
        const std::string leftOut = "按显示设置, " + std::to_string(pair.epochs - d.shown) + " 个历元未导出(该基线共 " +
                                    std::to_string(pair.epochs) + " 个历元)";
        int said = 0;
        for (size_t i = linesBefore; i < output.size(); ++i) said += output[i] == leftOut;
        EXPECT_EQ(said, d.shown < pair.epochs ? 1 : 0) << leftOut;
        if (d.shown == pair.epochs) {
            for (size_t i = linesBefore; i < output.size(); ++i)
                EXPECT_EQ(output[i].find("未导出"), std::string::npos) << output[i];
        }

        const std::vector<int> kml = KmlEpochs(reporttest::ReadAll(Export(doc, kFormatKml, progress)));
        EXPECT_EQ(kml, listed);
        const int gga = GgaSentences(reporttest::ReadAll(Export(doc, kFormatGga, progress)));
        EXPECT_EQ(gga, d.shown);
        const int dxf = DxfPoints(reporttest::ReadAll(Export(doc, kFormatDxf, progress)));
        EXPECT_EQ(dxf, d.shown);
        const fs::path frameset = Export(doc, kFormatHtml, progress);
        ASSERT_FALSE(frameset.empty());
        const std::vector<int> report = ReportEpochs(frameset.parent_path() / (baseline->GetName() + "-Report.html"));
        EXPECT_EQ(report, listed);
        std::printf("%s, %s: the list shows %zu of %d epochs; written: CSV %zu, KML %zu, GGA %d, DXF %d, report %zu\n",
                    pair.name, d.what, listed.size(), pair.epochs, CsvEpochs(reporttest::ReadAll(csv)).size(),
                    kml.size(), gga, dxf, report.size());
    }
    doc.SetListener(nullptr);
    doc.OnCloseDocument();
}

INSTANTIATE_TEST_SUITE_P(RealPairs, TrajectoryExportListTest,
                         ::testing::Values(KinematicPair{"GEONET", 120, 116, 116},
                                           KinematicPair{"Pair30s", 301, 297, 300}),
                         [](const ::testing::TestParamInfo<KinematicPair>& info) { return std::string(info.param.name); });

}  // namespace
