// The sky plot, the quality plot and the walk over shown satellites.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Angle.h"
#include "core/Satellites.h"
#include "model/VestrelConfig.h"
#include "obsio/ObsFile.h"
#include "obsio/tests/ObsFileTestSupport.h"
#include "platform/testing/RecordingCanvas.h"
#include "platform/testing/TestData.h"

namespace fs = std::filesystem;
using obsfile_test::Opened;
using platform::RGB;
using vtest::CanvasOp;
using vtest::RecordingCanvas;

namespace {


std::unique_ptr<CObsFile> Scanned(const char* file) {
    const fs::path path = vtest::TestDataFile(file);
    if (!fs::exists(path)) return nullptr;
    auto obs = std::make_unique<CObsFile>();
    EXPECT_TRUE(Opened(obs->OpenFile(path.string(), kReaderRinex, false)));
    obs->ScanEpochs();
    return obs;
}

RAET Sample(double azimuthDeg, double elevationDeg) {
    RAET s;
    s.azimuth = azimuthDeg * kPi / 180;
    s.elevation = elevationDeg * kPi / 180;
    return s;
}

std::vector<std::string> TextsOf(const RecordingCanvas& dc) {
    std::vector<std::string> texts;
    for (const CanvasOp& op : dc.OpsOf(CanvasOp::Kind::Text)) texts.push_back(op.text);
    return texts;
}

// ---- shown satellites ----

TEST(ObsFileShownSatellites, HiddenSystemsAreSkipped) {
    std::unique_ptr<CObsFile> obs = Scanned("rinex/v2/delf0010.21o");
    if (!obs) GTEST_SKIP() << "test data not found";
    CVestrelConfig config;
    config.SetSystemShown(3, 0);  // GLONASS
    obs->SetDisplayConfig(&config);

    std::vector<SatBandPair> pairs;
    std::vector<int> positions;
    const int shown = obs->ListShownSatellites(pairs, positions);
    ASSERT_GT(shown, 0);
    ASSERT_LT(shown, obs->GetSatelliteCount()) << "the file has GLONASS satellites";
    for (size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(GetSatSystem(pairs[i].satellite), 1);
        EXPECT_EQ(pairs[i].band, 0);
        EXPECT_EQ(obs->GetSatellite(positions[i])->GetId(), pairs[i].satellite);
    }
    // The walk forwards and backwards visits the same positions.
    EXPECT_EQ(obs->NextShownSatellite(positions[0]), positions[1]);
    EXPECT_EQ(obs->PrevShownSatellite(positions[1]), positions[0]);
    EXPECT_EQ(obs->PrevShownSatellite(positions[0]), -1);
    EXPECT_EQ(obs->PrevShownSatellite(0), -1);
    EXPECT_EQ(obs->NextShownSatellite(positions.back()), 0) << "none after the last shown one";
    EXPECT_EQ(obs->NextShownSatellite(obs->GetSatelliteCount() - 1), 0);

    obs->SetDisplayConfig(nullptr);
    pairs.clear();
    positions.clear();
    EXPECT_EQ(obs->ListShownSatellites(pairs, positions), obs->GetSatelliteCount());
}

// ---- sky plot ----

TEST(ObsFileSkyPlot, TracksArePlottedNorthUpInTheirColours) {
    std::unique_ptr<CObsFile> obs = Scanned("sp3/arlm_2015_200/arlm200b.15o");
    if (!obs) GTEST_SKIP() << "test data not found";
    ASSERT_GE(obs->GetSatelliteCount(), 8);
    // Satellite 0: one point east at 45 degrees; 1: north at the horizon
    // (not drawn) then straight up; 2: nothing above the horizon.
    obs->GetSatellite(0)->Track() = {Sample(90, 45)};
    obs->GetSatellite(1)->Track() = {Sample(0, 0), Sample(0, 90), Sample(180, 30)};
    obs->GetSatellite(2)->Track() = {Sample(10, -5)};
    for (int i = 3; i < 8; ++i) obs->GetSatellite(i)->Track() = {Sample(270, 60)};

    RecordingCanvas dc;
    obs->DrawSkyPlot(&dc, platform::Rect{0, 0, 220, 220});
    // The square inside the 10-pixel margin: centre (110, 110), radius 100.
    const std::vector<CanvasOp> circles = dc.OpsOf(CanvasOp::Kind::Ellipse);
    ASSERT_EQ(circles.size(), 3u);
    EXPECT_EQ(circles[0].rect, (platform::Rect{10, 10, 210, 210}));
    EXPECT_EQ(circles[1].rect, (platform::Rect{44, 44, 176, 176}));
    EXPECT_EQ(circles[2].rect, (platform::Rect{77, 77, 143, 143}));
    EXPECT_EQ(circles[1].state.pen.style, platform::PenStyle::Dot);

    const std::vector<CanvasOp> pixels = dc.OpsOf(CanvasOp::Kind::Pixel);
    ASSERT_GE(pixels.size(), 3u);
    EXPECT_EQ(pixels[0].points[0], (platform::Point{160, 110}));
    EXPECT_EQ(pixels[0].color, RGB(0, 0, 255));
    EXPECT_EQ(pixels[1].points[0], (platform::Point{110, 110}));
    EXPECT_EQ(pixels[2].points[0], (platform::Point{110, 110 + 66}));
    EXPECT_EQ(pixels[1].color, RGB(0, 255, 0));

    // Labels at each satellite's first drawn point; none without a point.
    const std::vector<CanvasOp> texts = dc.OpsOf(CanvasOp::Kind::Text);
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts[0].text, obs->GetSatellite(0)->GetIdText());
    EXPECT_EQ(texts[0].points[0], (platform::Point{160, 110}));
    EXPECT_EQ(texts[1].points[0], (platform::Point{110, 110}));
    EXPECT_EQ(texts[1].state.textColor, RGB(0, 255, 0));

    // The colour count: blue, green, cyan, red, magenta, yellow, then the
    // step halves at white: half blue.
    const platform::COLORREF expected[] = {RGB(0, 0, 255),   RGB(0, 255, 0),   RGB(0, 255, 255), RGB(255, 0, 0),
                                           RGB(255, 0, 255), RGB(255, 255, 0), RGB(0, 0, 0x80), RGB(0, 0, 255)};
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].state.textColor, expected[i + (i >= 2)]) << i;
}

// ---- quality plot ----

std::unique_ptr<CObsFile> WithBands(int l1, int l2, int l5) {
    obsfile_test::Stored s;
    s.bands[0] = l1;
    s.bands[1] = l2;
    s.bands[2] = l5;
    s.firstSecond = 604500;
    s.lastSecond = 300;
    return obsfile_test::Load(obsfile_test::Record(6, s));
}

TEST(ObsFileQualityPlot, FortyFivePixelsHoldThreeBandsWithoutFortyFiveMarks) {
    std::unique_ptr<CObsFile> obs = WithBands(10, 10, 10);
    ASSERT_TRUE(obs);
    RecordingCanvas dc;
    double pps = -1;
    int start = -1;
    obs->DrawQualityPlot(&dc, platform::Rect{100, 0, 700, 45}, -1, pps, start);
    EXPECT_EQ(TextsOf(dc), (std::vector<std::string>{"L1", "30", "L2", "30", "L5", "30"}));
    EXPECT_EQ(pps, 600.0 / 600.0);
    EXPECT_EQ(start, 604500);
    // Axes: the band bottoms at 15, 30 and 45; labels right-aligned 2 px
    // left of the axis and 8 px below their line.
    const std::vector<CanvasOp> texts = dc.OpsOf(CanvasOp::Kind::Text);
    EXPECT_EQ(texts[0].points[0], (platform::Point{98, 23}));
    EXPECT_EQ(texts[2].points[0], (platform::Point{98, 38}));
    EXPECT_EQ(texts[4].points[0], (platform::Point{98, 53}));
    EXPECT_EQ(texts[1].points[0], (platform::Point{98, 15 - 2 * 3 + 8}));
    EXPECT_EQ(texts[1].state.textColor, RGB(255, 0, 0));
}

TEST(ObsFileQualityPlot, TallBandsGetFortyFiveMarksAndLabelsFollowTheBands) {
    std::unique_ptr<CObsFile> obs = WithBands(10, 0, 7);
    ASSERT_TRUE(obs);
    RecordingCanvas dc;
    double pps = 0;
    int start = 0;
    obs->DrawQualityPlot(&dc, platform::Rect{0, 0, 600, 120}, -1, pps, start);
    EXPECT_EQ(TextsOf(dc), (std::vector<std::string>{"L1", "30", "45", "L5", "30", "45"}));
}

TEST(ObsFileQualityPlot, TooSmallOrBandlessDrawsNoBand) {
    std::unique_ptr<CObsFile> obs = WithBands(10, 10, 10);
    ASSERT_TRUE(obs);
    RecordingCanvas dc;
    double pps = -1;
    int start = -1;
    obs->DrawQualityPlot(&dc, platform::Rect{0, 0, 49, 100}, 0, pps, start);
    obs->DrawQualityPlot(&dc, platform::Rect{0, 0, 100, 39}, 0, pps, start);
    EXPECT_TRUE(dc.Ops().empty());
    EXPECT_EQ(pps, -1);

    // No band counted: nothing to split the height into.
    std::unique_ptr<CObsFile> none = WithBands(0, 0, 0);
    ASSERT_TRUE(none);
    none->DrawQualityPlot(&dc, platform::Rect{0, 0, 600, 120}, 0, pps, start);
    EXPECT_TRUE(TextsOf(dc).empty());
    EXPECT_EQ(pps, 1.0);
}

TEST(ObsFileQualityPlot, ChartsTheChosenOrFirstShownSatellite) {
    std::unique_ptr<CObsFile> obs = Scanned("sp3/arlm_2015_200/arlm200b.15o");
    if (!obs) GTEST_SKIP() << "test data not found";
    const platform::Rect rect{40, 0, 640, 200};
    double pps = 0;
    int start = 0;
    RecordingCanvas axesOnly;
    obs->DrawQualityPlot(&axesOnly, rect, -1, pps, start);
    RecordingCanvas first;
    obs->DrawQualityPlot(&first, rect, 0, pps, start);
    RecordingCanvas third;
    obs->DrawQualityPlot(&third, rect, 2, pps, start);
    EXPECT_GT(first.Ops().size(), axesOnly.Ops().size());
    EXPECT_GT(third.Ops().size(), axesOnly.Ops().size());
    RecordingCanvas outside;
    obs->DrawQualityPlot(&outside, rect, obs->GetSatelliteCount(), pps, start);
    EXPECT_EQ(outside.Ops().size(), axesOnly.Ops().size());
    EXPECT_EQ(start, 3600);
    EXPECT_DOUBLE_EQ(pps, 600.0 / 3570.0);
}

}  // namespace
