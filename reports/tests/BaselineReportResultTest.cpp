// The result table of the static baseline report, its geometry checked
// against GeographicLib on the GEONET pair 3040-0759.
#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/LocalCartesian.hpp>

#include <cmath>
#include <cstring>
#include <string>

#include "model/Vector.h"
#include "platform/Text.h"
#include "reports/BaselineReport.h"
#include "reports/HtmlReportWriter.h"
#include "reports/tests/ReportTestSupport.h"

namespace {

// Checks the baseline geometry against GeographicLib and then the result table that prints a
// vector's solution. The geometry tests call ComputeBaselineGeometry directly, while the table
// tests add hand-made result rows to a vector, write the page through ResultTable::Page and search
// its HTML. Both groups use the same station pair, whose coordinate difference is the expected
// baseline.
constexpr double kDeg = 3.141592653589793 / 180.0;
// 3040's published position and RTKLIB's fixed solution of 0759.
const XYZ kBase(-3978241.958, 3382840.234, 3649900.853);
// About 3.3 km from the base.
const XYZ kPeer(-3976219.1880, 3382371.6059, 3652511.1427);

// Builds a result row with the fields not set here at zero. The ratio is passed as ten times its
// value, so 37 prints as 3.7.
tag_ServerResult Row(int type, int ratioX10, const XYZ& d) {
    tag_ServerResult r;
    std::memset(&r, 0, sizeof r);
    r.solutionType = type;
    r.ratioX10 = ratioX10;
    r.rmsM = 0.0123;
    r.dXyzM[0] = d.X;
    r.dXyzM[1] = d.Y;
    r.dXyzM[2] = d.Z;
    r.varXyz[0] = 0.003;
    r.varXyz[1] = 0.004;
    r.varXyz[2] = 0.012;
    return r;
}

TEST(BaselineGeometry, GeonetPairAgainstGeographicLib) {
    const BLH start(kBase);
    const XYZ d = kPeer - kBase;
    const BaselineGeometry g = ComputeBaselineGeometry(start, d.X, d.Y, d.Z);

    const GeographicLib::Geocentric& wgs = GeographicLib::Geocentric::WGS84();
    double lat1, lon1, h1, lat2, lon2, h2;
    wgs.Reverse(kBase.X, kBase.Y, kBase.Z, lat1, lon1, h1);
    wgs.Reverse(kPeer.X, kPeer.Y, kPeer.Z, lat2, lon2, h2);
    EXPECT_NEAR(g.end.B / kDeg, lat2, 1e-9);
    EXPECT_NEAR(g.end.L / kDeg, lon2, 1e-9);
    EXPECT_NEAR(g.heightDiffM, h2 - h1, 1e-4);

    const GeographicLib::LocalCartesian enu(lat1, lon1, h1, wgs);
    double e, n, u;
    enu.Forward(lat2, lon2, h2, e, n, u);
    // The local vector runs north, east, up, while GeographicLib returns east, north, up.
    EXPECT_NEAR(g.local.X, n, 1e-4);
    EXPECT_NEAR(g.local.Y, e, 1e-4);
    EXPECT_NEAR(g.local.Z, u, 1e-4);
    // East comes first in atan2, so the angle is counted clockwise from north.
    EXPECT_NEAR(g.azimuthRad, std::atan2(e, n), 1e-9);
    EXPECT_NEAR(g.elevationRad, std::atan2(u, std::hypot(e, n)), 1e-9);
    // The chord between both ends brought to their mean height.
    const double mean = (h1 + h2) / 2;
    double x1, y1, z1, x2, y2, z2;
    wgs.Forward(lat1, lon1, mean, x1, y1, z1);
    wgs.Forward(lat2, lon2, mean, x2, y2, z2);
    EXPECT_NEAR(g.distance2DM, std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1) + (z2 - z1) * (z2 - z1)), 1e-4);
}

// Due south is the telling case: a plain arctangent of east over north would give 0 there and not
// 180.
TEST(BaselineGeometry, AzimuthByQuadrant) {
    const BLH start(36.1 * kDeg, 140.1 * kDeg, 50.0);
    XYZ s;
    s.FromBLH(start);
    // Returns the azimuth in degrees towards a point at the start's height, offset by the given
    // angles. Equal steps do not point to exactly 45 degrees, because a degree of longitude is
    // shorter than one of latitude here; the north-east check therefore accepts a range.
    auto towards = [&](double dLatDeg, double dLonDeg) {
        XYZ e;
        e.FromBLH(BLH(start.B + dLatDeg * kDeg, start.L + dLonDeg * kDeg, 50.0));
        const XYZ d = e - s;
        return ComputeBaselineGeometry(start, d.X, d.Y, d.Z).azimuthRad / kDeg;
    };
    const double northEast = towards(0.01, 0.01);
    EXPECT_GT(northEast, 0.0);
    EXPECT_LT(northEast, 90.0);
    EXPECT_NEAR(towards(-0.01, 0.0), 180.0, 1e-6) << "due south";
}

class ResultTable : public ::testing::Test {
protected:
    std::string Page(const CVector& vector, bool& written) {
        CHtmlReportWriter w("result", folder.WithSlash(), "", 920);
        EXPECT_TRUE(w.BeginPage());
        written = CBaselineReport::WriteResultTable(w, vector, BLH(kBase));
        EXPECT_TRUE(w.EndPage());
        return reporttest::ReadAll(w.GetFilePath());
    }
    reporttest::TempFolder folder;
};

// The first and last rows share type 3 but differ in vector and ratio, so choosing the first row
// of a type would fail the DX and ratio checks.
TEST_F(ResultTable, ReportsTheLastOfThreeRowsWhateverTypeIsChosen) {
    CVector v;
    v.AddResultRow(Row(3, 0, XYZ(1, 1, 1)));
    v.AddResultRow(Row(5, 25, XYZ(2, 2, 2)));
    v.AddResultRow(Row(3, 37, kPeer - kBase));
    bool written = false;
    const std::string page = Page(v, written);
    EXPECT_TRUE(written);
    const XYZ d = kPeer - kBase;
    EXPECT_NE(page.find("<td>DX</td><td>" + platform::Format("%.4lf", d.X) + "</td>"), std::string::npos) << page;
    EXPECT_NE(page.find("<td>Ratio</td><td>3.7</td>"), std::string::npos);
    EXPECT_NE(page.find("<td>距离</td><td>" + platform::Format("%.4lf", d.Length()) + "</td>"), std::string::npos);
    // The three varXyz values enter as standard deviations, squared and summed under the root:
    // 0.003, 0.004 and 0.012 give 0.0130.
    EXPECT_NE(page.find("<td>位置精度PDOP(m)</td><td>" + platform::Format("%.4lf", std::sqrt(0.003 * 0.003 + 0.004 * 0.004 + 0.012 * 0.012))),
              std::string::npos);
    EXPECT_NE(page.find("<td>解状态</td><td>" + VectorSolutionTypeName(3) + "</td>"), std::string::npos);
}

TEST_F(ResultTable, AVectorWithoutRowsLeavesTheTableOut) {
    CVector v;
    // Starts as true, so the false below must come from the writer.
    bool written = true;
    const std::string page = Page(v, written);
    EXPECT_FALSE(written);
    EXPECT_EQ(page.find("解算结果"), std::string::npos);
}

}  // namespace
