// A kinematic run too long for memory: the decision, the CSV rows that take
// the epochs instead of the track, and the counts kept meanwhile.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BaselineTestSupport.h"
#include "LineTestSupport.h"
#include "model/Baseline.h"
#include "model/RouteDisplay.h"
#include "platform/testing/TestData.h"

namespace {

using mtest::MemoryLineEndFile;

constexpr int kWeek = mtest::kGeonetWeek;
constexpr double kSaturday = 6 * 86400.0;
const XYZ kBase(-3978242.4348, 3382841.1715, 3649902.7667);

std::vector<std::string> Lines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> Fields(const std::string& row) {
    std::vector<std::string> out;
    std::stringstream s(row);
    std::string f;
    while (std::getline(s, f, ',')) out.push_back(f);
    return out;
}

class BaselineExport : public ::testing::Test {
protected:
    void SetUp() override {
        for (MemoryLineEndFile* f : {&base, &rover}) {
            f->firstDay = kWeek * 7;
            f->firstSecond = 0;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "baseline-export-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        path = folder / "epochs.csv";
    }
    void TearDown() override {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
    void Window(int seconds) {
        base.lastSecond = rover.lastSecond = seconds;
        ASSERT_TRUE(b.Attach(&base, &rover, 0, 100, nullptr));
    }
    MemoryLineEndFile base{"30400920", "3040"};
    MemoryLineEndFile rover{"07590920", "0759"};
    CBaseline b;
    std::filesystem::path folder;
    std::filesystem::path path;
};

TEST_F(BaselineExport, OnlyRunsOfMoreThanAHundredThousandEpochsGoToAFile) {
    struct Case {
        int windowS, intervalMs;
        bool file;
    };
    for (const Case c : {Case{3 * 3600, 1000, false}, Case{40 * 3600, 1000, true}, Case{40 * 3600, 10000, true},
                         Case{100000, 1000, false}, Case{100001, 1000, true}, Case{40 * 3600, 2000, false},
                         Case{40 * 3600, 0, true}}) {
        CBaseline fresh;
        base.lastSecond = rover.lastSecond = c.windowS;
        ASSERT_TRUE(fresh.Attach(&base, &rover, 0, 100, nullptr));
        EXPECT_EQ(fresh.NeedsExportFile(c.intervalMs), c.file) << c.windowS << " s at " << c.intervalMs << " ms";
    }
}

// The file is chosen before the run; the run's decision opens it only for
// a run too large for memory, and a chosen file serves one run.
TEST_F(BaselineExport, TheRunOpensTheChosenFileOnlyForALargeRun) {
    struct Case {
        int windowS;
        bool chosen;
        bool exporting;
    };
    for (const Case c : {Case{40 * 3600, true, true}, Case{40 * 3600, false, false}, Case{3 * 3600, true, false}}) {
        CBaseline fresh;
        base.lastSecond = rover.lastSecond = c.windowS;
        ASSERT_TRUE(fresh.Attach(&base, &rover, 0, 100, nullptr));
        fresh.SetExportPath(c.chosen ? path.string() : std::string());
        fresh.PrepareLargeExport(1000);
        EXPECT_EQ(fresh.IsExporting(), c.exporting) << c.windowS << " s, chosen " << c.chosen;
        fresh.PrepareLargeExport(1000);
        EXPECT_FALSE(fresh.IsExporting()) << "the next run asks again";
    }
}

TEST_F(BaselineExport, ARecordedRunIsWrittenRowByRowAndCounted) {
    VTEST_REQUIRE_DATA(mtest::GeonetKinematicPositions());
    Window(3600);
    b.Solve(nullptr, nullptr, nullptr);
    ASSERT_TRUE(b.OpenExportFile(path.string()));
    for (const KinematicEpochSolution& s : mtest::ReadRtklibDmsPositions(mtest::GeonetKinematicPositions(), kWeek))
        b.AddSolutionRecord(kBase, &s, nullptr);
    b.OnSolved(nullptr);

    EXPECT_FALSE(b.IsExporting());
    EXPECT_EQ(b.GetRecordCount(), 0);
    EXPECT_TRUE(b.GetResiduals().empty());
    EXPECT_EQ(b.GetExportedCount(), 115);
    EXPECT_EQ(b.GetTotalCount(), 115);
    EXPECT_EQ(b.GetFixedCount(), 115);
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 116u);
    EXPECT_EQ(lines[0].rfind("No., date, time, Marker, Solution, rms, Sat.N,", 0), 0u);
    EXPECT_EQ(lines[0], "No., date, time, Marker, Solution, rms, Sat.N, latitude, longitude, height, Ant.H, "
                        "Speed X, Speed Y, Speed Z, speed E, speed N, speed U, speed EN, GPS, BD2, GLONASS, "
                        "Galileo, Leaps\r");
    EXPECT_EQ(Fields(lines[0]).size(), 23u) << "a name for every value of a row";
    for (const std::string& line : lines) ASSERT_EQ(line.back(), '\r') << "CR LF line ends";
    const std::vector<std::string> first = Fields(lines[1]);
    ASSERT_EQ(first.size(), 23u);
    EXPECT_EQ(first[0], "1");
    EXPECT_EQ(first[4], " Fix");
    EXPECT_EQ(first[6], "  7");  // satellites, "%2d"
    EXPECT_EQ(first[22], " 18\r");  // the leap seconds of the carrier table
    EXPECT_EQ(Fields(lines[115])[0], "115");
}

TEST_F(BaselineExport, AFilteredEpochIsCountedButNotWritten) {
    Window(3600);
    RouteDisplay fixesOnly;
    fixesOnly.showFloat = 0;
    b.SetDisplayStyle(&fixesOnly);
    ASSERT_TRUE(b.OpenExportFile(path.string()));
    for (const auto& [type, second] : {std::pair{4, 10.0}, std::pair{5, 11.0}, std::pair{4, 12.0}}) {
        KinematicEpochSolution s;
        s.typeAndCount = (6 << 16) | type;
        s.week = kWeek;
        s.secondOfWeek = second;
        s.latitude = 0.6136;
        s.longitude = 2.4367;
        b.AddSolutionRecord(kBase, &s, nullptr);
    }
    b.OnSolved(nullptr);
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Fields(lines[2])[0], "3");  // the float epoch took number 2
    EXPECT_EQ(b.GetExportedCount(), 3);
    EXPECT_EQ(b.GetFloatCount(), 1);
}

TEST_F(BaselineExport, AFileThatCannotBeCreatedLeavesTheEpochsInTheTrack) {
    Window(3600);
    EXPECT_FALSE(b.OpenExportFile((path.parent_path() / "no such folder" / "x.csv").string()));
    EXPECT_FALSE(b.IsExporting());
    KinematicEpochSolution s;
    s.typeAndCount = (6 << 16) | 4;
    s.week = kWeek;
    s.secondOfWeek = 10;
    b.AddSolutionRecord(kBase, &s, nullptr);
    b.OnSolved(nullptr);
    EXPECT_EQ(b.GetRecordCount(), 1);
    EXPECT_EQ(b.GetExportedCount(), 1);
}

}  // namespace
