// The oblique Mercator of projection types 4 and 28, in its two modes: with
// the projection option set (mode 1) the angle is the azimuth of the centre
// line at the centre point, the grid is rotated by that azimuth and
// coordinates count from the projection centre;
// with option 0 (mode 2) the angle is that of the rectified grid, the
// azimuth follows as asin(D sin(angle)), and coordinates count from the
// natural origin. Built on HotineObliqueMercator; radians and metres; the
// results are bit masks of ObliqueMercator.h, and on any bit nothing is
// written.
#pragma once

#include <cstdint>

struct ObliqueMercatorModeParams {
    double a = 6378137.0, f = 1 / 298.257223563;
    double centreLatitude = 0.0, centreLongitude = 0.0;
    double angle = 0.0;  // azimuth (mode 1) or rectified-grid angle (mode 2)
    double falseEasting = 0.0, falseNorthing = 0.0, scale = 1.0;
    bool fromCentre = false;  // mode 1
};

uint32_t ObliqueMercatorModeForward(const ObliqueMercatorModeParams& p, double lat, double lon,
                                    double* easting, double* northing);
uint32_t ObliqueMercatorModeInverse(const ObliqueMercatorModeParams& p, double easting,
                                    double northing, double* lat, double* lon);
