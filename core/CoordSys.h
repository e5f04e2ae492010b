// The process-wide current coordinate system, the record that swaps it, and
// the dispatch point of the grid conversions. Read and written without a
// lock, as every conversion brackets its own swap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Coordinates.h"
#include "core/TorvinDatum.h"

// The current system. Field order is the system's own.
struct CoordSysState {
    double a = 6378137.0;                           // m
    double f = 1 / 298.2572235634;                  // flattening (not 1/298.257223563)
    double projectionA = 6378137.0;                 // a raised to the projection height, m
    int32_t projectionType = 0;                     // 0-33
    int32_t reservedInt1 = 0;
    int32_t northFlag = 0;                          // 0: false northing used negated
    int32_t eastFlag = 0;                           // 0: false easting used negated
    int32_t projectionIntParam = 0;
    int32_t reservedInt2 = 0;
    int32_t utmZone = 0;
    double originLatitude = 0.0;                    // rad
    double centralMeridian = 0.0;                   // rad
    double falseNorthing = 0.0;                     // m
    double falseEasting = 500000.0;                 // m
    double scale = 1.0;
    int32_t reservedInt3 = 0;
    double projectionValue = 0.0;                   // P0
    double latitude1 = 0.0, longitude1 = 0.0;       // rad
    double latitude2 = 0.0, longitude2 = 0.0;       // rad
    int32_t reservedInt4 = 0;
    double dX = 0.0, dY = 0.0, dZ = 0.0;            // datum shift, m
    double rX = 0.0, rY = 0.0, rZ = 0.0;            // rad
    double m = 0.0;                                 // scale difference, plain ratio
    double localRotation = 0.0;                     // rad
    double localScale = 1.0;
    double localCentreNorthing = 0.0;               // m
    double localCentreEasting = 0.0;                // m
    double localHeightShift = 0.0;                  // m
    int32_t hemisphere = 0;                         // 0 north
};

CoordSysState& CurrentCoordSys();
// Back to the start-up values (WGS-84, false easting 500000, scale 1).
void ResetCurrentCoordSys();

// The value record exchanged with SetCoordinateSystem. Note the order of the
// first three values and the place of the hemisphere.
struct COORDSYS_PARAM {
    double a = 0.0;
    double projectionA = 0.0;
    double f = 0.0;
    int32_t projectionType = 0;
    int32_t reservedInt1 = 0;
    int32_t northFlag = 0;
    int32_t eastFlag = 0;
    int32_t projectionIntParam = 0;
    int32_t reservedInt2 = 0;
    int32_t utmZone = 0;
    int32_t hemisphere = 0;
    double originLatitude = 0.0;
    double centralMeridian = 0.0;
    double falseNorthing = 0.0;
    double falseEasting = 0.0;
    double scale = 0.0;
    int32_t reservedInt3 = 0;
    double projectionValue = 0.0;
    double latitude1 = 0.0, longitude1 = 0.0, latitude2 = 0.0, longitude2 = 0.0;
    int32_t reservedInt4 = 0;
    double dX = 0.0, dY = 0.0, dZ = 0.0, rX = 0.0, rY = 0.0, rZ = 0.0, m = 0.0;
    // Filled only by DatumToCoordSysParam; never exchanged with the current system.
    double rotationCentreLatitude = 0.0;            // rad
    double rotationCentreLongitude = 0.0;           // rad
    double rotationAngle = 0.0;                     // rad
    double rotationScale = 0.0;                     // factor
    double rotationHeightShift = 0.0;               // m
};
static_assert(sizeof(COORDSYS_PARAM) == 248);
static_assert(offsetof(COORDSYS_PARAM, f) == 16);
static_assert(offsetof(COORDSYS_PARAM, hemisphere) == 52);
static_assert(offsetof(COORDSYS_PARAM, originLatitude) == 56);
static_assert(offsetof(COORDSYS_PARAM, reservedInt3) == 96);
static_assert(offsetof(COORDSYS_PARAM, projectionValue) == 104);
static_assert(offsetof(COORDSYS_PARAM, reservedInt4) == 144);
static_assert(offsetof(COORDSYS_PARAM, dX) == 152);
static_assert(offsetof(COORDSYS_PARAM, rotationCentreLatitude) == 208);

// Installs p and returns the system it replaced; the local grid rotation of
// the current system is left alone, and the returned record's last five
// fields are zero.
COORDSYS_PARAM SetCoordinateSystem(const COORDSYS_PARAM& p);
COORDSYS_PARAM GetCoordinateSystem();
COORDSYS_PARAM SetCoordinateSystemValues(
    double a, double f, double projectionA, int32_t projectionType, int32_t reservedInt1,
    int32_t northFlag, int32_t eastFlag, int32_t projectionIntParam, int32_t reservedInt2,
    int32_t utmZone, int32_t hemisphere, double originLatitude, double centralMeridian,
    double falseNorthing, double falseEasting, double scale, int32_t reservedInt3,
    double projectionValue, double latitude1, double longitude1, double latitude2,
    double longitude2, int32_t reservedInt4, double dX, double dY, double dZ, double rX,
    double rY, double rZ, double m);
// Sets a (and the projection a), f, the five projection values and the two
// sign flags (stored as 0 or 1); returns those of the previous system, every
// other field zero.
COORDSYS_PARAM SetBasicProjection(double a, double f, double originLatitude,
                                  double centralMeridian, double falseNorthing,
                                  double falseEasting, double scale, int northFlag,
                                  int eastFlag);
// The centre is the grid position of the given latitude/longitude texts.
void SetLocalGridRotation(const char* latitudeText, const char* longitudeText, double angle,
                          double scale, double heightShift);

// The coordinate system of a datum record: angle texts parsed, 1/f inverted
// (0 meaning a sphere), rotations from arc-seconds to radians, the local grid
// rotation of the transverse Mercator with its range limits.
COORDSYS_PARAM DatumToCoordSysParam(const TORVIN_DATUM& d);
// The approximate inverse shift: signs flipped, m replaced by 1/(1 + m) − 1.
void InvertSevenParameters(TORVIN_DATUM& d);

// Replaces, in the first min(strlen, n) characters, every character that is
// not a digit, ':', '.', or a hemisphere letter by '0'; returns the count examined.
int SanitizeAngleText(char* text, int n);
// Ends the text at the first '\n' (newlineOnly) or the first control character.
void CutLineEnd(bool newlineOnly, char* buffer, int n);

// The grid conversions by projection type live in the projections library,
// which installs them here at start-up. Until then every type converts as an
// unknown one: grid (0, 0, 0) with the sign flags applied, geodetic (0, 0, 0).
struct GridProjection {
    void (*toGrid)(double B, double L, double H, NEH& grid) = nullptr;
    void (*toGeodetic)(const NEH& grid, BLH& geodetic) = nullptr;
};
void InstallGridProjection(const GridProjection& projection);
