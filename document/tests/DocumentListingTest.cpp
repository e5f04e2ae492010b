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
#include "model/Station.h"
#include "obsio/ObsFile.h"

namespace {

using doctest::RecordingProgress;
using doctest::ScenarioTest;
namespace fs = std::filesystem;

fs::path GoldenFile(const char* name) { return fs::path(DOCUMENT_TESTS_DIR) / "golden" / name; }

class ListingTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        if (IsSkipped()) return;
        const char* tz = ::getenv("TZ");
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
    const auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string text = read(written);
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
    const std::string line = text.substr(at, text.find('\r', at) - at);
    EXPECT_EQ(line.find(':', 8), std::string::npos) << "packed minutes, no colons: " << line;
    EXPECT_NE(line.find("3507."), std::string::npos) << line;
}

// Same marker far apart, different markers close together; both strict.
TEST_F(ListingTest, ObsFileCheckListsOnlyPairsBeyondItsThresholds) {
    CObsFile* a = m_doc.GetObsFile(0);
    CObsFile* b = m_doc.GetObsFile(1);
    const BLH base = a->GetPosition();
    const double metrePerRad = 6378137.0;  // along the meridian, near enough for the offsets below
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
        b->SetPosition(BLH(base.B + c.north / metrePerRad, base.L, base.H));
        ASSERT_TRUE(m_doc.OnCheckObsFiles());
        const std::string text = ReadFile(m_doc.ObsFileCheckPath());
        const size_t dashes = text.find(std::string(95, '-'));
        ASSERT_NE(dashes, std::string::npos);
        const auto count = [&](size_t from, size_t to) {
            int n = 0;
            for (size_t p = text.find(" 文件: ", from); p < to; p = text.find(" 文件: ", p + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count(0, dashes), c.firstSection) << c.markerB << " " << c.north;
        EXPECT_EQ(count(dashes, text.size()), c.secondSection) << c.markerB << " " << c.north;
    }
}

}  // namespace
