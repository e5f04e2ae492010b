// The network adjustment of a real project and its report: the GEONET
// pair solved through the static solver library, held at 3040's published
// position, adjusted by the document's command, saved and reopened, and
// the report page read back with Python's html.parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "LibraryRoad.h"
#include "LineTestSupport.h"
#include "core/Angle.h"
#include "document/VestrelDoc.h"
#include "document/tests/DocumentTestSupport.h"
#include "document/tests/LibraryTestSupport.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "platform/Text.h"
#include "platform/ui/MessageBoxHandler.h"
#include "processing/Geodetic.h"
#include "reports/AdjustmentReport.h"
#include "reports/BaselineReport.h"
#include "reports/tests/ReportTestSupport.h"

namespace {

class AdjustmentReport : public LibraryFolderTest {
protected:
    void SetUp() override {
        LibraryFolderTest::SetUp();
        m_system = GetCoordinateSystem();
        m_handler = platform::SetMessageBoxHandler(
            [](const platform::MessageBoxRequest&) { return platform::kMessageBoxOk; });
    }
    void TearDown() override {
        platform::SetMessageBoxHandler(m_handler);
        SetCoordinateSystem(m_system);
        LibraryFolderTest::TearDown();
    }

    // The pair's vector solved by the static solver (3040 -> 0759) and 3040
    // held at its published position.
    bool SolvedProject() {
        if (!doctest::FillWithPair(doc)) return false;
        mtest::GeonetPair files = mtest::LoadGeonetPair();
        CVector solved;
        mtest::LibraryRoad road;
        auto info = std::make_unique<tagSOLVEINFO>();
        if (!mtest::SolveGeonetPair(files, solved, road, *info) || solved.GetResults().empty()) return false;
        CVector* v = doc.GetVector(0);
        const double sign = v->GetStartMarkerName() == "3040" ? 1.0 : -1.0;
        for (tag_ServerResult row : solved.GetResults()) {
            for (double& d : row.dXyzM) d *= sign;
            v->AddResultRow(row);
        }
        for (const tag_ServerPosition& row : solved.GetPositionErrors()) v->AddPositionErrorRow(row);
        v->SetReport(*road.lastReport);
        CStation* base = doc.FindStationByName("3040");
        CoordSysScope wgs84(doc.GetGeodetic()->GetWgs84CoordSys());
        const BLH p(mtest::kGeonetBase);
        base->SetKnownRecord(kKnownBLH, p.B, 0.0, p.L, 0.0, p.H, 0.0);
        base->SetKnownActive(1);
        return true;
    }

    CVestrelDoc doc;

private:
    COORDSYS_PARAM m_system;
    platform::MessageBoxHandler m_handler;
};

const std::vector<std::string>* RowOf(const reporttest::ParsedPage& page, const std::string& first, size_t skip = 0) {
    for (const auto& row : page.rows)
        if (!row.empty() && row[0] == first && skip-- == 0) return &row;
    return nullptr;
}

TEST_F(AdjustmentReport, GeonetPairHeldAtThePublishedBaseAndItsReport) {
    VTEST_REQUIRE_DATA(mtest::GeonetDir() / "07590920.05o");
    ASSERT_TRUE(SolvedProject());
    doc.OnNetworkAdjustment(nullptr);
    const CGeodetic& g = *doc.GetGeodetic();
    ASSERT_EQ(g.freeDone, 1);
    ASSERT_EQ(g.done3D, 1);

    // 0759 against RTKLIB's fixed solution of the same files with 3040 at
    // the same place: within 2 cm, the agreement of the two solvers' vectors.
    BLH peer;
    double errors[3], rms;
    doc.FindStationByName("0759")->GetGeodetic(1, peer, errors, rms);
    XYZ x;
    {
        CoordSysScope wgs84(g.GetWgs84CoordSys());
        x.FromBLH(peer);
    }
    EXPECT_NEAR(x.X, mtest::kGeonetPeer.X, 0.02);
    EXPECT_NEAR(x.Y, mtest::kGeonetPeer.Y, 0.02);
    EXPECT_NEAR(x.Z, mtest::kGeonetPeer.Z, 0.02);

    // The same results come back from the project file.
    const std::string path = (m_root / "geonet.vtj").string();
    ASSERT_TRUE(doc.SaveProjectFile(path));
    CVestrelDoc reopened;
    ASSERT_TRUE(reopened.OpenProjectFile(path));
    BLH again;
    reopened.FindStationByName("0759")->GetGeodetic(1, again, errors, rms);
    EXPECT_EQ(again.B, peer.B);
    EXPECT_EQ(again.L, peer.L);
    EXPECT_EQ(again.H, peer.H);
    EXPECT_EQ(reopened.GetGeodetic()->done3D, 1);

    // The report of the reopened project, with a station named like markup.
    reopened.FindStationByName("0759")->SetName("<script>");
    reporttest::TempFolder folder;
    const COORDSYS_PARAM before = GetCoordinateSystem();
    std::string opened;
    CAdjustmentReport report(&reopened);
    ASSERT_TRUE(report.Write(folder.WithSlash(), "", [&](const std::string& p) { opened = p; }));
    EXPECT_EQ(opened, report.PagePath(folder.WithSlash()));
    EXPECT_EQ(GetCoordinateSystem().a, before.a);
    EXPECT_EQ(GetCoordinateSystem().centralMeridian, before.centralMeridian);
    EXPECT_EQ(GetCoordinateSystem().projectionA, before.projectionA);

    const auto page = reporttest::ParseHtml(opened);
    if (!page) GTEST_SKIP() << "python3 not installed";
    EXPECT_EQ(page->parseErrors, 0);
    EXPECT_EQ(page->codeElements, 0);
    ASSERT_FALSE(page->headings.empty());
    EXPECT_EQ(page->headings[0], "平差报告");
    // Free coordinates first, then the constrained 3D ones: the station's
    // name shows as text, its numbers are the document's at their precision.
    const auto* free = RowOf(*page, "<script>");
    const auto* held = RowOf(*page, "<script>", 2);  // after the free geodetic and ECEF rows
    ASSERT_NE(free, nullptr);
    ASSERT_NE(held, nullptr);
    LATITUDE lat;
    lat.SetValue(peer.B);
    EXPECT_EQ((*held)[1].substr(0, (*held)[1].find('/')), lat.Format(5));
    EXPECT_NEAR(std::atof((*held)[3].c_str()), peer.H, 0.5e-4);
    BLH freePosition = reopened.FindStationByName("<script>")->GetPosition();
    EXPECT_NEAR(std::atof((*free)[3].c_str()), freePosition.H, 0.5e-4);
    const auto* base = RowOf(*page, "3040", 2);
    ASSERT_NE(base, nullptr);
    EXPECT_NE((*base)[1].find("/*****"), std::string::npos);  // a held station
    EXPECT_EQ((*base)[4], "[img]");
    const auto* props = RowOf(*page, "基线数");
    ASSERT_NE(props, nullptr);
    EXPECT_EQ((*props)[1], "1");
}

// The static baseline report page of the same project, read back.
TEST_F(AdjustmentReport, StaticBaselinePageOfTheGeonetPair) {
    VTEST_REQUIRE_DATA(mtest::GeonetDir() / "07590920.05o");
    ASSERT_TRUE(SolvedProject());
    doc.SetProjectName("<script>");
    CVector* v = doc.GetVector(0);
    v->SetName("0759/../3040");  // a vector name stays one file-name component
    reporttest::TempFolder folder;
    std::string opened;
    CBaselineReport report(&doc);
    ASSERT_TRUE(report.Write(folder.WithSlash(), "", *v, [&](const std::string& p) { opened = p; }));
    EXPECT_EQ(std::filesystem::path(opened).parent_path(), folder.Path());
    const auto page = reporttest::ParseHtml(opened);
    if (!page) GTEST_SKIP() << "python3 not installed";
    EXPECT_EQ(page->codeElements, 0);
    ASSERT_FALSE(page->headings.empty());
    EXPECT_EQ(page->headings[0], "基线报告(0759/../3040)");
    for (const char* heading : {"项目属性", "坐标系统", "解算参数", "基线属性", "解算结果", "单历元固定误差", "卫星", "质量"})
        EXPECT_NE(std::find(page->headings.begin(), page->headings.end(), heading), page->headings.end()) << heading;
    const auto* project = RowOf(*page, "项目名称");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ((*project)[1], "<script>");
    int index = static_cast<int>(v->GetResults().size()) - 1;
    VectorSolution s;
    ASSERT_TRUE(v->GetResultRowEx(index, s));
    const auto* dx = RowOf(*page, "DX");
    ASSERT_NE(dx, nullptr);
    EXPECT_NEAR(std::atof((*dx)[1].c_str()), s.dX, 0.5e-4);
    const auto* marker = RowOf(*page, "站点");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ((*marker)[1], v->GetStartMarkerName());
    EXPECT_EQ((*marker)[2], v->GetEndMarkerName());
}

TEST_F(AdjustmentReport, WithoutResultsOnlyTheBasicSectionsAppear) {
    doc.CreateEmptyContents();
    doc.SetProjectName("a/../b");  // a name is one file-name component in the folder
    reporttest::TempFolder folder;
    std::string opened;
    CAdjustmentReport report(&doc);
    ASSERT_TRUE(report.Write(folder.WithSlash(), "", [&](const std::string& p) { opened = p; }));
    EXPECT_EQ(std::filesystem::path(opened).parent_path(), folder.Path());
    const auto page = reporttest::ParseHtml(opened);
    if (!page) GTEST_SKIP() << "python3 not installed";
    // The new project's mask: project, coordinate system and baselines; no stage ran.
    const std::vector<std::string> expected = {"平差报告", "项目属性", "坐标系统", "基线"};
    EXPECT_EQ(page->headings, expected);
    const auto* name = RowOf(*page, "项目名称");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ((*name)[1], "a/../b");
}

TEST(AdjustmentReportTau, BinsOfTheChart) {
    struct Case {
        double tau;
        int bin;
    };
    for (const Case c : {Case{2.15, 40}, Case{-2.5, 0}, Case{0.1, 21}, Case{-0.05, 20}, Case{0.05, 20}, Case{1.5, 35},
                         Case{-0.1, 19}, Case{0.199, 21}})
        EXPECT_EQ(TauBin(c.tau, 41), c.bin) << c.tau;
}

TEST_F(AdjustmentReport, UnwritableFolderOpensNothing) {
    doc.CreateEmptyContents();
    bool opened = false;
    CAdjustmentReport report(&doc);
    EXPECT_FALSE(report.Write((m_root / "missing" / "").string(), "", [&](const std::string&) { opened = true; }));
    EXPECT_FALSE(opened);
}

}  // namespace
