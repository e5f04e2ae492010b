// How a kinematic baseline shows itself: its row in the baseline list, its
// solution shares in the property grid, and its drawing on the network map
// (an arrow from the base to the trajectory, the trajectory itself and the
// collected points).
#include <cmath>

#include "core/GnssTime.h"
#include "core/TimeSpanDrawing.h"
#include "model/Baseline.h"
#include "model/KinematicContext.h"
#include "model/LineEndFile.h"
#include "model/Record.h"
#include "model/RouteDisplay.h"
#include "model/Station.h"
#include "platform/Canvas.h"
#include "platform/Text.h"
#include "platform/ui/ListRows.h"
#include "platform/ui/PropertyGrid.h"

namespace {

constexpr int kListImage = 12;
constexpr double kDefaultKinematicThreshold = 3.0;
constexpr platform::COLORREF kPlotColour = platform::RGB(0, 128, 64);
constexpr int kMinPlotHeight = 61;
constexpr int kWeekS = 604800;
constexpr int kPlotMargin = 25;       // px between the edge and the 0 and 0.050 m lines
constexpr double kPlotRangeM = 0.05;  // RMS at the upper line

int Trunc(double v) { return static_cast<int>(std::trunc(v)); }

std::string Share(int count, int of) {
    return platform::Format("%.2lf", of < 1 ? 0.0 : count * 100.0 / of);
}

}  // namespace

void CBaseline::FillListRow(CVestrelDoc*, int row, platform::ListRows* list, bool rowExists) {
    row = FillLineListColumns(row, list, rowExists, kListImage);
    const int epochs = GetRecordCount() > 0 ? GetRecordCount() : m_exportedCount;
    list->SetText(row, 4, platform::Format("%d", epochs));
    list->SetText(row, 5, platform::Format("%d", m_fixed));
    list->SetText(row, 6, epochs < 1 ? std::string() : platform::Format("%.3f%%", m_fixed * 100.0 / epochs));
    const int points = GetEndFile() ? GetEndFile()->GetCollectPoints().GetPointCount() : 0;
    list->SetText(row, 7, points < 1 ? std::string() : platform::Format("%d", points));
}

int CBaseline::FillPropertyGrid(platform::PropertyGrid* grid) {
    AddEndsToPropertyGrid(grid);
    const platform::PropertyGrid::ItemId group = grid->AddGroup("解");
    const auto item = [&](const std::string& name, int count) {
        grid->AddProperty(group, {name, Share(count, m_exportedCount), name, 0, false, {}});
    };
    item("浮动解比例", m_float);
    item("固定解比例", m_fixed);
    item("宽巷解比例", m_wideLane);
    item("超宽巷解比例", m_extraWideLane);
    item("其它解比例", m_other);
    return 0;
}

int CBaseline::IsDrawnFor(MapDrawFlags flags) const { return IsDrawnForClass(flags, kDrawBaselines); }

void CBaseline::UpdateScreenPos(MapTransform transform) {
    CStation* station = GetStartFile() ? GetStartFile()->GetStation() : nullptr;
    if (station) station->UpdateScreenPos(transform);
    SetStartPoint(station);
    int first[2] = {0, 0};
    if (m_track.UpdateScreenPos(transform, first)) SetEndScreenPoint(first[0], first[1]);
    m_points.UpdateScreenPos(transform);
}

bool CBaseline::GetMapExtent(int, MapExtent* extent) {
    m_track.GetExtent(extent->minNorth, extent->maxNorth, extent->minEast, extent->maxEast);
    extent->valid = 1;
    return true;
}

void CBaseline::DrawOnMap(platform::Canvas* dc, MapDrawFlags flags, bool, CVestrelDoc* doc) {
    if (!m_solved) return;
    const int oldMode = dc->SetBkMode(platform::kTransparent);
    if (IsDrawnFor(flags) && IsDrawnForClass(flags, kDrawBaselinesFromBase) && m_track.GetCount(1) > 0)
        DrawBaseArrow(dc);

    const KinematicContext* context = KinematicContextOf(doc);
    const double rmsLimit = context ? context->GetKinematicThreshold() : kDefaultKinematicThreshold;
    const RouteDisplay defaults;
    const RouteDisplay* display = m_display ? m_display : context ? context->GetRouteDisplay() : &defaults;
    const uint8_t selected = IsSelected() ? 1 : 0;
    if (display->showAllEpochs) {
        m_track.DrawTrackLine(dc, display, rmsLimit, GetName());
        m_track.DrawMarkers(dc, display, rmsLimit, selected);
    } else if (display->showLines) {
        m_track.DrawGroupLines(dc, display, rmsLimit, selected);
    } else if (display->showPointEpochs) {
        m_track.DrawMarkers(dc, display, rmsLimit, selected);
    }
    if (display->showPoints) m_points.DrawPoints(dc, display->showNames != 0);
    dc->SetBkMode(oldMode);
}

void CBaseline::DrawBaseArrow(platform::Canvas* dc) const {
    const platform::COLORREF colour = IsSelected() ? 0x0000FF : 0xFF0000;
    int x1, y1, x2, y2;
    GetStartPoint(x1, y1);
    GetEndPoint(x2, y2);
    const double dx = x2 - x1, dy = y2 - y1;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length <= 20) return;
    const double ux = dx / length, uy = dy / length;
    const platform::Pen oldPen = dc->SelectPen({platform::PenStyle::Dot, 1, colour});
    dc->MoveTo(x1 + Trunc(17 * ux), y1 + Trunc(17 * uy));
    dc->LineTo(x2 - Trunc(17 * ux), y2 - Trunc(17 * uy));
    if (length > 30) {
        const auto back = [&](double distance, double turn) {
            const double rx = ux * std::cos(turn) - uy * std::sin(turn);
            const double ry = ux * std::sin(turn) + uy * std::cos(turn);
            return platform::Point{x2 - Trunc(distance * rx), y2 - Trunc(distance * ry)};
        };
        const platform::Point head[3] = {back(30, 0.1), back(15, 0.0), back(30, -0.1)};
        dc->SelectPen(platform::Pen::Solid(colour, 1));
        const platform::Brush oldBrush = dc->SelectBrush(platform::Brush::Solid(colour));
        dc->Polygon(head);
        dc->SelectBrush(oldBrush);
    }
    dc->SelectPen(oldPen);
}

void CBaseline::DrawQualityPlot(platform::Canvas* dc, const platform::Rect& rect, int, double& pixelsPerSecond,
                                int& startTime) {
    if (rect.Height() < kMinPlotHeight) return;
    const platform::CanvasState saved = dc->State();
    dc->SelectPen(platform::Pen::Solid(kPlotColour, 1));
    dc->SelectBrush(platform::Brush::Null());
    dc->SetTextColor(kPlotColour);
    dc->SetBkMode(platform::kTransparent);
    dc->SetTextAlign(platform::kTaCenter | platform::kTaTop);
    dc->TextOut((rect.left + rect.right) / 2, rect.top, "RMS");
    dc->MoveTo(rect.left, rect.top);
    dc->LineTo(rect.left, rect.bottom);

    const int zeroY = rect.bottom - kPlotMargin;
    const int upperY = rect.top + kPlotMargin;
    const auto level = [&](int y, const char* label) {
        dc->MoveTo(rect.left, y);
        dc->LineTo(rect.right, y);
        dc->SetTextAlign(platform::kTaRight | platform::kTaBottom);
        dc->TextOut(rect.right, y, label);
    };
    level(zeroY, "0");
    dc->SelectPen({platform::PenStyle::Dot, 1, kPlotColour});
    level(upperY, "0.050");
    level((rect.top + rect.bottom) / 2, "0.025");
    dc->SelectPen(platform::Pen::Solid(kPlotColour, 1));

    const int start = GetStartTime();
    int end = GetEndTime();
    if (end < start) end += kWeekS;
    pixelsPerSecond = end > start ? static_cast<double>(rect.Width()) / (end - start) : 0.0;
    startTime = start;
    const platform::Rect band{rect.left, upperY, rect.right, zeroY};
    m_track.DrawFixRmsCurve(dc, start, band, pixelsPerSecond, (zeroY - upperY) / kPlotRangeM);
    DrawTimeSpan(*dc, saved.font, rect.left, rect.bottom - 5, rect.right, rect.bottom, start, end, pixelsPerSecond);

    dc->SelectPen(saved.pen);
    dc->SelectBrush(saved.brush);
    dc->SetTextColor(saved.textColor);
    dc->SetBkMode(saved.bkMode);
    dc->SetTextAlign(saved.textAlign);
}
