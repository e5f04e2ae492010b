// The pages of the vector's property sheet and the choice taken back from
// them; geometry checked against GeographicLib on the WGS-84 ellipsoid,
// the current coordinate system of a process that set none.
#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/LocalCartesian.hpp>
#include <cmath>

#include "LineTestSupport.h"
#include "core/Angle.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "platform/Text.h"

namespace {

using mtest::ResultRow;

constexpr double kDeg = 0.017453292519943295;

class VectorSheet : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(v.Create(&a, &b, 0, 100, nullptr));
        a.station = &station;
    }
    mtest::MemoryLineEndFile a{"30400920", "3040"}, b{"07590920", "0759"};
    CStation station;
    CVector v;
};

TEST_F(VectorSheet, TheGeneralPageListsTheChoicesAndTheSettings) {
    v.AddResultRow(ResultRow(1, -10, 0.5));
    v.AddResultRow(ResultRow(3, -10, 0.05));
    v.AddResultRow(ResultRow(5, 30, 0.01));
    v.SetVarianceFactor(2.0);
    VectorGeneralPage general;
    std::vector<VectorResultPage> results;
    v.FillPropertyPages(general, results);
    EXPECT_EQ(general.title, "静态基线: 3040->0759");
    EXPECT_EQ(general.startPath, "/data/30400920.05o");
    EXPECT_EQ(general.endMarker, "0759");
    EXPECT_EQ(general.choices, (std::vector<uint16_t>{0, 1, 3, 5}));
    EXPECT_EQ(general.chosenEntry, 0);
    EXPECT_EQ(general.chosenType, -1);
    EXPECT_EQ(general.used, 1);
    EXPECT_EQ(general.varianceFactor, 2.0);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].ratioMark, 0);
    EXPECT_EQ(results[0].ratio, "");
    EXPECT_EQ(results[2].ratioMark, 1);
    EXPECT_EQ(results[2].ratio, "Ratio = 3.0");
}

TEST_F(VectorSheet, ChoosingAutomaticTakesTheLastRowsType) {
    v.AddResultRow(ResultRow(1, -10, 0.5));
    v.AddResultRow(ResultRow(3, -10, 0.05));
    v.AddResultRow(ResultRow(5, 30, 0.01));
    VectorGeneralPage page;
    std::vector<VectorResultPage> results;
    v.FillPropertyPages(page, results);
    page.varianceFactor = 4.0;
    EXPECT_TRUE(v.ApplyGeneralPage(page)) << "the type in effect went from none to 5";
    EXPECT_EQ(v.GetChosenSolutionFlag(), 0);
    EXPECT_EQ(v.GetChosenSolutionType(), 5);
    EXPECT_EQ(v.GetVarianceFactor(), 4.0);

    EXPECT_FALSE(v.ApplyGeneralPage(page)) << "nothing changed the second time";
    page.chosenEntry = 3;
    EXPECT_TRUE(v.ApplyGeneralPage(page));
    EXPECT_EQ(v.GetChosenSolutionType(), 3);
    int type = -1;
    VectorSolution s;
    ASSERT_TRUE(v.GetResultRowEx(type, s));
    EXPECT_EQ(type, 3);
    page.used = 0;
    EXPECT_TRUE(v.ApplyGeneralPage(page));
    EXPECT_EQ(v.IsShown(), 0);
}

TEST_F(VectorSheet, WithoutRowsAutomaticLeavesTheTypeAlone) {
    VectorGeneralPage page;
    std::vector<VectorResultPage> results;
    v.FillPropertyPages(page, results);
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(v.ApplyGeneralPage(page));
    EXPECT_EQ(v.GetChosenSolutionType(), -1);
}

TEST_F(VectorSheet, TheResultPageGeometryMatchesGeographicLib) {
    // GEONET 3040 to 0759 as RTKLIB solved it.
    const double base[3] = {-3978241.958, 3382840.234, 3649900.853};
    const double peer[3] = {-3976219.1880, 3382371.6059, 3652511.1427};
    const auto& earth = GeographicLib::Geocentric::WGS84();
    double lat, lon, h;
    earth.Reverse(base[0], base[1], base[2], lat, lon, h);
    station.SetPosition(lat * kDeg, lon * kDeg, h);
    v.AddResultRow(ResultRow(5, 123, 0.0042, peer[0] - base[0], peer[1] - base[1], peer[2] - base[2]));

    VectorGeneralPage general;
    std::vector<VectorResultPage> results;
    v.FillPropertyPages(general, results);
    ASSERT_EQ(results.size(), 1u);
    const VectorResultPage& page = results[0];

    GeographicLib::LocalCartesian enu(lat, lon, h, earth);
    double e, n, u;
    enu.Forward(0, 0, 0, e, n, u);  // establishes the frame
    double lat2, lon2, h2;
    earth.Reverse(peer[0], peer[1], peer[2], lat2, lon2, h2);
    enu.Forward(lat2, lon2, h2, e, n, u);
    const double azimuth = std::atan2(e, n);
    const double elevation = std::atan2(u, std::hypot(e, n));
    EXPECT_EQ(page.azimuth, FormatAngleText(azimuth, 1, 0));
    EXPECT_EQ(page.elevation, FormatAngleText(elevation, 2, 0));
    EXPECT_EQ(page.heightDifference, platform::Format("%.3lf", h2 - h));
    double x1, y1, z1, x2, y2, z2;
    earth.Forward(lat, lon, (h + h2) / 2, x1, y1, z1);
    earth.Forward(lat2, lon2, (h + h2) / 2, x2, y2, z2);
    EXPECT_NEAR(platform::TextToDouble(page.horizontalDistance), std::hypot(x2 - x1, y2 - y1, z2 - z1), 0.0015);
    EXPECT_EQ(page.rms, "0.0042");
    EXPECT_EQ(page.ratioMark, 1);
    EXPECT_NEAR(page.startLatitude, lat * kDeg, 1e-12);
    EXPECT_EQ(page.ratio, "Ratio = 12.3");
}

}  // namespace
