/*
 * Translates the draw-flag bits into one integer per check box and a display mode, and back again.
 * The way back starts from the mode alone, so a bit with no field on the page is lost.
 */
#include "shell/views/MapSettings.h"

namespace views {

// Leaves showMode and notConnected as they are.
void MapOptionPage::SetAll(int on) {
    scaleBar = ellipses = graticule = heightErrors = arrows = vectors = baselines = fromBase = stations = on;
}

MapOptionPage OptionsFromFlags(MapDrawFlags f) {
    MapOptionPage p;
    // All wins over selected, and selected over current. With none of the three bits set the mode
    // is 0, which FlagsFromOptions turns into kDrawAllObjects.
    p.showMode = (f & kDrawAllObjects) ? 0 : (f & kDrawSelectedOnly) ? 1 : (f & kDrawNoObjects) ? 2 : 0;
    const auto bit = [f](MapDrawFlags b) { return (f & b) ? 1 : 0; };
    p.scaleBar = bit(kDrawScaleBar);
    p.ellipses = bit(kDrawErrorEllipses);
    p.graticule = bit(kDrawGrid);
    p.heightErrors = bit(kDrawHeightErrors);
    p.arrows = bit(kDrawArrows);
    p.vectors = bit(kDrawVectors);
    p.baselines = bit(kDrawBaselines);
    p.fromBase = bit(kDrawBaselinesFromBase);
    p.stations = bit(kDrawStations);
    return p;
}

MapDrawFlags FlagsFromOptions(const MapOptionPage& p) {
    MapDrawFlags f = p.showMode == 1 ? kDrawSelectedOnly : p.showMode == 2 ? kDrawNoObjects : kDrawAllObjects;
    const auto add = [&f](int on, MapDrawFlags b) {
        if (on) f |= b;
    };
    add(p.scaleBar, kDrawScaleBar);
    add(p.ellipses, kDrawErrorEllipses);
    add(p.graticule, kDrawGrid);
    add(p.heightErrors, kDrawHeightErrors);
    add(p.arrows, kDrawArrows);
    add(p.vectors, kDrawVectors);
    add(p.baselines, kDrawBaselines);
    add(p.fromBase, kDrawBaselinesFromBase);
    add(p.stations, kDrawStations);
    return f;
}

}  // namespace views
