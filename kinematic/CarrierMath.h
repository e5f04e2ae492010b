// Small carrier helpers that every part of the kinematic solver calls.
#pragma once

namespace kinra {

inline constexpr double kSpeedOfLight = 299792458.0;

// Scales a geometry-free difference lambda1 phi1 - lambda2 phi2 (m) into
// the L1 ionospheric delay (m): f2^2 / (f1^2 - f2^2), or 1.0 when the two
// carriers lie less than 100 MHz apart.
double IonoFactor(int f1, int f2);

// The weight of a satellite's carriers at an elevation (degrees), 1 at
// the zenith: their variance grows as 1 + 1 / sin² e, the receiver's own
// noise and what grows along a lower path (the near field, diffraction,
// the atmosphere's residue), 2 sin² e / (1 + sin² e). At 12 degrees a
// carrier weighs a twelfth of one overhead. Elevations at or below the
// horizon weigh as one degree up.
double CarrierElevationWeight(double elevationDeg);

// Nearest integer, halves away from zero; values beyond the int range
// saturate and NaN gives 0.
int RoundToInt(double x);

// Truncation toward zero with the same saturation.
int TruncToInt(double x);

}  // namespace kinra
