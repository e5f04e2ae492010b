/*
 * Holds the arithmetic of the map view: converting between map angles in radians (X north, Y east)
 * and drawing units, fitting and zooming a frame, choosing graticule, scale bar and legend sizes,
 * and dividing the map over print pages. A MapFrame carries the map bounds, the drawing origin and
 * the scale in units per radian. FitExtent sets it up, and must do so before conversions, since
 * ToMap divides by the scale; ZoomAt then alters only scale and origin.
 */
#include "shell/views/MapGeometry.h"

#include <algorithm>
#include <cmath>

#include "platform/Text.h"

namespace views {

namespace {

// Lengths and scales below this count as zero, which keeps them out of divisions.
constexpr double kTiny = 1e-20;
constexpr double kEarthRadius = 6378137.0;
constexpr double kTenDegrees = 0.17453292519943295;

int Trunc(double v) { return static_cast<int>(std::trunc(v)); }

}  // namespace

MapTransform MapFrame::ObjectTransform() const {
    MapTransform t;
    t.originNorth = maxX;
    t.originEast = minY;
    t.scale = scale;
    t.screenX = originX;
    t.screenY = originY;
    return t;
}

// The drawing origin stands for the north-west corner (maxX, minY). East runs to the right, and
// north is subtracted from maxX because drawing y grows downwards.
platform::Point MapFrame::ToLogical(double X, double Y) const {
    return {originX + Trunc((Y - minY) * scale), originY + Trunc((maxX - X) * scale)};
}

// Inverse of ToLogical, apart from the fraction that one truncates.
void MapFrame::ToMap(int x, int y, double& X, double& Y) const {
    X = maxX - (y - originY) / scale;
    Y = minY + (x - originX) / scale;
}

int MapFrame::MapWidth() const { return std::max(0, Trunc(LengthY() * scale + kMarginWidth)); }
int MapFrame::MapHeight() const { return std::max(0, Trunc(LengthX() * scale + kMarginHeight)); }

// Mode 0 chooses the largest scale at which the whole extent fits; other modes keep the frame's
// scale and only centre the extent.
void FitExtent(MapFrame& frame, const MapExtent& extent, const platform::Rect& rect, int mode) {
    frame.originX = rect.left + kMarginWidth / 2;
    frame.originY = rect.top + kMarginWidth / 2;
    // Reversed bounds mean an empty extent, which gets a zero box and a usable default scale.
    if (extent.maxNorth < extent.minNorth || extent.maxEast < extent.minEast) {
        frame.minX = frame.maxX = frame.minY = frame.maxY = 0.0;
        frame.scale = 100.0;
        return;
    }
    double lenX = extent.maxNorth - extent.minNorth;
    double lenY = extent.maxEast - extent.minEast;
    frame.minX = extent.minNorth - lenX / 10.0;
    frame.maxX = extent.maxNorth + lenX / 10.0;
    frame.minY = extent.minEast - lenY / 10.0;
    frame.maxY = extent.maxEast + lenY / 10.0;
    lenX = frame.LengthX();
    lenY = frame.LengthY();
    const double usableW = rect.Width() - kMarginWidth;
    const double usableH = rect.Height() - kMarginHeight;
    const auto recentre = [](double& lo, double& hi, double length) {
        const double middle = 0.5 * (lo + hi);
        lo = middle - length / 2.0;
        hi = middle + length / 2.0;
    };
    if (mode == 0) {
        // A direction without length gets a huge scale, so the other one decides. With 600 by 400
        // usable units and lengths of 12 east and 4 north, the scales are 50 and 100: 50 wins, and
        // the north range is stretched to 400 / 50 = 8 to fill the height.
        const double sh = lenY < kTiny ? 1e10 : usableW / lenY;
        const double sv = lenX < kTiny ? 1e10 : usableH / lenX;
        if (sh < sv) {
            // The scale turns negative when the margins are larger than the rectangle; the default
            // replaces it.
            frame.scale = sh < 0.0 ? 100.0 : sh;
            recentre(frame.minX, frame.maxX, usableH / frame.scale);
        } else {
            frame.scale = sv < 0.0 ? 100.0 : sv;
            recentre(frame.minY, frame.maxY, usableW / frame.scale);
        }
        return;
    }
    if (frame.scale < kTiny) frame.scale = 100.0;
    recentre(frame.minY, frame.maxY, usableW / frame.scale);
    recentre(frame.minX, frame.maxX, usableH / frame.scale);
}

bool ZoomAt(MapFrame& frame, int x, int y, int step) {
    step = std::clamp(step, -120, 120);
    // Steps of equal size cancel out: +120 gives 360 / 240 = 1.5 and -120 gives 240 / 360 = 2/3.
    const double factor = step < 1 ? 240.0 / (240.0 - step) : (240.0 + step) / 240.0;
    const double newScale = frame.scale * factor;
    double X = 0.0, Y = 0.0;
    frame.ToMap(x, y, X, Y);
    const double distances[4] = {std::fabs(Y - frame.minY) * newScale, std::fabs(frame.maxY - Y) * newScale,
                                 std::fabs(frame.maxX - X) * newScale, std::fabs(X - frame.minX) * newScale};
    bool allSmall = true;
    for (double d : distances) {
        // The distances run from the cursor to the four map edges at the new scale. Zooming is
        // refused when one passes the limit or all are under 10 units, and the frame is then left
        // unchanged.
        if (d > kZoomLimit) return false;
        if (d >= 10.0) allSmall = false;
    }
    if (allSmall) return false;
    frame.scale = newScale;
    // Moving the origin by the same factor about the cursor keeps the map point under it in place,
    // to within a unit of truncation.
    frame.originX = Trunc((frame.originX - x) * factor + x);
    frame.originY = Trunc((frame.originY - y) * factor + y);
    return true;
}

// Picks an index by how close the hit was and expects a distance of at most 6. With three
// candidates the divisor is 12 / 3 = 4, so distance 0 gives index 1 and distance 3 gives index 0.
// The lower bound of 1 avoids a zero divisor beyond twelve candidates.
int ChooseAmongNearest(int count, int smallestDistance) {
    if (count <= 1) return 0;
    const int chosen = (6 - std::abs(smallestDistance)) / std::max(12 / count, 1);
    return std::min(chosen, count - 1);
}

GraticuleStep ChooseGraticuleStep(double scale) {
    GraticuleStep g{kTenDegrees, 9};
    while (g.step * scale >= 500.0 && g.level > 0) {
        // The level is tested before it drops, so the steps run 10 degrees, 1 degree, 10 minutes,
        // 1 minute, 10 seconds and so on. At scale 10000, 10 degrees spans 1745 units and 1 degree
        // 175, so 1 degree at level 8 is returned.
        g.step /= (g.level == 8 || g.level == 6) ? 6.0 : 10.0;
        --g.level;
    }
    return g;
}

namespace {

// Falls back to the full radius when the cosine is zero or negative, so callers can divide by the
// result.
double MetresPerRadian(double meanLatitude) {
    const double m = std::cos(meanLatitude) * kEarthRadius;
    return m < kTiny ? kEarthRadius : m;
}

}  // namespace

double ScaleBarShownLength(double metres, double meanLatitude, double scale) {
    // The bar lies along the parallel, a circle of m metres a radian: l
    // metres are the chord of the angle 2 asin(l / 2m) at its centre.
    const double m = MetresPerRadian(meanLatitude);
    // Capping the length at the diameter 2m keeps the argument of asin within 1.
    return 2.0 * std::asin(std::min(metres, 2.0 * m) / (2.0 * m)) * scale;
}

// Tries 5, 2 and 1 times each power of ten, longest first, and takes the first bar under 500
// units. At two units a metre, 500 m would show as about 1000 and 200 m as 400, so 200 m is
// chosen.
ScaleBarChoice ChooseScaleBar(double meanLatitude, double scale) {
    double L = 1e7;
    // Ten decades reach below the shortest labelled bar (1 cm).
    for (int pass = 0; pass < 10; ++pass) {
        for (double divisor : {2.0, 5.0, 10.0}) {
            const double shown = ScaleBarShownLength(L / divisor, meanLatitude, scale);
            if (shown < 500.0) return {L / divisor, shown};
        }
        L /= 10.0;
    }
    return {};
}

std::pair<std::string, std::string> ScaleBarLabels(double fullMetres) {
    struct Row {
        double metres;
        const char* half;
        const char* full;
    };
    static const Row kRows[] = {
        {5e6, "2,500Km", "5,000Km"}, {2e6, "1,000Km", "2,000Km"}, {1e6, "500Km", "1,000Km"},
        {5e5, "250Km", "500Km"},     {2e5, "100Km", "200Km"},     {1e5, "50Km", "100Km"},
        {5e4, "25Km", "50Km"},       {2e4, "10Km", "20Km"},       {1e4, "5Km", "10Km"},
        {5e3, "2.5Km", "5Km"},       {2e3, "1Km", "2Km"},         {1e3, ".5Km", "1Km"},
        {500, "250m", "500m"},       {200, "100m", "200m"},       {100, "50m", "100m"},
        {50, "25m", "50m"},          {20, "10m", "20m"},          {10, "5m", "10m"},
        {5, "2.5m", "5m"},           {2, "1m", "2m"},             {1, "0.5m", "1m"},
        {0.5, "2.5dm", "5dm"},       {0.2, "1dm", "2dm"},         {0.1, "5cm", "1dm"},
        {0.05, "2.5cm", "5cm"},      {0.02, "1cm", "2cm"},        {0.01, ".5cm", "1cm"},
    };
    // The comparison is relative because repeated division by 10 leaves rounding errors in the
    // length. A length not in the table is labelled "0".
    for (const Row& r : kRows)
        if (std::fabs(fullMetres - r.metres) <= r.metres * 1e-9) return {r.half, r.full};
    return {"0", "0"};
}

// A factor of 1024 stands for 2.0cm, and 2048 halves that to 1.0cm.
std::string ErrorLegendText(int ellipseFactor) {
    return platform::Format("%.1lfcm", 2.0 / (ellipseFactor / 1024.0));
}

// Same 5, 2, 1 search as the scale bar, but the result is an angle in radians; 0 means that no
// step fitted.
double ErrorLegendStep(double meanLatitude, double scale) {
    double u = 1e7 / (std::cos(meanLatitude) * kEarthRadius);
    for (int pass = 0; pass < 1000; ++pass) {
        for (double f : {0.5, 0.2, 0.1})
            if (f * u * scale < 500.0) return f * u;
        u /= 10.0;
    }
    return 0.0;
}

// The final 100 added each way is the 50-unit border on both sides. On a page 800 wide, a map 600
// wide needs 600 + 100 + 100 = 800, one page; at 601 it needs two.
PrintPages CountPrintPages(const MapFrame& f, int pageWidth, int pageHeight) {
    const double down = (std::max(f.LengthX() * f.scale + 150.0, 0.0) + 100.0) / pageHeight;
    const double across = (std::max(f.LengthY() * f.scale + 100.0, 0.0) + 100.0) / pageWidth;
    // A map that exactly fills a page is one page, whatever the last bit says.
    const auto pages = [](double n) { return std::max(1, static_cast<int>(std::ceil(n - 1e-9))); };
    return {pages(across), pages(down)};
}

// Pages count from 1, along a row first: with three across, page 5 is column 1, row 1. The
// vertical offset falls as the row grows.
platform::Point PrintPageOrigin(const PrintPages& pages, int page, int pageWidth, int pageHeight) {
    const int column = (page - 1) % pages.across;
    const int row = (page - 1) / pages.across;
    return {column * pageWidth - 50, 50 - row * pageHeight};
}

namespace {

platform::Rect Shrunk(const platform::Rect& r) { return {r.left + 50, r.top + 50, r.right - 50, r.bottom - 50}; }

bool OutsideLimit(const platform::Rect& r) {
    return std::abs(r.left) > 15000 || std::abs(r.top) > 15000 || std::abs(r.right) > 15000 ||
           std::abs(r.bottom) > 15000;
}

}  // namespace

// Mode 1 fits the map to the rectangle, mode 0 aims at the screen scale and mode 2 at the given
// denominator. An unknown mode, or a denominator that is not positive in mode 2, returns false
// before the frame is touched.
bool LayoutForPrint(MapFrame& frame, const MapExtent& network, const platform::Rect& rect, int mode,
                    int denominator, double screenScale) {
    if (mode == 1) {
        FitExtent(frame, network, Shrunk(rect), 0);
        return true;
    }
    if (mode != 0 && mode != 2) return false;
    if (mode == 2 && denominator <= 0) return false;
    const double target = mode == 2 ? 2.126e10 / denominator : screenScale;
    platform::Rect r = rect;
    FitExtent(frame, network, Shrunk(r), 0);
    // Enlarge the side that limits the fit; enlarging the other one never
    // raises the fitted scale, and the map would print smaller than asked.
    const double lenN = network.maxNorth - network.minNorth;
    const double lenE = network.maxEast - network.minEast;
    // Doubles one side at a time until the fitted scale exceeds the target. The limit on the edges
    // ends the loop for targets out of reach, and the map then keeps the smaller scale.
    while (frame.scale <= target && !OutsideLimit(r)) {
        const platform::Rect usable = Shrunk(r);
        // Compares lenE / width with lenN / height, cross-multiplied so that no division is
        // needed.
        const bool widthLimits = lenE * (usable.Height() - kMarginHeight) >= lenN * (usable.Width() - kMarginWidth);
        if (widthLimits)
            r.right = r.left + 2 * r.Width();
        else
            r.bottom = r.top + 2 * r.Height();
        FitExtent(frame, network, Shrunk(r), 0);
    }
    // Doubling usually overshoots, so the scale is brought down to the target; mode 1 of FitExtent
    // then centres the map without changing it.
    if (target < frame.scale) frame.scale = target;
    FitExtent(frame, network, Shrunk(r), 1);
    return true;
}

}  // namespace views
