/*
 * Paints the sketch with the objects' own screen positions. PaintNetworkSketch whitens the client
 * area and, for a vector or a loop, fits the map into the left half and updates the positions.
 * DrawSketch then writes the loop marks and texts, and after them the vectors and stations. The
 * fit must come first, because DrawLoopSketch places its mark by the vectors' screen points.
 * Painting can also change the document: it may search loops and select objects.
 */
#include "shell/views/NetworkSketch.h"

#include <cstdio>
#include <string>

#include "document/VestrelDoc.h"
#include "model/Station.h"
#include "processing/Geodetic.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"
#include "processing/Cycle.h"

namespace views {

namespace {

constexpr platform::COLORREF kGreen = platform::RGB(0, 128, 64);
constexpr platform::COLORREF kRed = platform::RGB(255, 0, 0);

// Compares addresses, so the vector must be the very object the loop holds, not one with an equal
// name.
bool LoopHasVector(const CCycle& loop, const CMyObject* vector) {
    for (const CVector* v : loop.GetVectors())
        if (v == vector) return true;
    return false;
}

void DrawSketch(platform::Canvas& dc, CVestrelDoc& doc, CMyObject* current, MapDrawFlags flags,
                const platform::Rect& textArea) {
    const int type = current->GetObjectType();
    // Without loops the sketch has nothing to show around the vector: the
    // document searches them over all vectors first.
    if (doc.GetCycleCount() == 0) {
        doc.SearchAllLoops();
        current->SetSelected(1);
    }
    if (type == kObjectTypeVector) {
        // Counts the loops drawn, not those looked at, so the text lines leave no gaps: if only
        // loops 0 and 3 match, they are labelled C0 and C1.
        int index = 0;
        for (int i = 0; i < doc.GetCycleCount(); ++i) {
            CCycle* loop = doc.GetCycle(i);
            if (loop && loop->GetLoopType() == kLoopSynchronous && LoopHasVector(*loop, current))
                DrawLoopSketch(dc, *loop, index++, doc, textArea.left, textArea.top, false);
        }
    } else {
        // The cast relies on PaintNetworkSketch, which lets only vectors and loops through. The
        // loop's vectors are selected here, before they are drawn below.
        DrawLoopSketch(dc, *static_cast<CCycle*>(current), 0, doc, textArea.left, textArea.top, true);
    }
    for (int i = 0; i < doc.GetVectorCount(); ++i)
        if (CVector* v = doc.GetVector(i); v && v->IsDrawnFor(flags)) v->DrawOnMap(&dc, flags, false, &doc);
    StationDrawContext context;
    context.flags = flags;
    // 1024 stands in when the document has no configuration.
    context.magnification = doc.GetConfig() ? doc.GetConfig()->GetDrawOption() : 1024;
    if (doc.GetGeodetic() && !doc.GetGeodetic()->originStationOff)
        context.fixedPointName = doc.GetGeodetic()->originStationName;
    for (int i = 0; i < doc.GetStationCount(); ++i)
        if (CStation* s = doc.GetStation(i); s && s->IsDrawnFor(flags)) s->DrawSymbol(&dc, false, context, true);
}

}  // namespace

// Without a configuration the closure cannot be tested, so nothing is drawn or selected.
void DrawLoopSketch(platform::Canvas& dc, CCycle& loop, int index, CVestrelDoc& doc, int x, int y, bool select) {
    const CVestrelConfig* config = doc.GetConfig();
    if (!config) return;
    const ClosureTest test = loop.CheckClosure(*config);
    // A loop that cannot be assessed counts as failed and gets the red mark and the failure text.
    const bool passed = test.assessable && test.passed;
    long sumX = 0, sumY = 0;
    int ends = 0;
    for (CVector* v : loop.GetVectors()) {
        if (!v) continue;
        if (select) v->SetSelected(1);
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        v->GetScreenPoints(x1, y1, x2, y2);
        sumX += x1 + x2;
        sumY += y1 + y2;
        // Two ends per vector, so the mark lands on the mean of all end points. A triangle with
        // corners (0,0), (300,0) and (0,300) sums to 600 and 600 over 6 ends, which gives
        // (100,100).
        ends += 2;
    }
    const int saved = dc.SaveDC();
    dc.SelectFont(platform::Font{"Arial", 0, 400});
    dc.SetBkMode(platform::kTransparent);
    dc.SetTextAlign(platform::kTaLeft | platform::kTaTop);
    // A loop without vectors has no centre: the mark is left out, which also avoids dividing by
    // zero, but the text lines still appear.
    if (ends > 0) {
        dc.SetTextColor(passed ? kGreen : kRed);
        dc.TextOut(static_cast<int>(sumX / ends), static_cast<int>(sumY / ends), passed ? "√" : "×");
    }
    dc.SetTextColor(platform::RGB(0, 0, 0));
    double ex = 0, ey = 0, ez = 0;
    loop.GetClosure(ex, ey, ez);
    char line[512];
    std::snprintf(line, sizeof line, "C%d%s EX = %7.4lf, EY = %7.4lf, EZ = %7.4lf", index, loop.GetName().c_str(), ex,
                  ey, ez);
    dc.TextOut(x, y + 50 * index, line);
    std::snprintf(line, sizeof line, "%s = %6.2lfppm, %s", "相对误差", test.ppmPerVector, passed ? "通过" : "失败");
    dc.TextOut(x, y + 50 * index + 25, line);
    dc.RestoreDC(saved);
}

SketchOutcome PaintNetworkSketch(platform::Canvas& dc, const platform::Rect& client, CVestrelDoc* doc,
                                 CMyObject* current) {
    if (!doc) return SketchOutcome::NoProject;
    dc.Rectangle(client.left, client.top, client.right, client.bottom);
    dc.FillSolidRect(client, platform::RGB(255, 255, 255));
    const int type = current ? current->GetObjectType() : 0;
    if (type != kObjectTypeVector && type != kObjectTypeCycle) {
        const int saved = dc.SaveDC();
        dc.SelectFont(platform::Font{"Arial", 0, 600});
        dc.SetTextColor(kGreen);
        dc.SetBkMode(platform::kTransparent);
        dc.SetTextAlign(platform::kTaRight | platform::kTaBottom);
        dc.TextOut((client.left + client.right) / 2, (client.top + client.bottom) / 2, kChooseVectorOrLoopText);
        dc.RestoreDC(saved);
        return SketchOutcome::Hint;
    }
    const MapDrawFlags flags = doc->GetConfig() ? doc->GetConfig()->GetDrawFlags() : kDrawAllObjects;
    // Half the width is added to the left edge, so a client area from 100 to 700 splits at 400.
    const int middle = client.left + (client.right - client.left) / 2;
    doc->FitMapExtent(client.left, client.top, middle, client.bottom, 0);
    doc->UpdateScreenPositions(flags);
    DrawSketch(dc, *doc, current, flags, platform::Rect{middle, client.top, client.right, client.bottom});
    return SketchOutcome::Drawn;
}

}  // namespace views
