// The trajectory on the network map (markers, the line through the shown
// epochs with its arrow and caption, or one line per group) and the RMS
// curve of fixed epochs in the quality pane.
#include <algorithm>
#include <cmath>
#include <vector>

#include "model/Record.h"
#include "model/RecordTrack.h"
#include "model/RouteDisplay.h"
#include "platform/Canvas.h"

namespace {

// Blue, as the high byte holds the blue part.
constexpr platform::COLORREF kTrackColour = 0xFF0000;
constexpr int kArrowLength = 30;
constexpr int kArrowReach = 20;   // the arrow points from the nearest drawn point further away
// Radians to each side of the track direction, about 23 degrees.
constexpr double kArrowSpread = 0.4;

// Smallest y and the x range of drawn points, for the caption.
struct Extent {
    int minX = 0, maxX = 0, minY = 0;
    bool any = false;
    // The first point sets the range outright; widening from the initial zeros would pull the
    // minimum to 0.
    void Take(int x, int y) {
        if (!any) {
            minX = maxX = x;
            minY = y;
            any = true;
            return;
        }
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
    }
};

// The arrow head at the last point, pointing along the track from the
// nearest earlier point more than 20 pixels away; a track that never leaves
// those 20 pixels has no direction to show and gets none.
void DrawArrowHead(platform::Canvas* dc, const std::vector<platform::Point>& points) {
    const platform::Point last = points.back();
    // The decrement inside the condition starts at the last point but one and ends after index 0
    // without the unsigned counter wrapping. The list must not be empty.
    for (size_t i = points.size() - 1; i-- > 0;) {
        const int dx = last.x - points[i].x, dy = last.y - points[i].y;
        if (std::sqrt(double(dx) * dx + double(dy) * dy) <= kArrowReach) continue;
        const double theta = std::atan2(double(dy), double(dx));
        const auto wing = [&](double turn) {
            // Steps back from the tip against the direction, turned by the spread. For a track
            // running right to (100, 50), theta is 0 and the offsets 27.6 and 11.7 are truncated,
            // which gives wings at (73, 39) and (73, 61).
            return platform::Point{last.x - static_cast<int>(std::trunc(kArrowLength * std::cos(theta + turn))),
                                   last.y - static_cast<int>(std::trunc(kArrowLength * std::sin(theta + turn)))};
        };
        const platform::Point head[3] = {wing(kArrowSpread), last, wing(-kArrowSpread)};
        const platform::Pen pen = dc->SelectPen(platform::Pen::Solid(kTrackColour, 1));
        const platform::Brush brush = dc->SelectBrush(platform::Brush::Solid(kTrackColour));
        dc->Polygon(head);
        dc->SelectBrush(brush);
        dc->SelectPen(pen);
        return;
    }
}

}  // namespace

// Asks IsShownBy directly instead of using the display index, so the markers follow the settings
// passed in even if the index was built with others.
void RecordTrack::DrawMarkers(platform::Canvas* dc, const RouteDisplay* settings, double rmsLimit,
                              uint8_t highlight) const {
    for (const CRecord* r : m_records)
        if (r->IsShownBy(settings, rmsLimit)) r->DrawRecord(dc, settings, highlight);
}

// Records of a kind other than 0 are joined to the point before by a thin line. A record of kind 0
// gets a thick line if its name equals that of the last kind 0 record, otherwise the line breaks.
// Kind 0 records named A, A, B and then one of kind 1 give a thick line, a gap and a thin line.
void RecordTrack::DrawTrackLine(platform::Canvas* dc, const RouteDisplay* settings, double rmsLimit,
                                const std::string& caption) const {
    const platform::Pen thin = platform::Pen::Solid(kTrackColour, 1);
    const platform::Pen thick = platform::Pen::Solid(kTrackColour, 2);
    const platform::Pen saved = dc->SelectPen(thin);
    std::vector<platform::Point> points;
    Extent extent;
    // Stays set once a kind 0 record has been met, and tells a remembered empty name from none at
    // all.
    bool groupOpen = false;
    std::string previousName;
    for (const CRecord* r : m_records) {
        if (!r->IsShownBy(settings, rmsLimit)) continue;
        int x, y;
        r->GetScreenPoint(x, y);
        if (points.empty()) {
            if (r->GetKind() == 0) {
                groupOpen = true;
                previousName = r->GetName();
            }
            dc->SelectPen(thin);
            dc->MoveTo(x, y);
        } else if (r->GetKind() != 0) {
            dc->SelectPen(thin);
            dc->LineTo(x, y);
        } else if (!groupOpen || r->GetName() != previousName) {
            dc->MoveTo(x, y);
            groupOpen = true;
            previousName = r->GetName();
        } else {
            dc->SelectPen(thick);
            dc->LineTo(x, y);
        }
        // Points are collected across breaks too, so arrow and caption belong to the whole shown
        // track.
        points.push_back({x, y});
        extent.Take(x, y);
    }
    dc->SelectPen(saved);
    // The arrow needs at least three shown points.
    if (points.size() > 2) DrawArrowHead(dc, points);
    // For x from 40 to 100 and a smallest y of 30, the text is placed at (70, 28).
    if (extent.any) dc->TextOut((extent.minX + extent.maxX) / 2, extent.minY - 2, caption);
}

void RecordTrack::DrawGroupLines(platform::Canvas* dc, const RouteDisplay* settings, double rmsLimit,
                                 uint8_t highlight) const {
    const platform::Pen pen = platform::Pen::Solid(kTrackColour, 1);
    const platform::Pen saved = dc->SelectPen(pen);
    const bool names = settings && settings->showNames;
    std::string label;
    bool open = false;
    Extent extent;
    // Writes the caption of the group just finished; open holds it back until a first group
    // exists.
    const auto writeLabel = [&] {
        if (open && names) dc->TextOut((extent.minX + extent.maxX) / 2, extent.minY - 2, label);
    };
    for (const CRecord* r : m_records) {
        if (!r->IsShownBy(settings, rmsLimit)) continue;
        int x, y;
        r->GetScreenPoint(x, y);
        const std::string group = r->GetGroupLabel();
        if (!group.empty() && group != label) {
            // Has to run before label and extent are overwritten, as it still needs those of the
            // previous group.
            writeLabel();
            label = group;
            open = true;
            dc->MoveTo(x, y);
            // The marker leaves the current position at this record, so the group's next LineTo
            // starts here.
            r->DrawRecord(dc, settings, highlight);
            extent = Extent{};
            extent.Take(x, y);
        } else {
            dc->SelectPen(pen);
            // A record without a group gets its marker but no line to it, and does not widen the
            // caption's range.
            if (!group.empty()) {
                dc->LineTo(x, y);
                extent.Take(x, y);
            }
            r->DrawRecord(dc, settings, highlight);
        }
    }
    // The last group has no successor to trigger its caption.
    writeLabel();
    dc->SelectPen(saved);
}

void RecordTrack::DrawFixRmsCurve(platform::Canvas* dc, int startSecond, const platform::Rect& rect,
                                  double pixelsPerSecond, double pixelsPerMetre) const {
    // An epoch that is not fixed lifts the pen, so the curve shows a gap there instead of a line
    // across it.
    bool lifted = true;
    platform::Point last{0, 0};
    for (const CRecord* r : m_records) {
        if (r->GetSolutionType() != kSolutionFix) {
            lifted = true;
            continue;
        }
        double dt = r->GetTime() - startSecond;
        // Times are seconds of the week, so an epoch after the week's end comes out negative:
        // start 604790 and time 10 give -604780, which becomes 20 s.
        if (dt < 0) dt += 604800.0;
        const int x = static_cast<int>(std::trunc(dt * pixelsPerSecond)) + rect.left;
        // Pixel rows grow downwards, so the rms is subtracted from the bottom: 0.25 m at 200
        // pixels per metre and a bottom of 300 gives 250. Larger values are held at the top edge.
        const int y = std::max(rect.bottom - static_cast<int>(std::trunc(r->GetRms() * pixelsPerMetre)), rect.top);
        if (lifted) {
            dc->MoveTo(x, y);
            last = {0, 0};
            lifted = false;
        } else if (platform::Point{x, y} != last) {
            dc->LineTo(x, y);
            last = {x, y};
        }
    }
}
