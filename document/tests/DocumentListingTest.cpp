// The listings of the GEONET project compared as text with golden files
// (the header's clock injected, UTC), and the observation-file check's
// thresholds.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>

#include "document/tests/ScenarioFixture.h"
#include "core/CoordSys.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "platform/ui/MessageBoxHandler.h"
#include "processing/Geodetic.h"
#include "obsio/ObsFile.h"

namespace {

using doctest::RecordingProgress;
using doctest::ScenarioTest;
namespace fs = std::filesystem;

// The tests have the document write its brief, detailed and observation-check listings, then
// compare them with stored golden files or search them for single lines. The fixture imports the
// observation pair and fixes the time zone and the listing clock, so the header's time is the same
// on each run. One test runs the network adjustment twice to fill the figures of its stages;
// another moves one observation file to probe the distance limits of the check. This function
// gives the path of a golden file in the test sources.
fs::path GoldenFile(const char* name) { return fs::path(DOCUMENT_TESTS_DIR) / "golden" / name; }

// The time zone belongs to the whole process, so it is saved before the change and put back in
// TearDown.
class ListingTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        if (IsSkipped()) return;
        const char* tz = ::getenv("TZ");
        // The value is copied because setenv may invalidate the pointer from getenv. The empty
        // optional means TZ was not set, which differs from set but empty and is restored by
        // unsetting it.
        m_tz = tz ? std::optional<std::string>(tz) : std::nullopt;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        NewProject(m_doc, m_project / "geonet.vtj");
        RecordingProgress progress;
        Import(m_doc, {Pair("07590920.05o"), Pair("30400920.05o")}, progress);
        ASSERT_EQ(m_doc.GetObsFileCount(), 2);
        m_doc.SetListingClock([] { return std::time_t{1112400000}; });  // 2005-04-02 00:00:00 UTC
    }
    void TearDown() override {
        if (m_tz)
            ::setenv("TZ", m_tz->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        ScenarioTest::TearDown();
    }

    std::optional<std::string> m_tz;
    CVestrelDoc m_doc;
};

// Set VESTREL_WRITE_GOLDEN=1 to write the golden files anew from this run.
void ExpectGolden(const fs::path& written, const char* golden) {
    // Binary mode keeps CR LF as it is on both sides. A file that cannot be opened reads as empty
    // text.
    const auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string text = read(written);
    // Only the exact value 1 rewrites the golden file. The comparison below then reads back the
    // text just written, so such a run tests the line ends but not the content.
    if (const char* w = ::getenv("VESTREL_WRITE_GOLDEN"); w && std::string(w) == "1")
        std::ofstream(GoldenFile(golden), std::ios::binary) << text;
    EXPECT_EQ(text, read(GoldenFile(golden))) << golden;
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\n\r"), text.find("\n\r\n")) << "every line end is CR LF";
}

TEST_F(ListingTest, EachListingMatchesItsGoldenFile) {
    ASSERT_TRUE(m_doc.OnBriefResults());
    ASSERT_TRUE(m_doc.OnDetailedResults());
    ASSERT_TRUE(m_doc.OnCheckObsFiles());
    ExpectGolden(m_doc.BriefResultsPath(), "geonet.iss");
    ExpectGolden(m_doc.DetailedResultsPath(), "geonet_detailed_report.txt");
    ExpectGolden(m_doc.ObsFileCheckPath(), "geonet.ofc");
    // The listing takes the project's folder and base name: geonet.vtj gives geonet.iss.
    EXPECT_EQ(m_doc.BriefResultsPath(), (m_project / "geonet.iss").string());
}

// The project's angle form reaches the listings.
TEST_F(ListingTest, AnglesFollowTheProjectsDisplayForm) {
    ASSERT_TRUE(m_templates->Add("minutes", "", "WGS-84 139E", doctest::kUtc, 0, 17, 30000, 10, 100, 5, 0, 5.0, 1.0,
                                 0, 1));
    ASSERT_TRUE(m_doc.ApplyProjectTemplate("minutes", *m_templates, *m_datums));
    ASSERT_TRUE(m_doc.OnBriefResults());
    const std::string text = ReadFile(m_doc.BriefResultsPath());
    const size_t at = text.find("单点: ");
    ASSERT_NE(at, std::string::npos);
    // From the label up to, but without, the CR that ends the line.
    const std::string line = text.substr(at, text.find('\r', at) - at);
    // The label takes 8 bytes in UTF-8, two characters of three bytes each, a colon and a space,
    // so the search starts behind the label's own colon.
    EXPECT_EQ(line.find(':', 8), std::string::npos) << "packed minutes, no colons: " << line;
    // Degrees times 100 plus minutes: 35 degrees 7 minutes begins with 3507.
    EXPECT_NE(line.find("3507."), std::string::npos) << line;
}

// The listings of an adjusted network: 3040 held at its published position
// (B, L, h), 0759 held in the grid (N, E) at the place the 3D adjustment
// gave it; every stage's figures are in the station blocks, and the text
// export holds the brief blocks alone.
TEST_F(ListingTest, AnAdjustedNetworkListsTheFiguresOfEveryStage) {
    std::string shown;
    // Answers each message box with OK, so the adjustment runs without a user, and keeps the texts
    // to print if the check on the 3D result fails.
    const platform::MessageBoxHandler previous = platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& r) {
        shown += r.text + "\n";
        return platform::kMessageBoxOk;
    });
    // The current coordinate system is shared by the whole process. The test switches it twice and
    // puts this one back before comparing the files.
    const COORDSYS_PARAM system = GetCoordinateSystem();
    ASSERT_NE(m_doc.GetVector(0), nullptr);
    doctest::AddRtklibSolution(*m_doc.GetVector(0));
    CStation* held = m_doc.FindStationByName("3040");
    CStation* grid = m_doc.FindStationByName("0759");
    ASSERT_TRUE(held && grid);
    // The known position of 3040 is geodetic, so WGS-84 is made current before it is set.
    SetCoordinateSystem(m_doc.GetGeodetic()->GetWgs84CoordSys());
    const BLH p(doctest::kRtklibBase);
    held->SetKnownRecord(kKnownBLH, p.B, 0.0, p.L, 0.0, p.H, 0.0);
    held->SetKnownActive(1);
    // The first run holds 3040 alone and yields the 3D position of 0759 that the second run needs
    // as its known grid point.
    m_doc.OnNetworkAdjustment(nullptr);
    NEH at;
    double errors[3], positionError = 0;
    SetCoordinateSystem(m_doc.GetGeodetic()->GetLocalCoordSys());
    // The return value tells whether the station was held. It is false here, yet the position is
    // filled in and used below.
    EXPECT_FALSE(grid->Get3DResultGrid(0, at, errors, positionError)) << "an adjusted station, not a held one";
    ASSERT_GT(at.N, 1e5) << shown;
    // Holding 0759 exactly where the 3D adjustment put it keeps the 2D constraint consistent with
    // the 3D result.
    grid->SetKnownRecord(kKnownNE, at.N, 0.0, at.E, 0.0, 0.0, 0.0);
    grid->SetKnownActive(1);
    // With a geodetic point and a grid point both active, this run has to complete the free, 3D
    // and 2D stages and the height fit, as the flags below confirm.
    m_doc.OnNetworkAdjustment(nullptr);
    const CGeodetic& g = *m_doc.GetGeodetic();
    EXPECT_EQ(g.freeDone, 1);
    EXPECT_EQ(g.done3D, 1);
    EXPECT_EQ(g.done2D, 1);
    EXPECT_GT(g.heightCoefficientCount, 0);

    ASSERT_TRUE(m_doc.OnBriefResults());
    ASSERT_TRUE(m_doc.OnDetailedResults());
    ASSERT_TRUE(m_doc.OnExportTxt());
    platform::SetMessageBoxHandler(previous);
    SetCoordinateSystem(system);
    ExpectGolden(m_doc.BriefResultsPath(), "geonet_adjusted.iss");
    ExpectGolden(m_doc.DetailedResultsPath(), "geonet_adjusted_detailed_report.txt");

    // Each stage's figures, not "None": the free network's position error
    // and position, the 3D and 2D results and the fitted height.
    const std::string detailed = ReadFile(m_doc.DetailedResultsPath());
    // Finds the station's heading, then the first line after it that starts with the label, and
    // returns that line without its CR LF. The heading pads the name on the left to 16 characters,
    // so "3040" is preceded by 12 spaces. If either is not found, the result is "(missing)", which
    // the failure message then shows.
    const auto lineOf = [&](const std::string& station, const std::string& label) {
        const size_t block = detailed.find("站点: " + std::string(16 - station.size(), ' ') + station);
        const size_t at = detailed.find("\r\n" + label + ": ", block);
        if (block == std::string::npos || at == std::string::npos) return std::string("(missing)");
        return detailed.substr(at + 2, detailed.find('\r', at + 2) - at - 2);
    };
    for (const char* name : {"3040", "0759"}) {
        SCOPED_TRACE(name);
        // A line reading only "None" has 4 bytes after its label, so asking for more than 20 shows
        // that real figures are there.
        EXPECT_GT(lineOf(name, "自由网").size(), std::string("自由网: ").size() + 20) << lineOf(name, "自由网");
    }
    // Calling rfind with position 0 can match only at the start, so this tests the beginning of
    // the line: 3040 must be listed as held.
    EXPECT_EQ(lineOf("3040", "三维约束").rfind("三维约束: 固定 ", 0), 0u) << lineOf("3040", "三维约束");
    EXPECT_EQ(lineOf("0759", "三维约束").find("None"), std::string::npos);
    EXPECT_EQ(lineOf("0759", "二维约束").rfind("二维约束: 固定", 0), 0u) << lineOf("0759", "二维约束");
    EXPECT_EQ(lineOf("3040", "二维约束").find("None"), std::string::npos) << lineOf("3040", "二维约束");
    EXPECT_EQ(lineOf("0759", "高").find("None"), std::string::npos) << lineOf("0759", "高");

    // The text export: the brief listing's station blocks and nothing else.
    const std::string brief = ReadFile(m_doc.BriefResultsPath());
    const std::string heading = "2.站点信息细节:\r\n";
    const size_t from = brief.find(heading) + heading.size();
    // The last row of 92 asterisks closes the station blocks; searching from the end passes over
    // earlier rows.
    const size_t to = brief.rfind(std::string(92, '*'));
    ASSERT_LT(from, to);
    EXPECT_EQ(ReadFile(m_doc.GetProjectPathName() + ".txt"), brief.substr(from, to - from));
    EXPECT_NE(brief.find("三维约束: "), std::string::npos) << "2D and fitted heights: the brief form's 3D line";
}

// Same marker far apart, different markers close together; both strict.
TEST_F(ListingTest, ObsFileCheckListsOnlyPairsBeyondItsThresholds) {
    CObsFile* a = m_doc.GetObsFile(0);
    CObsFile* b = m_doc.GetObsFile(1);
    const BLH base = a->GetPosition();
    // This is the equatorial radius; the meridian's own radius differs by less than one percent,
    // about 3 m in 310 at the most. The cases stay 10 m or more away from the limits, so the
    // difference cannot change a result.
    const double metrePerRad = 6378137.0;  // along the meridian, near enough for the offsets below
    // The expected counts are for the section of equal markers far apart and the section of
    // different markers close together. The limits lie between 290 and 310 m for the first, and
    // between 50 and 150 m for the second. "same" against "SAME" counts as different, so marker
    // names are compared with regard to case.
    struct Case {
        const char* markerB;
        double north;
        int firstSection, secondSection;
    } cases[] = {
        {"SAME", 310.0, 1, 0}, {"SAME", 290.0, 0, 0}, {"OTHER", 50.0, 0, 1},
        {"same", 50.0, 0, 1},  {"OTHER", 150.0, 0, 0},
    };
    a->SetMarkerName("SAME");
    for (const Case& c : cases) {
        b->SetMarkerName(c.markerB);
        // Only the latitude changes: 310 m north adds about 4.86e-5 radians.
        b->SetPosition(BLH(base.B + c.north / metrePerRad, base.L, base.H));
        ASSERT_TRUE(m_doc.OnCheckObsFiles());
        const std::string text = ReadFile(m_doc.ObsFileCheckPath());
        // A row of 95 dashes divides the two sections, so a pair is counted before or after it.
        const size_t dashes = text.find(std::string(95, '-'));
        ASSERT_NE(dashes, std::string::npos);
        const auto count = [&](size_t from, size_t to) {
            int n = 0;
            // When nothing more is found, find returns npos, the largest size_t, which also ends
            // the loop.
            for (size_t p = text.find(" 文件: ", from); p < to; p = text.find(" 文件: ", p + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count(0, dashes), c.firstSection) << c.markerB << " " << c.north;
        EXPECT_EQ(count(dashes, text.size()), c.secondSection) << c.markerB << " " << c.north;
    }
}

}  // namespace
