#include <gtest/gtest.h>

#include <cmath>

#include "shell/views/MapGeometry.h"

using namespace views;

namespace {

constexpr double kArcSecond = 3.14159265358979323846 / 648000.0;

MapExtent Extent(double minN, double maxN, double minE, double maxE) {
    MapExtent e;
    e.valid = 1;
    e.minNorth = minN;
    e.maxNorth = maxN;
    e.minEast = minE;
    e.maxEast = maxE;
    return e;
}

}  // namespace

TEST(MapFit, SingleStationIsCentredHorizontallyAtTheTopMargin) {
    MapFrame f;
    const double B = 0.62, L = 2.43;
    FitExtent(f, Extent(B, B, L, L), {0, 0, 800, 600}, 0);
    EXPECT_DOUBLE_EQ(f.scale, 1e10);  // neither axis smaller: the vertical one
    const platform::Point p = f.ToLogical(B, L);
    EXPECT_NEAR(p.x, 400, 1);  // half the usable width, truncated
    EXPECT_EQ(p.y, 50);
    EXPECT_DOUBLE_EQ(f.LengthX(), 0.0);  // only the horizontal axis was re-centred
    EXPECT_NEAR(f.LengthY() * f.scale, 700.0, 1e-3);
}

TEST(MapFit, EmptyExtentGivesScale100AndZeroExtent) {
    MapFrame f;
    f.scale = 5.0;
    FitExtent(f, Extent(1.0, 0.0, 0.0, 1.0), {0, 0, 800, 600}, 0);
    EXPECT_DOUBLE_EQ(f.scale, 100.0);
    EXPECT_DOUBLE_EQ(f.minX, 0.0);
    EXPECT_DOUBLE_EQ(f.maxY, 0.0);
}

TEST(MapFit, WholeNetworkFitsTheUsableRectangle) {
    MapFrame f;
    // 0.01 rad north-south, 0.02 rad east-west: the width decides.
    FitExtent(f, Extent(0.60, 0.61, 2.40, 2.42), {0, 0, 1100, 1150}, 0);
    EXPECT_NEAR(f.scale, 1000.0 / 0.024, 1e-6);
    EXPECT_NEAR(f.LengthX() * f.scale, 1000.0, 1e-6);  // height re-centred to the window
    const platform::Point sw = f.ToLogical(0.60, 2.40), ne = f.ToLogical(0.61, 2.42);
    EXPECT_GT(sw.x, 50);
    EXPECT_LT(ne.x, 1050);
    EXPECT_GT(ne.y, 50);
    EXPECT_LT(sw.y, 1050);
    // Keeping the scale re-centres without changing it.
    FitExtent(f, Extent(0.60, 0.61, 2.40, 2.42), {0, 0, 600, 650}, 1);
    EXPECT_NEAR(f.scale, 1000.0 / 0.024, 1e-6);
    EXPECT_NEAR(f.LengthY() * f.scale, 500.0, 1e-6);
}

TEST(MapZoom, RefusedBeyond2To27UnitsAndBelow10) {
    struct Case {
        double scale;
        int x, y, step;
        bool accepted;
    };
    const Case cases[] = {
        {8e7, 0, 0, 120, true},     // 1.2e8 units to the east edge
        {1e8, 0, 0, 120, false},    // 1.5e8 > 2^27
        {40.0, 20, 20, -120, true}, // 13.3 units from each edge
        {10.0, 5, 5, -120, false},  // all four under 10
        {10.0, 5, 5, 0, false},     // step 0: factor 1, still 5 units from every edge
    };
    for (const Case& c : cases) {
        MapFrame f;
        f.minX = f.minY = 0.0;
        f.maxX = f.maxY = 1.0;
        f.scale = c.scale;
        double X0 = 0, Y0 = 0;
        f.ToMap(c.x, c.y, X0, Y0);
        const double before = f.scale;
        EXPECT_EQ(ZoomAt(f, c.x, c.y, c.step), c.accepted) << c.scale << " " << c.step;
        if (!c.accepted) {
            EXPECT_DOUBLE_EQ(f.scale, before);
            continue;
        }
        EXPECT_DOUBLE_EQ(f.scale, before * (c.step > 0 ? 1.5 : 1 / 1.5));
        const platform::Point p = f.ToLogical(X0, Y0);  // the map point stays under the pointer
        EXPECT_NEAR(p.x, c.x, 1);
        EXPECT_NEAR(p.y, c.y, 1);
    }
}

TEST(MapHover, ChoiceAmongVectorsAtTheSmallestDistance) {
    struct Case {
        int count, distance, chosen;
    };
    const Case cases[] = {{1, 0, 0}, {2, 0, 1}, {2, 3, 0}, {3, 0, 1}, {3, 5, 0},
                          {4, 0, 2}, {12, 0, 6}, {20, 0, 6}, {5, -3, 1}, {2, -1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ChooseAmongNearest(c.count, c.distance), c.chosen) << c.count << " at " << c.distance;
}

TEST(MapGraticule, LevelAndStepByScale) {
    struct Case {
        double scale;
        int level;
        double stepArcSeconds;
    };
    const Case cases[] = {{1000, 9, 36000}, {1e4, 8, 3600}, {1e5, 7, 600},   {1e6, 6, 60},
                          {1e7, 5, 10},     {1e8, 4, 1},    {1e9, 3, 0.1},   {1e10, 2, 0.01},
                          {1e11, 1, 0.001}, {1e12, 0, 1e-4}, {1e14, 0, 1e-4}};
    for (const Case& c : cases) {
        const GraticuleStep g = ChooseGraticuleStep(c.scale);
        EXPECT_EQ(g.level, c.level) << c.scale;
        EXPECT_NEAR(g.step / kArcSecond, c.stepArcSeconds, c.stepArcSeconds * 1e-9) << c.scale;
    }
    // Ten degrees shorter than 500 units: ten-degree lines.
    EXPECT_EQ(ChooseGraticuleStep(499.0 / 0.17453292519943295).level, 9);
}

TEST(MapScaleBar, TheTwentyEightLabelRows) {
    struct Row {
        double metres;
        const char* half;
        const char* full;
    };
    const Row rows[] = {
        {5e6, "2,500Km", "5,000Km"}, {2e6, "1,000Km", "2,000Km"}, {1e6, "500Km", "1,000Km"},
        {5e5, "250Km", "500Km"},     {2e5, "100Km", "200Km"},     {1e5, "50Km", "100Km"},
        {5e4, "25Km", "50Km"},       {2e4, "10Km", "20Km"},       {1e4, "5Km", "10Km"},
        {5e3, "2.5Km", "5Km"},       {2e3, "1Km", "2Km"},         {1e3, ".5Km", "1Km"},
        {500, "250m", "500m"},       {200, "100m", "200m"},       {100, "50m", "100m"},
        {50, "25m", "50m"},          {20, "10m", "20m"},          {10, "5m", "10m"},
        {5, "2.5m", "5m"},           {2, "1m", "2m"},             {1, "0.5m", "1m"},
        {0.5, "2.5dm", "5dm"},       {0.2, "1dm", "2dm"},         {0.1, "5cm", "1dm"},
        {0.05, "2.5cm", "5cm"},      {0.02, "1cm", "2cm"},        {0.01, ".5cm", "1cm"},
    };
    const double m = 6378137.0;  // at the equator
    for (const Row& r : rows) {
        // A scale at which this length shows as 400 units: the one before it is over 500.
        const double scale = 400.0 / (2.0 * std::asin(r.metres / (2.0 * m)));
        const ScaleBarChoice choice = ChooseScaleBar(0.0, scale);
        EXPECT_DOUBLE_EQ(choice.fullMetres, r.metres);
        EXPECT_NEAR(choice.shownLength, 400.0, 1e-6);
        const auto labels = ScaleBarLabels(choice.fullMetres);
        EXPECT_EQ(labels.first, r.half) << r.metres;
        EXPECT_EQ(labels.second, r.full) << r.metres;
    }
    // Shorter than a centimetre.
    const ScaleBarChoice tiny = ChooseScaleBar(0.0, 1000.0 / (2.0 * std::asin(0.001 / (2.0 * m))));
    EXPECT_EQ(ScaleBarLabels(tiny.fullMetres), std::make_pair(std::string("0"), std::string("0")));
}

TEST(MapScaleBar, MetresPerRadianFollowTheMeanLatitude) {
    // At 60 degrees one radian is half as long: the same scale shows twice the length.
    const double atEquator = ScaleBarShownLength(1000.0, 0.0, 1e5);
    const double at60 = ScaleBarShownLength(1000.0, 3.14159265358979323846 / 3, 1e5);
    EXPECT_NEAR(at60 / atEquator, 2.0, 1e-6);
    EXPECT_NEAR(atEquator, 2.0 * std::asin(1000.0 / (2.0 * 6378137.0)) * 1e5, 1e-9);
}

// The bar measures as the map does: l metres span the longitude of two
// points on the mean parallel whose chord is l (the map draws longitude at
// the scale), not twice that.
TEST(MapScaleBar, ABarSpansTheLongitudeOfItsLengthAlongTheParallel) {
    const double latitude = 36.1 * 3.14159265358979323846 / 180.0;
    const double parallelRadius = std::cos(latitude) * 6378137.0;
    for (const double metres : {3335.0, 1000.0, 2e6}) {
        const double longitude = 2.0 * std::asin(metres / (2.0 * parallelRadius));
        EXPECT_NEAR(ScaleBarShownLength(metres, latitude, 1e5), longitude * 1e5, 1e-9) << metres;
    }
    // A length beyond the parallel's diameter is shown as half the circle.
    EXPECT_NEAR(ScaleBarShownLength(1e9, latitude, 1.0), 3.14159265358979323846, 1e-12);
}

TEST(MapLegend, ValueFollowsTheEllipseMagnification) {
    EXPECT_EQ(ErrorLegendText(2048), "1.0cm");
    EXPECT_EQ(ErrorLegendText(1024), "2.0cm");
    EXPECT_EQ(ErrorLegendText(512), "4.0cm");
    // The metric lines: the first of 0.5u, 0.2u, 0.1u under 500 units.
    const double u = 1e7 / 6378137.0;
    EXPECT_NEAR(ErrorLegendStep(0.0, 400.0 / (0.5 * u)), 0.5 * u, 1e-12);
    EXPECT_NEAR(ErrorLegendStep(0.0, 600.0 / (0.5 * u)), 0.2 * u, 1e-12);
    EXPECT_NEAR(ErrorLegendStep(0.0, 6000.0 / (0.5 * u)), 0.02 * u, 1e-12);
}

TEST(MapPrint, PagesAcrossAndDownAndTheirOrigins) {
    MapFrame f;
    f.minX = 0.0;
    f.maxX = 1.0;
    f.minY = 0.0;
    f.maxY = 1.5;
    f.scale = 1000.0;  // 1000 high, 1500 wide
    const PrintPages pages = CountPrintPages(f, 850, 1100);
    EXPECT_EQ(pages.down, 2);    // (1000 + 150 + 100) / 1100
    EXPECT_EQ(pages.across, 2);  // (1500 + 100 + 100) / 850 = 2 exactly
    EXPECT_EQ(pages.Count(), 4);
    EXPECT_EQ(PrintPageOrigin(pages, 1, 850, 1100), (platform::Point{-50, 50}));
    EXPECT_EQ(PrintPageOrigin(pages, 2, 850, 1100), (platform::Point{800, 50}));
    EXPECT_EQ(PrintPageOrigin(pages, 3, 850, 1100), (platform::Point{-50, -1050}));
}

TEST(MapPrint, SetScaleEnlargesTheLayoutUntilItFits) {
    // 0.0001 rad square (about 640 m) at 1:1000 is 2126 units: several pages.
    MapFrame f;
    const MapExtent small = Extent(0.6, 0.6001, 2.4, 2.4001);
    ASSERT_TRUE(LayoutForPrint(f, small, {0, 0, 850, 1100}, 2, 1000, 0.0));
    EXPECT_DOUBLE_EQ(f.scale, 2.126e10 / 1000);
    EXPECT_GT(CountPrintPages(f, 850, 1100).Count(), 1);
    // 0.01 rad at 1:1000 would need 2.1e8 units: the layout stops at the
    // 15000 limit and prints at the scale that fits there.
    const MapExtent large = Extent(0.60, 0.61, 2.40, 2.41);
    ASSERT_TRUE(LayoutForPrint(f, large, {0, 0, 850, 1100}, 2, 1000, 0.0));
    EXPECT_LT(f.scale, 2.126e10 / 1000);
    EXPECT_GT(CountPrintPages(f, 850, 1100).Count(), 1);
    // Fit to the paper: one page.
    ASSERT_TRUE(LayoutForPrint(f, large, {0, 0, 850, 1100}, 1, 0, 0.0));
    EXPECT_EQ(CountPrintPages(f, 850, 1100).Count(), 1);
    EXPECT_FALSE(LayoutForPrint(f, large, {0, 0, 850, 1100}, 3, 0, 0.0));
}
