// Short series on an ellipsoid shared by the Bonne, sinusoidal and
// Cassini-Soldner routines: the meridian distance in powers of e² and the
// footpoint latitude of a rectifying latitude in powers of e1 (the USGS forms
// of Snyder's "Map Projections: A Working Manual", eqs. 3-21 and 3-26).
#pragma once

struct MeridianSeries {
    double a = 0, e2 = 0;
    double c0 = 0, c1 = 0, c2 = 0, c3 = 0;  // meridian distance
    double a0 = 0, a1 = 0, a2 = 0, a3 = 0;  // footpoint latitude

    static MeridianSeries For(double a, double f);
    // Meridian distance from the equator to latitude phi, metres.
    double Distance(double phi) const;
    // Latitude whose rectifying latitude is mu.
    double Footpoint(double mu) const;
};

// Inverse results: latitude clamped into [-pi/2, pi/2]; longitude brought
// into [-pi, pi] by one turn and then clamped to that range.
double ClampLatitude(double latitude);
double WrapAndClampLongitude(double longitude);
