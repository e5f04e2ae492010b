// Station-centred geometry of a line of sight.
#pragma once

namespace kinra {

// Station trigonometry as the engine keeps it: s = sin(-B), cB = cos B,
// sL = sin L, cL = cos L.
struct StationTrig {
    double s = 0.0;
    double cB = 0.0;
    double sL = 0.0;
    double cL = 0.0;

    static StationTrig Of(double latRad, double lonRad);
};

// Azimuth (0..2 pi, clockwise from north) and elevation (rad) of a
// satellite seen from a station; lineOfSight points from the satellite to
// the station (any length: the range is returned in its unit).
void ComputeAzimuthElevation(const StationTrig& station, const double lineOfSight[3], double& range,
                             double& azimuth, double& elevation);

}  // namespace kinra
