// The trajectory report and the stop-and-go and event exports of a kinematic
// baseline built in memory: every epoch of a two-hour 1 Hz track reaches
// the report, the frame pages link to each other, names from files are
// text, and the point KML parses as XML with or without points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "LineTestSupport.h"
#include "model/Baseline.h"
#include "model/CollectPoint.h"
#include "model/KinematicContext.h"
#include "model/KinematicEpochSolution.h"
#include "model/Record.h"
#include "model/Station.h"
#include "processing/BlProcessConfig.h"
#include "reports/TrajectoryExport.h"
#include "reports/tests/DxfTestSupport.h"
#include "reports/tests/ReportTestSupport.h"

namespace {

// Builds a kinematic baseline from in-memory line ends, runs the trajectory exporters on it and
// reads the written files back with parsers or as plain text. Track fills the baseline with
// epochs, collected points are added and given their records, and Job then takes a source from the
// baseline as it stands at that moment. Points or assignments that change later therefore need a
// new source before the next export. The fixture owns the baseline, the processing settings and
// the temporary folder that a job refers to, so a job must not outlive its test.
constexpr double kDeg = 3.141592653589793 / 180.0;

// Leaves the route display at its defaults, which let through the fixed epochs that Track makes.
// GetRouteDisplay hands out the address of a member, so the context must live as long as that
// pointer is used.
class AllShown : public KinematicContext {
public:
    const RouteDisplay* GetRouteDisplay() const override { return &display; }
    double GetKinematicThreshold() const override { return 3.0; }
    std::string GetGeoidFilePath() const override { return {}; }
    RouteDisplay display;
};

class CountingProgress : public ITrajectoryProgress {
public:
    // Keeps the upper bound alone, and a later call overwrites it, so range tells of the latest
    // export that set one.
    void SetRange(int, int upper) override { range = upper; }
    void SetPos(int) override { ++steps; }
    int range = 0, steps = 0;
};

class TrajectoryReport : public ::testing::Test {
protected:
    // A fixed epoch a second over [0, seconds) of one day, marked every 600 s.
    void Track(int seconds) {
        for (mtest::MemoryLineEndFile* f : {&base, &rover}) {
            // Day 6 of week 1316, counted in days: 1316 * 7 + 6 = 9218. The second of week agrees
            // with it, as 6 * 86400 = 518400; the epochs below must fall inside this span to
            // belong to the same day.
            f->firstDay = 1316 * 7 + 6;
            f->firstSecond = 518400;
            f->lastSecond = 518400 + seconds;
        }
        // A failed ASSERT returns from Track and not from the calling test, and it compiles here
        // because Track returns void.
        ASSERT_TRUE(baseline.Attach(&base, &rover, 0, 100, nullptr));
        for (int i = 0; i < seconds; ++i) {
            KinematicEpochSolution s;
            // The solution type sits in the low 16 bits and the count in the high ones: type 4, a
            // fixed solution, with a count of 8.
            s.typeAndCount = (8 << 16) | 4;
            s.week = 1316;
            s.secondOfWeek = 518400.0 + i;
            // Each epoch moves north by a millionth of a degree, about 0.11 m, so positions differ
            // from record to record and a mean over some of them depends on which were taken.
            s.latitude = (36.1 + i * 1e-6) * kDeg;
            s.longitude = 140.1 * kDeg;
            s.height = 50.0;
            s.rms = 0.01;
            baseline.AddSolutionRecord(XYZ(), &s, &context);
        }
        baseline.BuildDisplayIndex(context);
    }
    // A two-minute track with two stop-and-go points (the second unnamed),
    // as a stop-and-go job of that format.
    TrajectoryJob TwoPointsJob(int format) {
        Track(120);
        CollectPointLog& points = baseline.GetCollectPoints();
        points.AddCollectPoint("P<1>", 1316, 518400.0 + 10, 1316, 518400.0 + 20, 0.0);
        points.AddCollectPoint("", 1316, 518400.0 + 60, 1316, 518400.0 + 70, 0.0);
        // Needs both the records and the points in place, and has to run before Job, which takes
        // the source with the points in it.
        baseline.AssignRecordsToPoints(3.0, &points);
        TrajectoryJob job = Job();
        job.settings.outputMode = kOutputStopAndGo;
        job.settings.outputFormat = format;
        return job;
    }
    TrajectoryJob Job() {
        TrajectoryJob job;
        job.source = MakeTrajectorySource(baseline, nullptr);
        job.folder = folder.WithSlash();
        job.baselineName = "3040-0759";
        job.projectName = "<script>alert(1)</script>";
        job.processing = &processing;
        job.trackRecordCount = baseline.GetRecordCount();
        // Stands in for opening the result: the path is only noted, so a test can compare it with
        // the one returned. The lambda holds the fixture's address.
        job.opener = [this](const std::string& path) { opened = path; };
        return job;
    }

    // Declared ahead of the baseline, so they are destroyed after it; Track hands their addresses
    // to Attach.
    mtest::MemoryLineEndFile base{"30400920", "3040"}, rover{"07590920", "0759"};
    CBaseline baseline;
    AllShown context;
    CBlProcessConfig processing;
    reporttest::TempFolder folder;
    std::string opened;
};

TEST_F(TrajectoryReport, TwoHoursAtOneHertzKeepEveryEpochAndThePagesLinkUp) {
    Track(7200);
    CountingProgress progress;
    TrajectoryJob job = Job();
    ASSERT_EQ(job.source.records.size(), 7200u);
    job.settings.outputFormat = kFormatHtml;
    const std::string frameset = TrajectoryExporter::ExportTrajectory(progress, job);
    ASSERT_FALSE(frameset.empty());
    EXPECT_EQ(frameset, opened);
    EXPECT_EQ(std::filesystem::path(frameset).filename().string(), "3040-0759 基线报告.html");
    EXPECT_EQ(progress.range, 7200);

    const auto report = reporttest::ParseHtml(folder.Path() / "3040-0759-Report.html");
    // Reading the pages needs python3; the checks on the returned path, the opener and the
    // progress range have already run by here.
    if (!report) GTEST_SKIP() << "python3 not installed";
    EXPECT_EQ(report->codeElements, 0);
    // Every epoch has its row: the "No." column runs 1..7200 without a gap.
    std::vector<int> numbers;
    // Data rows are told from headings by 23 cells and a leading digit. The emptiness test must
    // come before row[0][0], and the cast keeps isdigit defined for bytes above 127, as in UTF-8
    // headings.
    for (const auto& row : report->rows)
        if (row.size() == 23 && !row[0].empty() && std::isdigit(static_cast<unsigned char>(row[0][0])))
            numbers.push_back(std::atoi(row[0].c_str()));
    ASSERT_EQ(numbers.size(), 7200u);
    for (int i = 0; i < 7200; ++i) ASSERT_EQ(numbers[i], i + 1);
    // The project name from the file shows as text.
    bool named = false;
    // The value is the second cell of a two-cell row. Written raw, the name would parse as a
    // script element and not as this cell text.
    for (const auto& row : report->rows) named |= row.size() == 2 && row[1] == "<script>alert(1)</script>";
    EXPECT_TRUE(named);

    // The frameset shows both pages; the contents page links to the report's anchors.
    const auto frames = reporttest::ParseHtml(frameset);
    const auto contents = reporttest::ParseHtml(folder.Path() / "3040-0759-Contents.html");
    ASSERT_TRUE(frames && contents);
    auto has = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    // The match is on the whole link, so the frameset must name its pages without a folder, which
    // lets the set be moved together.
    EXPECT_TRUE(has(frames->links, "3040-0759-Contents.html"));
    EXPECT_TRUE(has(frames->links, "3040-0759-Report.html"));
    int linked = 0;
    for (const std::string& link : contents->links) {
        const size_t hash = link.find('#');
        if (hash == std::string::npos) continue;
        // In a link such as "3040-0759-Report.html#x" the hash is at index 21: the part before it
        // must be the report page, the part after it an anchor that page defines.
        EXPECT_EQ(link.substr(0, hash), "3040-0759-Report.html");
        EXPECT_TRUE(has(report->anchors, link.substr(hash + 1))) << link;
        ++linked;
    }
    EXPECT_GE(linked, 4);  // the four chapters at least
}

TEST_F(TrajectoryReport, StopAndGoReportAndCsvHaveOneLinePerPoint) {
    CountingProgress progress;
    TrajectoryJob job = TwoPointsJob(kFormatHtml);
    ASSERT_EQ(job.source.points.size(), 2u);
    const std::string frameset = TrajectoryExporter::ExportPpkPoints(progress, job);
    EXPECT_EQ(std::filesystem::path(frameset).filename().string(), "3040-0759 PPK 基线报告.html");
    const auto report = reporttest::ParseHtml(folder.Path() / "3040-0759 PPK-Report.html");
    if (!report) GTEST_SKIP() << "python3 not installed";
    int detail = 0;
    // Point rows have the same 23 cells as epoch rows; the first cell is the point's number, 1 or
    // 2.
    for (const auto& row : report->rows)
        if (row.size() == 23 && (row[0] == "1" || row[0] == "2")) {
            ++detail;
            EXPECT_EQ(row[3], row[0] == "1" ? "P<1>" : "--");  // the marker column
        }
    EXPECT_EQ(detail, 2);

    // The job is reused with its source unchanged; the format alone selects the other writer.
    job.settings.outputFormat = kFormatCsv;
    const std::string csv = TrajectoryExporter::ExportPpkPoints(progress, job);
    ASSERT_FALSE(csv.empty());
    std::istringstream lines(reporttest::ReadAll(csv));
    std::string line;
    // getline yields no extra line after a final newline, so the count holds whether or not the
    // file ends with one.
    int count = 0;
    while (std::getline(lines, line)) ++count;
    EXPECT_EQ(count, 3);  // header and two points
    // An empty path is the answer for a format that gives no point file.
    job.settings.outputFormat = kFormatGga;
    EXPECT_TRUE(TrajectoryExporter::ExportPpkPoints(progress, job).empty());
}

// The stop-and-go plan: a mark per collected point (its label as text when
// it has one) and the base station marked even though it has no grid
// position here.
TEST_F(TrajectoryReport, StopAndGoDxfMarksEachPointWithRecordsAndTheBase) {
    CStation station;
    station.SetName("3040");
    // Must be set before TwoPointsJob, because the source picks up the base station when the job
    // is made.
    base.station = &station;
    CountingProgress progress;
    TrajectoryJob job = TwoPointsJob(kFormatDxf);
    ASSERT_EQ(job.source.points.size(), 2u);
    const CollectPointLog& points = baseline.GetCollectPoints();
    const std::string path = TrajectoryExporter::ExportPpkPoints(progress, job);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).extension(), ".dxf");
    // Progress runs over the two points, not over the 120 epochs.
    EXPECT_EQ(progress.range, 2);

    const dxftest::Groups groups = dxftest::ReadFile(path);
    const auto texts = dxftest::Entities(groups, "TEXT");
    const auto marks = dxftest::Entities(groups, "POINT");
    ASSERT_EQ(marks.size(), 3u) << "two points with records and the base";
    ASSERT_EQ(texts.size(), 2u) << "the unnamed point has a mark only";
    EXPECT_EQ(dxftest::ValueOf(texts[0], 1), "P<1>");
    EXPECT_EQ(dxftest::ValueOf(texts[1], 1), "3040");
    // Codes 10 and 20 are a DXF entity's x and y. The base comes last and is put at the origin, as
    // this station was given a name and no position.
    EXPECT_EQ(dxftest::ValueOf(marks.back(), 10), "0.000000");
    EXPECT_EQ(dxftest::ValueOf(marks.back(), 20), "0.000000");
    // The first point's mark is the mean of its records' grid positions.
    double north = 0, east = 0, height = 0;
    ASSERT_TRUE(points.GetPointAt(0)->GetMeanPosition(&station, kCoordGrid, north, east, height));
    // x is east and y is north, the reverse of the order in which GetMeanPosition returns them.
    EXPECT_NEAR(std::stod(dxftest::ValueOf(marks[0], 10)), east, 1e-4);
    EXPECT_NEAR(std::stod(dxftest::ValueOf(marks[0], 20)), north, 1e-4);
    EXPECT_NEAR(std::stod(dxftest::ValueOf(marks[0], 30)), height, 1e-4);
    ASSERT_FALSE(groups.empty());
    // A DXF file ends with the group 0/EOF, so a file cut short would fail here.
    EXPECT_EQ(groups.back(), (dxftest::Group{0, "EOF"}));

    // The epoch plan of the same baseline marks the base too.
    std::string epochs = (folder.Path() / "epochs").string();
    ASSERT_TRUE(TrajectoryExporter::WriteRecordDxf(progress, epochs, job.source));
    const auto epochTexts = dxftest::Entities(dxftest::ReadFile(epochs), "TEXT");
    ASSERT_FALSE(epochTexts.empty());
    EXPECT_EQ(dxftest::ValueOf(epochTexts.back(), 1), "3040");
    // The station is a local and dies before the fixture's base, which would otherwise keep its
    // address.
    base.station = nullptr;
}

TEST_F(TrajectoryReport, PointKmlIsWellFormedWithAndWithoutPoints) {
    Track(60);
    CountingProgress progress;
    TrajectoryJob job = Job();
    job.settings.outputMode = kOutputStopAndGo;
    job.settings.outputFormat = kFormatKml;
    // The points add up over the passes: none, then "a]]>b", then that one and "<b>". The first
    // label would close a CDATA section early, the second would open a tag that is never closed.
    for (int points : {0, 1, 2}) {
        SCOPED_TRACE(points);
        if (points > 0)
            baseline.GetCollectPoints().AddCollectPoint(points == 1 ? "a]]>b" : "<b>", 1316, 518400.0 + 10 * points,
                                                        1316, 518400.0 + 10 * points + 5, 0.0);
        baseline.AssignRecordsToPoints(3.0, &baseline.GetCollectPoints());
        // Job took its source before there were points, so it is taken anew after each assignment.
        job.source = MakeTrajectorySource(baseline, nullptr);
        const std::string path = TrajectoryExporter::ExportPpkPoints(progress, job);
        ASSERT_FALSE(path.empty());
        // xmllint with --noout prints no document; a nonzero status means the file did not parse.
        const auto lint = reporttest::RunTool("xmllint", "--noout", path);
        if (!lint) GTEST_SKIP() << "xmllint is not installed";
        EXPECT_EQ(lint->status, 0) << lint->output;
    }
}

TEST_F(TrajectoryReport, EventLinesAreDatedInBeijingTimeAtTheShiftedEnd) {
    Track(60);
    baseline.GetCollectPoints().AddCollectPoint("E1", 1316, 518400.0 + 10, 1316, 518400.0 + 12, 0.0);
    // Starts 3000 s in, while the track has epochs for seconds 0 to 59, so no record can fall to
    // it and it must be left out.
    baseline.GetCollectPoints().AddCollectPoint("E2", 1316, 518400.0 + 3000, 1316, 518400.0 + 3001, 0.0);  // no records
    baseline.AssignRecordsToPoints(3.0, &baseline.GetCollectPoints());
    CountingProgress progress;
    TrajectoryJob job = Job();
    const std::string path = TrajectoryExporter::ExportEvents(progress, job);
    ASSERT_FALSE(path.empty());
    const std::string text = reporttest::ReadAll(path);
    // Saturday 2005-04-02 00:00:12 GPS time, eight hours on.
    EXPECT_EQ(text.rfind("E1   , 2005-04-02, 08:00:12.000, ", 0), 0u) << text;
    EXPECT_EQ(text.find("E2"), std::string::npos);
}

}  // namespace
