/*
 * Lays out and paints the tracking chart of a set of satellites held in id order. Each Draw first
 * runs Layout, which derives the time range, the scale, the row height and the boxes of the
 * excluded spans; the bars, the crosses and the time axis are then painted from those values. The
 * getters return what the last successful layout left, so they mean something only after a Draw
 * with satellites.
 */
#include "reports/SatChart.h"

#include <algorithm>
#include <cmath>

#include "core/TimeSpanDrawing.h"
#include "model/Satellite.h"

namespace {

constexpr int kLabelWidth = 30;     // the PRN labels left of the bars
constexpr int kAxisHeight = 20;     // the time axis below the rows
constexpr int kWeekAdjusted = 1;
constexpr int kTrackingBand = 0;
constexpr int kExcludedBand = 4;

}  // namespace

void SatChart::Add(CSatellite* satellite) {
    const auto at = std::find_if(m_satellites.begin(), m_satellites.end(),
                                 [&](const CSatellite* s) { return s->GetId() >= satellite->GetId(); });
    m_satellites.insert(at, satellite);
}

void SatChart::Clear() {
    m_satellites.clear();
    m_markerBoxes.clear();
}

bool SatChart::Layout(const platform::Rect& rect) {
    if (m_satellites.empty()) return false;
    int64_t earliest = 1209600;  // two weeks: later than any week-adjusted time
    int64_t latest = 0;
    for (const CSatellite* s : m_satellites) {
        uint32_t first = 0, last = 0;
        // A satellite without a tracking span does not widen the time range but still takes a row,
        // since the row height divides by the full count.
        if (!s->GetBandSpan(kTrackingBand, kWeekAdjusted, first, last)) continue;
        earliest = std::min<int64_t>(earliest, first);
        latest = std::max<int64_t>(latest, last);
    }
    m_earliestStart = static_cast<int>(earliest);
    m_latestEnd = static_cast<int>(latest);
    // A chart of a single epoch, or of satellites without tracking, has no
    // time span to divide by: it is drawn at one point rather than at
    // infinite or negative scale.
    const float span = static_cast<float>(latest - earliest);
    // The 40 pixels are the label column (30) and a 10 pixel margin at the right: a 640 pixel wide
    // rectangle over 600 s gives 1 pixel per second.
    m_scale = span > 0.0f ? (rect.right - rect.left - 40) / span : 0.0;
    // Integer division: 220 pixels and 3 satellites give rows of 66, and the 2 pixels left over
    // stay empty above the axis.
    m_rowHeight = (rect.bottom - rect.top - kAxisHeight) / static_cast<int>(m_satellites.size());

    m_markerBoxes.clear();
    for (size_t i = 0; i < m_satellites.size(); ++i) {
        const int y = static_cast<int>(i) * m_rowHeight + m_rowHeight / 2;
        auto x = [&](uint32_t t) {
            // With a scale of 0.5, a time 100 s after the earliest start lands at 50 + 30 = 80.
            return static_cast<int>(std::trunc((double(t) - double(earliest)) * m_scale)) + kLabelWidth;
        };
        uint32_t start = 0, end = 0;
        // GetNextSpan gets neither band nor time mode, so it relies on the GetFirstSpan call made
        // on the same satellite just before.
        for (bool more = m_satellites[i]->GetFirstSpan(kExcludedBand, kWeekAdjusted, start, end); more;
             more = m_satellites[i]->GetNextSpan(start, end))
            m_markerBoxes.push_back({x(start), y - 10, x(end), y + 10});
    }
    return true;
}

void SatChart::Draw(platform::Canvas& dc, const platform::Rect& rect) {
    if (!Layout(rect)) return;
    for (size_t i = 0; i < m_satellites.size(); ++i) {
        const int y = static_cast<int>(i) * m_rowHeight + m_rowHeight / 2;
        m_satellites[i]->DrawTrackBar(&dc, kLabelWidth, y, m_earliestStart, m_scale, true);
    }

    const platform::Pen previous = dc.SelectPen(platform::Pen::Solid(platform::RGB(255, 0, 0), 1));
    for (const platform::Rect& b : m_markerBoxes) {
        // One stroke runs round the box back to its top left corner and goes on as the first
        // diagonal; the second diagonal needs a new start point.
        dc.MoveTo(b.left, b.top);
        dc.LineTo(b.right, b.top);
        dc.LineTo(b.right, b.bottom);
        dc.LineTo(b.left, b.bottom);
        dc.LineTo(b.left, b.top);
        dc.LineTo(b.right, b.bottom);
        dc.MoveTo(b.right, b.top);
        dc.LineTo(b.left, b.bottom);
    }
    dc.SelectPen(previous);

    const platform::Font axisFont = dc.State().font;
    DrawTimeSpan(dc, axisFont, rect.left + kLabelWidth, rect.bottom - kAxisHeight, rect.right, rect.bottom - 10,
                 m_earliestStart, m_latestEnd, m_scale);
}
