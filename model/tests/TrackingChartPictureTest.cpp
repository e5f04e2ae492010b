// A satellite time chart drawn into a real image and written as PNG, as the
// tracker view paints it: one row per satellite with its label, its tracked
// signals and the spans the solver used.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "model/Satellite.h"
#include "platform/CairoCanvas.h"
#include "platform/ImageWriters.h"
#include "platform/testing/ScratchFolder.h"

namespace {

using platform::RGB;

constexpr int kWidth = 640;
constexpr int kHeight = 260;
constexpr int kT0 = 345600;      // Wednesday 00:00 of a GPS week
constexpr int kSpanS = 7200;

// Eight satellites over two hours at 30 s: some lose band 2, two have a
// gap, the solver used most of them in part.
std::vector<CSatellite> Fixture() {
    std::vector<CSatellite> sats;
    const int ids[] = {2, 5, 12, 25, 38 + 6, 71 + 10, 141 + 13, 141 + 30};
    for (int k = 0; k < 8; ++k) {
        CSatellite sat(ids[k]);
        const int rise = 300 * k, set = kSpanS - 200 * (k % 3);
        for (int t = rise; t <= set; t += 30) {
            if (k % 4 == 1 && t > 2400 && t < 3600) continue;  // lost for twenty minutes
            const bool band2 = k != 3 || t < 4000;
            sat.AddObservation(30, kT0 + t, 2.1e7, 44, band2 ? 2.1e7 : 0.0, 38, k % 2 ? 2.1e7 : 0.0, 35);
        }
        const uint16_t codes[] = {1, 1};
        const uint32_t used[] = {uint32_t(kT0 + rise + 600), uint32_t(kT0 + set - 300)};
        if (k != 6) sat.AddUsage(2, codes, used);
        sats.push_back(std::move(sat));
    }
    return sats;
}

TEST(TrackingChartPicture, DrawsEveryRowIntoAPng) {
    platform::CairoCanvas dc(kWidth, kHeight);
    const int x0 = 60;
    const double pps = double(kWidth - x0 - 20) / kSpanS;
    const std::vector<CSatellite> sats = Fixture();
    for (size_t i = 0; i < sats.size(); ++i) sats[i].DrawTrackBar(&dc, x0, 24 + 28 * static_cast<int>(i), kT0, pps, true);

    const std::filesystem::path png = vtest::TestScratchFolder("tracking-chart") / "tracking_chart.png";
    ASSERT_TRUE(platform::SavePng(png, dc.Pixels()));

    // The PNG's own header says how big it is.
    std::ifstream in(png, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(bytes.size(), 24u);
    const auto be32 = [&](size_t at) {
        return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
               uint32_t(bytes[at + 3]);
    };
    EXPECT_EQ(be32(16), uint32_t(kWidth));
    EXPECT_EQ(be32(20), uint32_t(kHeight));

    int track = 0, used = 0, other = 0;
    const platform::PixelView view = dc.Pixels();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const platform::COLORREF c = view.At(x, y);
            if (c == RGB(0, 128, 64)) ++track;
            else if (c == RGB(128, 255, 128)) ++used;
            else if (c != RGB(255, 255, 255)) ++other;
        }
    EXPECT_GT(track, 2000) << "tracked spans are drawn";
    EXPECT_GT(used, 20000) << "used spans are drawn";
    EXPECT_GT(other, 100) << "the labels are drawn";
    // Row 1 (G05) lost its signal between 2400 and 3600 s: the gap is white.
    const int gapX = x0 + static_cast<int>(3000 * pps);
    EXPECT_EQ(view.At(gapX, 24 + 28 - 4), RGB(128, 255, 128)) << "used band behind the gap";
    EXPECT_EQ(view.At(gapX, 24 + 28 - 12), RGB(255, 255, 255));
    EXPECT_EQ(view.At(x0 + static_cast<int>(1000 * pps), 24 + 28 - 4), RGB(0, 128, 64));
    if (!std::getenv("VESTREL_KEEP_PICTURES")) std::filesystem::remove(png);
}

}  // namespace
