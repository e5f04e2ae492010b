// The solver's detail tables of a vector solved from real observations:
// the GEONET pair 3040-0759 through the static solver library.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "LibraryRoad.h"
#include "LineTestSupport.h"
#include "model/Vector.h"
#include "platform/Text.h"
#include "platform/testing/TestData.h"
#include "reports/BaselineReport.h"
#include "reports/HtmlReportWriter.h"
#include "reports/tests/ReportTestSupport.h"

namespace {

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// GPS week of the observations, 2005-04-02 (day 092): the test's in-memory
// occupations carry no week of their own.
constexpr int kWeek = 1316;

TEST(BaselineReportReal, GeonetPairPrintsEverySectionOfItsRecord) {
    VTEST_REQUIRE_DATA(mtest::GeonetDir() / "07590920.05o");
    mtest::GeonetPair files = mtest::LoadGeonetPair();
    const XYZ base = mtest::kGeonetBase, peer = mtest::kGeonetPeer;
    CVector v;
    mtest::LibraryRoad road;
    auto info = std::make_unique<tagSOLVEINFO>();
    ASSERT_TRUE(mtest::SolveGeonetPair(files, v, road, *info));
    v.SetReport(*road.lastReport);
    const tag_BaselineReport& r = v.GetReport();
    ASSERT_GE(r.arcRows, 4);
    ASSERT_GE(r.summaryRows, 1);

    reporttest::TempFolder folder;
    CHtmlReportWriter w("real", folder.WithSlash(), "", 920);
    ASSERT_TRUE(w.BeginPage());
    EXPECT_TRUE(CBaselineReport::WriteObservationTable(w, v, kWeek));
    CBaselineReport::WriteCycleSlipTable(w, v);
    CBaselineReport::WriteIonosphereTable(w, v);
    CBaselineReport::WriteGlonassChannelTable(w, v);
    EXPECT_TRUE(CBaselineReport::WriteSolutionStages(w, v));
    int type = -1;
    VectorSolution s;
    ASSERT_TRUE(v.GetResultRowEx(type, s));
    EXPECT_TRUE(CBaselineReport::WriteResultTable(w, v, BLH(base)));
    ASSERT_TRUE(w.EndPage());
    const std::string page = reporttest::ReadAll(w.GetFilePath());

    EXPECT_EQ(Count(page, "<h4>观测量</h4>"), 1);
    // Every observed satellite's row, dated on the day of the data (2005-04-02).
    EXPECT_EQ(Count(page, "<td>2005-04-02 "), 2 * r.arcRows) << page.substr(0, 4000);
    EXPECT_EQ(Count(page, "Q(X,Y,Z)"), std::min(r.summaryRows, 5));
    EXPECT_EQ(Count(page, "<h4>周跳</h4>"), r.slipRows > 0 ? 1 : 0);
    EXPECT_EQ(Count(page, "<h4>电离层</h4>"), r.ionoRows > 0 ? 1 : 0);
    // The last stage's vector is the solver's answer, within 2 cm of RTKLIB's.
    const int last = std::min(r.summaryRows, 5) - 1;
    EXPECT_NEAR(r.summaryDx[last], peer.X - base.X, 0.02);
    EXPECT_NE(page.find("<td>基线</td><td>" + platform::Format("%0.4f", r.summaryDx[last]) + "</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<td>DX</td><td>" + platform::Format("%.4lf", s.dX) + "</td>"), std::string::npos);
}

}  // namespace
