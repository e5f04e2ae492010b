// How a static vector shows itself: its row in the vector list, its line on
// the network map with the hover test, its residual plot in the quality
// pane, its position-error plot and its items in the properties pane.
#include <cmath>

#include "core/GnssTime.h"
#include "core/TimeSpanDrawing.h"
#include "model/LineEndFile.h"
#include "model/Residual.h"
#include "model/Station.h"
#include "model/SurveySpec.h"
#include "model/Vector.h"
#include "platform/Canvas.h"
#include "platform/Text.h"
#include "platform/ui/ListRows.h"
#include "platform/ui/PropertyGrid.h"

using platform::RGB;

namespace {

constexpr int kWeekS = 604800;
// A time more than this before the start is taken to lie in the next week.
constexpr int kHalfWeekS = 302400;
// Lies outside the signed distances of a hit, which run from -6 to 6, so a caller can tell the two
// apart.
constexpr int kNoHit = 1000;
constexpr int kHitDistance = 6;
constexpr int kListImage = 8;
constexpr uint32_t kDataIdUnused = 60101;
// Includes the arrow flag, so the repaints from HitTest draw the arrow form of the line.
constexpr MapDrawFlags kAllDrawFlags = 0xFFFFFFFFu;
constexpr double kEarthRadiusM = 6378137.0;
constexpr double kErrorPixelsPerMetre = 1200.0;  // 5 cm = 60 pixels

const platform::COLORREF kPlotColour = RGB(0, 128, 64);

int Trunc(double v) { return static_cast<int>(std::trunc(v)); }

std::string Fixed4(double v) { return platform::Format("%.4lf", v); }

// The ratio is kept in tenths: 25 becomes " 2.5". A negative value means there is none and gives
// an empty text.
std::string RatioText(int ratioX10) {
    return ratioX10 < 0 ? std::string() : platform::Format("%4.1f", ratioX10 / 10.0);
}

}  // namespace

// The common line columns come first, and the row number they return is the one all later columns
// must use.
void CVector::FillListRow(CVestrelDoc*, int row, platform::ListRows* list, bool rowExists) {
    row = FillLineListColumns(row, list, rowExists, kListImage);
    list->SetText(row, 4, IsShown() ? "使用" : "禁用");
    int type = -1;
    VectorSolution s;
    if (!GetResultRowEx(type, s)) {
        list->SetText(row, 5, "未解算");
        // Blanks the solution columns, so a row that is filled again does not keep the numbers of
        // an earlier solution.
        for (int column = 6; column <= 12; ++column) list->SetText(row, column, "");
        return;
    }
    list->SetText(row, 5, VectorSolutionTypeName(s.type));
    list->SetText(row, 6, RatioText(s.ratioX10));
    list->SetText(row, 7, Fixed4(s.rms));
    // Valid needs both: an accepted solution of a vector that is switched off still shows as
    // invalid.
    list->SetText(row, 8, IsShown() && IsAccepted() ? "有效" : "无效");
    list->SetText(row, 9, Fixed4(s.dX));
    list->SetText(row, 10, Fixed4(s.dY));
    list->SetText(row, 11, Fixed4(s.dZ));
    list->SetText(row, 12, Fixed4(s.length));
}

// The colour goes by the first state that applies: disabled, highlighted, selected, accepted. A
// disabled vector therefore never turns yellow and never sets m_mapHighlight, the mark by which
// HitTest knows that a highlight has to be painted over.
void CVector::DrawOnMap(platform::Canvas* dc, MapDrawFlags flags, bool highlight, CVestrelDoc*) {
    platform::COLORREF colour = RGB(128, 128, 255);
    if (!IsShown()) {
        colour = RGB(128, 128, 128);
    } else if (highlight) {
        colour = RGB(255, 255, 0);
        m_mapHighlight = 1;
    } else if (IsSelected()) {
        colour = RGB(255, 0, 0);
    } else if (IsAccepted()) {
        colour = RGB(0, 255, 0);
    }
    const platform::Pen oldPen = dc->SelectPen(platform::Pen::Solid(colour, 1));
    int x1, y1, x2, y2;
    GetScreenPoints(x1, y1, x2, y2);
    if (!(flags & kDrawVectorArrows)) {
        dc->MoveTo(x1, y1);
        dc->LineTo(x2, y2);
        dc->SelectPen(oldPen);
        return;
    }
    const double dx = x2 - x1, dy = y2 - y1;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length > 20) {
        const double ux = dx / length, uy = dy / length;
        dc->MoveTo(x1 + Trunc(17 * ux), y1 + Trunc(17 * uy));
        dc->LineTo(x2 - Trunc(17 * ux), y2 - Trunc(17 * uy));
        if (length > 30) {
            // A point the given distance before the end, measured along the line's direction
            // turned by the given angle in radians.
            const auto back = [&](double distance, double turn) {
                const double rx = ux * std::cos(turn) - uy * std::sin(turn);
                const double ry = ux * std::sin(turn) + uy * std::cos(turn);
                return platform::Point{x2 - Trunc(distance * rx), y2 - Trunc(distance * ry)};
            };
            // The tip lies 15 pixels before the end point, and the two rear corners 30 pixels
            // before it, each about 30 * sin(0.1) = 3 pixels to the side.
            const platform::Point head[3] = {back(30, 0.1), back(15, 0.0), back(30, -0.1)};
            const platform::Brush oldBrush = dc->SelectBrush(platform::Brush::Solid(colour));
            dc->Polygon(head);
            dc->SelectBrush(oldBrush);
        }
    }
    dc->SelectPen(oldPen);
}

// Returns the signed pixel distance of the point from the line when it is a hit, otherwise kNoHit.
// Mode -1 tests nothing and only paints over a highlight; mode 0 tests without drawing; other
// modes may also repaint the line on a miss.
int CVector::HitTest(platform::Canvas* dc, int px, int py, int mode) {
    if (mode == -1) {
        if (m_mapHighlight) {
            DrawOnMap(dc, kAllDrawFlags, false, nullptr);
            m_mapHighlight = 0;
        }
        return kNoHit;
    }
    int x1, y1, x2, y2;
    GetScreenPoints(x1, y1, x2, y2);
    platform::Rect r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    // A nearly vertical line has a box too narrow to hit. A width of 0 grows by 6 on both sides to
    // 12, a width of 4 by 2 on both sides to 8.
    if (r.Width() < kHitDistance) {
        const int grow = kHitDistance - r.Width();
        r.left -= grow;
        r.right += grow;
    }
    if (r.Height() < kHitDistance) {
        const int grow = kHitDistance - r.Height();
        r.top -= grow;
        r.bottom += grow;
    }
    const bool inside = px >= r.left && px < r.right && py >= r.top && py < r.bottom;
    if (inside) {
        // The slope is x per y, so a vertical line gives 0. The tiny addend keeps a horizontal
        // line from dividing by zero: the slope becomes huge and the distance below tends to the
        // plain difference in y.
        const double s = (x2 - x1) / (y2 - y1 + 1e-20);
        const double d = std::abs(px - x1 - (py - y1) * s) / std::sqrt(s * s + 1);
        if (d <= kHitDistance) {
            // The cross product tells the side of the line. From (0,0) to (0,100), the point
            // (3,50) gives 50 * 0 - 3 * 100 = -300 and returns -3, while (-3,50) returns 3. Less
            // than a pixel away the result is 0, which is still a hit.
            const double side = double(py - y1) * (x2 - x1) - double(px - x1) * (y2 - y1);
            return Trunc(side < 0 ? -d : d);
        }
        if (mode != 0 && m_mapHighlight) {
            DrawOnMap(dc, kAllDrawFlags, mode != 0, nullptr);
            m_mapHighlight = 0;
        }
        return kNoHit;
    }
    // Outside the box the highlight is painted over once; clearing the mark keeps later pointer
    // moves from repainting.
    if (mode != 0 && m_mapHighlight) {
        DrawOnMap(dc, kAllDrawFlags, false, nullptr);
        m_mapHighlight = 0;
    }
    return kNoHit;
}

// Hands the time scale and the start time back through the last two parameters, in the same values
// the curves and the time axis are drawn with.
void CVector::DrawQualityPlot(platform::Canvas* dc, const platform::Rect& rect, int option, double& pixelsPerSecond,
                              int& startTime) {
    // The pen, font, colour, background mode and alignment set below are put back from this at the
    // end.
    const platform::CanvasState saved = dc->State();
    dc->SelectPen(platform::Pen::Solid(kPlotColour, 2));
    dc->SetTextColor(kPlotColour);
    dc->SetBkMode(platform::kTransparent);
    const platform::Font plotFont{"Arial", -12, 400};
    dc->SelectFont(plotFont);
    const int midX = (rect.left + rect.right) / 2;
    const int m = (rect.top + rect.bottom) / 2;
    dc->SetTextAlign(platform::kTaLeft | platform::kTaTop);
    dc->TextOut(midX, rect.top + 2, "残差");

    dc->MoveTo(rect.left, rect.top);
    dc->LineTo(rect.left, rect.bottom);
    dc->MoveTo(rect.left, m);
    dc->LineTo(rect.right, m);
    const auto level = [&](int y, const char* label, unsigned vertical) {
        dc->MoveTo(rect.left, y);
        dc->LineTo(rect.right, y);
        dc->SetTextAlign(platform::kTaRight | vertical);
        dc->TextOut(rect.right - 2, y, label);
    };
    // The scale is fixed at one pixel per millimetre whatever the height of the pane: 0.1 m is 100
    // pixels from the middle line.
    level(m - 100, "0.1m", platform::kTaTop);
    level(m + 100, "-0.1m", platform::kTaBottom);
    dc->SelectPen({platform::PenStyle::Dash, 1, kPlotColour});
    level(m - 50, "0.05m", platform::kTaTop);
    level(m + 50, "-0.05m", platform::kTaBottom);

    int span = GetEndTime() - GetStartTime();
    // Start and end are seconds of the week, so a session across the week's end comes out
    // negative: 400 - 604000 + 604800 = 1200 s.
    if (span < 0) span += kWeekS;
    // A span of zero seconds gets scale 0 rather than a division by zero.
    pixelsPerSecond = span >= 1 ? static_cast<double>(rect.Width()) / span : 0.0;
    startTime = GetStartTime();

    const std::vector<uint16_t>& bands = GetSatelliteBands();
    for (size_t i = 0; i < bands.size(); ++i) {
        const uint16_t word = bands[i];
        if (!IsWordShown(word)) continue;
        // The option counts from 1: 3 picks bands[2]. Zero or less draws every shown band with a
        // thin pen.
        const bool highlighted = option > 0 && static_cast<int>(i) + 1 == option;
        // Asked for before the option skips a band, so the sequence of colour calls is the same
        // whether one band or all are drawn. A colour equal to the background would be invisible
        // and is replaced by another.
        platform::COLORREF colour = SetLevelStep(i == 0 ? 1 : 0);
        if (colour == dc->State().bkColor) colour = SetLevelStep(1);
        if (option > 0 && !highlighted) continue;
        dc->SelectPen(platform::Pen::Solid(colour, highlighted ? 2 : 1));
        int16_t smallest = 9999, largest = -9999;
        bool first = true;
        for (const CResidual* residual : GetResiduals()) {
            // A gap in the band marks the next point as a first one, so that it is not treated as
            // continuing the curve before the gap.
            if (!residual->HasKey(word)) {
                first = true;
                continue;
            }
            int16_t value = 0;
            residual->DrawPoint(word, dc, rect.left, m, startTime, pixelsPerSecond, first, value);
            first = false;
            smallest = std::min(smallest, value);
            largest = std::max(largest, value);
        }
        DrawResidualLegend(option, word, dc, midX, -smallest / 1000.0, -largest / 1000.0);
    }
    DrawTimeSpan(*dc, plotFont, rect.left, rect.bottom - 5, rect.right, rect.bottom - 5, GetStartTime(),
                 GetEndTime(), pixelsPerSecond);
    dc->SelectPen(saved.pen);
    dc->SelectFont(saved.font);
    dc->SetTextColor(saved.textColor);
    dc->SetBkMode(saved.bkMode);
    dc->SetTextAlign(saved.textAlign);
}

// Draws nothing, not even the white ground, unless the last result row has a solution type of at
// least 1 and there are error rows.
void CVector::DrawPositionErrors(platform::Canvas* dc, const platform::Rect& rect, bool north, bool east,
                                 bool height, bool spread) const {
    if (m_results.empty() || m_results.back().solutionType < 1 || m_positionErrors.empty()) return;
    dc->FillSolidRect(rect, RGB(255, 255, 255));
    const int y0 = rect.top + rect.Height() / 2;
    const platform::Pen oldPen = dc->SelectPen(platform::Pen::Solid(RGB(0, 0, 0), 1));
    const int left = rect.left + 20, right = rect.right - 20;
    // The outer lines mark 5 cm: 0.05 * 1200 = 60 pixels.
    for (const int y : {y0, y0 - 60, y0 + 60}) {
        dc->MoveTo(left, y);
        dc->LineTo(right, y);
    }
    dc->SetTextAlign(platform::kTaLeft | platform::kTaTop);
    // Offsets are added to y0 below, so positive errors point down and the upper line is the
    // negative one.
    dc->TextOut(left, y0 - 60, "-5cm");
    dc->TextOut(left, y0 + 40, "+5cm");

    const int duration = GetDuration();
    // The 40 pixels are the left and right margins of 20 each. Without a duration all rows fall on
    // the left margin.
    const double pixelsPerSecond = duration > 0 ? (rect.Width() - 40) / static_cast<double>(duration) : 0.0;
    const CStation* start = StartStation();
    // Shortens the longitude errors to metres at the start station; without a station the factor
    // is 1.
    const double cosLatitude = std::cos(start ? start->GetPosition().B : 0.0);
    const platform::Brush oldBrush = dc->State().brush;
    const auto dot = [dc](int x, int y, platform::COLORREF colour) {
        dc->SelectPen(platform::Pen::Solid(colour, 1));
        dc->SelectBrush(platform::Brush::Solid(colour));
        dc->Ellipse(x - 2, y - 2, x + 2, y + 2);
    };
    for (const tag_ServerPosition& row : m_positionErrors) {
        double t = row.timeS - GetStartTime();
        // Brings a row after the week's end behind the start: 100 - 604700 = -604600 becomes 200
        // s. A row just before the start keeps its small negative time.
        if (t < -kHalfWeekS) t += kWeekS;
        const int x = rect.left + 20 + Trunc(pixelsPerSecond * t);
        if (north) dot(x, y0 + Trunc(row.dLatRad * kEarthRadiusM * kErrorPixelsPerMetre), RGB(128, 0, 0));
        if (east)
            dot(x, y0 + Trunc(row.dLonRad * cosLatitude * kEarthRadiusM * kErrorPixelsPerMetre), RGB(0, 128, 0));
        if (height) dot(x, y0 + Trunc(row.dHeightM * kErrorPixelsPerMetre), RGB(0, 0, 255));
        if (spread) {
            dc->SelectPen(platform::Pen::Solid(RGB(255, 0, 0), 1));
            dc->MoveTo(x, y0 - Trunc(row.rmsM * kErrorPixelsPerMetre));
            dc->LineTo(x, y0 + Trunc(row.rmsM * kErrorPixelsPerMetre));
        }
    }
    dc->SelectPen(oldPen);
    dc->SelectBrush(oldBrush);
}

// The items of the two ends are added in any case, the solution group only when there is a result
// row to show.
int CVector::FillPropertyGrid(platform::PropertyGrid* grid) {
    AddEndsToPropertyGrid(grid);
    int type = -1;
    VectorSolution s;
    if (!GetResultRowEx(type, s)) return 0;
    const platform::PropertyGrid::ItemId group = grid->AddGroup("解");
    const auto item = [&](const std::string& name, const std::string& description, platform::PropertyValue value) {
        grid->AddProperty(group, {name, std::move(value), description, 0, false, {}});
    };
    item("类型", "浮动，固定，等", VectorSolutionTypeName(s.type));
    item("Ratio", "Ratio", RatioText(s.ratioX10));
    item("RMS", "RMS", Fixed4(s.rms));
    item("dx", "dx", Fixed4(s.dX));
    item("dy", "dy", Fixed4(s.dY));
    item("dz", "dz", Fixed4(s.dZ));
    item("距离", "起点至终点距离", Fixed4(s.length));
    item("残差", "残差", static_cast<int32_t>(GetResultRecordCount()));
    return 0;
}

// Accepts a single item id and takes no value over; the vector itself is not changed here.
bool CVector::OnPropertyChanged(const platform::GridProperty& edited) {
    return edited.dataId == kDataIdUnused;
}
