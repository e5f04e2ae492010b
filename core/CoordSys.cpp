#include "core/CoordSys.h"

#include <atomic>
#include <cmath>
#include <cctype>
#include <cstring>

#include "core/Angle.h"

namespace {

constexpr double kArcSecondToRadian = 4.848136811095274e-6;

CoordSysState g_current;                            // start-up values by its initialisers

std::atomic<void (*)(double, double, double, NEH&)> g_toGrid{nullptr};
std::atomic<void (*)(const NEH&, BLH&)> g_toGeodetic{nullptr};

double ParseLatitude(const CDatumText& text) { return LATITUDE().Parse(text.c_str()); }
double ParseLongitude(const CDatumText& text) { return LONGITUDE().Parse(text.c_str()); }

void Install(const COORDSYS_PARAM& p) {
    CoordSysState& g = g_current;
    g.a = p.a;
    g.projectionA = p.projectionA;
    g.f = p.f;
    g.projectionType = p.projectionType;
    g.reservedInt1 = p.reservedInt1;
    g.northFlag = p.northFlag;
    g.eastFlag = p.eastFlag;
    g.projectionIntParam = p.projectionIntParam;
    g.reservedInt2 = p.reservedInt2;
    g.utmZone = p.utmZone;
    g.hemisphere = p.hemisphere;
    g.originLatitude = p.originLatitude;
    g.centralMeridian = p.centralMeridian;
    g.falseNorthing = p.falseNorthing;
    g.falseEasting = p.falseEasting;
    g.scale = p.scale;
    g.reservedInt3 = p.reservedInt3;
    g.projectionValue = p.projectionValue;
    g.latitude1 = p.latitude1;
    g.longitude1 = p.longitude1;
    g.latitude2 = p.latitude2;
    g.longitude2 = p.longitude2;
    g.reservedInt4 = p.reservedInt4;
    g.dX = p.dX;
    g.dY = p.dY;
    g.dZ = p.dZ;
    g.rX = p.rX;
    g.rY = p.rY;
    g.rZ = p.rZ;
    g.m = p.m;
}

}  // namespace

CoordSysState& CurrentCoordSys() { return g_current; }

void ResetCurrentCoordSys() { g_current = CoordSysState{}; }

COORDSYS_PARAM GetCoordinateSystem() {
    const CoordSysState& g = g_current;
    COORDSYS_PARAM p;
    p.a = g.a;
    p.projectionA = g.projectionA;
    p.f = g.f;
    p.projectionType = g.projectionType;
    p.reservedInt1 = g.reservedInt1;
    p.northFlag = g.northFlag;
    p.eastFlag = g.eastFlag;
    p.projectionIntParam = g.projectionIntParam;
    p.reservedInt2 = g.reservedInt2;
    p.utmZone = g.utmZone;
    p.hemisphere = g.hemisphere;
    p.originLatitude = g.originLatitude;
    p.centralMeridian = g.centralMeridian;
    p.falseNorthing = g.falseNorthing;
    p.falseEasting = g.falseEasting;
    p.scale = g.scale;
    p.reservedInt3 = g.reservedInt3;
    p.projectionValue = g.projectionValue;
    p.latitude1 = g.latitude1;
    p.longitude1 = g.longitude1;
    p.latitude2 = g.latitude2;
    p.longitude2 = g.longitude2;
    p.reservedInt4 = g.reservedInt4;
    p.dX = g.dX;
    p.dY = g.dY;
    p.dZ = g.dZ;
    p.rX = g.rX;
    p.rY = g.rY;
    p.rZ = g.rZ;
    p.m = g.m;
    return p;
}

COORDSYS_PARAM SetCoordinateSystem(const COORDSYS_PARAM& p) {
    const COORDSYS_PARAM previous = GetCoordinateSystem();
    Install(p);
    return previous;
}

COORDSYS_PARAM SetCoordinateSystemValues(
    double a, double f, double projectionA, int32_t projectionType, int32_t reservedInt1,
    int32_t northFlag, int32_t eastFlag, int32_t projectionIntParam, int32_t reservedInt2,
    int32_t utmZone, int32_t hemisphere, double originLatitude, double centralMeridian,
    double falseNorthing, double falseEasting, double scale, int32_t reservedInt3,
    double projectionValue, double latitude1, double longitude1, double latitude2,
    double longitude2, int32_t reservedInt4, double dX, double dY, double dZ, double rX,
    double rY, double rZ, double m) {
    COORDSYS_PARAM p;
    p.a = a;
    p.f = f;
    p.projectionA = projectionA;
    p.projectionType = projectionType;
    p.reservedInt1 = reservedInt1;
    p.northFlag = northFlag;
    p.eastFlag = eastFlag;
    p.projectionIntParam = projectionIntParam;
    p.reservedInt2 = reservedInt2;
    p.utmZone = utmZone;
    p.hemisphere = hemisphere;
    p.originLatitude = originLatitude;
    p.centralMeridian = centralMeridian;
    p.falseNorthing = falseNorthing;
    p.falseEasting = falseEasting;
    p.scale = scale;
    p.reservedInt3 = reservedInt3;
    p.projectionValue = projectionValue;
    p.latitude1 = latitude1;
    p.longitude1 = longitude1;
    p.latitude2 = latitude2;
    p.longitude2 = longitude2;
    p.reservedInt4 = reservedInt4;
    p.dX = dX;
    p.dY = dY;
    p.dZ = dZ;
    p.rX = rX;
    p.rY = rY;
    p.rZ = rZ;
    p.m = m;
    return SetCoordinateSystem(p);
}

COORDSYS_PARAM SetBasicProjection(double a, double f, double originLatitude,
                                  double centralMeridian, double falseNorthing,
                                  double falseEasting, double scale, int northFlag,
                                  int eastFlag) {
    CoordSysState& g = g_current;
    COORDSYS_PARAM previous;
    previous.a = previous.projectionA = g.a;
    previous.f = g.f;
    previous.northFlag = g.northFlag;
    previous.eastFlag = g.eastFlag;
    previous.originLatitude = g.originLatitude;
    previous.centralMeridian = g.centralMeridian;
    previous.falseNorthing = g.falseNorthing;
    previous.falseEasting = g.falseEasting;
    previous.scale = g.scale;

    g.a = g.projectionA = a;
    g.f = f;
    g.originLatitude = originLatitude;
    g.centralMeridian = centralMeridian;
    g.falseNorthing = falseNorthing;
    g.falseEasting = falseEasting;
    g.scale = scale;
    g.northFlag = northFlag != 0;
    g.eastFlag = eastFlag != 0;
    return previous;
}

void SetLocalGridRotation(const char* latitudeText, const char* longitudeText, double angle,
                          double scale, double heightShift) {
    NEH centre;
    centre.GeodeticToGrid(LATITUDE().Parse(latitudeText), LONGITUDE().Parse(longitudeText), 0.0);
    CoordSysState& g = g_current;
    g.localRotation = angle;
    g.localScale = scale;
    g.localCentreNorthing = centre.N;
    g.localCentreEasting = centre.E;
    g.localHeightShift = heightShift;
}

COORDSYS_PARAM DatumToCoordSysParam(const TORVIN_DATUM& d) {
    COORDSYS_PARAM p;
    p.a = d.semiMajorAxis;
    // An inverse flattening of 0 is the usual way of writing a sphere.
    p.f = d.inverseFlattening != 0.0 ? 1.0 / d.inverseFlattening : 0.0;
    const double e2 = 2 * p.f - p.f * p.f;
    const double sinBm = std::sin(ParseLatitude(d.meanLatitudeText));
    p.projectionA = p.a + d.projectionHeight * (1 - e2 * sinBm * sinBm) / std::sqrt(1 - e2);

    p.projectionType = d.projectionType;
    p.reservedInt1 = d.carriedInt1;
    p.northFlag = d.northFlag;
    p.eastFlag = d.eastFlag;
    p.projectionIntParam = d.obliqueFlag;
    p.reservedInt2 = d.carriedInt3;
    p.utmZone = d.utmZone;
    p.hemisphere = d.southernHemisphere;
    p.reservedInt3 = d.carriedInt2;
    p.reservedInt4 = d.carriedInt5;

    p.originLatitude = ParseLatitude(d.originLatitudeText);
    p.centralMeridian = ParseLongitude(d.centralMeridianText);
    p.falseNorthing = d.falseNorthing;
    p.falseEasting = d.falseEasting;
    p.scale = d.scale;

    p.projectionValue = d.centralLineAzimuth;
    p.latitude1 = ParseLatitude(d.point1LatitudeText);
    p.longitude1 = ParseLongitude(d.point1LongitudeText);
    p.latitude2 = ParseLatitude(d.point2LatitudeText);
    p.longitude2 = ParseLongitude(d.point2LongitudeText);

    p.dX = d.dX;
    p.dY = d.dY;
    p.dZ = d.dZ;
    p.rX = d.rX * kArcSecondToRadian;
    p.rY = d.rY * kArcSecondToRadian;
    p.rZ = d.rZ * kArcSecondToRadian;
    p.m = d.m;

    p.rotationScale = 1.0;
    if (d.projectionType == 0) {
        p.rotationCentreLatitude = ParseLatitude(d.rotationCentreLatitudeText);
        p.rotationCentreLongitude = ParseLongitude(d.rotationCentreLongitudeText);
        if (std::fabs(d.gridRotationDegrees) < 360)
            p.rotationAngle = d.gridRotationDegrees * kPi / 180;
        if (std::fabs(d.gridScalePpm) < 1000) p.rotationScale = 1 + d.gridScalePpm * 1e-6;
        p.rotationHeightShift = d.localHeightShift;
    }
    return p;
}

void InvertSevenParameters(TORVIN_DATUM& d) {
    d.dX = -d.dX;
    d.dY = -d.dY;
    d.dZ = -d.dZ;
    d.rX = -d.rX;
    d.rY = -d.rY;
    d.rZ = -d.rZ;
    d.m = 1 / (1 + d.m) - 1;
}

int SanitizeAngleText(char* text, int n) {
    if (!text || n <= 0) return 0;
    const int count = static_cast<int>(strnlen(text, static_cast<size_t>(n)));
    for (int i = 0; i < count; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!(std::isdigit(c) || std::strchr(":.NnSsEeWw", c))) text[i] = '0';
    }
    return count;
}

void CutLineEnd(bool newlineOnly, char* buffer, int n) {
    if (!buffer) return;
    for (int i = 0; i < n && buffer[i]; ++i) {
        const unsigned char c = static_cast<unsigned char>(buffer[i]);
        if (newlineOnly ? c == '\n' : c < ' ') {
            buffer[i] = '\0';
            return;
        }
    }
}

void InstallGridProjection(const GridProjection& projection) {
    g_toGrid = projection.toGrid;
    g_toGeodetic = projection.toGeodetic;
}

void NEH::GeodeticToGrid(double B, double L, double height) {
    if (auto toGrid = g_toGrid.load()) {
        toGrid(B, L, height, *this);
        return;
    }
    // No projection known: zero, with the axis reversals still applied.
    N = g_current.northFlag == 0 ? -0.0 : 0.0;
    E = g_current.eastFlag == 0 ? -0.0 : 0.0;
    H = 0.0;
}

void BLH::GridToGeodetic(NEH grid) {
    if (auto toGeodetic = g_toGeodetic.load()) {
        toGeodetic(grid, *this);
        return;
    }
    B = L = H = 0.0;
}
