// Quantile tables and small numeric functions for the quality tests of
// adjustments and vectors, and the switch of the geodetic range check.
#pragma once

// Two-sided 95 % chi-square bounds (2.5 % and 97.5 % quantiles) for the
// variance test; a normal approximation above 45 degrees of freedom. Below 1
// degree the outputs are left as they were.
void ChiSquareBounds(int degreesOfFreedom, double& lower, double& upper);

// 97.5 % quantile of Student's t (four decimals); 1.96 above 45, 0 below 1.
double StudentT975(int degreesOfFreedom);

// 5 % quantile of chi-square for index + 1 degrees of freedom (index 0-44);
// any other index is returned as it is.
double ChiSquareLower5(int index);

// Upper 0.5 % point of F, interpolated in a small table (one decimal).
double FQuantile995(int numeratorDegrees, int denominatorDegrees);

double ObservationCountFactor(int count);

// Γ(x) by a polynomial on [2, 3] (relative error about 1e-5); -1 for x <= 0.
double GammaFunction(double x);

// Density of Student's t with n degrees of freedom at t.
double StudentTDensity(int degreesOfFreedom, double t);

// While set, a domain error in a math function is raised to the geodetic
// range check instead of passing silently. Process-wide, starts cleared.
void SetGeodeticCheckFlag(bool on);
bool GeodeticCheckFlag();
