// Residual series in the quality pane: one polyline per key through the
// epochs, and the legend of each series.
#include <cmath>
#include <string>

#include "core/EnumTexts.h"
#include "core/Satellites.h"
#include "model/Residual.h"
#include "model/Satellite.h"
#include "platform/Canvas.h"
#include "platform/Text.h"

namespace {

// The polylines of all series share one last point, as the residual plot
// draws them one after another.
platform::Point g_lastPoint;

constexpr size_t kLegendMaxChars = 100;

// At most n characters of UTF-8 text, never cutting one in two.
std::string FirstChars(const std::string& text, size_t n) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == n) return text.substr(0, i);
    }
    return text;
}

}  // namespace

void CResidual::DrawPoint(uint16_t key, platform::Canvas* dc, int x0, int baseY, int t0, double pixelsPerSecond,
                          bool first, int16_t& value) const {
    size_t i = 0;
    while (i < m_keys.size() && (m_keys[i] != key || m_values[i] == kNoResidual)) ++i;
    if (i == m_keys.size()) return;
    value = m_values[i];
    int d = m_timeMs / 1000 - t0;
    if (d < 0) d += static_cast<int>(kSecondsPerWeek);
    const platform::Point p{x0 + static_cast<int>(std::trunc(d * pixelsPerSecond)), baseY + value};
    if (first) {
        dc->MoveTo(p.x, p.y);
        g_lastPoint = {0, 0};
    } else if (p != g_lastPoint) {
        dc->LineTo(p.x, p.y);
        g_lastPoint = p;
    }
}

void DrawResidualLegend(int number, uint16_t key, platform::Canvas* dc, int centreX, double maximum, double minimum) {
    if (number == 0) return;
    const std::string text =
        FirstChars(platform::Format("[%s, %s, No.%2d %s:%.4f %s:%.4f]", FormatPrn(key >> 8).c_str(),
                                    GetSignalBandName(key & 0xFF).c_str(), number, "最大值", maximum, "最小值", minimum),
                   kLegendMaxChars);
    const platform::Font font = dc->SelectFont(platform::Font{"Arial", 0, 600});
    const platform::Brush brush = dc->SelectBrush(platform::Brush::Solid(platform::RGB(255, 255, 255)));
    const platform::Pen pen = dc->SelectPen(platform::Pen::Null());
    const platform::Rect box{centreX - 250, 10, centreX + 250, 40};
    dc->Rectangle(box.left, box.top, box.right, box.bottom);
    dc->DrawText(text, box, platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine);
    dc->SelectFont(font);
    dc->SelectBrush(brush);
    dc->SelectPen(pen);
}
