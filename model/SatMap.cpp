#include "model/SatMap.h"

#include <algorithm>
#include <cmath>

#include "core/Satellites.h"
#include "model/Record.h"
#include "platform/Text.h"

using platform::RGB;

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
const platform::COLORREF kBlue = RGB(0, 0, 255);

platform::Font Tahoma(int height, int weight) {
    platform::Font font;
    font.face = "Tahoma";
    font.height = height;
    font.weight = weight;
    return font;
}

}  // namespace

CSatMap::CSatMap(CMyObject* object) : m_object(object) {
    m_brushes[kClassNone] = platform::Brush::Solid(RGB(156, 156, 156));
    m_brushes[kClassBoth] = platform::Brush::Solid(RGB(0, 0, 255));
    m_brushes[kClassFirst] = platform::Brush::Solid(RGB(196, 128, 0));
    m_brushes[kClassSecond] = platform::Brush::Solid(RGB(0, 0, 0));
}

const platform::Brush& CSatMap::ClassBrush(int cls) const { return m_brushes[std::clamp(cls, 0, 3)]; }

bool CSatMap::IsInList(int list, int satellite) const {
    const int l = list == 2 ? 1 : list == 5 ? 2 : 0;
    if (m_counts[l] < 1 || m_counts[l] > kListSize) return false;
    const int16_t* end = m_lists[l] + m_counts[l];
    return std::find(m_lists[l], end, satellite) != end;
}

int CSatMap::SatelliteClass(int satellite) const {
    const bool first = IsInList(1, satellite);
    const bool second = IsInList(2, satellite);
    if (first && second) return kClassBoth;
    if (first) return kClassFirst;
    if (second) return kClassSecond;
    return kClassNone;
}

void CSatMap::DrawFrame(platform::Canvas& dc, const platform::Rect& rect) {
    platform::Rect plot{rect.left + 5, rect.top + 5, rect.right - 5, rect.top + (rect.bottom - rect.top) * 2 / 3 - 5};
    const int w = plot.Width();
    const int h = plot.Height();
    if (w > h) {
        plot.left += (w - h) / 2;
        plot.right = plot.left + h;
    } else {
        plot.top += (h - w) / 2;
        plot.bottom = plot.top + w;
    }
    m_radius = plot.Width() / 2;
    m_centreX = (plot.left + plot.right) / 2;
    m_centreY = (plot.top + plot.bottom) / 2;

    dc.SaveDC();
    dc.SelectPen(platform::Pen::Solid(kBlue, 1));
    dc.SetBkMode(platform::kTransparent);
    dc.SelectBrush(platform::Brush::Null());
    dc.MoveTo(m_centreX, m_centreY - m_radius);
    dc.LineTo(m_centreX, m_centreY + m_radius);
    dc.MoveTo(m_centreX - m_radius, m_centreY);
    dc.LineTo(m_centreX + m_radius, m_centreY);
    dc.Ellipse(plot.left, plot.top, plot.right, plot.bottom);

    dc.SelectPen({platform::PenStyle::Dot, 0, kBlue});
    const int t = m_radius / 3;
    for (const int ring : {2 * t, t})
        dc.Ellipse(m_centreX - ring, m_centreY - ring, m_centreX + ring, m_centreY + ring);

    dc.SelectPen(platform::Pen::Solid(RGB(0, 0, 0), 1));
    dc.SelectFont(Tahoma(14, 300));
    DrawNorthArrow(dc);
    DrawLegend(dc);
    dc.RestoreDC(-1);
    // Pen, brush and font come back; the transparent background stays, so
    // the satellite names of DrawRecord sit on their markers without a box.
    dc.SetBkMode(platform::kTransparent);
}

void CSatMap::DrawNorthArrow(platform::Canvas& dc) const {
    const platform::Brush previous = dc.SelectBrush(platform::Brush::Solid(RGB(255, 128, 128)));
    const platform::Point filled[] = {{22, 1}, {14, 30}, {22, 20}};
    dc.Polygon(filled);
    dc.SelectBrush(platform::Brush::Null());
    const platform::Point hollow[] = {{22, 1}, {22, 20}, {30, 30}};
    dc.Polygon(hollow);
    dc.SelectBrush(previous);
    dc.TextOut(5, 0, "N");
}

void CSatMap::DrawLegend(platform::Canvas& dc) const {
    const int x = 2 * m_centreX;  // the right edge of a rectangle that starts at 0
    if (x < 83) return;
    struct Entry { int cls; int top; const char* text; };
    const Entry entries[] = {
        {kClassBoth, 5, "L1&L2"}, {kClassFirst, 18, "L1"}, {kClassSecond, 31, "L2"}, {kClassNone, 44, "None"}};
    const platform::Brush previous = dc.State().brush;
    for (const Entry& e : entries) {
        dc.SelectBrush(ClassBrush(e.cls));
        dc.Rectangle(x - 63, e.top, x - 43, e.top + 10);
        dc.TextOut(x - 40, e.top - 3, e.text);
    }
    dc.SelectBrush(previous);
}

void CSatMap::CopyLists(const CRecord& record) {
    for (int l = 0; l < 3; ++l) {
        m_counts[l] = record.GetUsedCount(l);
        if (m_counts[l] < 1 || m_counts[l] > kListSize) continue;
        for (int i = 0; i < m_counts[l]; ++i) m_lists[l][i] = static_cast<int16_t>(record.GetUsed(l, i));
    }
}

void CSatMap::DrawRecord(platform::Canvas& dc, const platform::Rect& rect) {
    const CRecord* record = dynamic_cast<const CRecord*>(m_object);
    if (record == nullptr) return;
    CopyLists(*record);
    const platform::Rect barArea{rect.left, rect.bottom - (rect.bottom - rect.top) / 3, rect.right, rect.bottom - 12};

    dc.SaveDC();
    const int n = std::clamp(record->GetEntryCount(), 0, kListSize);
    for (int j = 0; j < n; ++j) {
        const int satellite = record->GetSatelliteId(j);
        const int cls = SatelliteClass(satellite);
        const int el = record->GetElevation(j);
        if (el > 0) {
            const double az = record->GetAzimuth(j) * kDegToRad;
            const double r = (90.0 - el) / 90.0 * m_radius;
            const int x = m_centreX + static_cast<int>(std::trunc(std::sin(az) * r));
            const int y = m_centreY - static_cast<int>(std::trunc(std::cos(az) * r));
            DrawSatellite(dc, x, y, cls, satellite);
        }
        DrawSignalBars(dc, barArea, j, n, record->GetSignalStrength(0, j), record->GetSignalStrength(1, j), cls,
                       satellite);
    }

    dc.SelectFont(Tahoma(16, 1000));
    dc.SetTextColor(kBlue);
    dc.SetTextAlign(platform::kTaLeft | platform::kTaBottom);
    dc.TextOut(0, barArea.top, platform::Format(" %09.2lf", record->GetTime()));
    dc.SetTextAlign(platform::kTaRight | platform::kTaBottom);
    dc.TextOut(rect.right, barArea.top, platform::Format("PDOP: %.1f ", record->GetPdop()));
    dc.RestoreDC(-1);
}

void CSatMap::DrawSatellite(platform::Canvas& dc, int x, int y, int cls, int satellite) const {
    dc.SaveDC();
    dc.SelectBrush(ClassBrush(cls));
    dc.SelectFont(Tahoma(14, 1000));
    dc.Ellipse(x - 12, y - 12, x + 12, y + 12);
    dc.SetTextColor(RGB(255, 255, 0));
    dc.DrawText(FormatPrn(satellite), {x - 12, y - 12, x + 12, y + 12},
                platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine | platform::kDtNoPrefix);
    dc.RestoreDC(-1);
}

void CSatMap::DrawSignalBars(platform::Canvas& dc, const platform::Rect& barArea, int j, int n, int s1, int s2,
                             int cls, int satellite) const {
    const platform::Rect a{barArea.left + 2, barArea.top + 2, barArea.right - 2, barArea.bottom - 2};
    if (a.bottom < a.top || n < 1) return;
    dc.SaveDC();
    dc.SelectBrush(ClassBrush(cls));
    dc.SelectFont(Tahoma(12, 600));
    const unsigned centred = platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine | platform::kDtNoPrefix;
    const std::string prn = FormatPrn(satellite);
    if (a.Width() > a.Height()) {
        const int w = n < 7 ? 35 : a.Width() / n;
        const int o = w / 2 - 5;
        const int x = a.left + w * j;
        const double unit = a.Height() / 60.0;
        const int top1 = a.bottom - static_cast<int>(s1 * unit);
        const int top2 = a.bottom - static_cast<int>(s2 * unit);
        dc.Rectangle(x, top1, x + o, a.bottom);
        dc.Rectangle(x + o + 1, top2, x + 2 * o + 1, a.bottom);
        dc.SetTextColor(RGB(255, 128, 0));
        dc.TextOut(x, top1 - 15, platform::Format("%d", s1));
        dc.TextOut(x + o + 1, top2 - 15, platform::Format("%d", s2));
        const int left = x + static_cast<int>(o * 0.5);
        dc.DrawText(prn, {left, a.bottom, left + 20, a.bottom + 10}, centred);
    } else {
        const int h = n < 7 ? 40 : a.Height() / n;
        const int o = h / 2 - 5;
        const int y = a.top + h * j;
        const double unit = a.Width() / 70.0;
        const int right1 = a.left + static_cast<int>(s1 * unit);
        const int right2 = a.left + static_cast<int>(s2 * unit);
        dc.Rectangle(a.left, y, right1, y + h / 2 - 5);
        dc.Rectangle(a.left, y + o + 1, right2, y + 2 * (h / 2) - 9);
        dc.TextOut(right1, y, platform::Format("%d", s1));
        dc.TextOut(right2, y + o + 1, platform::Format("%d", s2));
        const int top = y + static_cast<int>(o * 0.5);
        dc.DrawText(prn, {a.left - 20, top, a.left, top + 10}, centred);
    }
    dc.RestoreDC(-1);
}
