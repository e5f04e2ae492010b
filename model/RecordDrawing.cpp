// How epoch solutions and collected points appear on the map: their
// markers by kind and colour, and which epochs the display shows.
#include "model/CollectPointLog.h"
#include "model/Record.h"
#include "model/RouteDisplay.h"
#include "model/SatMap.h"
#include "platform/Canvas.h"

namespace {

// Colours hold blue in the high byte and red in the low one, so this is red and the next one
// orange.
constexpr platform::COLORREF kHighlightColour = 0x0000FF;
constexpr platform::COLORREF kOtherKindColour = 0x0080FF;
constexpr platform::COLORREF kMarkedPointColour = 0xFF00FF;
constexpr platform::COLORREF kPointColour = 0x800080;

// Consecutive records on the same pixel in the same colour are drawn once.
// The map draws on the interface thread only.
struct LastMarker {
    platform::COLORREF colour = 0;
    int x = 0;
    int y = 0;
};

// The function-local static gives all DrawRecord calls one shared memory of the marker drawn last.
LastMarker& Last() {
    static LastMarker last;
    return last;
}

// Draws two diagonals that reach d / 2 pixels to each side; d = 6 runs from x - 3 to x + 3. The
// closing MoveTo puts the current position back at the centre, which DrawGroupLines relies on when
// its next LineTo follows a marker.
void Cross(platform::Canvas& dc, int x, int y, int d) {
    const int h = d / 2;
    dc.MoveTo(x - h, y - h);
    dc.LineTo(x + h, y + h);
    dc.MoveTo(x + h, y - h);
    dc.LineTo(x - h, y + h);
    dc.MoveTo(x, y);
}

void Circle(platform::Canvas& dc, int x, int y, int d) {
    const int h = d / 2;
    dc.Ellipse(x - h, y - h, x + h, y + h);
}

void Square(platform::Canvas& dc, int x, int y, int d) {
    const int h = d / 2;
    dc.Rectangle(x - h, y - h, x + h, y + h);
}

// Centres the text on x with its top 5 pixels above the point, then restores the alignment for
// later text on the same canvas.
void Label(platform::Canvas& dc, int x, int y, const std::string& text) {
    const unsigned previous = dc.SetTextAlign(platform::kTaCenter | platform::kTaTop);
    dc.TextOut(x, y - 5, text);
    dc.SetTextAlign(previous);
}

}  // namespace

uint32_t RouteDisplay::GetColourFor(int solutionType) const {
    switch (solutionType) {
    case kSolutionSingle:
    case kSolutionDiff:
        return codeColour;
    case kSolutionWideFix:
        return wideFixColour;
    case kSolutionFix:
        return fixColour;
    case kSolutionFloat:
        return floatColour;
    case kSolutionExtraWide:
        return extraWideColour;
    // Types without a display colour, such as the smoothed epochs of type 101, come out black.
    default:
        return 0;
    }
}

void DrawEpochMarker(platform::Canvas* dc, int kind, int x, int y, uint32_t colour) {
    // An unknown kind ignores the caller's colour, so it stands out from the solution colours.
    const bool known = kind >= 0 && kind <= 4;
    const platform::Pen previous = dc->SelectPen(platform::Pen::Solid(known ? colour : kOtherKindColour, 2));
    switch (kind) {
    case 0:
    case 1:
        Cross(*dc, x, y, 6);
        break;
    case 2:
        Cross(*dc, x, y, 10);
        break;
    case 3:
        Circle(*dc, x, y, 10);
        break;
    case 4:
        Square(*dc, x, y, 10);
        Cross(*dc, x, y, 8);
        break;
    default:
        Square(*dc, x, y, 6);
        break;
    }
    dc->SelectPen(previous);
}

void CRecord::DrawSkyPlot(platform::Canvas* dc, const platform::Rect& rect) {
    if (dc == nullptr) return;
    CSatMap map(this);
    map.DrawFrame(*dc, rect);
    map.DrawRecord(*dc, rect);
}

// A named record is drawn as a circle whatever its kind, and is never skipped as a repeat.
void CRecord::DrawRecord(platform::Canvas* dc, const RouteDisplay* settings, uint8_t highlight) const {
    if (IsHidden()) return;
    uint32_t colour = settings->GetColourFor(m_solutionType);
    if (highlight || IsSelected()) colour = kHighlightColour;
    LastMarker& last = Last();
    if (!GetName().empty()) {
        // Forgetting the last position lets an unnamed record on the same pixel draw its marker
        // over the circle.
        last.x = last.y = 0;
        const platform::Pen previous = dc->SelectPen(platform::Pen::Solid(colour, 2));
        Circle(*dc, m_screenX, m_screenY, 10);
        dc->SelectPen(previous);
    } else if (colour != last.colour || m_screenX != last.x || m_screenY != last.y) {
        DrawEpochMarker(dc, m_kind, m_screenX, m_screenY, colour);
        last.colour = colour;
        last.x = m_screenX;
        last.y = m_screenY;
    }
    // Names are left out of a highlighted drawing and for records of kind 0.
    if (!highlight && m_kind != 0 && !GetName().empty() && settings->showNames)
        Label(*dc, m_screenX, m_screenY, GetName());
}

int CRecord::IsShownBy(const RouteDisplay* s, double rmsLimit) const {
    if (IsHidden()) return 0;
    // With all five type switches on, the rms limit, the solution type and the kind no longer
    // matter. Types without a switch, such as 101, can be shown only this way.
    if (s->showFixed && s->showWideLane && s->showFloat && s->showCode && s->showExtraWideLane) return 1;
    if (m_rms > rmsLimit) return 0;
    bool enabled = false;
    switch (m_solutionType) {
    case kSolutionFix: enabled = s->showFixed; break;
    case kSolutionWideFix: enabled = s->showWideLane; break;
    case kSolutionExtraWide: enabled = s->showExtraWideLane; break;
    case kSolutionFloat: enabled = s->showFloat; break;
    case kSolutionSingle:
    case kSolutionDiff: enabled = s->showCode; break;
    default: break;
    }
    if (!enabled) return 0;
    // From here the kind decides: kind 1 needs the point switch, and kind 2 the line switch and a
    // line name.
    if (s->showAllEpochs) return 1;
    if (s->showPointEpochs && m_kind == 1) return 1;
    if (s->showLines && m_kind == 2) return m_lineName.empty() ? 0 : 1;
    return 0;
}

void CollectPointLog::DrawPoints(platform::Canvas* dc, bool showNames) const {
    for (const auto& p : m_points) {
        // A point without records is left out together with its label.
        if (p->GetRecordCount() == 0) continue;
        int x = 0, y = 0;
        p->GetScreenPoint(x, y);
        DrawEpochMarker(dc, 4, x, y, p->IsMarked() ? kMarkedPointColour : kPointColour);
        if (showNames) Label(*dc, x, y, p->GetLabel());
    }
}
