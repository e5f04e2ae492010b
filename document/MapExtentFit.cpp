// Fitting the network map to a window and handing the mapping to every object.
#include "document/MapExtentFit.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "document/DocumentListener.h"
#include "document/VestrelDoc.h"
#include "model/Baseline.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"

namespace {

// Fits the map's ground rectangle to a window and hands the resulting mapping to the objects.
// FitMapExtent sums the extents of drawn stations and baselines, adds a margin, settles scale and
// bounds, and stores them in m_mapExtent. UpdateScreenPositions then reads that member alone, so
// it has to run after the extent is final.
constexpr MapDrawFlags kCurrentObjectOnly = 0x20000000u;

// Keeps the middle and sets a new width: 0..100 with span 40 becomes 30..70.
void Recentre(double& min, double& max, double span) {
    const double c = (min + max) / 2;
    min = c - span / 2;
    max = c + span / 2;
}

}  // namespace

void ProjectMapExtent::Merge(const ProjectMapExtent& other) {
    if (!valid) {
        *this = other;
        return;
    }
    minNorth = std::min(minNorth, other.minNorth);
    maxNorth = std::max(maxNorth, other.maxNorth);
    minEast = std::min(minEast, other.minEast);
    maxEast = std::max(maxEast, other.maxEast);
}

// An invalid object extent merged into an empty sum leaves it invalid, so the next merge still
// replaces it whole.
void ProjectMapExtent::Merge(const MapExtent& e) {
    ProjectMapExtent other;
    other.valid = e.valid ? 1 : 0;
    other.minNorth = e.minNorth;
    other.maxNorth = e.maxNorth;
    other.minEast = e.minEast;
    other.maxEast = e.maxEast;
    Merge(other);
}

MapTransform ProjectMapExtent::Transform() const {
    MapTransform t;
    t.originNorth = minNorth;
    t.originEast = minEast;
    t.scale = scale;
    t.screenX = left;
    t.screenY = bottom;
    return t;
}

void CVestrelDoc::FitMapExtent(int l, int t, int r, int b, int mode) {
    // Corners may come in any order; afterwards b is the larger y, which is stored as the bottom
    // edge.
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    // A window without width or height has no scale to fit to.
    if (r == l || b == t) return;
    const MapDrawFlags flags = m_objects.config ? m_objects.config->GetDrawFlags() : MapDrawFlags{};
    ProjectMapExtent sum;
    sum.scale = m_mapExtent.scale;
    for (int i = 0; i < GetStationCount(); ++i) {
        CStation* s = GetStation(i);
        MapExtent e;
        // Rovers do not widen the map, though they still receive screen positions afterwards.
        if (s && s->GetRole() != kStationRover && s->IsDrawnFor(flags) && s->GetMapExtent(static_cast<int>(flags), &e))
            sum.Merge(e);
    }
    for (int i = 0; i < GetBaselineCount(); ++i) {
        CMyLine* line = GetBaseline(i);
        MapExtent e;
        if (line && line->IsDrawnFor(flags) && line->GetMapExtent(static_cast<int>(flags), &e)) sum.Merge(e);
    }
    // This overwrites the whole extent, so the window corner has to be set after it.
    m_mapExtent = sum;
    m_mapExtent.left = l;
    m_mapExtent.bottom = b;
    ProjectMapExtent& x = m_mapExtent;
    if (x.maxNorth < x.minNorth || x.maxEast < x.minEast) {
        x.minNorth = x.maxNorth = x.minEast = x.maxEast = 0.0;
        x.scale = 100.0;
        UpdateScreenPositions(flags);
        return;
    }
    // A tenth of the span goes on each side, so 100 becomes 120. Both margins are taken before the
    // bounds move, because the span methods read them live.
    const double dn = x.NorthSpan() / 10, de = x.EastSpan() / 10;
    x.minNorth -= dn;
    x.maxNorth += dn;
    x.minEast -= de;
    x.maxEast += de;
    const double N = x.NorthSpan(), E = x.EastSpan();
    const double W = r - l, H = b - t;
    // The smaller scale wins so that both directions fit. Padded spans of 120 by 120 in an 800 by
    // 600 window give 6.67 for east and 5 for north; 5 is used and the east span grows to 160. A
    // span near zero counts as 1e10, which leaves the choice to the other direction.
    if (mode == 0) {
        const double sE = std::fabs(E) < 1e-20 ? 1e10 : W / E;
        const double sN = std::fabs(N) < 1e-20 ? 1e10 : H / N;
        if (sN > sE) {
            x.scale = sE;
            Recentre(x.minNorth, x.maxNorth, H / x.scale);
        } else {
            x.scale = sN;
            Recentre(x.minEast, x.maxEast, W / x.scale);
        }
        if (x.scale < 0) x.scale = 100.0;
        x.mode = 0;
    } else if (mode == 1) {
        // The scale is a divisor below, so a value near zero is replaced first.
        if (x.scale < 1e-20) x.scale = 100.0;
        Recentre(x.minNorth, x.maxNorth, H / x.scale);
        Recentre(x.minEast, x.maxEast, W / x.scale);
    }
    UpdateScreenPositions(flags);
}

void CVestrelDoc::UpdateScreenPositions(MapDrawFlags flags) {
    const MapTransform transform = m_mapExtent.Transform();
    // With this bit set, only the current object gets the mapping, and none does without a
    // listener. A record is not positioned itself; its parent is.
    if (flags & kCurrentObjectOnly) {
        CMyObject* current = m_listener ? m_listener->GetCurrentObject() : nullptr;
        if (current && current->GetObjectType() == kObjectTypeRecord) current = current->GetParent();
        if (current) current->UpdateScreenPos(transform);
        return;
    }
    for (int i = 0; i < GetStationCount(); ++i)
        if (CStation* s = GetStation(i)) s->UpdateScreenPos(transform);
    // Vectors need the mapping too, although the fit does not measure them.
    for (int i = 0; i < GetVectorCount(); ++i)
        if (CVector* v = GetVector(i)) v->UpdateScreenPos(transform);
    for (int i = 0; i < GetBaselineCount(); ++i)
        if (CMyLine* b = GetBaseline(i)) b->UpdateScreenPos(transform);
}
