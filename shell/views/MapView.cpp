/*
 * Shows the project's network in a window, and finds, selects, edits and deletes what lies under
 * the pointer. One frame holds extent, scale and origin, while each object keeps the screen
 * position last computed from it, so a change of the frame must be followed by
 * UpdateScreenPositions before drawing or hit testing. Commands and hints mostly change state and
 * set the repaint flag; Draw later fits the map if asked and paints the background below the
 * objects. Menu commands act at the last pointer position, and the draw flags decide which objects
 * take part.
 */
#include "shell/views/MapView.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/VestrelDoc.h"
#include "model/Baseline.h"
#include "model/MyObjectSet.h"
#include "model/Record.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"
#include "platform/Text.h"
#include "processing/Geodetic.h"
#include "shell/views/DocumentGeodesy.h"
#include "shell/views/RowView.h"

namespace views {

namespace {

// An extent side or scale below this counts as zero, and Draw then leaves out the background.
constexpr double kTiny = 1e-20;
// A vector is hit at distances 0 to 5; 6 is already a miss.
constexpr int kVectorHitLimit = 6;
constexpr platform::COLORREF kLabelColour = platform::RGB(0, 128, 64);      // 0x408000
constexpr platform::COLORREF kPrintLabelColour = platform::RGB(64, 64, 128);  // 0x804040
constexpr platform::COLORREF kGridColour = platform::RGB(200, 200, 200);
constexpr platform::COLORREF kLegendColour = platform::RGB(192, 192, 192);
constexpr const char* kAskDeleteRecord = "删除该点记录?";

const platform::Font kViewFont{"Arial", -12, 200};

// The upper half of a circle of radius r around (cx, cy).
void UpperHalfCircle(platform::Canvas& dc, int cx, int cy, int r) {
    std::vector<platform::Point> points;
    // 37 points, 5 degrees apart, run from the right end over the top to the left end. With r =
    // 50, i = 18 gives the top point (cx, cy - 50).
    for (int i = 0; i <= 36; ++i) {
        const double a = 3.14159265358979323846 * i / 36.0;
        points.push_back({cx + static_cast<int>(std::lround(r * std::cos(a))),
                          cy - static_cast<int>(std::lround(r * std::sin(a)))});
    }
    dc.Polyline(points);
}

// The first valid extent is copied whole, because a default extent has no bounds worth comparing
// with. Invalid ones are skipped, and if none is valid, total stays as it was passed in.
void Unite(MapExtent& total, bool& any, const MapExtent& e) {
    if (!e.valid) return;
    if (!any) {
        total = e;
        any = true;
        return;
    }
    total.minNorth = std::min(total.minNorth, e.minNorth);
    total.maxNorth = std::max(total.maxNorth, e.maxNorth);
    total.minEast = std::min(total.minEast, e.minEast);
    total.maxEast = std::max(total.maxEast, e.maxEast);
}

// A null set counts as empty and null entries are passed over. The callback cannot end the loop,
// so callers that want only the first match must test for it themselves.
template <class F>
void ForEach(const CMyObjectSet* set, F f) {
    for (int i = 0; set && i < set->GetCount(); ++i)
        if (CMyObject* o = set->GetAt(i)) f(o);
}

}  // namespace

// The destructor takes the view off the bus again, so the bus must outlive the view.
MapView::MapView(CVestrelDoc* doc, ViewBus& bus, ViewHost& host) : m_doc(doc), m_bus(bus), m_host(host) {
    m_bus.Add(this);
}

MapView::~MapView() { m_bus.Remove(this); }

// Without a project or its configuration everything counts as drawn.
MapDrawFlags MapView::Flags() const {
    return m_doc && m_doc->GetConfig() ? m_doc->GetConfig()->GetDrawFlags() : kDrawAllObjects;
}

StationDrawContext MapView::DrawContext() const {
    StationDrawContext ctx;
    ctx.flags = Flags();
    ctx.magnification = m_doc && m_doc->GetConfig() ? m_doc->GetConfig()->GetDrawOption() : 1024;
    // The fixed point's name is filled in only while the origin station is in use; otherwise it
    // keeps its default.
    if (m_doc && m_doc->GetGeodetic() && !m_doc->GetGeodetic()->originStationOff)
        ctx.fixedPointName = m_doc->GetGeodetic()->originStationName;
    return ctx;
}

// Only stores the size: the map keeps its scale until the next FitToWindow.
void MapView::SetClientSize(int width, int height) {
    m_clientWidth = width;
    m_clientHeight = height;
}

// Rover stations and vectors do not widen the extent, although both may be drawn. When only the
// current object is shown, the extent is that object's alone. With no document or no valid extent
// the result is a default one, which FitExtent has to cope with.
MapExtent MapView::NetworkExtent() const {
    MapExtent total;
    bool any = false;
    if (!m_doc) return total;
    const MapDrawFlags flags = Flags();
    if (flags & kDrawNoObjects) {
        if (CMyObject* current = m_host.CurrentObject()) {
            MapExtent e;
            if (current->GetMapExtent(static_cast<int>(flags), &e)) Unite(total, any, e);
        }
        return total;
    }
    ForEach(m_doc->GetStationSet(), [&](CMyObject* o) {
        auto* s = static_cast<CStation*>(o);
        if (s->GetRole() == kStationRover || !s->IsDrawnFor(flags)) return;
        MapExtent e;
        if (s->GetMapExtent(static_cast<int>(flags), &e)) Unite(total, any, e);
    });
    ForEach(m_doc->GetBaselineSet(), [&](CMyObject* o) {
        if (!o->IsDrawnFor(flags)) return;
        MapExtent e;
        if (o->GetMapExtent(static_cast<int>(flags), &e)) Unite(total, any, e);
    });
    return total;
}

// Must follow each change of m_frame, since drawing and hit testing use the positions stored in
// the objects. Objects the flags hide are moved too, except in current-object mode, where only the
// current one is.
void MapView::UpdateScreenPositions() {
    if (!m_doc) return;
    const MapTransform t = m_frame.ObjectTransform();
    if (Flags() & kDrawNoObjects) {
        if (CMyObject* current = m_host.CurrentObject()) current->UpdateScreenPos(t);
        return;
    }
    // The casts give the braced list one element type; a set may be null, as ForEach allows it.
    for (const CMyObjectSet* set : {static_cast<const CMyObjectSet*>(m_doc->GetStationSet()),
                                    static_cast<const CMyObjectSet*>(m_doc->GetVectorSet()),
                                    static_cast<const CMyObjectSet*>(m_doc->GetBaselineSet())})
        ForEach(set, [&](CMyObject* o) { o->UpdateScreenPos(t); });
}

// The size and the flags must be set before this call. Scale and origin are chosen anew, so
// earlier zooming and panning are lost, and a pending refit of the view counts as done.
void MapView::FitToWindow() {
    m_frame.ellipseFactor = m_doc && m_doc->GetConfig() ? m_doc->GetConfig()->GetDrawOption() : 1024;
    FitExtent(m_frame, NetworkExtent(), {0, 0, m_clientWidth, m_clientHeight}, 0);
    UpdateScreenPositions();
    m_refit = false;
}

// Lists the stored positions, one object per line, such as "station A 120,45", so it is as current
// as the last UpdateScreenPositions. Baselines are not listed, and the text is empty in
// current-object mode.
std::string MapView::ShownObjectsText() const {
    std::string text;
    if (!m_doc) return text;
    const MapDrawFlags flags = Flags();
    if (flags & kDrawNoObjects) return text;
    ForEach(m_doc->GetStationSet(), [&](CMyObject* o) {
        if (!o->IsDrawnFor(flags)) return;
        int x = 0, y = 0;
        static_cast<CStation*>(o)->GetScreenPoint(x, y);
        text += "station " + o->GetName() + " " + std::to_string(x) + "," + std::to_string(y) + "\n";
    });
    ForEach(m_doc->GetVectorSet(), [&](CMyObject* o) {
        if (!o->IsDrawnFor(flags)) return;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        static_cast<CVector*>(o)->GetScreenPoints(x1, y1, x2, y2);
        text += "vector " + o->GetName() + " " + std::to_string(x1) + "," + std::to_string(y1) + " " +
                std::to_string(x2) + "," + std::to_string(y2) + "\n";
    });
    return text;
}

// Looks at the document's refit request without taking it; Draw takes it when it fits the map.
bool MapView::NeedsRepaint() const { return m_repaint || (m_doc && m_doc->IsMapRefitRequested()); }

// The fit comes before the broadcast, so a view that answers kMapFitted finds the new frame and
// positions in place.
void MapView::Refresh() {
    FitToWindow();
    m_repaint = true;
    m_bus.Broadcast(this, hint::kMapFitted, nullptr);
}

bool MapView::ZoomAt(int x, int y, int step) {
    // The prefix is needed because the member of the same name hides the free function. A refused
    // zoom leaves the frame as it was, so positions and repaint flag are left alone.
    if (!views::ZoomAt(m_frame, x, y, step)) return false;
    UpdateScreenPositions();
    m_repaint = true;
    return true;
}

// Moves the origin by logical units; extent and scale stay.
void MapView::Pan(int dx, int dy) {
    m_frame.originX += dx;
    m_frame.originY += dy;
    UpdateScreenPositions();
    m_repaint = true;
}

// ---- drawing ----

void MapView::Draw(platform::Canvas& dc, bool printing) {
    if (!m_doc) return;
    // Both requests go: the view's own and the document's (after an import).
    const bool documentAsked = !printing && m_doc->TakeMapRefitRequest();
    // The document's request was taken before this test, so one fit answers both. Inside the
    // condition, a set m_refit would skip the call and the request would cause a second fit later.
    // When printing, the request is left for the screen.
    if (m_refit || documentAsked) FitToWindow();
    const platform::Size size = dc.GetSize();
    const bool hasObjects = m_doc->GetBaselineCount() + m_doc->GetVectorCount() + m_doc->GetStationCount() > 0;
    // A network with no width or no height, such as stations on one parallel, gets no background
    // if its extent stays that flat; the objects are still drawn.
    if (hasObjects && m_frame.LengthX() >= kTiny && m_frame.LengthY() >= kTiny && m_frame.scale >= kTiny) {
        // On paper the background spans the whole network with its margins, since one drawing is
        // spread over all pages; on screen it spans the canvas.
        const int width = printing ? m_frame.MapWidth() : size.cx;
        const int height = printing ? m_frame.MapHeight() : size.cy;
        DrawBackground(dc, width, height, printing);
    }
    const MapDrawFlags flags = Flags();
    if (flags & kDrawNoObjects) {
        CMyObject* current = m_host.CurrentObject();
        // An epoch record is replaced by its parent, which is then drawn in its place.
        if (auto* record = dynamic_cast<CRecord*>(current)) current = record->GetParent();
        if (auto* station = dynamic_cast<CStation*>(current))
            station->DrawSymbol(&dc, false, DrawContext(), true);
        else if (current)
            current->DrawOnMap(&dc, flags, false, m_doc);
        return;
    }
    // Later objects cover earlier ones: vectors lie lowest, then baselines, with station symbols
    // on top.
    ForEach(m_doc->GetVectorSet(), [&](CMyObject* o) {
        if (o->IsDrawnFor(flags)) o->DrawOnMap(&dc, flags, false, m_doc);
    });
    ForEach(m_doc->GetBaselineSet(), [&](CMyObject* o) {
        if (o->IsDrawnFor(flags)) o->DrawOnMap(&dc, flags, false, m_doc);
    });
    const StationDrawContext ctx = DrawContext();
    ForEach(m_doc->GetStationSet(), [&](CMyObject* o) {
        if (o->IsDrawnFor(flags)) static_cast<CStation*>(o)->DrawSymbol(&dc, false, ctx, true);
    });
}

// A pending refit would fit the map to the window and overwrite the print layout, so it is set
// aside while drawing and put back for the screen.
void MapView::DrawPrinted(platform::Canvas& dc) {
    const bool refit = m_refit;
    m_refit = false;
    Draw(dc, true);
    m_refit = refit;
}

void MapView::DrawBackground(platform::Canvas& dc, int width, int height, bool printing) {
    const MapDrawFlags flags = Flags();
    const platform::Font oldFont = dc.SelectFont(kViewFont);
    if (flags & kDrawGrid) DrawGraticule(dc, width, height, printing);
    if ((flags & kDrawArrows) && !(flags & kDrawErrorEllipses)) DrawErrorLegend(dc, width, height);
    if (flags & kDrawScaleBar) DrawScaleBar(dc, width, height);
    if (printing) {
        const platform::Pen old = dc.SelectPen(platform::Pen::Solid(platform::RGB(0, 0, 0), 3));
        dc.MoveTo(0, 0);
        dc.LineTo(0, height);
        dc.LineTo(width, height);
        dc.LineTo(width, 0);
        dc.SelectPen(old);
    }
    dc.SelectFont(oldFont);
}

namespace {

// A label of the graticule: the full angle for the first line of a series,
// then only the part that changes, by level.
std::string GraticuleLabel(double radians, int level, bool first, bool latitude) {
    const BLH p(latitude ? radians : 0.0, latitude ? 0.0 : radians, 0.0);
    // Finer levels need more decimals of a second: level 3 shows one, level 2 two and level 1
    // three.
    const int decimals = level == 1 ? 3 : level == 2 ? 2 : level == 3 ? 1 : 0;
    if (first || level >= 8) return latitude ? p.LatitudeText(decimals) : p.LongitudeText(decimals);
    const double seconds = std::fabs(radians) * 648000.0 / 3.14159265358979323846;
    // Levels 6 and 7 show whole minutes. The small addition keeps a value just under a whole
    // minute from being cut down: 29.9999999999 gives 30, not 29.
    if (level >= 6) return platform::Format("%d′", static_cast<int>(std::fmod(seconds / 60.0, 60.0) + 1e-9));
    const double s = std::fmod(seconds, 60.0);
    // Indexed by level. Levels from 6 up have returned by now and DrawGraticule labels nothing at
    // level 0, so 1 to 5 remain.
    static const char* const kForms[] = {"", "%.3lf″", "%.2lf″", "%.1lf″", "%.0lf″", "%.0lf″"};
    return platform::Format(kForms[level], s);
}

}  // namespace

void MapView::DrawGraticule(platform::Canvas& dc, int width, int height, bool printing) {
    const GraticuleStep g = ChooseGraticuleStep(m_frame.scale);
    constexpr double kUnits = 648000000.0;
    // At least 1, because the start of each series is found by dividing by this. A step of 1e-10
    // radians would be 0.0648 units and round to 0.
    const long long step = std::max<long long>(std::llround(g.step * kUnits), 1);
    const platform::Pen oldPen = dc.SelectPen({platform::PenStyle::Dot, 1, kGridColour});
    const platform::COLORREF oldText = dc.SetTextColor(printing ? kPrintLabelColour : kLabelColour);
    double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    // The series start from the west and south values of this corner; those of the opposite corner
    // are not used.
    m_frame.ToMap(0, height, X0, Y0);  // bottom-left
    m_frame.ToMap(width, 0, X1, Y1);
    (void)X1;
    (void)Y1;
    // Meridians eastwards from the left edge.
    long long u = (std::llround(Y0 * kUnits) / step) * step;
    // The division cuts towards zero. With a step of 10, a left edge at 37 starts at 30, which the
    // x <= 0 test then skips, while an edge at -37 starts at -30, already inside.
    bool first = true;
    // The count bounds the work when the step is very small on a wide map; normally the right edge
    // ends the loop.
    for (int n = 0; n < 1000; ++n, u += step) {
        const int x = m_frame.ToLogical(0.0, u / kUnits).x;
        if (x > width) break;
        if (x <= 0) continue;
        dc.MoveTo(x, 0);
        dc.LineTo(x, height);
        if (g.level > 0) dc.TextOut(x + 5, -2, GraticuleLabel(u / kUnits, g.level, first, false));
        // Cleared only once a line is drawn, so the full angle goes to the first visible line and
        // not to a skipped one.
        first = false;
    }
    // Parallels northwards from the bottom edge.
    u = (std::llround(X0 * kUnits) / step) * step;
    first = true;
    for (int n = 0; n < 1000; ++n, u += step) {
        const int y = m_frame.ToLogical(u / kUnits, 0.0).y;
        // Going north, y falls: lines below the bottom edge are skipped and the first above the
        // top ends the loop.
        if (y < 0) break;
        if (y >= height) continue;
        dc.MoveTo(0, y);
        dc.LineTo(width, y);
        if (g.level > 0) dc.TextOut(5, y + 5, GraticuleLabel(u / kUnits, g.level, first, true));
        first = false;
    }
    dc.SetTextColor(oldText);
    dc.SelectPen(oldPen);
}

void MapView::DrawErrorLegend(platform::Canvas& dc, int width, int height) {
    const int k = m_doc && m_doc->GetConfig() ? m_doc->GetConfig()->GetDrawOption() : 1024;
    const platform::Pen oldPen = dc.SelectPen(platform::Pen::Solid(kLegendColour, 1));
    const int cx = width / 2, cy = height + 20;
    UpperHalfCircle(dc, cx, cy, 50);
    dc.MoveTo(cx, height + 70);
    dc.LineTo(cx, cy);
    const unsigned oldAlign = dc.SetTextAlign(platform::kTaCenter | platform::kTaTop);
    dc.TextOut(cx, height + 40, ErrorLegendText(k));
    dc.SetTextAlign(oldAlign);
    const double step = ErrorLegendStep(m_frame.MeanLatitude(), m_frame.scale);
    if (step > 0.0) {
        const double pixels = step * m_frame.scale;
        for (int i = 0; i < 1000; ++i) {
            // Each line is computed from its index, so cutting to whole units does not add up: a
            // spacing of 12.6 gives 0, 12, 25, 37.
            const int x = static_cast<int>(std::trunc(i * pixels));
            if (x > width) break;
            dc.MoveTo(x, 0);
            dc.LineTo(x, height);
        }
    }
    dc.SelectPen(oldPen);
}

int MapView::ScaleBarHalf() const {
    // Half is cut to a whole unit and used on both sides, so the two coloured parts are equally
    // long: 151.7 gives 75 each.
    return static_cast<int>(std::trunc(ChooseScaleBar(m_frame.MeanLatitude(), m_frame.scale).shownLength / 2.0));
}

std::string MapView::ScaleBarText() const {
    const ScaleBarChoice bar = ChooseScaleBar(m_frame.MeanLatitude(), m_frame.scale);
    // Reports the drawn width, twice the cut half, and not the exact length: 150 for 151.7.
    return "scalebar " + ScaleBarLabels(bar.fullMetres).second + " " + std::to_string(2 * ScaleBarHalf());
}

void MapView::DrawScaleBar(platform::Canvas& dc, int width, int height) {
    const ScaleBarChoice bar = ChooseScaleBar(m_frame.MeanLatitude(), m_frame.scale);
    const auto [halfLabel, fullLabel] = ScaleBarLabels(bar.fullMetres);
    const int half = ScaleBarHalf();
    const int cx = width / 2, top = height - 25, bottom = height - 20;
    const platform::Pen oldPen = dc.SelectPen(platform::Pen::Solid(platform::RGB(0, 0, 0), 1));
    const platform::Brush oldBrush = dc.SelectBrush(platform::Brush::Solid(platform::RGB(255, 0, 0)));
    dc.Rectangle(cx - half, top, cx, bottom);
    // The brush this call returns is the red one and is dropped; oldBrush still holds the
    // caller's.
    dc.SelectBrush(platform::Brush::Solid(platform::RGB(0, 255, 0)));
    dc.Rectangle(cx, top, cx + half, bottom);
    const unsigned oldAlign = dc.SetTextAlign(platform::kTaCenter | platform::kTaTop);
    dc.TextOut(cx - half, height - 15, "0");
    dc.TextOut(cx, height - 15, halfLabel);
    dc.TextOut(cx + half, height - 15, fullLabel);
    // The reference arc rises 50 units from the bar's lower edge, and its text fits between the
    // arc and the bar, which is why the bar itself is only 5 units high.
    UpperHalfCircle(dc, cx, bottom, 50);
    dc.MoveTo(cx, bottom - 50);
    dc.LineTo(cx, bottom);
    const int k = m_doc && m_doc->GetConfig() ? m_doc->GetConfig()->GetDrawOption() : 1024;
    dc.TextOut(cx, height - 40, ErrorLegendText(k));
    dc.SetTextAlign(oldAlign);
    dc.SelectBrush(oldBrush);
    dc.SelectPen(oldPen);
}

// ---- selection ----

MapHit MapView::HitTest(platform::Canvas* dc, int x, int y, bool click) {
    // Stations come before vectors, and vectors before epoch records, which are tried only on a
    // click. The kinds exclude each other, so at most one of the three pointers is set.
    MapHit hit;
    if (!m_doc) return hit;
    const MapDrawFlags flags = Flags();
    const StationDrawContext ctx = DrawContext();
    const int mode = click ? 0 : 1;
    ForEach(m_doc->GetStationSet(), [&](CMyObject* o) {
        auto* s = static_cast<CStation*>(o);
        if (!s->IsDrawnFor(flags)) return;
        if (!hit.station && s->HitTest(x, y, dc, mode, ctx) == 1) {
            hit.station = s;
            hit.status = std::string("站点") + ": " + s->GetName();
        } else if (hit.station) {
            // After the first hit the remaining stations are still called, with mode -1 and the
            // result ignored; vectors get the same call once a station is hit.
            s->HitTest(x, y, dc, -1, ctx);
        }
    });
    std::vector<std::pair<CVector*, int>> candidates;
    int smallest = kVectorHitLimit;
    ForEach(m_doc->GetVectorSet(), [&](CMyObject* o) {
        auto* v = static_cast<CVector*>(o);
        if (!v->IsDrawnFor(flags)) return;
        if (hit.station) {
            v->HitTest(dc, x, y, -1);
            return;
        }
        const int d = v->HitTest(dc, x, y, mode);
        // The sign of the distance is ignored. All vectors in reach are gathered first, because
        // the smallest distance is known only after the last one.
        if (std::abs(d) < kVectorHitLimit) {
            candidates.emplace_back(v, std::abs(d));
            smallest = std::min(smallest, std::abs(d));
        }
    });
    if (!hit.station && !candidates.empty()) {
        std::vector<CVector*> nearest;
        for (const auto& [v, d] : candidates)
            if (d == smallest) nearest.push_back(v);
        const int n = static_cast<int>(nearest.size());
        // The result is used as an index, so it must lie in 0 to n - 1. The status counts from 1:
        // index 0 of three shows "1/3".
        const int chosen = ChooseAmongNearest(n, smallest);
        CVector* v = nearest[static_cast<size_t>(chosen)];
        hit.vector = v;
        hit.status = platform::Format("%d/%d Baseline:", chosen + 1, n) + v->GetMarkerPair();
        // A vector that is hidden or not accepted is marked invalid even when it is selected too.
        if (!(v->IsShown() && v->IsAccepted()))
            hit.status += "(Invalid)";
        else if (v->IsSelected())
            hit.status += "(Selected)";
        int type = -1;
        // The figures appear only for an accepted vector that has a result row. The ratio is
        // stored in tenths: 123 shows as 12.3.
        VectorSolution s;
        if (v->IsAccepted() && v->GetResultRowEx(type, s))
            hit.status += platform::Format("   Ratio=%.1lf, rms=%.3lf, dx=%.4lf, dy=%.4lf, dz=%.4lf, ds=%.4lf",
                                           s.ratioX10 / 10.0, s.rms, s.dX, s.dY, s.dZ, s.length);
    }
    // Records are looked for after this, so a record hit keeps this text too.
    if (!hit.station && !hit.vector) hit.status = "准备";
    if (click && !hit.station && !hit.vector) {
        ForEach(m_doc->GetBaselineSet(), [&](CMyObject* o) {
            auto* b = dynamic_cast<CBaseline*>(o);
            // ForEach cannot stop early, so once a record is found the remaining baselines return
            // here.
            if (hit.record || !b || !b->IsDrawnFor(flags)) return;
            for (int i = 0; i < b->GetRecordCountOf(0); ++i) {
                CRecord* r = b->GetTrackRecord(0, i);
                if (r && r->HitTest(x, y)) {
                    hit.record = r;
                    return;
                }
            }
        });
    }
    return hit;
}

CMyObject* MapView::Click(int x, int y) {
    if (!m_doc) return nullptr;
    const MapHit hit = HitTest(nullptr, x, y, true);
    CMyObject* object = hit.Object();
    // A click on empty ground ends here, before the selection is cleared, so the old selection
    // stays.
    if (!object) return nullptr;
    m_doc->ClearSelection();
    const bool inStations = m_doc->GetStationSet() && m_doc->GetStationSet()->IndexOf(object) >= 0;
    // Stations are marked whatever their state, vectors only when shown. A record is not marked,
    // but host and views are still told of it.
    if (inStations || (hit.vector && object->IsShown())) object->SetSelected(1);
    m_host.OnObjectChanged(m_doc, object, 1, 0);
    m_bus.Broadcast(this, hint::kObjectSelected, object);
    m_repaint = true;
    return object;
}

void MapView::Hover(platform::Canvas* dc, int x, int y) {
    // Keeps the point for RunCommand, whose menu commands carry no position of their own.
    SetLastPoint(x, y);
    const MapHit hit = HitTest(dc, x, y, false);
    // The highlight goes straight onto the given canvas without asking for a repaint; with no
    // canvas only the status text changes.
    if (dc) {
        if (auto* s = dynamic_cast<CStation*>(hit.station)) s->DrawSymbol(dc, true, DrawContext(), true);
        if (hit.vector) hit.vector->DrawOnMap(dc, Flags(), true, m_doc);
    }
    m_host.SetStatusText(hit.status);
}

// Answers a selection made elsewhere, so unlike Click it broadcasts nothing itself. A null object,
// or one the flags hide, only clears the selection.
void MapView::SelectAndHighlight(CMyObject* object) {
    if (!m_doc) return;
    m_doc->ClearSelection();
    if (object && object->IsDrawnFor(Flags())) {
        object->SetSelected(1);
        // A vector just processed has never been placed on this map.
        object->UpdateScreenPos(m_frame.ObjectTransform());
    }
    m_repaint = true;
}

// ---- commands ----

void MapView::DeleteAt(int x, int y) {
    // Without a document the hit is empty and the last branch returns, so m_doc is not used while
    // null. Cancelling also returns before the project is marked as modified.
    const MapHit hit = HitTest(nullptr, x, y, true);
    if (auto* station = dynamic_cast<CStation*>(hit.station)) {
        if (!AskOkCancel(kAskDeleteStations)) return;
        m_doc->RemoveObsFileOf(station);
    } else if (auto* vector = dynamic_cast<CVector*>(hit.vector)) {
        std::string text = kAskDeleteLine;
        // Both placeholders must be in the text: replace throws std::out_of_range when find
        // returns npos.
        text.replace(text.find("%1"), 2, vector->GetMarkerPair());
        text.replace(text.find("%2"), 2, vector->GetFileTitlePair());
        if (!AskOkCancel(text)) return;
        m_doc->RemoveVector(vector);
    } else if (auto* record = dynamic_cast<CRecord*>(hit.record)) {
        // The parent is fetched while the record still exists, because the views are told about
        // the baseline after the deletion.
        auto* baseline = dynamic_cast<CBaseline*>(record->GetParent());
        if (!baseline || !AskOkCancel(kAskDeleteRecord)) return;
        baseline->DeleteRecord(record);
        m_doc->UpdateAllViews(hint::kBaselineEpochsChanged, baseline);
    } else {
        return;
    }
    m_doc->SetModifiedFlag();
    m_repaint = true;
}

void MapView::PropertiesAt(int x, int y) {
    CMyObject* object = HitTest(nullptr, x, y, true).Object();
    if (!object) return;
    const int result = object->EditProperties(m_doc);
    // A vector whose use or solution changed voids the free adjustment, as
    // the vector list does.
    if (result == 2 && dynamic_cast<CVector*>(object)) m_doc->OnVectorUseChanged(object);
    // Above 0 means something was changed and -1 that the known coordinates were refused; 0 does
    // nothing. A vector with result 2 has also passed through the step above.
    if (result > 0) {
        m_doc->SetModifiedFlag();
        m_repaint = true;
    } else if (result == -1) {
        ShowMessage(kKnownCoordinateError, 2);
    }
}

bool MapView::IsCommandEnabled(int id) const {
    // The limits match the tests in RunCommand. From 1024 the factor can double to 2048, 4096,
    // 8192 and 16384, where enlarging stops; halving ends at 1.
    const int k = m_doc && m_doc->GetConfig() ? m_doc->GetConfig()->GetDrawOption() : 1024;
    switch (id) {
    case cmd::kEllipseLarger: return k < 10000;
    case cmd::kEllipseSmaller: return k > 1;
    default: return m_doc != nullptr;
    }
}

// True means the command is known, not that it had an effect: a refused zoom or a cancelled
// deletion also returns true.
bool MapView::RunCommand(int id) {
    if (!m_doc) return false;
    CVestrelConfig* config = m_doc->GetConfig();
    switch (id) {
    case cmd::kMapSelect: Click(m_lastX, m_lastY); return true;
    case cmd::kMapDelete:
    case cmd::kDelete: DeleteAt(m_lastX, m_lastY); return true;
    case cmd::kMapProperties: PropertiesAt(m_lastX, m_lastY); return true;
    case cmd::kMapRefresh:
    case cmd::kMapRefreshKey: Refresh(); return true;
    case cmd::kMapZoomIn:
    case cmd::kMapZoomInKey: ZoomAt(m_lastX, m_lastY, 120); return true;
    case cmd::kMapZoomOut:
    case cmd::kMapZoomOutKey: ZoomAt(m_lastX, m_lastY, -120); return true;
    case cmd::kEllipseLarger:
        if (config && config->GetDrawOption() <= 9999) config->SetDrawOption(config->GetDrawOption() * 2);
        // The frame holds its own copy of the factor, so it is brought in line with the
        // configuration at once instead of at the next fit.
        m_frame.ellipseFactor = config ? config->GetDrawOption() : 1024;
        m_repaint = true;
        return true;
    case cmd::kEllipseSmaller:
        if (config && config->GetDrawOption() >= 2) config->SetDrawOption(config->GetDrawOption() / 2);
        m_frame.ellipseFactor = config ? config->GetDrawOption() : 1024;
        m_repaint = true;
        return true;
    case cmd::kMapMove: m_moveMode = !m_moveMode; return true;
    default: return false;
    }
}

// Only drops the pointer; the document is not deleted here. From then on Draw returns at once and
// commands are refused.
void MapView::ForgetProject() {
    m_doc = nullptr;
    m_moveMode = false;
    m_repaint = true;
}

void MapView::OnUpdate(int h, CMyObject* object) {
    // The network sketch moved every object to its own small picture: the
    // map takes the objects back to its frame before it paints again.
    if (h == hint::kSketchPainted) UpdateScreenPositions();
    switch (EffectOf(ViewKind::Map, h)) {
    case ViewEffect::Repaint: m_repaint = true; break;
    case ViewEffect::Refresh: Refresh(); break;
    case ViewEffect::RefreshTwice:
        Refresh();
        Refresh();
        break;
    case ViewEffect::RefreshIfCurrentOnly:
        // Only in this mode does the extent depend on the current object, so otherwise a new one
        // needs no refit.
        if (Flags() & kDrawNoObjects) Refresh();
        break;
    case ViewEffect::SelectHighlight: SelectAndHighlight(object); break;
    case ViewEffect::SelectHighlightOrRefresh:
        // With an object the frame stays and only the selection moves. Without one, the map is
        // fitted again if it shows just the current object.
        if (object)
            SelectAndHighlight(object);
        else if (Flags() & kDrawNoObjects)
            Refresh();
        break;
    // An effect with no case of its own still asks for a repaint.
    default: m_repaint = true; break;
    }
}

}  // namespace views
