// Fitting the network map to a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "document/tests/ScenarioFixture.h"
#include "model/Station.h"

namespace {

using doctest::RecordingProgress;
using doctest::ScenarioTest;

TEST(MapExtentFit, AnEmptyProjectTakesTheHugeScaleAndAFlatWindowChangesNothing) {
    CVestrelDoc doc;
    doc.CreateEmptyContents();
    doc.FitMapExtent(0, 0, 800, 600, 0);
    EXPECT_EQ(doc.GetMapExtent().scale, 1e10);
    // The span is window pixels divided by scale, here 800 / 1e10 = 8e-8.
    EXPECT_NEAR(doc.GetMapExtent().EastSpan(), 800 / 1e10, 1e-18);

    ProjectMapExtent before = doc.GetMapExtent();
    before.scale = 3.0;
    doc.SetMapExtent(before);
    // The corners are left, top, right, bottom: the first window has no width, the second no
    // height. The scale of 3 set beforehand would show any change.
    for (const auto& r : {std::array{0, 0, 0, 600}, std::array{10, 50, 900, 50}}) {
        doc.FitMapExtent(r[0], r[1], r[2], r[3], 0);
        EXPECT_EQ(doc.GetMapExtent().scale, 3.0) << "no scale from a window without width or height";
    }
    before.scale = 0.0;
    doc.SetMapExtent(before);
    // With a stored scale of 0 and 1 as the last argument, the empty project gets 100 instead of
    // the 1e10 above.
    doc.FitMapExtent(0, 0, 800, 600, 1);
    EXPECT_EQ(doc.GetMapExtent().scale, 100.0);
}

TEST_F(ScenarioTest, TheMapFitsBothStationsAndAReversedWindowFitsTheSame) {
    CVestrelDoc doc;
    NewProject(doc, m_project / "p.vtj");
    RecordingProgress progress;
    Import(doc, {Pair("07590920.05o"), Pair("30400920.05o")}, progress);
    doc.FitMapExtent(0, 0, 800, 600, 0);
    const ProjectMapExtent fitted = doc.GetMapExtent();
    ASSERT_TRUE(fitted.valid);
    EXPECT_GT(fitted.scale, 0.0);
    // Staying below 1e10 shows that the scale came from the stations and not from the empty
    // project's fallback.
    EXPECT_LT(fitted.scale, 1e10);
    // The scale fills one axis; the other axis is re-centred to the window.
    EXPECT_NEAR(std::min(800 / fitted.EastSpan(), 600 / fitted.NorthSpan()), fitted.scale, fitted.scale * 1e-9);
    EXPECT_NEAR(fitted.EastSpan() * fitted.scale, 800, 1e-6);
    EXPECT_NEAR(fitted.NorthSpan() * fitted.scale, 600, 1e-6);
    // The same window with its corners swapped; exact equality is expected, so a reversed drag
    // must not shift or mirror the map.
    doc.FitMapExtent(800, 600, 0, 0, 0);
    EXPECT_EQ(doc.GetMapExtent().scale, fitted.scale);
    EXPECT_EQ(doc.GetMapExtent().minNorth, fitted.minNorth);
    EXPECT_EQ(doc.GetMapExtent().minEast, fitted.minEast);
}

}  // namespace
