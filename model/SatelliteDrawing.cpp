// The satellite's rows in the satellite time chart and its signal-to-noise
// chart, drawn through the canvas with the colours of the tracker views.
#include <cmath>
#include <string>

#include "core/TimeSpanDrawing.h"
#include "model/Satellite.h"
#include "platform/Canvas.h"
#include "platform/Text.h"

namespace {

const platform::COLORREF kTrackColour = platform::RGB(0, 128, 64);
const platform::COLORREF kUsedColour = platform::RGB(128, 255, 128);

// Seconds from t0, with times early in the next week placed after t0.
int64_t FoldedSeconds(int64_t t, int64_t t0) {
    int64_t d = t - t0;
    if (d < -int64_t(kHalfWeek)) d += kSecondsPerWeek;
    return d;
}

int Px(uint32_t t, int t0, double pixelsPerSecond) {
    return static_cast<int>(std::trunc(double(FoldedSeconds(t, t0)) * pixelsPerSecond));
}

void DrawSpans(platform::Canvas& dc, const std::vector<uint32_t>& list, int x0, int y, int t0, double pps) {
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        dc.MoveTo(x0 + Px(list[i], t0, pps), y);
        dc.LineTo(x0 + Px(list[i + 1], t0, pps), y);
    }
}

}  // namespace

void CSatellite::DrawTrackBar(platform::Canvas* dc, int x0, int y, int t0, double pixelsPerSecond, bool label) const {
    dc->SaveDC();
    if (label) {
        const std::string text = GetIdText();
        const platform::Size extent = dc->GetTextExtent(text);
        dc->SetTextColor(kTrackColour);
        dc->SetTextAlign(platform::kTaRight | platform::kTaTop);
        dc->TextOut(x0, y - extent.cy / 2, text);
    }

    dc->SelectPen(platform::Pen::Null());
    dc->SelectBrush(platform::Brush::Solid(kUsedColour));
    for (size_t i = 0; i + 1 < m_usageTimes.size(); i += 2)
        dc->Rectangle(x0 + Px(m_usageTimes[i], t0, pixelsPerSecond), y - 8,
                      x0 + Px(m_usageTimes[i + 1], t0, pixelsPerSecond), y + 8);

    if (!m_bands[1].empty() || !m_bands[2].empty()) {
        dc->SelectPen(platform::Pen::Solid(kTrackColour, 1));
        DrawSpans(*dc, m_bands[1], x0, y - 4, t0, pixelsPerSecond);
        DrawSpans(*dc, m_bands[2], x0, y, t0, pixelsPerSecond);
        DrawSpans(*dc, m_bands[3], x0, y + 4, t0, pixelsPerSecond);
    } else {
        dc->SelectPen(platform::Pen::Solid(kTrackColour, 2));
        DrawSpans(*dc, m_bands[0], x0, y, t0, pixelsPerSecond);
    }
    dc->RestoreDC(-1);
}

void CSatellite::DrawBandChart(int type, platform::Canvas* dc, int left, int top, int right, int bottom, int t0,
                               int duration) const {
    // Without a time span there is no scale to place anything by.
    if (duration <= 0) return;
    const double p = double(right - left) / duration;
    dc->SaveDC();
    dc->SetTextAlign(platform::kTaCenter | platform::kTaTop);
    dc->TextOut((right - left) / 2 + left, top - 20, platform::Format("%s: %s", "信噪比", GetIdText().c_str()));
    dc->SelectPen(platform::Pen::Solid(kTrackColour, 1));

    const int h = bottom - top;
    const auto bar = [dc](int x, int baseY, int cn0, double u) {
        dc->MoveTo(x, baseY);
        dc->LineTo(x, baseY - static_cast<int>(std::trunc(cn0 * u)));
    };
    int lastX = left;
    for (const SatelliteSN& r : m_sn) {
        const int x = left + static_cast<int>(std::trunc(double(FoldedSeconds(r.time, t0)) * p));
        if (x <= lastX + 2) continue;
        const double u = h / 60.0;  // pixels per dB-Hz
        switch (type) {
            case 1:
                bar(x, top + h, r.cn0[0], u);
                break;
            case 2:
                bar(x, top + h / 2, r.cn0[0], u / 2);
                bar(x, top + h, r.cn0[1], u / 2);
                break;
            case 3:
                bar(x, top + h / 3, r.cn0[0], u / 3);
                bar(x, top + 2 * h / 3, r.cn0[1], u / 3);
                bar(x, top + h, r.cn0[2], u / 3);
                break;
            default:
                break;
        }
        lastX = x;
    }
    const platform::Font axisFont = dc->State().font;
    DrawTimeSpan(*dc, axisFont, left, bottom + 17, right, bottom + 17, t0, double(t0) + duration, p);
    dc->RestoreDC(-1);
}
