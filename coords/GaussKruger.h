// The Gauss-Krueger routine of projection type 14: origin on the equator,
// unit scale on the central meridian, false easting only. Angles in radians,
// lengths in metres. Method: the classic series of the Chinese geodetic
// textbooks (meridian arc by the m0..m8 / a0..a6 coefficients, footpoint
// latitude by fixed-point iteration).
#pragma once

#include <cstdint>

// The inverse's input is not finite, or its footpoint iteration did not
// settle; nothing is written.
inline constexpr uint32_t kGaussKrugerNoFootpoint = 0x8;

// Accepts any values; always returns 0.
uint32_t GaussKrugerSetup(double a, double f, double centralMeridian, double falseEasting);
// Always returns 1.
uint32_t GeodeticToGaussKruger(double latitude, double longitude, double* northing,
                               double* easting);
// Returns 1, or kGaussKrugerNoFootpoint for a non-finite input or an
// iteration that does not settle; the results are neither clamped nor wrapped.
uint32_t GaussKrugerToGeodetic(double northing, double easting, double* latitude,
                               double* longitude);
