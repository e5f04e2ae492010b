// The arithmetic of the network map: the visible extent and scale, fitting
// the network into a rectangle, zooming about the pointer, and the choices
// of the background drawings (graticule step, error legend, scale bar).
// Map X is north (latitude), map Y is east (longitude), both in radians;
// logical y grows downwards.
#pragma once

#include <string>
#include <utility>

#include "model/MapRecords.h"
#include "platform/Canvas.h"

namespace views {

// The view's transform: extent, scale (logical units per radian) and the
// logical point where the extent's north-west corner lies.
struct MapFrame {
    int ellipseFactor = 1024;
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
    double scale = 100.0;
    int originX = 0, originY = 0;

    double LengthX() const { return maxX - minX; }
    double LengthY() const { return maxY - minY; }
    double MeanLatitude() const { return 0.5 * (minX + maxX); }
    // The record every model object takes to compute its screen position.
    MapTransform ObjectTransform() const;
    platform::Point ToLogical(double X, double Y) const;
    void ToMap(int x, int y, double& X, double& Y) const;
    // Width and height of the whole network at the scale, with the margins.
    int MapWidth() const;
    int MapHeight() const;
};

// Logical margins around the fitted network: the scale bar sits below it.
inline constexpr int kMarginWidth = 100;
inline constexpr int kMarginHeight = 150;

// Fits an extent into a rectangle. Mode 0 chooses the scale that shows the
// whole extent; mode 1 keeps the scale and re-centres. An invalid or empty
// extent (maximum below minimum) zeroes the extent and sets scale 100.
void FitExtent(MapFrame& frame, const MapExtent& extent, const platform::Rect& rect, int mode);

// Zoom at a logical point with a wheel-like step (-120..120 per notch).
// False, the frame unchanged, when the pointer's map point would lie more
// than 2^27 units from an extent edge or less than 10 from all four.
bool ZoomAt(MapFrame& frame, int x, int y, int step);
inline constexpr double kZoomLimit = 134217728.0;

// Among n vectors at the same smallest distance (below 6) from the pointer,
// the one a hover picks: the pointer's distance walks through them.
int ChooseAmongNearest(int count, int smallestDistance);

// Graticule step (radians) and level (9: 10 degrees ... 0: finest) for a scale.
struct GraticuleStep {
    double step = 0.0;
    int level = 9;
};
GraticuleStep ChooseGraticuleStep(double scale);

// Scale bar: full length in metres (0 when no candidate fits) and its
// shown length in logical units.
struct ScaleBarChoice {
    double fullMetres = 0.0;
    double shownLength = 0.0;
};
ScaleBarChoice ChooseScaleBar(double meanLatitude, double scale);
// Shown length of l metres along a mean latitude at a scale.
double ScaleBarShownLength(double metres, double meanLatitude, double scale);
// Half-length and full-length labels of a bar of that full length.
std::pair<std::string, std::string> ScaleBarLabels(double fullMetres);

// Error legend: the text under the reference circle and the spacing of
// its metric lines (radians of longitude).
std::string ErrorLegendText(int ellipseFactor);
double ErrorLegendStep(double meanLatitude, double scale);

// Printing: pages of the network at the print layout's scale.
struct PrintPages {
    int across = 1;
    int down = 1;
    int Count() const { return across * down; }
};
PrintPages CountPrintPages(const MapFrame& printFrame, int pageWidth, int pageHeight);
// Window origin of page c (from 1).
platform::Point PrintPageOrigin(const PrintPages& pages, int page, int pageWidth, int pageHeight);

// Print layout for a logical rectangle: mode 0 at the screen scale, 1 fit
// to the paper, 2 at the scale 1:n. `network` is the fitted extent of the
// drawn objects. False for any other mode (no layout).
bool LayoutForPrint(MapFrame& frame, const MapExtent& network, const platform::Rect& rect, int mode,
                    int denominator, double screenScale);

}  // namespace views
