// Built-in EGM96 geoid at whole degrees (for a geoid height anywhere without
// a grid file), the scale factors that reduce distances to the grid, and the
// F-distribution quantiles of the reports.
#pragma once

// Geoid undulation in metres by bilinear interpolation of the one-degree
// EGM96 table. Latitude -90..90, longitude 0..360 (callers turn western
// longitudes into 0..360 first); anything outside gives 0.
double GetEgm96Undulation(double latitudeDeg, double longitudeDeg);

// p10·u·(1 − v) + p00·(1 − u)·(1 − v) + p01·(1 − u)·v + p11·u·v
double BilinearCorners(double p00, double p10, double p01, double p11, double u, double v);

int DegreesToArcSeconds(double degrees);  // trunc(degrees · 3600)
double Multiply(double a, double b);

// Factor R/(R + h) reducing a distance at ellipsoidal height h (m) to the
// ellipsoid, R the Gaussian mean radius at latitude B (rad). a in metres.
double HeightReductionFactor(double a, double f, double latitudeRad, double heightM);

// Point scale of the Gauss-Krüger (transverse Mercator) projection at
// latitude B, longitude L, central meridian L0 (rad), central scale k0;
// Snyder, Map Projections - A Working Manual (1987), eq. 8-11. a is unused.
double GaussKrugerScaleFactor(double a, double f, double latitudeRad, double longitudeRad,
                              double centralMeridianRad, double k0);

// Upper 5 % points of F(∞, n): index 2-25 for n = 2-25, 26-30 for n = 30, 40,
// 60, 120, ∞; any other index gives 1.
double FQuantile95InfiniteNumerator(int index);
