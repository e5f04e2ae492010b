// The picture of a solved vector's per-epoch position errors that the
// static baseline report shows.
#include <algorithm>
#include <cmath>

#include "model/LineEndFile.h"
#include "model/Vector.h"
#include "platform/Canvas.h"

namespace {

// Turns radians into metres on the ground: 1e-8 rad of latitude is about 0.064 m.
constexpr double kEarthRadiusM = 6378137.0;
// The picture spans +-10 cm; the guide lines mark half of it.
constexpr double kHalfSpanM = 0.10;
// Must stay within kHalfSpanM, since y() clamps larger values and would move the line.
constexpr double kGuideM = 0.05;

}  // namespace

// Draws the frame first, so a vector without rows still shows its guide and zero lines; the rows
// follow in stored order, each spread line beneath its markers.
void CVector::DrawEpochErrors(platform::Canvas* dc, const platform::Rect& rect, bool north, bool east, bool height,
                              bool spread) const {
    if (!dc || rect.IsEmpty()) return;
    const auto& rows = GetPositionErrors();
    const int left = rect.left + 40, right = rect.right - 10;
    const int mid = (rect.top + rect.bottom) / 2;
    // Half the height less a 10 pixel margin stands for 10 cm: a rect 220 high gives (110 - 10) /
    // 0.10 = 1000 pixels per metre, so 5 cm lies 50 pixels from the middle.
    const double pixelsPerMetre = (rect.Height() / 2.0 - 10.0) / kHalfSpanM;
    auto y = [&](double metres) {
        // Larger errors stay at the 10 cm level instead of leaving the picture. The result is
        // subtracted from mid because canvas y grows downwards, so positive errors point up.
        const double clamped = std::clamp(metres, -kHalfSpanM, kHalfSpanM);
        return mid - static_cast<int>(std::lround(clamped * pixelsPerMetre));
    };

    dc->SelectPen(platform::Pen::Solid(platform::RGB(128, 128, 128)));
    for (double guide : {-kGuideM, kGuideM}) {
        dc->MoveTo(left, y(guide));
        dc->LineTo(right, y(guide));
    }
    dc->SetTextAlign(platform::kTaRight | platform::kTaBaseline);
    dc->TextOut(left - 2, y(kGuideM), "+5cm");
    dc->TextOut(left - 2, y(-kGuideM), "-5cm");
    dc->SelectPen(platform::Pen::Solid(platform::RGB(0, 0, 0)));
    dc->MoveTo(left, mid);
    dc->LineTo(right, mid);
    if (rows.empty()) return;

    // The limits come from a scan of every row, so the rows need not be in time order.
    double t0 = rows.front().timeS, t1 = t0;
    for (const tag_ServerPosition& r : rows) {
        t0 = std::min(t0, r.timeS);
        t1 = std::max(t1, r.timeS);
    }
    // A single epoch (no span) stands in the middle rather than dividing by zero.
    const double span = t1 - t0;
    auto x = [&](double t) {
        if (!(span > 0.0)) return (left + right) / 2;
        return left + static_cast<int>((t - t0) / span * (right - left));
    };
    const LineEndFile* start = GetStartFile();
    // A radian of longitude shrinks with the cosine of the latitude; without a start file the east
    // errors stay unscaled.
    const double cosLat = start ? std::cos(BLH(start->GetXyz()).B) : 1.0;

    for (const tag_ServerPosition& r : rows) {
        const int px = x(r.timeS);
        if (spread) {
            dc->SelectPen(platform::Pen::Solid(platform::RGB(255, 0, 0)));
            dc->MoveTo(px, y(-r.rmsM));
            dc->LineTo(px, y(r.rmsM));
        }
        const struct {
            bool on;
            double metres;
            platform::COLORREF colour;
        } series[] = {{north, r.dLatRad * kEarthRadiusM, platform::RGB(128, 0, 0)},
                      {east, r.dLonRad * kEarthRadiusM * cosLat, platform::RGB(0, 128, 0)},
                      {height, r.dHeightM, platform::RGB(0, 0, 255)}};
        for (const auto& s : series) {
            // A NaN would pass through the clamp and has no defined rounding to a pixel.
            if (!s.on || !std::isfinite(s.metres)) continue;
            const int py = y(s.metres);
            dc->FillSolidRect({px - 1, py - 1, px + 2, py + 2}, s.colour);
        }
    }
}
