// The definition of one coordinate system: the element of the datum library
// and the coordinate system of a project. Copied by value; owns its texts.
// Angle texts are degree-minute-second texts such as "0:00:00.00000N".
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/DatumText.h"

struct TORVIN_DATUM {
    CDatumText name = "Unknown";                    // the library's key
    CDatumText ellipsoidName = "WGS-84";
    double semiMajorAxis = 6378137.0;               // a, m
    double inverseFlattening = 298.257223563;       // 1/f; 0 reads as a sphere
    int32_t projectionType = 0;                     // 0-33; 0 transverse Mercator, 2 UTM
    int32_t carriedInt1 = 0;                        // copied into the parameters only
    int32_t northFlag = 1;                          // 1: false northing added, 0: subtracted
    int32_t eastFlag = 1;                           // likewise for the false easting
    double falseNorthing = 0.0;                     // m
    double falseEasting = 500000.0;                 // m
    double scale = 1.0;                             // on the central meridian
    int32_t carriedInt2 = 1;                        // copied into the parameters only
    int32_t obliqueFlag = 0;                        // oblique Mercator form
    int32_t carriedInt3 = 1;                        // copied into the parameters only
    double centralLineAzimuth = 0.0;                // arc-seconds, oblique Mercator
    CDatumText originLatitudeText = "0";
    CDatumText centralMeridianText = "0";
    CDatumText point1LatitudeText = "0";
    CDatumText point1LongitudeText = "0";
    CDatumText point2LatitudeText = "0";
    CDatumText point2LongitudeText = "0";
    double gridRotationDegrees = 0.0;               // transverse Mercator local grid
    double gridScalePpm = 0.0;
    double localHeightShift = 0.0;                  // m
    CDatumText rotationCentreLatitudeText = "0:00:00.00000N";
    CDatumText rotationCentreLongitudeText = "0:00:00.00000E";
    CDatumText carriedText1 = "0";
    int32_t utmZone = 51;
    CDatumText geoidModel = "0";                    // file below geoid/, "0": none
    int32_t southernHemisphere = 0;                 // 1: UTM south
    double projectionHeight = 0.0;                  // m, height of the projection plane
    CDatumText meanLatitudeText = "0";
    CDatumText carriedAngleText = "0";
    int32_t carriedInt4 = 0;
    int32_t carriedInt5 = 1;                        // copied into the parameters only
    double dX = 0.0, dY = 0.0, dZ = 0.0;            // Bursa-Wolf shifts, m
    double rX = 0.0, rY = 0.0, rZ = 0.0;            // rotations, arc-seconds
    double m = 0.0;                                 // scale difference, factor 1 + m
};

static_assert(sizeof(TORVIN_DATUM) == 240);
static_assert(offsetof(TORVIN_DATUM, semiMajorAxis) == 8);
static_assert(offsetof(TORVIN_DATUM, centralLineAzimuth) == 80);
static_assert(offsetof(TORVIN_DATUM, originLatitudeText) == 88);
static_assert(offsetof(TORVIN_DATUM, gridRotationDegrees) == 112);
static_assert(offsetof(TORVIN_DATUM, utmZone) == 148);
static_assert(offsetof(TORVIN_DATUM, projectionHeight) == 160);
static_assert(offsetof(TORVIN_DATUM, dX) == 184);
static_assert(offsetof(TORVIN_DATUM, m) == 232);
