// The per-epoch error picture of a vector: each series at its height in
// its colour, the guide lines, and no division by a zero time span.
#include <gtest/gtest.h>

#include "model/Vector.h"
#include "platform/CairoCanvas.h"

namespace {

constexpr double kRadiusM = 6378137.0;

tag_ServerPosition Row(double t, double northM, double heightM, double rmsM) {
    tag_ServerPosition r{};
    r.timeS = t;
    r.dLatRad = northM / kRadiusM;
    r.dHeightM = heightM;
    r.rmsM = rmsM;
    return r;
}

// 400 x 200: the plot runs from x 40 to 390 about y 100, 900 px per metre.
TEST(VectorEpochErrors, OneEpochStandsInTheMiddleWithEachSeriesInItsColour) {
    CVector v;
    v.AddPositionErrorRow(Row(5000.0, 0.02, -0.03, 0.01));
    platform::CairoCanvas canvas(400, 200);
    v.DrawEpochErrors(&canvas, {0, 0, 400, 200}, true, true, true, false);
    EXPECT_EQ(canvas.GetPixel(215, 82), platform::RGB(128, 0, 0));   // north +2 cm
    EXPECT_EQ(canvas.GetPixel(215, 127), platform::RGB(0, 0, 255));  // height -3 cm
    EXPECT_EQ(canvas.GetPixel(215, 100), platform::RGB(0, 128, 0));  // east 0
    EXPECT_EQ(canvas.GetPixel(300, 55), platform::RGB(128, 128, 128));  // the +5 cm guide
}

TEST(VectorEpochErrors, SpreadBarsAndSwitchedOffSeries) {
    CVector v;
    v.AddPositionErrorRow(Row(0.0, 0.0, 0.0, 0.01));
    v.AddPositionErrorRow(Row(350.0, 0.0, 0.0, 0.01));
    platform::CairoCanvas canvas(400, 200);
    v.DrawEpochErrors(&canvas, {0, 0, 400, 200}, false, false, false, true);
    EXPECT_EQ(canvas.GetPixel(40, 95), platform::RGB(255, 0, 0));  // the first epoch's rms bar
    EXPECT_EQ(canvas.GetPixel(390, 105), platform::RGB(255, 0, 0));
    EXPECT_NE(canvas.GetPixel(215, 100), platform::RGB(0, 128, 0));  // no east dots
}

TEST(VectorEpochErrors, NoEpochsDrawsOnlyTheFrame) {
    CVector v;
    platform::CairoCanvas canvas(400, 200);
    v.DrawEpochErrors(&canvas, {0, 0, 400, 200}, true, true, true, true);
    EXPECT_EQ(canvas.GetPixel(300, 145), platform::RGB(128, 128, 128));  // the -5 cm guide
}

}  // namespace
