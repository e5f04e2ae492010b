// The transverse Mercator of projection type 0, computed on the projection
// ellipsoid of the current coordinate system (projection semi-major axis and
// flattening): closed series to the seventh power of the longitude
// difference (Redfearn's form, with ψ = ν/ρ). Angles in radians, metres.
#pragma once

// Meridian arc from the equator to the latitude on the projection ellipsoid
// of the current system; series to e⁸.
double MeridianArcLength(double latitude);

// Forward and inverse with the current system's origin latitude, central
// meridian and scale and the false origin the caller hands over (the
// dispatch negates it for a reversed axis). No range test: the series is
// good within a few degrees of the central meridian.
void SystemTmToGrid(double B, double L, double falseNorthing, double falseEasting,
                    double& northing, double& easting);
void SystemTmToGeodetic(double northing, double easting, double falseNorthing,
                        double falseEasting, double& B, double& L);
